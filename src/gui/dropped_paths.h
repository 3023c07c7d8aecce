// What a drop onto the window asks to load.
#pragma once

#include <QStringList>

class QMimeData;

namespace kontaro {

// The local files and folders a drag carries, in the order given; remote
// addresses and plain text are no files of ours and are left out.
QStringList dropped_paths(const QMimeData& data);

} // namespace kontaro
