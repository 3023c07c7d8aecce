#include "core/library_versions.h"

#include <libdeflate.h>
#include <libxml/xmlversion.h>
#include <xlsxwriter.h>
#include <zip.h>
#include <zlib.h>

namespace kontaro {

QList<LibraryVersion> core_library_versions()
{
    // The versions of the libraries loaded at run time where the library
    // tells it; libxml2 reports only a number, so its headers' dotted form.
    return {
        {QStringLiteral("libxml2"), QStringLiteral(LIBXML_DOTTED_VERSION), QStringLiteral("MIT")},
        {QStringLiteral("libxlsxwriter"), QString::fromLatin1(lxw_version()),
         QStringLiteral("BSD-2-Clause")},
        {QStringLiteral("zlib"), QString::fromLatin1(zlibVersion()), QStringLiteral("Zlib")},
        {QStringLiteral("libzip"), QString::fromLatin1(zip_libzip_version()),
         QStringLiteral("BSD-3-Clause")},
        // libdeflate tells no version at run time: its headers' one.
        {QStringLiteral("libdeflate"), QStringLiteral(LIBDEFLATE_VERSION_STRING),
         QStringLiteral("MIT")},
    };
}

} // namespace kontaro
