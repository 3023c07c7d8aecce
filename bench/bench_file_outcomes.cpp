// What the list of every file's outcome costs next to the scan that makes it:
// time to build it and memory it holds, against the scan's time and peak
// memory (goal: at most 5 % of each at 100,000 files).
//
//   bench_file_outcomes [--corpus DIR]... [--runs N]
//
// The list is built in a child of its own from the corpus's collected paths,
// with the mix of outcomes a real scan gives (one file in 25 not read with a
// parser message, one in 33 a duplicate); its memory is the growth of the
// resident set while it is built. The scan is the window's, on every core.
// Medians of N runs (--runs or KONTARO_BENCH_RUNS; default 5, 3 above 50,000
// files), each measurement in a fresh process.
#include "bench_support.h"
#include "core/file_outcomes.h"
#include "core/xml_scanner_p.h"
#include "scan_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <cstdio>
#include <vector>

using namespace kontaro;
using namespace kontaro::bench;

namespace {

// Child: the outcome list alone.
int measure_outcomes(const QString& dir)
{
    const CollectedFiles collected = _collect_xml_files({dir});
    const long before_kib = resident_memory_kib();
    QElapsedTimer clock;
    clock.start();
    FileOutcomes outcomes;
    outcomes.reserve(collected.size());
    for (qsizetype i = 0; i < collected.size(); ++i)
        outcomes.append(collected.folder_text(i), collected.name_bytes(i));
    for (qsizetype i = 0; i < collected.size(); ++i) {
        if (i % 25 == 7)
            outcomes.set_not_read(i, FileReason::Malformed,
                                  QStringLiteral("(línea %1): Premature end of data in tag "
                                                 "Concepto line %1")
                                      .arg(i % 90 + 2));
        else if (i % 33 == 5)
            outcomes.set_duplicate(i, QStringLiteral("6F1A0C2E-1111-4A3B-9C2D-%1").arg(i, 12),
                                   i - 5);
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    const long grown_kib = resident_memory_kib() - before_kib;
    print_child_measure(ms, outcomes.size(), grown_kib);
    return 0;
}

int measure_scan(const QString& dir, int threads)
{
    const ScanRun scan = run_scan(dir, threads);
    print_child_measure(scan.ms, scan.cfdis.size(), peak_memory_kib());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argument_value(argc, argv, "measure");
    const QString dir = argument_value(argc, argv, "dir");
    if (mode == QLatin1String("outcomes"))
        return measure_outcomes(dir);
    if (mode == QLatin1String("scan"))
        return measure_scan(dir, argument_value(argc, argv, "threads").toInt());

    const QStringList corpora = corpus_dirs(argc, argv);
    if (corpora.isEmpty()) {
        std::fputs("bench_file_outcomes: falta --corpus CARPETA (o KONTARO_BENCH_CORPUS)\n",
                   stderr);
        return 2;
    }
    const int cores = std::max(1, QThread::idealThreadCount());
    for (const QString& corpus : corpora) {
        const qsizetype files = _collect_xml_files({corpus}).size();
        const int runs = runs_for(argc, argv, files);
        const QStringList list_args{QStringLiteral("--measure"), QStringLiteral("outcomes"),
                                    QStringLiteral("--dir"), corpus};
        const QStringList scan_args{QStringLiteral("--measure"), QStringLiteral("scan"),
                                    QStringLiteral("--dir"),     corpus,
                                    QStringLiteral("--threads"), QString::number(cores)};
        measure_in_child(list_args); // warms the page cache for the listing
        std::vector<double> list_ms, list_kib, scan_ms, scan_kib;
        for (int run = 0; run < runs; ++run) {
            const ChildMeasure list = measure_in_child(list_args);
            const ChildMeasure scan = measure_in_child(scan_args);
            if (!list.ok || !scan.ok) {
                std::fprintf(stderr, "bench_file_outcomes: una medición falló en %s\n",
                             qPrintable(corpus));
                return 1;
            }
            list_ms.push_back(list.ms);
            list_kib.push_back(list.peak_kib);
            scan_ms.push_back(scan.ms);
            scan_kib.push_back(scan.peak_kib);
        }
        print_bench(corpus_name(QStringLiteral("outcomes_ms"), corpus), median(list_ms), "ms");
        print_bench(corpus_name(QStringLiteral("outcomes_mib"), corpus), median(list_kib) / 1024.0,
                    "MiB");
        print_bench(corpus_name(QStringLiteral("outcomes_time_share"), corpus),
                    100.0 * median_ratio(list_ms, scan_ms), "%");
        print_bench(corpus_name(QStringLiteral("outcomes_memory_share"), corpus),
                    100.0 * median_ratio(list_kib, scan_kib), "%");
    }
    return 0;
}
