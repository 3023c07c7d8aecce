// Searching and sorting the largest page of a whole corpus, in the window:
// the corpus is loaded once through the window (shown at 1280 x 800 on the
// offscreen platform, dialogs answered by a script), then on the "Ingresos"
// page a client's name is typed into "Buscar:" one key at a time and erased
// again, and columns are sorted as a click on their header sorts them. Each
// figure runs from the key (or the sort) until the page has filtered (or
// ordered) its rows and the window has painted.
//
//   bench_window_search [--corpus DIR]... [--runs N]
//
// Figures (medians of N rounds, --runs or KONTARO_BENCH_RUNS; default 3):
//   search_first_key     the first letter typed: every row is read
//   search_longest_key   the slowest key of the word typed, each round
//   search_erase_last    the last backspace: every row is shown again
//   sort_number          "Total" sorted, ascending then descending
//   sort_text            "Receptor Nombre" sorted, ascending then descending
// each also as processor time of the whole process ("_cpu").
#include "bench_support.h"
#include "corpus.h"
#include "gui/main_window.h"
#include "window_bench.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

using namespace kontaro;
using namespace kontaro::bench;

namespace {

// A name fragment of one of the corpus's clients, typed a key at a time.
const QString kTyped = QStringLiteral("Muñoz");

struct Timed {
    double ms = 0.0;
    double cpu_ms = 0.0;
};

// Runs `act` and the events it posts, painting included.
Timed timed(const std::function<void()>& act)
{
    const double cpu_start = process_cpu_ms();
    QElapsedTimer clock;
    clock.start();
    act();
    QCoreApplication::processEvents();
    return {clock.nsecsElapsed() / 1e6, process_cpu_ms() - cpu_start};
}

int column_named(const QAbstractItemModel& model, const QString& name)
{
    for (int column = 0; column < model.columnCount(); ++column) {
        if (model.headerData(column, Qt::Horizontal).toString() == name)
            return column;
    }
    return -1;
}

void print_figure(const char* name, const QString& corpus, std::vector<Timed> runs)
{
    std::vector<double> wall, cpu;
    for (const Timed& run : runs) {
        wall.push_back(run.ms);
        cpu.push_back(run.cpu_ms);
    }
    print_bench(corpus_name(QString::fromLatin1(name), corpus), median(wall), "ms");
    print_bench(corpus_name(QString::fromLatin1(name) + QStringLiteral("_cpu"), corpus),
                median(cpu), "ms");
}

int measure(const QString& corpus, int runs)
{
    auto owned = std::make_unique<CorpusDialogs>(corpus, "bench_window_search");
    CorpusDialogs& dialogs = *owned;
    MainWindow window(std::move(owned));
    if (!load_corpus_in_window(window, dialogs))
        return 1;

    QWidget* page = window.findChild<QWidget*>(QStringLiteral("tab_ingresos"));
    window.findChild<QTabWidget*>(QStringLiteral("tabs"))->setCurrentWidget(page);
    QCoreApplication::processEvents();
    auto* search = page ? page->findChild<QLineEdit*>(QStringLiteral("search_edit")) : nullptr;
    auto* table = page ? page->findChild<QTableView*>(QStringLiteral("table")) : nullptr;
    if (!search || !table) {
        std::fputs("bench_window_search: no se encontró la página de ingresos\n", stderr);
        return 1;
    }
    const QAbstractItemModel& model = *table->model();
    const int rows = model.rowCount();

    std::vector<Timed> first_key, longest_key, erase_last;
    qsizetype found = 0;
    for (int run = 0; run < runs; ++run) {
        Timed longest;
        for (qsizetype i = 0; i < kTyped.size(); ++i) {
            const Timed key = timed([&] { search->insert(kTyped.mid(i, 1)); });
            if (i == 0)
                first_key.push_back(key);
            if (key.ms > longest.ms)
                longest = key;
        }
        longest_key.push_back(longest);
        found = model.rowCount();
        for (qsizetype i = 1; i < kTyped.size(); ++i)
            search->backspace();
        QCoreApplication::processEvents();
        erase_last.push_back(timed([&] { search->backspace(); }));
        if (found == 0 || found >= rows || model.rowCount() != rows) {
            std::fputs("bench_window_search: la búsqueda no filtró\n", stderr);
            return 1;
        }
    }

    std::vector<Timed> sort_number, sort_text;
    const int total = column_named(model, QStringLiteral("Total"));
    const int name = column_named(model, QStringLiteral("Receptor Nombre"));
    if (total < 0 || name < 0) {
        std::fputs("bench_window_search: faltan las columnas a ordenar\n", stderr);
        return 1;
    }
    for (int run = 0; run < runs; ++run) {
        for (const Qt::SortOrder order : {Qt::AscendingOrder, Qt::DescendingOrder}) {
            sort_number.push_back(timed([&] { table->sortByColumn(total, order); }));
            sort_text.push_back(timed([&] { table->sortByColumn(name, order); }));
        }
    }

    std::fprintf(stderr, "bench_window_search: %d filas en Ingresos; \"%s\" deja %lld\n", rows,
                 qPrintable(kTyped), static_cast<long long>(found));
    print_figure("search_first_key", corpus, first_key);
    print_figure("search_longest_key", corpus, longest_key);
    print_figure("search_erase_last", corpus, erase_last);
    print_figure("sort_number", corpus, sort_number);
    print_figure("sort_text", corpus, sort_text);
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmark(argc, argv, "bench_window_search", 3, measure);
}
