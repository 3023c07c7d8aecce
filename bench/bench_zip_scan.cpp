// Reading invoices from SAT-like ZIP packages against reading the same files
// unpacked.
//
//   bench_zip_scan [--corpus DIR]... [--runs N]
//
// For each corpus, its files are packed once into packages of 2,000 members
// each (deflate, paths kept), in the folder "<corpus>.zips" beside it; a
// marker file records how many files they hold, so a later run reuses them.
// Then a scan with one reader per core of the unpacked folder and one of the
// packages, each in a fresh process, alternate N times (--runs or
// KONTARO_BENCH_RUNS; default 5, 3 above 50,000 files) after one untimed
// pass of each that warms the page cache and checks that both find the same
// invoices. Figures: both medians, the ratio run by run and its median, and
// the ratio of peak memory.
#include "bench_support.h"
#include "core/xml_scanner_p.h"
#include "scan_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <cstdio>
#include <vector>

#include <zip.h>

using namespace kontaro;
using namespace kontaro::bench;

namespace {

constexpr int kMembersPerPackage = 2000;

QString zips_dir(const QString& corpus)
{
    return QDir::cleanPath(corpus) + QStringLiteral(".zips");
}

QString zips_marker(const QString& zips)
{
    return zips + QStringLiteral("/.kontaro-zips");
}

// The number of files the packages hold, as their marker says; -1 without one.
qsizetype packed_count(const QString& zips)
{
    QFile marker(zips_marker(zips));
    if (!marker.open(QIODevice::ReadOnly))
        return -1;
    bool ok = false;
    const qsizetype count = marker.readAll().trimmed().toLongLong(&ok);
    return ok ? count : -1;
}

bool write_package(const QString& path, const QString& corpus, const QStringList& files,
                   qsizetype first, qsizetype end)
{
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        return false;
    const QDir root(corpus);
    for (qsizetype i = first; i < end; ++i) {
        zip_source_t* source =
            zip_source_file(archive, QFile::encodeName(files.at(i)).constData(), 0, -1);
        const QByteArray name = root.relativeFilePath(files.at(i)).toUtf8();
        const zip_int64_t index =
            source ? zip_file_add(archive, name.constData(), source, ZIP_FL_ENC_UTF_8) : -1;
        if (index < 0) {
            if (source)
                zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), ZIP_CM_DEFLATE, 0);
    }
    return zip_close(archive) == 0;
}

// Packs the corpus unless packages of it are already there. Written into a
// temporary folder first, so an interrupted run leaves no half set behind.
bool ensure_packages(const QString& corpus, const QString& zips)
{
    const QStringList files = _collect_xml_files({corpus}).paths();
    if (packed_count(zips) == files.size())
        return true;
    std::fprintf(stderr, "bench_zip_scan: empaquetando %lld archivos de %s en %s\n",
                 static_cast<long long>(files.size()), qPrintable(corpus), qPrintable(zips));
    const QString partial = zips + QStringLiteral(".partial");
    QDir(partial).removeRecursively();
    if (!QDir().mkpath(partial))
        return false;
    for (qsizetype first = 0; first < files.size(); first += kMembersPerPackage) {
        const QString name = QStringLiteral("%1/paquete-%2.zip")
                                 .arg(partial)
                                 .arg(first / kMembersPerPackage + 1, 4, 10, QLatin1Char('0'));
        if (!write_package(name, corpus, files, first,
                           std::min<qsizetype>(files.size(), first + kMembersPerPackage)))
            return false;
    }
    QFile marker(zips_marker(partial));
    if (!marker.open(QIODevice::WriteOnly) ||
        marker.write(QByteArray::number(files.size()) + '\n') < 0)
        return false;
    marker.close();
    QDir(zips).removeRecursively();
    return QDir().rename(partial, zips);
}

// Child: one scan with `threads` readers, timed from start() to finished.
int measure_scan(const QString& dir, int threads)
{
    const ScanRun scan = run_scan(dir, threads);
    print_child_measure(scan.ms, scan.cfdis.size(), peak_memory_kib());
    return 0;
}

