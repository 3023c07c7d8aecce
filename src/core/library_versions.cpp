#include "core/library_versions.h"

#include <libxml/xmlversion.h>
#include <xlsxwriter.h>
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
    };
}

} // namespace kontaro
