// Switching the taxpayer, and then the period, with a whole corpus loaded:
// from the RFC (or the period) chosen in the header's selector until the
// pages, the KPI map and the dashboard show the new views and the window has
// painted them. No file is read: every view is derived from the records the
// load kept.
//
//   bench_rfc_switch [--corpus DIR]... [--runs N]
//
// One process per corpus: the corpus is loaded once through the window (shown
// at 1280 x 800 on the offscreen platform, dialogs answered by a script),
// then the RFC is switched back and forth N times each way (--runs or
// KONTARO_BENCH_RUNS; default 7) after one untimed switch each way. Figures:
// the median switch to the corpus's main RFC (nine in ten invoices are its
// income or expenses: the largest pages) and back to a minor one; each also
// as processor time of the whole process (name ending in "_cpu": the worker
// and the GUI thread work one after the other, so on a machine nobody else
// uses the wall time is about this), which tells more when other work shares
// the machine. Then the period goes N times from "Todo" to the corpus's
// busiest month and back. Those run with the "Ingresos" page on show; the
// "_on_kpis" figures repeat the three largest switches with the KPI page on
// show, its charts painted within the switch.
#include "bench_support.h"
#include "corpus.h"
#include "gui/main_window.h"
#include "window_bench.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTabWidget>

#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

using namespace kontaro;
using namespace kontaro::bench;

