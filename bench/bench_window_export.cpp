// Writing the workbook and the report from the window with a whole corpus
// loaded, while the user moves between the pages: how long each file takes
// and the longest time the window's thread was kept from its events (a timer
// asks every 10 ms; each late answer is a moment the window could not repaint
// or react).
//
//   bench_window_export [--corpus DIR]... [--runs N]
//
// One process per corpus: the corpus is loaded once through the window (shown
// at 1280 x 800 on the offscreen platform, dialogs answered by a script),
// then the workbook and the report are written N times each (--runs or
// KONTARO_BENCH_RUNS; default 3), the pages changing every 150 ms meanwhile.
// Figures: the median time from the click to the success message, and the
// longest stall of the window's thread over every run.
#include "bench_support.h"
#include "gui/main_window.h"
#include "window_bench.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <vector>

using namespace kontaro;
using namespace kontaro::bench;

namespace {

struct ExportRun {
    double ms = 0.0;
    double longest_stall_ms = 0.0;
};

// Clicks `button` and runs the window until the export has ended, moving
// between the pages as a user would.
ExportRun export_once(MainWindow& window, QPushButton& button)
{
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabs"));
    QElapsedTimer since_tick;
    double longest = 0.0;
    QTimer ticker;
    ticker.setInterval(10);
    QObject::connect(&ticker, &QTimer::timeout, [&] {
        longest = std::max(longest, since_tick.nsecsElapsed() / 1e6 - 10.0);
        since_tick.restart();
    });
    QTimer pages;
    pages.setInterval(150);
    QObject::connect(&pages, &QTimer::timeout,
                     [tabs] { tabs->setCurrentIndex((tabs->currentIndex() + 1) % tabs->count()); });
    QElapsedTimer clock;
    clock.start();
    since_tick.start();
    ticker.start();
    pages.start();
    button.click();
    QCoreApplication::exec();
    return {clock.nsecsElapsed() / 1e6, longest};
}

int measure(const QString& corpus, int runs)
{
    QTemporaryDir out;
    auto owned = std::make_unique<CorpusDialogs>(corpus, "bench_window_export");
    CorpusDialogs& dialogs = *owned;
    dialogs.save_folder = out.path();
    dialogs.expected_titles.append(QStringLiteral("Éxito"));
    MainWindow window(std::move(owned));
    if (!load_corpus_in_window(window, dialogs))
        return 1;

    struct Kind {
        const char* button;
        const char* name;
    };
    for (const Kind& kind : {Kind{"btn_export_excel", "window_export_xlsx"},
                             Kind{"btn_export_pdf", "window_export_pdf"}}) {
        auto* button = window.findChild<QPushButton*>(QString::fromLatin1(kind.button));
        std::vector<double> times;
        double longest = 0.0;
        for (int run = 0; run < runs; ++run) {
            const ExportRun result = export_once(window, *button);
            if (dialogs.failed)
                return 1;
            times.push_back(result.ms);
            longest = std::max(longest, result.longest_stall_ms);
        }
        const QString name = QString::fromLatin1(kind.name);
        print_bench(corpus_name(name, corpus), median(times), "ms");
        print_bench(corpus_name(name + QStringLiteral("_longest_stall"), corpus), longest, "ms");
    }
    std::fprintf(stderr, "bench_window_export: %lld facturas\n",
                 static_cast<long long>(window.cfdis().size()));
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmark(argc, argv, "bench_window_export", 3, measure);
}
