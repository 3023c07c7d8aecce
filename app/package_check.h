// Reads a freshly written zip package back before it replaces anything: a
// temporary folder that filled up while the workbook was assembled leaves
// parts cut short inside an otherwise valid zip, which the writer does not
// notice.
#pragma once

#include <QString>

namespace kontaro {

// Empty when every member of the package at `path` inflates to its stated
// size and checksum and every XML member is well-formed; otherwise a short
// description of the first fault (for tests and diagnostics, not for users).
QString check_zip_package(const QString& path);

}  // namespace kontaro
