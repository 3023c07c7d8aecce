// Reads a freshly written zip package back before it replaces anything.
// When the temporary folder fills up while libxlsxwriter assembles a
// workbook, the parts it packs come out cut short, or with a stretch missing
// from their middle once space frees again, inside an otherwise sound zip,
// and the writer reports success.
#pragma once

#include <QHash>
#include <QString>

namespace kontaro {

// Empty when every member of the package at `path` inflates to its stated
// size and checksum, every XML member ends with the closing tag of its root
// element, and each member named in `row_counts` holds the rows 1 to that
// count, each once and in order; otherwise a short description of the first
// fault (for tests and diagnostics, not for users).
QString check_zip_package(const QString& path, const QHash<QString, int>& row_counts = {});

} // namespace kontaro
