// The window's whole load against the headless scan: from the folder chosen
// in the load menu to the "Procesamiento finalizado" message (progress bar
// and counters updated on every file, tables, KPIs and dashboard charts
// built), with the window shown on the offscreen platform and its dialogs
// answered by a script. The headless scan is XMLScanner with every core,
// from start() to the finished signal, as the window runs it.
//
//   bench_window_load [--corpus DIR]... [--runs N]
//
// Each figure is the median of N runs (--runs or KONTARO_BENCH_RUNS; default
// 5, 3 above 50,000 files), each run in a fresh process, the two kinds
// interleaved, after one untimed scan that warms the page cache. The time
// until the last progress report was applied is printed too.
#include "bench_support.h"
#include "core/xml_scanner.h"
#include "corpus.h"
#include "gui/main_window.h"
#include "gui/user_dialogs.h"
#include "scan_run.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>

#include <cstdio>
#include <memory>
#include <vector>

using namespace kontaro;
using namespace kontaro::bench;

namespace {

const QString kFinishedTitle = QStringLiteral("Procesamiento finalizado");

// Answers the window as a user loading one folder would, and ends the event
// loop at the first message box.
class LoadFolderDialogs final : public UserDialogs {
public:
    LoadFolderDialogs(QString folder, QElapsedTimer& clock, double& ms)
        : _folder(std::move(folder)), _clock(clock), _ms(ms)
    {
    }

    std::optional<QString> ask_text(QWidget*, const QString&, const QString&) override
    {
        return QString::fromLatin1(kCorpusUserRfc);
    }
    int choose_from_menu(QWidget*, const QStringList&) override
    {
        return 1; // "Seleccionar carpeta completa..."
    }
    QStringList open_files(QWidget*, const QString&, const QString&) override { return {}; }
    QString open_directory(QWidget*, const QString&) override
    {
        _clock.start();
        return _folder;
    }
    QString save_file(QWidget*, const QString&, const QString&, const QString&) override
    {
        return {};
    }
    void show_message(QWidget*, MessageKind, const QString& title, const QString& text) override
    {
        _ms = _clock.nsecsElapsed() / 1e6;
        if (title != kFinishedTitle) {
            std::fprintf(stderr, "bench_window_load: mensaje inesperado: %s: %s\n",
                         qPrintable(title), qPrintable(text));
            _ms = -1.0;
        }
        QCoreApplication::quit();
    }
    bool confirm(QWidget*, const QString&, const QString&) override { return false; }

private:
    QString _folder;
    QElapsedTimer& _clock;
    double& _ms;
};

// Child: one load through the window.
int measure_window(const QString& dir)
{
    QElapsedTimer clock;
    double ms = -1.0;
    MainWindow window(std::make_unique<LoadFolderDialogs>(dir, clock, ms));
    window.resize(1280, 800);
    window.show();
    QCoreApplication::processEvents();
    window.findChild<QPushButton*>(QStringLiteral("load_button"))->click();
    // The moment the last progress report has been applied: what follows is
    // the window building its tables, KPIs and charts.
    double scanned_ms = 0.0;
    QObject::connect(window.current_scanner(), &XMLScanner::progress, &window,
                     [&] { scanned_ms = clock.nsecsElapsed() / 1e6; });
    QCoreApplication::exec();
    if (ms < 0)
        return 1;
    print_child_measure(ms, window.views().cfdis.row_count(), peak_memory_kib(), scanned_ms);
    return 0;
}

// Child: one headless scan with every core.
int measure_scan(const QString& dir)
{
    const ScanRun scan = run_scan(dir, std::max(1, QThread::idealThreadCount()));
    scan_matches_corpus(scan, dir, "bench_window_load");
    print_child_measure(scan.ms, scan.cfdis.size(), peak_memory_kib());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    // No display is needed, and the user's own settings are never touched:
    // every child process inherits a throw-away configuration folder.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    std::unique_ptr<QTemporaryDir> config;
    const QString mode = argument_value(argc, argv, "measure");
    if (mode.isEmpty()) {
        config = std::make_unique<QTemporaryDir>();
        qputenv("XDG_CONFIG_HOME", config->path().toLocal8Bit());
    }
    QApplication app(argc, argv);
    const QString dir = argument_value(argc, argv, "dir");
    if (mode == QLatin1String("window"))
        return measure_window(dir);
    if (mode == QLatin1String("scan"))
        return measure_scan(dir);

    const QStringList corpora = corpus_dirs(argc, argv);
    if (corpora.isEmpty()) {
        std::fputs("bench_window_load: falta --corpus CARPETA (o KONTARO_BENCH_CORPUS)\n", stderr);
        return 2;
    }
    for (const QString& corpus : corpora) {
        const int files = corpus_file_count(corpus);
        const int runs = runs_for(argc, argv, files);
        const QStringList scan_args{QStringLiteral("--measure"), QStringLiteral("scan"),
                                    QStringLiteral("--dir"), corpus};
        const QStringList window_args{QStringLiteral("--measure"), QStringLiteral("window"),
                                      QStringLiteral("--dir"), corpus};
        measure_in_child(scan_args); // warms the page cache

        std::vector<double> scan_ms, window_ms, window_scanned_ms, window_kib;
        for (int run = 0; run < runs; ++run) {
            const ChildMeasure scan = measure_in_child(scan_args);
            const ChildMeasure window = measure_in_child(window_args);
            if (!scan.ok || !window.ok) {
                std::fprintf(stderr, "bench_window_load: una medición falló en %s\n",
                             qPrintable(corpus));
                return 1;
            }
            if (scan.accepted != window.accepted) {
                std::fprintf(stderr,
                             "bench_window_load: la ventana aceptó %.0f CFDI y el escaneo %.0f\n",
                             window.accepted, scan.accepted);
                return 1;
            }
            scan_ms.push_back(scan.ms);
            window_ms.push_back(window.ms);
            window_scanned_ms.push_back(window.extra_ms);
            window_kib.push_back(window.peak_kib);
        }
        const double scan = median(scan_ms);
        const double window = median(window_ms);
        auto name = [&](const char* text) {
            return corpus_name(QString::fromLatin1(text), corpus);
        };
        print_bench(name("window_load_headless_scan"), scan, "ms");
        print_bench(name("window_load"), window, "ms");
        // The median of the runs' own ratios (see bench_scan).
        print_bench(name("window_load_vs_headless_scan"), median_ratio(window_ms, scan_ms), "x");
        print_bench(name("window_load_until_last_progress"), median(window_scanned_ms), "ms");
        print_bench(name("window_load_peak_memory"), median(window_kib) / 1024.0, "MiB");
    }
    return 0;
}