namespace {

// Chooses the selector's entry `text` as the user does and waits until the
// window shows the new views and has painted them; milliseconds, or -1.
// `cpu_ms` receives the processor time the process spent meanwhile.
double switch_to(MainWindow& window, QComboBox& selector, const QString& text,
                 double* cpu_ms = nullptr)
{
    const int index = selector.findText(text, Qt::MatchStartsWith);
    if (index < 0)
        return -1.0;
    const double cpu_start = process_cpu_ms();
    QEventLoop loop;
    QObject::connect(&window, &MainWindow::views_updated, &loop, &QEventLoop::quit);
    QElapsedTimer clock;
    clock.start();
    selector.setCurrentIndex(index);
    emit selector.activated(index);
    loop.exec();
    QCoreApplication::processEvents();
    if (cpu_ms)
        *cpu_ms = process_cpu_ms() - cpu_start;
    return clock.nsecsElapsed() / 1e6;
}

int measure(const QString& corpus, int runs)
{
    auto owned = std::make_unique<CorpusDialogs>(corpus, "bench_rfc_switch");
    CorpusDialogs& dialogs = *owned;
    MainWindow window(std::move(owned));
    if (!load_corpus_in_window(window, dialogs))
        return 1;

    // The minor RFC: the supplier of the first expense invoice.
    const QString main_rfc = QString::fromLatin1(kCorpusUserRfc);
    // The checks read the views' row counts: the window's record lists are
    // copies made on demand, which no switch makes.
    const LoadViews& views = window.views();
    if (views.egresos.row_count() == 0) {
        std::fputs("bench_rfc_switch: el corpus no tiene egresos\n", stderr);
        return 1;
    }
    const QString minor_rfc = views.egresos.record(0).emisor_rfc;
    dialogs.rfc_answer = minor_rfc;
    auto* selector = window.findChild<QComboBox*>(QStringLiteral("rfc_selector"));
    const qsizetype invoices = views.cfdis.row_count();

    // Untimed: adding the RFC, and the first switch back.
    if (switch_to(window, *selector, QStringLiteral("Agregar RFC")) < 0 ||
        switch_to(window, *selector, main_rfc) < 0) {
        std::fputs("bench_rfc_switch: el selector no ofrece los RFC\n", stderr);
        return 1;
    }
    const qsizetype main_labelled = views.ingresos.row_count() + views.egresos.row_count();
    std::vector<double> to_main, to_minor, to_main_cpu, to_minor_cpu;
    for (int run = 0; run < runs; ++run) {
        double cpu = 0.0;
        to_minor.push_back(switch_to(window, *selector, minor_rfc, &cpu));
        to_minor_cpu.push_back(cpu);
        const qsizetype minor_labelled = views.ingresos.row_count() + views.egresos.row_count();
        to_main.push_back(switch_to(window, *selector, main_rfc, &cpu));
        to_main_cpu.push_back(cpu);
        if (views.cfdis.row_count() != invoices || minor_labelled >= main_labelled ||
            views.ingresos.row_count() + views.egresos.row_count() != main_labelled) {
            std::fputs("bench_rfc_switch: el cambio no reclasificó\n", stderr);
            return 1;
        }
    }
    // The period: the month with the most invoices, and back to "Todo".
    auto* periods = window.findChild<QComboBox*>(QStringLiteral("period_selector"));
    QString busiest;
    qsizetype busiest_count = 0;
    static const QRegularExpression month_entry(QStringLiteral("^\\d{4}-\\d{2} \\(([\\d,]+)\\)$"));
    for (int i = 0; i < periods->count(); ++i) {
        const QRegularExpressionMatch match = month_entry.match(periods->itemText(i));
        const qsizetype count = match.captured(1).remove(u',').toLongLong();
        if (match.hasMatch() && count > busiest_count) {
            busiest = periods->itemText(i);
            busiest_count = count;
        }
    }
    if (busiest.isEmpty()) {
        std::fputs("bench_rfc_switch: el selector de periodo no ofrece meses\n", stderr);
        return 1;
    }
    const QString all = QStringLiteral("Todo");
    std::vector<double> to_month, to_all, to_month_cpu, to_all_cpu;
    switch_to(window, *periods, busiest);
    switch_to(window, *periods, all);
    for (int run = 0; run < runs; ++run) {
        double cpu = 0.0;
        to_month.push_back(switch_to(window, *periods, busiest, &cpu));
        to_month_cpu.push_back(cpu);
        const qsizetype month_shown = views.shown.row_count();
        to_all.push_back(switch_to(window, *periods, all, &cpu));
        to_all_cpu.push_back(cpu);
        if (month_shown != busiest_count || views.shown.row_count() != invoices) {
            std::fputs("bench_rfc_switch: el cambio de periodo no filtró\n", stderr);
            return 1;
        }
    }

    // The same with the KPI page on show: its charts are painted within the
    // switch (out of sight they wait until the page shows).
    auto* tabs = window.findChild<QTabWidget*>(QStringLiteral("tabs"));
    tabs->setCurrentWidget(window.findChild<QWidget*>(QStringLiteral("tab_kpis")));
    QCoreApplication::processEvents();
    std::vector<double> kpis_to_main, kpis_to_minor, kpis_to_all, kpis_to_main_cpu,
        kpis_to_minor_cpu, kpis_to_all_cpu;
    for (int run = 0; run < runs; ++run) {
        double cpu = 0.0;
        switch_to(window, *periods, busiest);
        kpis_to_all.push_back(switch_to(window, *periods, all, &cpu));
        kpis_to_all_cpu.push_back(cpu);
        kpis_to_minor.push_back(switch_to(window, *selector, minor_rfc, &cpu));
        kpis_to_minor_cpu.push_back(cpu);
        kpis_to_main.push_back(switch_to(window, *selector, main_rfc, &cpu));
        kpis_to_main_cpu.push_back(cpu);
    }

    std::fprintf(stderr, "bench_rfc_switch: %lld facturas; %s <-> %s; Todo <-> %s\n",
                 static_cast<long long>(invoices), qPrintable(main_rfc), qPrintable(minor_rfc),
                 qPrintable(busiest));
    print_bench(corpus_name(QStringLiteral("rfc_switch_to_main"), corpus), median(to_main), "ms");
    print_bench(corpus_name(QStringLiteral("rfc_switch_to_main_cpu"), corpus), median(to_main_cpu),
                "ms");
    print_bench(corpus_name(QStringLiteral("rfc_switch_to_minor"), corpus), median(to_minor), "ms");
    print_bench(corpus_name(QStringLiteral("rfc_switch_to_minor_cpu"), corpus),
                median(to_minor_cpu), "ms");
    print_bench(corpus_name(QStringLiteral("period_switch_to_month"), corpus), median(to_month),
                "ms");
    print_bench(corpus_name(QStringLiteral("period_switch_to_month_cpu"), corpus),
                median(to_month_cpu), "ms");
    print_bench(corpus_name(QStringLiteral("period_switch_to_all"), corpus), median(to_all), "ms");
    print_bench(corpus_name(QStringLiteral("period_switch_to_all_cpu"), corpus), median(to_all_cpu),
                "ms");
    const std::pair<const char*, const std::vector<double>*> on_kpis[] = {
        {"rfc_switch_to_main_on_kpis", &kpis_to_main},
        {"rfc_switch_to_main_on_kpis_cpu", &kpis_to_main_cpu},
        {"rfc_switch_to_minor_on_kpis", &kpis_to_minor},
        {"rfc_switch_to_minor_on_kpis_cpu", &kpis_to_minor_cpu},
        {"period_switch_to_all_on_kpis", &kpis_to_all},
        {"period_switch_to_all_on_kpis_cpu", &kpis_to_all_cpu},
    };
    for (const auto& [name, figures] : on_kpis)
        print_bench(corpus_name(QString::fromLatin1(name), corpus), median(*figures), "ms");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    return run_window_benchmark(argc, argv, "bench_rfc_switch", 7, measure);
}
