// One scan of a folder as the window runs it: an XMLScanner started on the
// event loop, timed from start() to the received finished signal, its
// progress reported as often as the window hears of it.
#pragma once

#include "core/records.h"

#include <QString>

namespace kontaro::bench {

struct ScanRun {
    double ms = 0.0;
    CfdiList cfdis;
    ConceptoList concepts;
    // The counters of the last progress signal.
    int processed = 0;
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
