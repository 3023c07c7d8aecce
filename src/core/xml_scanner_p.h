// The scanner's internals, shared with its tests and benchmarks; not for other
// callers.
#pragma once

#include <QStringList>

namespace kontaro {

// The regular .xml files (extension in any case) named by or found under
// `paths`, in the order of the walk: a directory's own files first, in
// listing order, then each sub-directory the same way. Links to directories
// inside a walk are not followed; FIFOs, sockets, devices and dangling links
// are never collected (opening them could block); folders that cannot be
// listed are skipped.
QStringList _collect_xml_files(const QStringList& paths);

} // namespace kontaro
