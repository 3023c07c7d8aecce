// The scanner's internals, shared with its tests and benchmarks; not for other
// callers.
#pragma once

#include "core/collected_files.h"

#include <QStringList>

#include <atomic>

namespace kontaro {

// The regular .xml and .zip files (extension in any case) and the .txt files
// whose first line is a SAT metadata header, named by or found under `paths`, in the order of the
// walk: a directory's own files first, in listing order, then each sub-directory the same way.
// Links to directories inside a walk are not followed; FIFOs, sockets, devices and dangling links
// are never collected (opening them could block); folders that cannot be
// listed are skipped. Once `*stop` is true the walk ends at the next entry and
// gives what it has found so far.
CollectedFiles _collect_xml_files(const QStringList& paths, const std::atomic_bool* stop = nullptr);

} // namespace kontaro
