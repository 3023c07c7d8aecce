// One scan of a folder as the window runs it: an XMLScanner started on the
// event loop, timed from start() to the received finished signal, every
// progress signal delivered on the way.
#pragma once

#include "core/records.h"

#include <QString>

namespace kontaro::bench {

struct ScanRun {
    double ms = 0.0;
    CfdiList cfdis;
    ConceptoList concepts;
    int progress_signals = 0;
    // The counters of the last progress signal.
    int invalid = 0;
    int duplicates = 0;
    int cfdi33 = 0;
};

// Needs a running Q(Core)Application object (the loop is entered here).
ScanRun run_scan(const QString& dir, int reader_threads);

// Prints on standard error how the scan differs from what the corpus marker
// says it must find; true when it matches or `dir` holds no marker.
bool scan_matches_corpus(const ScanRun& scan, const QString& dir, const char* who);

} // namespace kontaro::bench
