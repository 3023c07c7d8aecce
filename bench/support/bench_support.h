// Helpers shared by the benchmarks: the corpus folders they are given, BENCH
// lines, medians, peak memory, and measuring in a fresh process.
#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace kontaro::bench {

// The corpus folders to measure: every "--corpus DIR" argument, else the
// folders listed (separated by ':') in KONTARO_BENCH_CORPUS. Empty when none.
QStringList corpus_dirs(int argc, char** argv);

// The value of "--NAME VALUE" among the arguments, or `fallback`.
QString argument_value(int argc, char** argv, const char* name, const QString& fallback = {});

// The number of timed runs: "--runs N", else KONTARO_BENCH_RUNS, else 5, or
// 3 for a corpus of more than 50,000 files.
int runs_for(int argc, char** argv, qint64 files);

// Number of .xml files in a corpus folder, as its marker states, or -1 when
// the folder holds no marker (a folder the generator did not write).
int corpus_file_count(const QString& dir);

// "name@files" for figures that depend on the corpus size, so that bench.sh
// puts them in the column of that corpus.
QString corpus_name(const QString& name, const QString& dir);

// Prints "BENCH name value unit" on standard output, flushed at once.
void print_bench(const QString& name, double value, const char* unit);

double median(std::vector<double> values);
// The median of numerators[i] / denominators[i], run by run.
double median_ratio(const std::vector<double>& numerators, const std::vector<double>& denominators);

// Processor time of the whole process so far, every thread, in milliseconds.
double process_cpu_ms();

// The process's peak resident memory so far (VmHWM), in KiB; 0 when unknown.
long peak_memory_kib();
// The process's resident memory now (VmRSS), in KiB; 0 when unknown.
long resident_memory_kib();

// What a measuring child process reports on one line:
// "RESULT <ms> <accepted> <peak KiB> [<extra ms>]".
struct ChildMeasure {
    double ms = 0.0;
    double accepted = 0.0;
    double peak_kib = 0.0;
    double extra_ms = 0.0;
    bool ok = false;
};
void print_child_measure(double ms, qint64 accepted, long peak_kib);
void print_child_measure(double ms, qint64 accepted, long peak_kib, double extra_ms);
// Runs this program again with `arguments` and reads its RESULT line.
ChildMeasure measure_in_child(const QStringList& arguments);

// Runs this program again with `arguments` and returns its standard output
// (empty on failure). Measurements of time and peak memory each get a fresh
// process, so one run's allocations cannot lower or raise the next one's.
QString run_self(const QStringList& arguments);

} // namespace kontaro::bench
