/*
 * Times one folder scan on the Qt event loop and checks its totals against the corpus marker.
 * run_scan() lets signal handlers fill a ScanRun while the loop runs, and the finished handler
 * ends that loop. scan_matches_corpus() then takes the filled result, so it belongs after the scan
 * and outside the timed span.
 */
#include "scan_run.h"

#include "bench_support.h"
#include "core/xml_scanner.h"
#include "corpus.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>

namespace kontaro::bench {

ScanRun run_scan(const QString& dir, int reader_threads)
{
    ScanRun run;
    XMLScanner scanner({dir}, QString::fromLatin1(kCorpusUserRfc));
    scanner.set_reader_threads(reader_threads);
    scanner.set_progress_interval(XMLScanner::kLiveProgressInterval);
    // With qApp as context the handlers run in the application's thread, so they can write to the
    // local run without a lock. Each progress signal overwrites the counters, leaving the last
    // totals.
    QObject::connect(&scanner, &XMLScanner::progress, qApp,
                     [&run](int processed, int invalid, int duplicates, int cfdi33, int) {
                         run.processed = processed;
                         run.invalid = invalid;
                         run.duplicates = duplicates;
                         run.cfdi33 = cfdi33;
                     });
    QObject::connect(&scanner, &XMLScanner::finished, qApp,
                     [&run](const CfdiList& cfdis, const ConceptoList& concepts) {
                         run.cfdis = cfdis;
                         run.concepts = concepts;
                         QCoreApplication::quit();
                     });
    QElapsedTimer clock;
    clock.start();
    scanner.start();
    QCoreApplication::exec();
    // Read before wait(), so the scanner's wind-down is not counted; 2,500,000 ns gives 2.5 ms.
    run.ms = clock.nsecsElapsed() / 1e6;
    scanner.wait();
    return run;
}

bool scan_matches_corpus(const ScanRun& scan, const QString& dir, const char* who)
{
    // A negative count means there is nothing to compare with, and that passes as a match.
    if (corpus_file_count(dir) < 0)
        return true;
    // Any seed and count: only the summary is wanted.
    CorpusSummary expected;
    read_corpus_marker(dir, 0, 0, expected);
    // Only totals are compared, not the records themselves.
    if (expected.accepted == scan.cfdis.size() && expected.invalid == scan.invalid &&
        expected.duplicates == scan.duplicates && expected.cfdi33 == scan.cfdi33 &&
        expected.concepts == scan.concepts.size() && expected.files == scan.processed)
        return true;
    // A benchmark of a wrong result is worthless: say so loudly.
    std::fprintf(stderr,
                 "%s: resultado distinto del esperado en %s: %lld aceptados (se esperaban %d), "
                 "%d inválidos (%d), %d duplicados (%d), %d CFDI 3.3 (%d), %lld conceptos (%d), "
                 "%d archivos (%d)\n",
                 who, qPrintable(dir), static_cast<long long>(scan.cfdis.size()), expected.accepted,
                 scan.invalid, expected.invalid, scan.duplicates, expected.duplicates, scan.cfdi33,
                 expected.cfdi33, static_cast<long long>(scan.concepts.size()), expected.concepts,
                 scan.processed, expected.files);
    return false;
}

} // namespace kontaro::bench
