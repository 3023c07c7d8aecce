// Speed and memory of a scan against the floor: a bare loop that only parses
// each file into a libxml2 tree and frees it (xmlReadFile, xmlFreeDoc), and
// against a tighter bare loop that parses the way the reader does (one
// reused parser context, each file read whole and parsed from memory), and
// against the disk's own pace: a loop that only reads every file whole. A
// last loop reads every file and hands its elements to a handler that only
// counts them, as the reader's parse does, without a tree: what reading and
// parsing cost before any record is built.
//
//   bench_scan [--corpus DIR]... [--runs N]
//
// For each corpus: the floor, the scan with one reader and with every core
// (from start() to the received finished signal, progress delivered on the
// way, as the window gets it), their ratios to the floor, files per second,
// peak memory and memory per accepted invoice. Each figure is the median of
// N runs (--runs or KONTARO_BENCH_RUNS; default 5, 3 above 50,000 files),
// each run in a fresh process, after one untimed pass that warms the page
// cache.
#include "bench_support.h"
#include "core/cfdi_reader.h"
#include "core/xml_scanner.h"
#include "core/xml_scanner_p.h"
#include "corpus.h"
#include "scan_run.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <algorithm>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

using namespace kontaro;
using namespace kontaro::bench;

namespace {

void ignore_generic_error(void*, const char*, ...) {}
void ignore_structured_error(void*, xmlErrorPtr) {}

// The native paths of a corpus's files, collected before any clock starts,
// with libxml2 made ready and quiet: broken files are part of the corpus,
// their messages are not.
std::vector<QByteArray> floor_files(const QString& dir)
{
    const CollectedFiles files = _collect_xml_files({dir});
    std::vector<QByteArray> native;
    native.reserve(std::size_t(files.size()));
    for (qsizetype i = 0; i < files.size(); ++i)
        native.push_back(files.native_path(i));
    xmlInitParser();
    xmlSetGenericErrorFunc(nullptr, ignore_generic_error);
    xmlSetStructuredErrorFunc(nullptr, ignore_structured_error);
    return native;
}

// Child: the floor.
int measure_floor(const QString& dir)
{
    const std::vector<QByteArray> native = floor_files(dir);
    QElapsedTimer clock;
    clock.start();
    for (const QByteArray& path : native) {
        if (xmlDocPtr document = xmlReadFile(path.constData(), nullptr, XML_PARSE_NONET))
            xmlFreeDoc(document);
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    print_child_measure(ms, 0, peak_memory_kib());
    return 0;
}

// Reads the whole file at path into buffer (grown as needed, never shrunk);
// returns the bytes read, or -1 when it cannot be opened.
long read_whole(const QByteArray& path, std::vector<char>& buffer)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::size_t size = 0;
    for (;;) {
        if (size == buffer.size())
            buffer.resize(buffer.size() * 2);
        const ssize_t got = ::read(fd, buffer.data() + size, buffer.size() - size);
        if (got <= 0)
            break;
        size += std::size_t(got);
    }
    ::close(fd);
    return long(size);
}

// Child: the read-only floor: every file opened, read whole into one reused
// buffer and closed, nothing parsed. No scan can go faster than this.
int measure_read_floor(const QString& dir)
{
    const std::vector<QByteArray> native = floor_files(dir);
    std::vector<char> buffer(1 << 16);
    QElapsedTimer clock;
    clock.start();
    long total = 0;
    for (const QByteArray& path : native)
        total += std::max(0L, read_whole(path, buffer));
    const double ms = clock.nsecsElapsed() / 1e6;
    print_child_measure(ms, total, peak_memory_kib()); // bytes read, in place of invoices
    return 0;
}

// Milliseconds to read every file of `dir` whole into one reused buffer and
// parse it from memory with `parser`, reused for every file.
double parse_every_file(const QString& dir, xmlParserCtxtPtr parser)
{
    const std::vector<QByteArray> native = floor_files(dir);
    std::vector<char> buffer(1 << 16);
    QElapsedTimer clock;
    clock.start();
    for (const QByteArray& path : native) {
        const long size = read_whole(path, buffer);
        if (size < 0)
            continue;
        if (xmlDocPtr document =
                xmlCtxtReadMemory(parser, buffer.data(), int(size), nullptr, nullptr,
                                  XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING))
            xmlFreeDoc(document);
    }
    return clock.nsecsElapsed() / 1e6;
}

// Child: the tightest tree-building loop: one parser context reused for every
// file, each file read whole into one reused buffer and parsed from memory
// into a tree.
int measure_tight_floor(const QString& dir)
{
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    const double ms = parse_every_file(dir, parser);
    xmlFreeParserCtxt(parser);
    print_child_measure(ms, 0, peak_memory_kib());
    return 0;
}

void count_element(void* context, const xmlChar*, const xmlChar*, const xmlChar*, int,
                   const xmlChar**, int, int, const xmlChar**)
{
    auto* parser = static_cast<xmlParserCtxtPtr>(context);
    ++*static_cast<long*>(parser->_private);
}

// Child: the parse's own floor: the same loop, but the context's only
// handler counts the elements, as the reader parses: no tree, no records.
int measure_events_floor(const QString& dir)
{
    xmlParserCtxtPtr parser = xmlNewParserCtxt();
    long elements = 0;
    parser->_private = &elements;
    parser->sax->startElementNs = count_element;
    parser->sax->endElementNs = nullptr;
    parser->sax->characters = nullptr;
    parser->sax->ignorableWhitespace = nullptr;
    const double ms = parse_every_file(dir, parser);
    xmlFreeParserCtxt(parser);
    print_child_measure(ms, elements, peak_memory_kib()); // elements, in place of invoices
    return 0;
}

// Child: the reader alone, one file after another, results dropped (keep=false) or kept.
int measure_read(const QString& dir, bool keep)
{
    const CollectedFiles files = _collect_xml_files({dir});
    init_cfdi_reader();
    CfdiReader reader;
    std::vector<ParsedCfdi> kept;
    QElapsedTimer clock;
    clock.start();
    qsizetype accepted = 0;
    for (qsizetype i = 0; i < files.size(); ++i) {
        ParsedCfdi parsed = reader.read(files.folder(i), files.name(i));
        if (parsed.cfdi)
            ++accepted;
        if (keep)
            kept.push_back(std::move(parsed));
    }
    const double ms = clock.nsecsElapsed() / 1e6;
    print_child_measure(ms, accepted, peak_memory_kib());
    return 0;
}

// Child: one scan, timed from start() to the finished signal.
int measure_scan(const QString& dir, int threads)
{
    const ScanRun scan = run_scan(dir, threads);
    scan_matches_corpus(scan, dir, "bench_scan");
    print_child_measure(scan.ms, scan.cfdis.size(), peak_memory_kib());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QString mode = argument_value(argc, argv, "measure");
    const QString dir = argument_value(argc, argv, "dir");
    if (mode == QLatin1String("floor"))
        return measure_floor(dir);
    if (mode == QLatin1String("read-floor"))
        return measure_read_floor(dir);
    if (mode == QLatin1String("tight-floor"))
        return measure_tight_floor(dir);
    if (mode == QLatin1String("events-floor"))
        return measure_events_floor(dir);
    if (mode == QLatin1String("read") || mode == QLatin1String("read-keep"))
        return measure_read(dir, mode == QLatin1String("read-keep"));
    if (mode == QLatin1String("scan"))
        return measure_scan(dir, argument_value(argc, argv, "threads").toInt());

    const QStringList corpora = corpus_dirs(argc, argv);
    if (corpora.isEmpty()) {
        std::fputs("bench_scan: falta --corpus CARPETA (o KONTARO_BENCH_CORPUS)\n", stderr);
        return 2;
    }
    const int cores = std::max(1, QThread::idealThreadCount());
    for (const QString& corpus : corpora) {
        const qsizetype files = _collect_xml_files({corpus}).size();
        const int runs = runs_for(argc, argv, files);
        const QStringList floor_args{QStringLiteral("--measure"), QStringLiteral("floor"),
                                     QStringLiteral("--dir"), corpus};
        const QStringList tight_args{QStringLiteral("--measure"), QStringLiteral("tight-floor"),
                                     QStringLiteral("--dir"), corpus};
        const QStringList read_args{QStringLiteral("--measure"), QStringLiteral("read-floor"),
                                    QStringLiteral("--dir"), corpus};
        const QStringList events_args{QStringLiteral("--measure"), QStringLiteral("events-floor"),
                                      QStringLiteral("--dir"), corpus};
        auto scan_args = [&](int threads) {
            return QStringList{QStringLiteral("--measure"), QStringLiteral("scan"),
                               QStringLiteral("--dir"),     corpus,
                               QStringLiteral("--threads"), QString::number(threads)};
        };
        measure_in_child(floor_args); // warms the page cache

        std::vector<double> read_ms, events_ms, floor_ms, tight_ms, one_ms, all_ms, floor_kib,
            one_kib, all_kib;
        double accepted = 0.0;
        for (int run = 0; run < runs; ++run) {
            // Interleaved, so that a slow moment of the machine hits them all alike.
            const ChildMeasure read = measure_in_child(read_args);
            const ChildMeasure events = measure_in_child(events_args);
            const ChildMeasure floor = measure_in_child(floor_args);
            const ChildMeasure tight = measure_in_child(tight_args);
            const ChildMeasure one = measure_in_child(scan_args(1));
            const ChildMeasure all = measure_in_child(scan_args(cores));
            if (!read.ok || !events.ok || !floor.ok || !tight.ok || !one.ok || !all.ok) {
                std::fprintf(stderr, "bench_scan: una medición falló en %s\n", qPrintable(corpus));
                return 1;
            }
            read_ms.push_back(read.ms);
            events_ms.push_back(events.ms);
            floor_ms.push_back(floor.ms);
            tight_ms.push_back(tight.ms);
            one_ms.push_back(one.ms);
            all_ms.push_back(all.ms);
            floor_kib.push_back(floor.peak_kib);
            one_kib.push_back(one.peak_kib);
            all_kib.push_back(all.peak_kib);
            accepted = all.accepted;
        }
        const double read = median(read_ms);
        const double floor = median(floor_ms);
        const double tight = median(tight_ms);
        const double one = median(one_ms);
        const double all = median(all_ms);
        auto name = [&](const char* text) {
            return corpus_name(QString::fromLatin1(text), corpus);
        };
        print_bench(name("scan_files"), double(files), "files");
        print_bench(name("scan_accepted"), accepted, "invoices");
        print_bench(name("floor_read"), read, "ms");
        print_bench(name("floor_read_and_parse_events"), median(events_ms), "ms");
        print_bench(name("floor_parse"), floor, "ms");
        print_bench(name("floor_parse_tight"), tight, "ms");
        print_bench(name("scan_1_thread"), one, "ms");
        print_bench(name("scan_all_cores"), all, "ms");
        // Each ratio is the median of the runs' own ratios: a run's measures
        // sit side by side in time, so a slow spell of a shared machine
        // weighs on both sides of a ratio alike.
        print_bench(name("scan_1_thread_vs_floor"), median_ratio(one_ms, floor_ms), "x");
        print_bench(name("scan_all_cores_vs_floor"), median_ratio(all_ms, floor_ms), "x");
        print_bench(name("scan_1_thread_vs_tight_floor"), median_ratio(one_ms, tight_ms), "x");
        print_bench(name("scan_all_cores_vs_tight_floor"), median_ratio(all_ms, tight_ms), "x");
        print_bench(name("scan_all_cores_vs_read_floor"), median_ratio(all_ms, read_ms), "x");
        print_bench(name("scan_1_thread_vs_events_floor"), median_ratio(one_ms, events_ms), "x");
        print_bench(name("floor_rate"), files / (floor / 1000.0), "files/s");
        print_bench(name("scan_1_thread_rate"), files / (one / 1000.0), "files/s");
        print_bench(name("scan_all_cores_rate"), files / (all / 1000.0), "files/s");
        print_bench(name("floor_peak_memory"), median(floor_kib) / 1024.0, "MiB");
        print_bench(name("scan_1_thread_peak_memory"), median(one_kib) / 1024.0, "MiB");
        print_bench(name("scan_all_cores_peak_memory"), median(all_kib) / 1024.0, "MiB");
        if (accepted > 0)
            print_bench(name("scan_memory_per_invoice"), median(all_kib) / accepted, "KiB");
    }
    return 0;
}
