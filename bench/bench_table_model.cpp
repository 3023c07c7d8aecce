// Speed of an invoice page with 100,000 rows: handing over the rows, one
// search keystroke and a column sort, each through a shown table view so that
// the view's own work on the model's signals is counted too.
//
//   bench_table_model [rows] [runs]
//
// Prints medians of `runs` runs (after one warm-up) as BENCH lines: the wall
// time, and after it (name ending in "_cpu") the processor time, which tells
// more when other work shares the machine.

#include "bench_support.h"
#include "core/invoice_table.h"
#include "core/invoice_table_model.h"
#include "core/records.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QTableView>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <random>
#include <vector>

using namespace kontaro;

namespace {

// Records with the variety of a real month: many issuers, repeated names,
// amounts of every size, a few warnings. Issuer i of 100 holds every 100th
// record, so its RFC matches 1 % of the rows.
CfdiList make_records(int count)
{
    static const char* const first[] = {
        "Comercializadora", "Distribuidora", "Servicios", "Grupo",       "Constructora",
        "Transportes",      "Abarrotes",     "Farmacias", "Consultores", "Importadora"};
    static const char* const second[] = {"del Norte", "Integrales", "Azteca",  "Peninsular",
                                         "del Bajío", "Monterrey",  "Jalisco", "Pacífico",
                                         "Central",   "Maya"};
    static const char* const suffix[] = {"S.A. de C.V.", "S. de R.L. de C.V.", "S.C."};

    std::mt19937 random(20240601);
    std::uniform_int_distribution<int> cents(1, 250'000'00);
    std::uniform_int_distribution<int> day(1, 28);
    std::uniform_int_distribution<int> month(1, 12);
    std::uniform_int_distribution<int> hex(0, 15);

    QStringList issuer_names;
    QStringList issuer_rfcs;
    for (int i = 0; i < 100; ++i) {
        issuer_names << QString::fromUtf8(first[i % 10]) + u' ' +
                            QString::fromUtf8(second[i / 10]) + u' ' +
                            QString::fromUtf8(suffix[i % 3]);
        issuer_rfcs << QStringLiteral("E%1%2")
                           .arg(i, 2, 10, QLatin1Char('0'))
                           .arg(QStringLiteral("X010101AB1"));
    }

    CfdiList records;
    records.reserve(count);
    for (int i = 0; i < count; ++i) {
        CFDI cfdi;
        QString uuid;
        for (int k = 0; k < 32; ++k) {
            if (k == 8 || k == 12 || k == 16 || k == 20)
                uuid += u'-';
            uuid += QChar(u"0123456789ABCDEF"[hex(random)]);
        }
        cfdi.uuid = uuid;
        cfdi.fecha = QDateTime(QDate(2024, month(random), day(random)), QTime(10, 30), Qt::UTC);
        cfdi.tipo = QStringLiteral("I");
        cfdi.serie = (i % 4 == 0) ? QStringLiteral("A") : QStringLiteral("F");
        cfdi.folio = QString::number(1000 + i);
        cfdi.emisor_rfc = issuer_rfcs.at(i % 100);
        cfdi.emisor_nombre = issuer_names.at(i % 100);
        cfdi.emisor_regimen = QStringLiteral("601");
        cfdi.receptor_rfc = QStringLiteral("GODE561231GR8");
        cfdi.receptor_nombre = QStringLiteral("Despacho Contable Godínez");
        cfdi.receptor_regimen = QStringLiteral("612");
        cfdi.uso_cfdi = QStringLiteral("G03");
        cfdi.subtotal = cents(random) / 100.0;
        cfdi.descuento = (i % 7 == 0) ? cfdi.subtotal * 0.05 : 0.0;
        cfdi.iva_trasladado = (cfdi.subtotal - cfdi.descuento) * 0.16;
        cfdi.total = cfdi.subtotal - cfdi.descuento + cfdi.iva_trasladado;
        cfdi.tipo_cambio = 1.0;
        cfdi.forma_pago = QStringLiteral("03");
        cfdi.metodo_pago = QStringLiteral("PUE");
        cfdi.lugar_expedicion = QString::number(10000 + i % 900);
        cfdi.num_conceptos = 1 + i % 9;
        cfdi.version = QStringLiteral("4.0");
        if (i % 50 == 0)
            cfdi.warnings << QStringLiteral("Sin complemento de pago");
        cfdi.clasificacion = kEgresos;
        records.append(cfdi);
    }
    return records;
}

struct Timing {
    double wall_ms = 0.0;
    double cpu_ms = 0.0;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

// Runs `prepare` (not timed), then times `work` and the events it queued.
Timing time_once(const std::function<void()>& prepare, const std::function<void()>& work)
{
    prepare();
    QCoreApplication::processEvents();
    QElapsedTimer timer;
    const double cpu_start = bench::process_cpu_ms();
    timer.start();
    work();
    QCoreApplication::processEvents();
    return {timer.nsecsElapsed() / 1e6, bench::process_cpu_ms() - cpu_start};
}

void report(const std::string& name, const std::vector<Timing>& runs)
{
    std::vector<double> wall;
    std::vector<double> cpu;
    for (const Timing& run : runs) {
        wall.push_back(run.wall_ms);
        cpu.push_back(run.cpu_ms);
    }
    std::printf("BENCH %s %.1f ms\n", name.c_str(), median(wall));
    std::printf("BENCH %s_cpu %.1f ms\n", name.c_str(), median(cpu));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int rows = argc > 1 ? std::atoi(argv[1]) : 100'000;
    const int runs = argc > 2 ? std::atoi(argv[2]) : 5;
    const QString suffix = rows == 100'000 ? QStringLiteral("100k") : QString::number(rows);
    const auto name = [&](const char* base) {
        return QString(QString::fromLatin1(base) + u'_' + suffix).toStdString();
    };

    const InvoiceTable table = cfdis_to_dataframe(make_records(rows));
    CFDITableModel model;
    QTableView view;
    view.setSortingEnabled(true);
    if (qEnvironmentVariableIsEmpty("BENCH_NO_VIEW"))
        view.setModel(&model);
    view.resize(1200, 700);
    view.show();

    std::vector<Timing> times;
    const auto measure = [&](const std::function<void()>& prepare,
                             const std::function<void()>& work) {
        times.clear();
        time_once(prepare, work); // warm-up
        for (int i = 0; i < runs; ++i)
            times.push_back(time_once(prepare, work));
    };
    const auto no_filter = [&] { model.set_search_text(QString()); };
    const auto scan_order = [&] { model.sort(-1); };

    measure([] {}, [&] { model.set_source(table); });
    report(name("table_set_source"), times);

    // One issuer's RFC, typed in lower case: 1 % of the rows.
    measure(no_filter, [&] { model.set_search_text(QStringLiteral("e42x010101")); });
    std::fprintf(stderr, "filter 1%%: %d rows shown\n", model.rowCount());
    report(name("table_filter_1pct"), times);

    measure(no_filter, [&] { model.set_search_text(QStringLiteral("zzqx")); });
    std::fprintf(stderr, "filter none: %d rows shown\n", model.rowCount());
    report(name("table_filter_none"), times);

    // A real pattern (an alternation) rather than a plain word.
    measure(no_filter, [&] { model.set_search_text(QStringLiteral("e42x|e43x")); });
    std::fprintf(stderr, "filter pattern: %d rows shown\n", model.rowCount());
    report(name("table_filter_pattern_2pct"), times);
    no_filter();

    // The first sort of a column also works out its order; later sorts reuse it.
    model.set_source(table);
    std::vector<Timing> first{time_once(scan_order, [&] { model.sort(ColTotal); })};
    report(name("table_sort_total_first"), first);
    measure(scan_order, [&] { model.sort(ColTotal, Qt::DescendingOrder); });
    report(name("table_sort_total"), times);

    first = {time_once(scan_order, [&] { model.sort(ColEmisorNombre); })};
    report(name("table_sort_emisor_nombre_first"), first);
    measure(scan_order, [&] { model.sort(ColEmisorNombre, Qt::DescendingOrder); });
    report(name("table_sort_emisor_nombre"), times);

    // Emptying the search box while a column is sorted: every row comes
    // back and is put in order again.
    measure([&] { model.set_search_text(QStringLiteral("e42x010101")); },
            [&] { model.set_search_text(QString()); });
    report(name("table_filter_clear_sorted"), times);

    // The first letter typed into a sorted page: nearly every row stays.
    measure(no_filter, [&] { model.set_search_text(QStringLiteral("a")); });
    std::fprintf(stderr, "filter first letter: %d rows shown\n", model.rowCount());
    report(name("table_filter_first_letter_sorted"), times);
    return 0;
}
