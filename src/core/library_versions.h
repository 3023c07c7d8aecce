// The libraries Kontaro's core is built with, for the "Acerca de Kontaro" box.
#pragma once

#include <QList>
#include <QString>

namespace kontaro {

struct LibraryVersion {
    QString name;
    QString version;
    // Its licence as an SPDX expression.
    QString licence;
};

// libxml2, libxlsxwriter, zlib, libzip and libdeflate, each with the version in
// use.
QList<LibraryVersion> core_library_versions();

} // namespace kontaro
