/*
 * Gives the benchmark programs their arguments, their printed figures and their measurements in
 * child processes. A parent calls measure_in_child, which restarts the same executable through
 * run_self; the child prints one RESULT line with print_child_measure, and the parent splits that
 * line by position. The printing and the parsing therefore have to change together. Nothing is
 * shared between calls: each one reads the arguments, the environment, the corpus marker or /proc
 * afresh.
 */
#include "bench_support.h"

#include "corpus.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace kontaro::bench {

namespace {

// Reads one line of Linux's /proc/self/status. For "VmHWM:    1234 kB" the prefix is cut, the rest
// trimmed and the first word converted, giving 1234. The colon in the prefix keeps a field from
// matching a longer name.
long status_field_kib(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray prefix = QByteArray(field) + ':';
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(prefix))
            return line.mid(prefix.size()).trimmed().split(' ').value(0).toLong();
    }
    return 0;
}

} // namespace

QStringList corpus_dirs(int argc, char** argv)
{
    QStringList dirs;
    for (int i = 1; i + 1 < argc; ++i) {
        if (std::strcmp(argv[i], "--corpus") == 0)
            dirs.append(QString::fromLocal8Bit(argv[++i]));
    }
    // The environment is consulted only when no --corpus was given; the two lists are never
    // merged.
    if (dirs.isEmpty())
        dirs = qEnvironmentVariable("KONTARO_BENCH_CORPUS").split(u':', Qt::SkipEmptyParts);
    return dirs;
}

QString argument_value(int argc, char** argv, const char* name, const QString& fallback)
{
    const QByteArray option = QByteArray("--") + name;
    for (int i = 1; i + 1 < argc; ++i) {
        if (option == argv[i])
            return QString::fromLocal8Bit(argv[i + 1]);
    }
    return fallback;
}

int runs_for(int argc, char** argv, qint64 files)
{
    // The environment value is only the fallback for a missing --runs. Empty, non-numeric, zero
    // and negative values all end in the default below.
    const int runs =
        argument_value(argc, argv, "runs", qEnvironmentVariable("KONTARO_BENCH_RUNS")).toInt();
    if (runs > 0)
        return runs;
    // An unknown size of -1 gets 5 runs, and so does exactly 50,000 files.
    return files > 50000 ? 3 : 5;
}

int corpus_file_count(const QString& dir)
{
    QFile marker(corpus_marker(dir));
    if (!marker.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : marker.readAll().split('\n')) {
        if (line.startsWith("count "))
            return line.mid(6).toInt();
    }
    return -1;
}

QString corpus_name(const QString& name, const QString& dir)
{
    const int files = corpus_file_count(dir);
    return files < 0 ? name : name + u'@' + QString::number(files);
}

void print_bench(const QString& name, double value, const char* unit)
{
    std::printf("BENCH %s %.6g %s\n", name.toUtf8().constData(), value, unit);
    std::fflush(stdout);
}

// Takes a copy because it sorts. An even count averages the middle two, so 2, 4, 6, 8 gives 5; no
// values give 0.
double median(std::vector<double> values)
{
    if (values.empty())
        return 0.0;
    std::sort(values.begin(), values.end());
    const std::size_t middle = values.size() / 2;
    return values.size() % 2 ? values[middle] : (values[middle - 1] + values[middle]) / 2.0;
}

double median_ratio(const std::vector<double>& numerators, const std::vector<double>& denominators)
{
    std::vector<double> ratios;
    for (std::size_t i = 0; i < numerators.size() && i < denominators.size(); ++i) {
        // Pairs without a positive denominator are left out, which avoids dividing by zero.
        if (denominators[i] > 0)
            ratios.push_back(numerators[i] / denominators[i]);
    }
    return median(std::move(ratios));
}

long peak_memory_kib()
{
    return status_field_kib("VmHWM");
}

long resident_memory_kib()
{
    return status_field_kib("VmRSS");
}

QString run_self(const QStringList& arguments)
{
    QProcess process;
    // The child's error messages go straight to this process's stderr, so its stdout holds only
    // what the caller parses.
    process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process.start(QCoreApplication::applicationFilePath(), arguments);
    // Waits without a time limit, since a scan may take long. A child that cannot start, crashes
    // or exits with a non-zero code yields an empty string.
    if (!process.waitForFinished(-1) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0)
        return {};
    return QString::fromUtf8(process.readAllStandardOutput());
}

void print_child_measure(double ms, qint64 accepted, long peak_kib)
{
    std::printf("RESULT %.3f %lld %ld\n", ms, static_cast<long long>(accepted), peak_kib);
}

void print_child_measure(double ms, qint64 accepted, long peak_kib, double extra_ms)
{
    std::printf("RESULT %.3f %lld %ld %.3f\n", ms, static_cast<long long>(accepted), peak_kib,
                extra_ms);
}

ChildMeasure measure_in_child(const QStringList& arguments)
{
    ChildMeasure result;
    const QStringList fields = run_self(arguments).trimmed().split(u' ');
    // Failed children give an empty string and so a single field, leaving ok false. The fifth
    // field is optional and reads as 0 when absent.
    if (fields.size() >= 4 && fields.at(0) == QLatin1String("RESULT")) {
        result.ms = fields.at(1).toDouble();
        result.accepted = fields.at(2).toDouble();
        result.peak_kib = fields.at(3).toDouble();
        result.extra_ms = fields.value(4).toDouble();
        result.ok = true;
    }
    return result;
}

double process_cpu_ms()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6;
}

} // namespace kontaro::bench