// Child: what one scan finds, for the two sides to be compared.
int summarize_scan(const QString& dir, int threads)
{
    const ScanRun scan = run_scan(dir, threads);
    std::printf("%lld aceptados, %d inválidos, %d duplicados, %d CFDI 3.3, %lld conceptos, "
                "%d archivos\n",
                static_cast<long long>(scan.cfdis.size()), scan.invalid, scan.duplicates,
                scan.cfdi33, static_cast<long long>(scan.concepts.size()), scan.processed);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argument_value(argc, argv, "measure");
    const QString dir = argument_value(argc, argv, "dir");
    const int threads = argument_value(argc, argv, "threads").toInt();
    if (mode == QLatin1String("scan"))
        return measure_scan(dir, threads);
    if (mode == QLatin1String("summary"))
        return summarize_scan(dir, threads);

    const QStringList corpora = corpus_dirs(argc, argv);
    if (corpora.isEmpty()) {
        std::fputs("bench_zip_scan: falta --corpus CARPETA (o KONTARO_BENCH_CORPUS)\n", stderr);
        return 2;
    }
    const int cores = std::max(1, QThread::idealThreadCount());
    for (const QString& corpus : corpora) {
        const QString zips = zips_dir(corpus);
        if (!ensure_packages(corpus, zips)) {
            std::fprintf(stderr, "bench_zip_scan: no se pudieron escribir los paquetes en %s\n",
                         qPrintable(zips));
            return 1;
        }
        const qsizetype files = packed_count(zips);
        const int runs = runs_for(argc, argv, files);
        auto args = [&](const char* measure, const QString& target) {
            return QStringList{QStringLiteral("--measure"), QString::fromLatin1(measure),
                               QStringLiteral("--dir"),     target,
                               QStringLiteral("--threads"), QString::number(cores)};
        };

        // The untimed pass: page cache warm, and both sides must find the same.
        const QString unpacked_found = run_self(args("summary", corpus)).trimmed();
        const QString packed_found = run_self(args("summary", zips)).trimmed();
        if (unpacked_found.isEmpty() || unpacked_found != packed_found) {
            std::fprintf(stderr,
                         "bench_zip_scan: FALLO: los paquetes no dan lo mismo que la carpeta en "
                         "%s\n  carpeta:  %s\n  paquetes: %s\n",
                         qPrintable(corpus), qPrintable(unpacked_found), qPrintable(packed_found));
            return 1;
        }
        std::printf("%s: %s\n", qPrintable(corpus), qPrintable(unpacked_found));

        std::vector<double> unpacked_ms, packed_ms, unpacked_kib, packed_kib;
        for (int run = 0; run < runs; ++run) {
            // Alternating which side goes first, so neither always follows
            // the other's page-cache and allocator footprint.
            const bool packed_first = run % 2 == 1;
            ChildMeasure packed, unpacked;
            if (packed_first)
                packed = measure_in_child(args("scan", zips));
            unpacked = measure_in_child(args("scan", corpus));
            if (!packed_first)
                packed = measure_in_child(args("scan", zips));
            if (!packed.ok || !unpacked.ok) {
                std::fprintf(stderr, "bench_zip_scan: una medición falló en %s\n",
                             qPrintable(corpus));
                return 1;
            }
            if (packed.accepted != unpacked.accepted) {
                std::fprintf(stderr,
                             "bench_zip_scan: FALLO: %.0f facturas aceptadas de los paquetes y "
                             "%.0f de la carpeta en %s\n",
                             packed.accepted, unpacked.accepted, qPrintable(corpus));
                return 1;
            }
            std::printf("run %d: carpeta %.0f ms %.1f MiB, paquetes %.0f ms %.1f MiB, %.3f x\n",
                        run + 1, unpacked.ms, unpacked.peak_kib / 1024.0, packed.ms,
                        packed.peak_kib / 1024.0, packed.ms / unpacked.ms);
            std::fflush(stdout);
            unpacked_ms.push_back(unpacked.ms);
            packed_ms.push_back(packed.ms);
            unpacked_kib.push_back(unpacked.peak_kib);
            packed_kib.push_back(packed.peak_kib);
        }
        auto name = [&](const char* text) {
            return corpus_name(QString::fromLatin1(text), corpus);
        };
        print_bench(name("zip_scan_files"), double(files), "files");
        print_bench(name("unpacked_scan_all_cores"), median(unpacked_ms), "ms");
        print_bench(name("zip_scan_all_cores"), median(packed_ms), "ms");
        print_bench(name("zip_vs_unpacked"), median_ratio(packed_ms, unpacked_ms), "x");
        print_bench(name("unpacked_scan_peak_memory"), median(unpacked_kib) / 1024.0, "MiB");
        print_bench(name("zip_scan_peak_memory"), median(packed_kib) / 1024.0, "MiB");
        print_bench(name("zip_vs_unpacked_peak_memory"), median_ratio(packed_kib, unpacked_kib),
                    "x");
    }
    return 0;
}
