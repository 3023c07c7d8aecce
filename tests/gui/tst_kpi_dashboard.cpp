// The "KPIs" page: cards, the monthly chart, the top-five charts, the details
// toggle and the chart colours of both looks, read back from the widgets.
#include "core/monthly_series.h"
#include "gui/dashboard_charts.h"
#include "gui/kpi_dashboard.h"
#include "report/chart_style.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"

#include <QGridLayout>
#include <QLabel>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QToolButton>
#include <QWheelEvent>
#include <QtTest>

#include <qcustomplot.h>

using namespace kontaro;
using kontaro::test::make_cfdi;

// QTest keeps table cells as QVariant, so addColumn<AmountList> and QFETCH need the type known to
// Qt's meta-type system. The macro must stand outside any namespace and ahead of its first use.
Q_DECLARE_METATYPE(kontaro::AmountList)

namespace {

// Sales are grouped by the receiver, so name and RFC go into the receptor fields. The first
// argument of make_cfdi is joined from name, RFC and total, so two calls with the same three
// values pass the same string.
CFDI income(const QString& name, const QString& rfc, double total,
            const QString& fecha = QStringLiteral("2024-01-15T10:00:00"))
{
    CFDI cfdi = make_cfdi(name + rfc + QString::number(total), kIngresos, total, fecha);
    cfdi.receptor_nombre = name;
    cfdi.receptor_rfc = rfc;
    return cfdi;
}

// The mirror of income(): a purchase is grouped by who issued it, so the emisor fields are filled
// instead.
CFDI expense(const QString& name, const QString& rfc, double total,
             const QString& fecha = QStringLiteral("2024-01-15T10:00:00"))
{
    CFDI cfdi = make_cfdi(name + rfc + QString::number(total), kEgresos, total, fecha);
    cfdi.emisor_nombre = name;
    cfdi.emisor_rfc = rfc;
    return cfdi;
}

QCPBars* bars(QCustomPlot* fig, int index)
{
    // Gives null when the plottable is of another kind, so callers that want a clear failure check
    // the pointer before using it.
    return qobject_cast<QCPBars*>(fig->plottable(index));
}

QList<double> keys_of(QCPBars* bars)
{
    QList<double> keys;
    // QCPBars keeps its data sorted by key, so the order here is left to right on the axis, not
    // the order of insertion. values_of() walks the same container, so index i in both lists is
    // the same bar.
    for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it)
        keys.append(it->key);
    return keys;
}

QList<double> values_of(QCPBars* bars)
{
    QList<double> values;
    for (auto it = bars->data()->constBegin(); it != bars->data()->constEnd(); ++it)
        values.append(it->value);
    return values;
}

// Tick position -> label of a text ticker.
QMap<double, QString> tick_labels(QCPAxis* axis)
{
    // An axis with another kind of ticker yields an empty map, so a comparison fails with a
    // readable difference instead of crashing on a null pointer.
    auto ticker = axis->ticker().dynamicCast<QCPAxisTickerText>();
    return ticker ? ticker->ticks() : QMap<double, QString>();
}

// The labels the axis would draw over its current range.
QVector<QString> generated_labels(QCPAxis* axis)
{
    QVector<double> ticks;
    QVector<QString> labels;
    // Asks the ticker directly, so labels can be read without painting the chart first. The C
    // locale keeps the result independent of the machine, and the null pointer skips the
    // sub-ticks.
    axis->ticker()->generate(axis->range(), QLocale::c(), u'g', 6, ticks, nullptr, &labels);
    return labels;
}

template <typename Element> QList<Element*> layout_elements(QCustomPlot* fig)
{
    QList<Element*> found;
    // The recursive walk also enters the inset layout of an axis rect, where a legend may sit.
    // Empty cells can come back as null, which qobject_cast passes through as null and the test
    // below drops.
    for (QCPLayoutElement* element : fig->plotLayout()->elements(true)) {
        if (auto* typed = qobject_cast<Element*>(element))
            found.append(typed);
    }
    return found;
}

QStringList titles(QCustomPlot* fig)
{
    QStringList texts;
    for (QCPTextElement* title : layout_elements<QCPTextElement>(fig))
        texts.append(title->text());
    return texts;
}

QStringList item_texts(QCustomPlot* fig)
{
    QStringList texts;
    // Text items are what the page uses for its "Sin datos" messages. They are plot items and not
    // layout elements, so titles() does not find them and the two can be checked apart.
    for (int i = 0; i < fig->itemCount(); ++i) {
        if (auto* text = qobject_cast<QCPItemText*>(fig->item(i)))
            texts.append(text->text());
    }
    return texts;
}

QLabel* value_label(const KpiDashboard& page, const QString& key)
{
    // The labels are looked up by the KPI key, so renaming a key in the page breaks these tests
    // even if the screen looks the same.
    return test::widget<QLabel>(page, key);
}

QCustomPlot* main_chart(const KpiDashboard& page)
{
    return test::widget<QCustomPlot>(page, "kpis_canvas_main");
}

QCustomPlot* clients_chart(const KpiDashboard& page)
{
    return test::widget<QCustomPlot>(page, "kpis_canvas_clients");
}

QCustomPlot* providers_chart(const KpiDashboard& page)
{
    return test::widget<QCustomPlot>(page, "kpis_canvas_providers");
}

QToolButton* details_btn(const KpiDashboard& page)
{
    return test::widget<QToolButton>(page, "details_btn");
}

QWidget* details_container(const KpiDashboard& page)
{
    return test::widget<QWidget>(page, "details_container");
}

bool same_colour(const QColor& a, const QColor& b)
{
    // QColor's own operator== also compares the colour spec and 16-bit channels, so equal-looking
    // colours built in different ways can differ. Comparing rgba() settles for 8 bits per channel,
    // alpha included.
    return a.rgba() == b.rgba();
}

// The dashboard fed as the window feeds it, from the charts' data worked
// out of these invoices.
void show_invoices(KpiDashboard& page, const std::optional<Kpis>& kpis, const CfdiList& ingresos,
                   const CfdiList& egresos, const QString& theme)
{
    // The KPIs are passed through as given and are not summed from the lists, so a test can pair
    // an empty Kpis with real invoices. An empty optional stands for "no scan yet".
    page.update_view(kpis, build_monthly_series(ingresos, egresos), top_clientes_by_name(ingresos),
                     top_proveedores_by_name(egresos), theme);
}

} // namespace

// The class holds no state: the slots that need a page build their own, so they can run alone or
// in any order. QtTest pairs a slot with the _data slot of the same name and runs it once per row.
class TestKpiDashboard : public QObject {
    Q_OBJECT
private slots:
    void page_before_first_scan();
    void cards_show_kpis();
    void monthly_chart_bars_and_ticks();
    void top_five_grouping_data();
    void top_five_grouping();
    void top_five_charts();
    void empty_states_data();
    void empty_states();
    void details_toggle_survives_redraws();
    void wheel_over_a_chart_scrolls_the_page();
    void narrowed_charts_keep_their_labels_apart();
    void charts_out_of_sight_are_painted_when_shown();
    void chart_colours_data();
    void chart_colours();
};

void TestKpiDashboard::page_before_first_scan()
{
    KpiDashboard page;
    auto* grid = test::widget<QWidget>(page, "kpis_scroll_content")->findChild<QGridLayout*>();
    QVERIFY(grid);
    // Grid rows: the totals, the credit notes, then each side's heading over
    // its four taxes.
    const QStringList expected_titles = {QStringLiteral("Total Ingresos"),
                                         QStringLiteral("Total Egresos"),
                                         QStringLiteral("Neto"),
                                         QStringLiteral("N\u00B0 CFDI"),
                                         QStringLiteral("NC Emitidas"),
                                         QStringLiteral("NC Recibidas"),
                                         QStringLiteral("Ingresos netos"),
                                         QStringLiteral("Egresos netos"),
                                         QStringLiteral("IVA trasladado"),
                                         QStringLiteral("IEPS trasladado"),
                                         QStringLiteral("IVA retenido por clientes"),
                                         QStringLiteral("ISR retenido por clientes"),
                                         QStringLiteral("IVA de compras"),
                                         QStringLiteral("IEPS de compras"),
                                         QStringLiteral("IVA retenido a proveedores"),
                                         QStringLiteral("ISR retenido a proveedores")};
    // Parallel to expected_titles: index i names the same card in both lists, so a new card has to
    // go into both at the same place.
    const QStringList keys = {QStringLiteral("total_ingresos"),
                              QStringLiteral("total_egresos"),
                              QStringLiteral("neto"),
                              QStringLiteral("conteo_cfdi"),
                              QStringLiteral("notas_credito_emitidas"),
                              QStringLiteral("notas_credito_recibidas"),
                              QStringLiteral("ingresos_netos"),
                              QStringLiteral("egresos_netos"),
                              QStringLiteral("ventas_iva_trasladado"),
                              QStringLiteral("ventas_ieps_trasladado"),
                              QStringLiteral("ventas_iva_retenido"),
                              QStringLiteral("ventas_isr_retenido"),
                              QStringLiteral("compras_iva_trasladado"),
                              QStringLiteral("compras_ieps_trasladado"),
                              QStringLiteral("compras_iva_retenido"),
                              QStringLiteral("compras_isr_retenido")};
    // Rows 2 and 4 are missing because they hold the headings. Card i sits at row grid_rows[i /
    // 4], column i % 4: card 9 gives grid_rows[2] = 3 and column 1, which is "IEPS trasladado".
    const int grid_rows[] = {0, 1, 3, 5};
    // One value label per card, named after its key, the two sides' headings
    // and the hidden notes.
    QCOMPARE(page.findChildren<QLabel*>(QRegularExpression(QStringLiteral(".+"))).size(), 20);
    // isHidden() is used because this page is never shown: isVisible() would be false for every
    // child, while isHidden() tells whether the widget itself was hidden. These two notes complete
    // the 20 named labels: 16 values, 2 headings and 2 notes. The card titles carry no object
    // name, so the pattern skips them.
    QVERIFY(test::widget<QLabel>(page, "sin_tipo_cambio_note")->isHidden());
    QVERIFY(test::widget<QLabel>(page, "cancelados_note")->isHidden());
    QCOMPARE(qobject_cast<QLabel*>(grid->itemAtPosition(2, 0)->widget())->text(),
             QStringLiteral("Impuestos de ventas (facturas emitidas, menos notas de crédito)"));
    QCOMPARE(qobject_cast<QLabel*>(grid->itemAtPosition(4, 0)->widget())->text(),
             QStringLiteral("Impuestos de compras (facturas recibidas, menos notas de crédito)"));
    for (int i = 0; i < 16; ++i) {
        auto* card = grid->itemAtPosition(grid_rows[i / 4], i % 4)->widget();
        // findChildren() returns children in the order they were added, so the title has to be
        // created before the value label for the indexes below to hold.
        const auto labels = card->findChildren<QLabel*>();
        QCOMPARE(labels.size(), 2);
        QCOMPARE(labels.at(0)->text(), expected_titles.at(i));
        QCOMPARE(labels.at(1), value_label(page, keys.at(i)));
        // The bare "0" marks a page without a scan; after one, even an empty result shows amounts
        // as "$0.00", as empty_states() checks.
        QCOMPARE(labels.at(1)->text(), QStringLiteral("0"));
        QCOMPARE(card->height(), 85);
    }

    QVERIFY(details_container(page)->isHidden());
    QCOMPARE(details_btn(page)->text(), QStringLiteral("Mostrar detalles"));
    QCOMPARE(details_btn(page)->arrowType(), Qt::RightArrow);
    QVERIFY(details_btn(page)->isCheckable());

    // No scan yet: a redraw request changes nothing, the figures stay bare.
    show_invoices(page, std::nullopt, {income(QStringLiteral("A"), QStringLiteral("R"), 10.0)}, {},
                  QStringLiteral("dark"));
    QCOMPARE(value_label(page, QStringLiteral("neto"))->text(), QStringLiteral("0"));
    // A new QCustomPlot starts with a default axis rect, so a count of zero shows that the page
    // removed it. The invoice passed above must not bring a chart up while the KPIs are missing.
    for (QCustomPlot* fig : {main_chart(page), clients_chart(page), providers_chart(page)}) {
        QCOMPARE(fig->axisRectCount(), 0);
        QCOMPARE(fig->plottableCount(), 0);
    }
    // The minimum heights stop the layout from squeezing the charts on a small window; the page
    // has to scroll instead.
    QCOMPARE(main_chart(page)->minimumHeight(), 320);
    QCOMPARE(clients_chart(page)->minimumHeight(), 220);
}

void TestKpiDashboard::cards_show_kpis()
{
    Kpis kpis;
    // Three decimals, so that rounding shows: 1234567.891 is displayed as $1,234,567.89, and neto,
    // -765432.109, as -$765,432.11.
    kpis.total_ingresos = 1234567.891;
    kpis.total_egresos = 2000000.0;
    kpis.neto = kpis.total_ingresos - kpis.total_egresos;
    // The order is IVA trasladado, IEPS trasladado, IVA retenido, ISR retenido. -0.001 keeps its
    // sign after rounding and gives -$0.00. 0.125 is exact in binary, so it is a true tie, and it
    // must go up to $0.13 and not to the even $0.12.
    kpis.impuestos_ventas = {16.0, 0.0, -0.001, 0.125};
    kpis.impuestos_compras = {-81313.336, 2.5, 0.0, 1000.0};
    // A count, not an amount: the card shows it with neither a dollar sign nor thousands
    // separators, unlike the counts in the notes further down.
    kpis.conteo_cfdi = 12345;
    kpis.notas_credito_emitidas = 500.5;
    kpis.notas_credito_recibidas = 0.25;
    kpis.ingresos_netos = kpis.total_ingresos - kpis.notas_credito_emitidas;
    kpis.egresos_netos = kpis.total_egresos - kpis.notas_credito_recibidas;

    KpiDashboard page;
    show_invoices(page, kpis, {}, {}, QStringLiteral("light"));
    // Covers all 16 cards, so a value written to the wrong label shows up as a mismatch on a named
    // key.
    const QMap<QString, QString> expected = {
        {QStringLiteral("total_ingresos"), QStringLiteral("$1,234,567.89")},
        {QStringLiteral("total_egresos"), QStringLiteral("$2,000,000.00")},
        {QStringLiteral("neto"), QStringLiteral("-$765,432.11")},
        {QStringLiteral("ventas_iva_trasladado"), QStringLiteral("$16.00")},
        {QStringLiteral("ventas_ieps_trasladado"), QStringLiteral("$0.00")},
        {QStringLiteral("ventas_iva_retenido"), QStringLiteral("-$0.00")},
        {QStringLiteral("ventas_isr_retenido"), QStringLiteral("$0.13")},
        // A side whose credit notes outweigh its invoices goes below zero.
        {QStringLiteral("compras_iva_trasladado"), QStringLiteral("-$81,313.34")},
        {QStringLiteral("compras_ieps_trasladado"), QStringLiteral("$2.50")},
        {QStringLiteral("compras_iva_retenido"), QStringLiteral("$0.00")},
        {QStringLiteral("compras_isr_retenido"), QStringLiteral("$1,000.00")},
        {QStringLiteral("conteo_cfdi"), QStringLiteral("12345")},
        {QStringLiteral("notas_credito_emitidas"), QStringLiteral("$500.50")},
        {QStringLiteral("notas_credito_recibidas"), QStringLiteral("$0.25")},
        {QStringLiteral("ingresos_netos"), QStringLiteral("$1,234,067.39")},
        {QStringLiteral("egresos_netos"), QStringLiteral("$1,999,999.75")},
    };
    for (auto it = expected.cbegin(); it != expected.cend(); ++it)
        QCOMPARE(value_label(page, it.key())->text(), it.value());

    // Invoices left out of the sums are said under the cards, only when there are some.
    auto* note = test::widget<QLabel>(page, "sin_tipo_cambio_note");
    // The page has been fed once by now with a count of zero, so this checks the update itself and
    // not just the initial state.
    QVERIFY(note->isHidden());
    kpis.calidad.sin_tipo_cambio = 1234;
    show_invoices(page, kpis, {}, {}, QStringLiteral("light"));
    QVERIFY(!note->isHidden());
    // Just the start of the sentence is compared: the count with its separator and the plural
    // noun. The full text is printed on failure.
    QVERIFY2(note->text().startsWith(QStringLiteral("Sin tipo de cambio: 1,234 facturas")),
             qPrintable(note->text()));
    // Going back to zero must hide the note again; otherwise a new scan would keep the warning of
    // the previous one.
    kpis.calidad.sin_tipo_cambio = 0;
    show_invoices(page, kpis, {}, {}, QStringLiteral("light"));
    QVERIFY(note->isHidden());
    auto* cancelados = test::widget<QLabel>(page, "cancelados_note");
    // One invoice checks the singular wording, and with sin_tipo_cambio at zero it also shows that
    // this note appears without the other.
    kpis.calidad.cancelados = 1;
    show_invoices(page, kpis, {}, {}, QStringLiteral("light"));
    QCOMPARE(cancelados->text(),
             QStringLiteral("Cancelados: 1 factura cancelada según los metadatos del SAT no se "
                            "suma en los montos ni en las gráficas."));
    QVERIFY(!cancelados->isHidden());
}

void TestKpiDashboard::monthly_chart_bars_and_ticks()
{
    // January holds two invoices, 100000 + 50000 = 150000. February has no income and must still
    // get a bar of height 0, because the expense below makes it a month of the chart. The undated
    // 999 must not reach any month.
    const CfdiList ingresos = {
        income(QStringLiteral("A"), QStringLiteral("R1"), 100000.0,
               QStringLiteral("2024-01-03T09:00:00")),
        income(QStringLiteral("A"), QStringLiteral("R1"), 50000.0,
               QStringLiteral("2024-01-28T18:30:00")),
        income(QStringLiteral("B"), QStringLiteral("R2"), 300000.0,
               QStringLiteral("2024-03-10T12:00:00")),
        income(QStringLiteral("B"), QStringLiteral("R2"), 999.0, QString()), // undated: cards only
    };
    const CfdiList egresos = {
        expense(QStringLiteral("P"), QStringLiteral("E1"), 80000.0,
                QStringLiteral("2024-02-01T00:00:00")),
    };
    KpiDashboard page;
    show_invoices(page, Kpis{}, ingresos, egresos, QStringLiteral("light"));
    QCustomPlot* fig = main_chart(page);

    QCOMPARE(fig->axisRectCount(), 1);
    QCOMPARE(fig->plottableCount(), 2);
    // The order of the plottables is part of what is checked: income first, expenses second.
    QCPBars* in = bars(fig, 0);
    QCPBars* out = bars(fig, 1);
    QVERIFY(in && out);
    QCOMPARE(in->name(), QStringLiteral("Ingresos"));
    QCOMPARE(out->name(), QStringLiteral("Egresos"));
    QCOMPARE(in->brush().color(), QColor(u"#4CAF50"));
    QCOMPARE(out->brush().color(), QColor(u"#F44336"));
    QCOMPARE(in->width(), 0.4);
    QCOMPARE(out->width(), 0.4);
    // Month i has its tick at i, with the income bar centred at i - 0.2 and the expense bar at i +
    // 0.2. With a width of 0.4 the two touch without overlapping: for month 0 they cover -0.4 to 0
    // and 0 to 0.4.
    QCOMPARE(keys_of(in), (QList<double>{-0.2, 0.8, 1.8}));
    QCOMPARE(values_of(in), (QList<double>{150000.0, 0.0, 300000.0}));
    QCOMPARE(keys_of(out), (QList<double>{0.2, 1.2, 2.2}));
    // Both series have one entry per month, zeros included, so the bars of a month stay side by
    // side.
    QCOMPARE(values_of(out), (QList<double>{0.0, 80000.0, 0.0}));

    QCPAxis* x = in->keyAxis();
    QCPAxis* y = in->valueAxis();
    QCOMPARE(tick_labels(x), (QMap<double, QString>{{0.0, QStringLiteral("2024-01")},
                                                    {1.0, QStringLiteral("2024-02")},
                                                    {2.0, QStringLiteral("2024-03")}}));
    // The sign only decides which way the labels lean, so the angle alone is compared.
    QCOMPARE(qAbs(x->tickLabelRotation()), 35.0);
    QCOMPARE(x->label(), QStringLiteral("Mes"));
    QCOMPARE(y->label(), QStringLiteral("Monto"));
    // The tallest bar is 300000, so the axis must end above it and leave some air.
    QVERIFY(y->range().upper > 300000.0);
    const auto labels = generated_labels(y);
    QVERIFY(labels.size() >= 3);
    QVERIFY(labels.contains(QStringLiteral("$100,000")));
    for (const QString& label : labels)
        QVERIFY2(label.startsWith(u'$'), qPrintable(label));

    QCOMPARE(titles(fig), QStringList{QStringLiteral("Totales por mes")});
    // The pointer is tested first because a plot whose legend was removed from the layout has a
    // null one.
    QVERIFY(fig->legend && fig->legend->visible());
    QCOMPARE(fig->legend->itemCount(), 2);
    QVERIFY(fig->legend->hasItemWithPlottable(in));
    QVERIFY(fig->legend->hasItemWithPlottable(out));
    // With data present, no "Sin datos" message may be left on the chart.
    QVERIFY(item_texts(fig).isEmpty());
}

void TestKpiDashboard::top_five_grouping_data()
{
    QTest::addColumn<bool>("suppliers");
    QTest::addColumn<CfdiList>("records");
    QTest::addColumn<AmountList>("expected");

    const auto rows = [](bool suppliers, const char* name, const CfdiList& records,
                         const AmountList& expected) {
        // The row name is kept as a C string because newRow() takes one; the streamed cells must
        // follow the order of the columns above.
        QTest::newRow(name) << suppliers << records << expected;
    };
    // The literals go through fromUtf8 so that accented names such as "Papelería Ñandú" arrive
    // intact.
    const auto I = [](const char* name, const char* rfc, double total) {
        return income(QString::fromUtf8(name), QString::fromUtf8(rfc), total);
    };
    const auto E = [](const char* name, const char* rfc, double total) {
        return expense(QString::fromUtf8(name), QString::fromUtf8(rfc), total);
    };
    // The sums are chosen so that grouping by RFC would give another order: Acme has 100 + 50 =
    // 150 and leads, but split by RFC its parts of 100 and 50 would both fall behind Zeta's 120.
    rows(false, "one name with two RFCs is one client",
         {I("Acme", "AAA010101AAA", 100.0), I("Zeta", "ZZZ010101ZZZ", 120.0),
          I("Acme", "BBB010101BBB", 50.0)},
         {{QStringLiteral("Acme"), 150.0}, {QStringLiteral("Zeta"), 120.0}});
    // Both nameless invoices share an RFC and add up to 20, so the fallback has to act as the
    // grouping key and not just as a label.
    rows(false, "empty name falls back to the RFC",
         {I("", "XAXX010101000", 10.0), I("Beta", "BBB010101BBB", 5.0),
          I("", "XAXX010101000", 10.0)},
         {{QStringLiteral("XAXX010101000"), 20.0}, {QStringLiteral("Beta"), 5.0}});
    // B, A and D tie at 10 and must come out in that order, which is neither alphabetical nor
    // reversed.
    rows(false, "equal sums keep first appearance",
         {I("B", "R1", 10.0), I("A", "R2", 10.0), I("C", "R3", 20.0), I("D", "R4", 10.0)},
         {{QStringLiteral("C"), 20.0},
          {QStringLiteral("B"), 10.0},
          {QStringLiteral("A"), 10.0},
          {QStringLiteral("D"), 10.0}});
    // The smallest client comes first in the input, so taking the first five records would fail.
    // All six share the RFC "R", so grouping by RFC would fail too, with a single row of 21.
    rows(false, "six clients keep the five largest",
         {I("A", "R", 1.0), I("B", "R", 6.0), I("C", "R", 5.0), I("D", "R", 4.0), I("E", "R", 3.0),
          I("F", "R", 2.0)},
         {{QStringLiteral("B"), 6.0},
          {QStringLiteral("C"), 5.0},
          {QStringLiteral("D"), 4.0},
          {QStringLiteral("E"), 3.0},
          {QStringLiteral("F"), 2.0}});
    // Enough ties that an unstable sort would reorder them.
    CfdiList tied;
    AmountList first_five;
    for (int i = 0; i < 40; ++i) {
        // Pads the number to two digits, so 7 becomes "Cliente 07".
        const QString name = QStringLiteral("Cliente %1").arg(i, 2, 10, QLatin1Char('0'));
        // Odd numbers get 100 and even ones 50, so twenty clients tie for the top. The expected
        // five are 01, 03, 05, 07 and 09, the first of them in input order.
        tied.append(income(name, QStringLiteral("R"), i % 2 ? 100.0 : 50.0));
        if (i % 2 && first_five.size() < 5)
            first_five.append({name, 100.0});
    }
    rows(false, "forty clients, many ties, first five tied kept in order", tied, first_five);
    // The two issuer records with different RFCs add up to 60 and overtake the 45 of the nameless
    // one, which is listed under its RFC.
    rows(true, "suppliers group by issuer name, RFC fallback",
         {E("Papelería Ñandú", "PPP010101PPP", 30.0), E("", "EEE010101EEE", 45.0),
          E("Papelería Ñandú", "QQQ010101QQQ", 30.0)},
         {{QStringLiteral("Papelería Ñandú"), 60.0}, {QStringLiteral("EEE010101EEE"), 45.0}});
    // 10 dollars at 17.0 are 170 pesos, which puts this client above the 100 of "Peso"; compared
    // without conversion it would come second.
    CFDI dollars = income(QStringLiteral("Dólar"), QStringLiteral("DDD010101DDD"), 10.0);
    dollars.moneda = QStringLiteral("USD");
    dollars.tipo_cambio = 17.0;
    // The largest figure of the row, but in a foreign currency with no rate set here, so it must
    // be left out rather than counted as 1000 pesos.
    CFDI no_rate = income(QStringLiteral("Euro"), QStringLiteral("EEE010101EEE"), 1000.0);
    no_rate.moneda = QStringLiteral("EUR");
    rows(false, "amounts in pesos, unconvertible left out",
         {dollars, no_rate, I("Peso", "PPP010101PPP", 100.0)},
         {{QStringLiteral("Dólar"), 170.0}, {QStringLiteral("Peso"), 100.0}});
    // No records must give an empty list, with no placeholder entry.
    rows(true, "no records", {}, {});
}

void TestKpiDashboard::top_five_grouping()
{
    QFETCH(bool, suppliers);
    QFETCH(CfdiList, records);
    QFETCH(AmountList, expected);
    // The comparison covers the order as well as names and sums, which the rows on ties depend on.
    QCOMPARE(suppliers ? top_proveedores_by_name(records) : top_clientes_by_name(records),
             expected);
}

void TestKpiDashboard::top_five_charts()
{
    // The two names have the same first 18 characters, which is where the label is cut before the
    // dots. The records below are not in order of amount, so the chart has to show the sorted
    // list.
    const QString long_a = QStringLiteral("Distribuidora Nacional del Norte SA");
    const QString long_b = QStringLiteral("Distribuidora Nacional del Sur SA");
    const CfdiList ingresos = {
        income(long_a, QStringLiteral("DNN010101AAA"), 500.0),
        income(QStringLiteral("Café Ñ"), QStringLiteral("CAF010101AAA"), 2000.0),
        income(long_b, QStringLiteral("DNS010101AAA"), 1000.0),
    };
    const CfdiList egresos = {expense(QStringLiteral("Gasolinera"), QStringLiteral("GAS"), 42.0)};
    KpiDashboard page;
    show_invoices(page, Kpis{}, ingresos, egresos, QStringLiteral("light"));

    QCustomPlot* clients = clients_chart(page);
    QCOMPARE(clients->plottableCount(), 1);
    QCPBars* rows = bars(clients, 0);
    QCOMPARE(rows->brush().color(), QColor(u"#2196F3"));
    // Horizontal bars: rows on the vertical axis, row 0 (the largest) on top.
    QCOMPARE(rows->keyAxis()->axisType(), QCPAxis::atLeft);
    // The reversed range puts key 0 at the top; without it the largest client would be at the
    // bottom.
    QVERIFY(rows->keyAxis()->rangeReversed());
    QCOMPARE(keys_of(rows), (QList<double>{0.0, 1.0, 2.0}));
    QCOMPARE(values_of(rows), (QList<double>{2000.0, 1000.0, 500.0}));
    // Both long names shorten to the same label and still get a row each.
    const QString shared_label = QStringLiteral("Distribuidora Naci...");
    // The position identifies a row and the label does not: if rows were keyed by their text, the
    // two long names would merge into one bar.
    QCOMPARE(tick_labels(rows->keyAxis()),
             (QMap<double, QString>{
                 {0.0, QStringLiteral("Café Ñ")}, {1.0, shared_label}, {2.0, shared_label}}));
    // Hovering a bar names the client in full.
    QCOMPARE(
        rows->property(kBarTipsProperty).toStringList(),
        (QStringList{QStringLiteral("Café Ñ\n$2,000.00"), long_b + QStringLiteral("\n$1,000.00"),
                     long_a + QStringLiteral("\n$500.00")}));
    // 2000 × 1.05 = 2100.
    QCOMPARE(rows->valueAxis()->range().upper, 2100.0); // 5 % air beyond the longest bar
    QCOMPARE(rows->valueAxis()->range().lower, 0.0);
    for (const QString& label : generated_labels(rows->valueAxis()))
        QVERIFY2(label.startsWith(u'$'), qPrintable(label));
    QCOMPARE(titles(clients), QStringList{QStringLiteral("Top 5 Clientes")});

    QCustomPlot* suppliers = providers_chart(page);
    QCOMPARE(suppliers->plottableCount(), 1);
    QCOMPARE(bars(suppliers, 0)->brush().color(), QColor(u"#FF9800"));
    QCOMPARE(tick_labels(bars(suppliers, 0)->keyAxis()).value(0.0), QStringLiteral("Gasolinera"));
    QCOMPARE(titles(suppliers), QStringList{QStringLiteral("Top 5 Proveedores")});
}

void TestKpiDashboard::empty_states_data()
{
    QTest::addColumn<CfdiList>("ingresos");
    QTest::addColumn<CfdiList>("egresos");
    // Index i of the list belongs to chart i of the figs list in empty_states(), so both must keep
    // the order main, clients, suppliers.
    QTest::addColumn<QStringList>("empty_texts"); // main, clients, suppliers; "" = has data

    QTest::newRow("nothing accepted") << CfdiList{} << CfdiList{}
                                      << QStringList{QStringLiteral("Sin datos para mostrar"),
                                                     QStringLiteral("Sin datos de Ingresos"),
                                                     QStringLiteral("Sin datos de Egresos")};
    // Without a date the invoice has no month, so the main chart is empty, but the clients chart
    // needs no date and still gets its bar.
    QTest::newRow("only undated income")
        << CfdiList{income(QStringLiteral("A"), QStringLiteral("R"), 10.0, QString())} << CfdiList{}
        << QStringList{QStringLiteral("Sin datos para mostrar"), QString(),
                       QStringLiteral("Sin datos de Egresos")};
    // One side is enough for the monthly chart; the clients chart is the one left without data.
    QTest::newRow("only expenses")
        << CfdiList{} << CfdiList{expense(QStringLiteral("P"), QStringLiteral("R"), 10.0)}
        << QStringList{QString(), QStringLiteral("Sin datos de Ingresos"), QString()};
}

void TestKpiDashboard::empty_states()
{
    QFETCH(CfdiList, ingresos);
    QFETCH(CfdiList, egresos);
    QFETCH(QStringList, empty_texts);

    KpiDashboard page;
    // Drawn twice: the second redraw replaces the first, it does not add to it.
    show_invoices(page, Kpis{}, ingresos, egresos, QStringLiteral("light"));
    show_invoices(page, Kpis{}, ingresos, egresos, QStringLiteral("light"));
    // The default Kpis are shown whatever invoices the row has, since the cards do not read the
    // lists.
    QCOMPARE(value_label(page, QStringLiteral("total_ingresos"))->text(), QStringLiteral("$0.00"));
    QCOMPARE(value_label(page, QStringLiteral("conteo_cfdi"))->text(), QStringLiteral("0"));

    const QList<QCustomPlot*> figs = {main_chart(page), clients_chart(page), providers_chart(page)};
    for (int i = 0; i < figs.size(); ++i) {
        QCustomPlot* fig = figs.at(i);
        // If the second drawing were added to the first, there would be two axis rects here and
        // the message would appear twice below.
        QCOMPARE(fig->axisRectCount(), 1);
        if (empty_texts.at(i).isEmpty()) {
            QVERIFY(fig->plottableCount() > 0);
            QVERIFY(item_texts(fig).isEmpty());
            continue;
        }
        QCOMPARE(item_texts(fig), QStringList{empty_texts.at(i)});
        QCOMPARE(fig->plottableCount(), 0);
        QVERIFY(titles(fig).isEmpty());
        QVERIFY(layout_elements<QCPLegend>(fig).isEmpty());
        QCPAxisRect* area = fig->axisRect();
        for (QCPAxis* axis : area->axes()) {
            QVERIFY(axis->visible()); // the full frame
            QVERIFY(axis->label().isEmpty());
        }
        QVERIFY(area->axis(QCPAxis::atBottom)->grid()->visible());
        for (const QString& label : generated_labels(area->axis(QCPAxis::atLeft))) {
            bool numeric = false;
            label.toDouble(&numeric);
            QVERIFY2(numeric, qPrintable(label));
        }
    }
}

void TestKpiDashboard::details_toggle_survives_redraws()
{
    KpiDashboard page;
    // click() toggles the button even though the page is not on screen, and isHidden() then
    // reports the container's own state despite the hidden parent.
    details_btn(page)->click();
    QVERIFY(details_btn(page)->isChecked());
    QVERIFY(!details_container(page)->isHidden());
    QCOMPARE(details_btn(page)->text(), QStringLiteral("Ocultar detalles"));
    QCOMPARE(details_btn(page)->arrowType(), Qt::DownArrow);

    // A redraw with another theme rebuilds the charts inside the container and must leave the
    // user's choice alone, here open and further down closed.
    show_invoices(page, Kpis{}, {}, {}, QStringLiteral("dark"));
    QVERIFY(!details_container(page)->isHidden());

    details_btn(page)->click();
    QVERIFY(details_container(page)->isHidden());
    QCOMPARE(details_btn(page)->text(), QStringLiteral("Mostrar detalles"));
    QCOMPARE(details_btn(page)->arrowType(), Qt::RightArrow);

    show_invoices(page, Kpis{}, {}, {}, QStringLiteral("light"));
    QVERIFY(details_container(page)->isHidden());
}

// On a small screen the page scrolls, and most of it is charts: the wheel
// over one must scroll the page, not vanish into the chart.
void TestKpiDashboard::wheel_over_a_chart_scrolls_the_page()
{
    KpiDashboard page;
    // Low enough to force scrolling: four card rows of 85 and the main chart's minimum of 320
    // already need 660 pixels.
    page.resize(900, 400);
    show_invoices(page, Kpis{}, {income(QStringLiteral("A"), QStringLiteral("R1"), 10.0)}, {},
                  QStringLiteral("light"));
    page.show();
    // The scroll range depends on the layout, which is settled once the window has been shown.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QScrollBar* bar = page.findChild<QScrollArea*>()->verticalScrollBar();
    QVERIFY(bar->maximum() > 0);
    QCOMPARE(bar->value(), 0);
    QCustomPlot* chart = main_chart(page);
    const QPointF inside(chart->width() / 2.0, chart->height() / 2.0);
    // An angle delta of -120 is one notch towards the user, which scrolls down.
    QWheelEvent down(inside, chart->mapToGlobal(inside), QPoint(), QPoint(0, -120), Qt::NoButton,
                     Qt::NoModifier, Qt::NoScrollPhase, false);
    // sendEvent() delivers at once, and Qt offers a wheel event that a widget ignores to its
    // parents, so the scroll bar can be read on the next line. If the chart accepted the event,
    // the value would stay at 0.
    QCoreApplication::sendEvent(chart, &down);
    QVERIFY(bar->value() > 0);
}

// On a narrow window the top-five amounts' labels must not run into each
// other, also after the window was made narrower.
void TestKpiDashboard::narrowed_charts_keep_their_labels_apart()
{
    KpiDashboard page;
    // Starts wide so that the ticks are first worked out for plenty of room; the later resize must
    // make the chart choose them again.
    page.resize(1400, 900);
    // The clients chart lies in the details container, so it has to be open to get a real size and
    // be painted.
    details_btn(page)->click();
    QList<CFDI> sales;
    // Amounts from 21,000 to 105,000 give long labels, which are the ones that can collide.
    for (int i = 1; i <= 5; ++i)
        sales.append(income(QStringLiteral("CLIENTE CON UN NOMBRE LARGO %1").arg(i),
                            QStringLiteral("R%1").arg(i), i * 21'000.0));
    show_invoices(page, Kpis{}, sales, {}, QStringLiteral("light"));
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    page.resize(900, 900);
    // Leaves the event loop time for the resize, the new layout and the repaint. The tick vector
    // read below is the one from the last replot.
    QTest::qWait(200);
    QCPAxis* amounts = clients_chart(page)->xAxis;
    const QVector<double> ticks = amounts->tickVector();
    // With fewer than two ticks the loop below would compare nothing and pass.
    QVERIFY(ticks.size() >= 2);
    const QFontMetrics metrics(amounts->tickLabelFont());
    for (int i = 1; i < ticks.size(); ++i) {
        const double room = amounts->coordToPixel(ticks[i]) - amounts->coordToPixel(ticks[i - 1]);
        // A label is centred on its tick, so two neighbours need half of each width between them.
        // Widths of 50 and 60 pixels need (50 + 60) / 2 = 55, and the ticks must be further apart
        // than that.
        const int half_widths = (metrics.horizontalAdvance(amounts->tickVectorLabels()[i]) +
                                 metrics.horizontalAdvance(amounts->tickVectorLabels()[i - 1])) /
                                2;
        QVERIFY2(room > half_widths, qPrintable(amounts->tickVectorLabels()[i]));
    }
}

void TestKpiDashboard::charts_out_of_sight_are_painted_when_shown()
{
    // A redraw while the page is hidden paints nothing; showing the page
    // paints the latest charts, the closed details row's only once opened.
    KpiDashboard page;
    page.resize(900, 700);
    QCoreApplication::processEvents(); // the charts' own first painting
    QSignalSpy main_painted(main_chart(page), &QCustomPlot::afterReplot);
    QSignalSpy clients_painted(clients_chart(page), &QCustomPlot::afterReplot);
    show_invoices(page, Kpis{}, {income(QStringLiteral("A"), QStringLiteral("R1"), 10.0)}, {},
                  QStringLiteral("light"));
    QCoreApplication::processEvents();
    // The events were processed just before, so a replot that had been queued for the hidden page
    // would have been counted.
    QCOMPARE(main_painted.count(), 0);

    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QVERIFY(main_painted.count() >= 1);
    // Both series exist even though there is only income; the expense bars are there with zeros.
    QCOMPARE(main_chart(page)->plottableCount(), 2);
    QCOMPARE(clients_painted.count(), 0);
    details_btn(page)->click();
    // Checked without waiting: opening the row must have painted the chart by the time click()
    // returns.
    QVERIFY(clients_painted.count() >= 1);

    // On show, a redraw is painted at once (queued, before the next frame).
    const qsizetype before = main_painted.count();
    show_invoices(page, Kpis{}, {}, {}, QStringLiteral("light"));
    // The replot is queued, so the count is polled while events run. It is compared with the
    // earlier count because showing the page may have painted more than once.
    QTRY_VERIFY(main_painted.count() > before);
}

void TestKpiDashboard::chart_colours_data()
{
    QTest::addColumn<QString>("theme");
    QTest::addColumn<QColor>("text");
    QTest::addColumn<QColor>("spine");
    // Given here without transparency; the test compares the alpha separately.
    QTest::addColumn<QColor>("grid");
    QTest::newRow("light") << QStringLiteral("light") << QColor(u"#333333") << QColor(u"#AAAAAA")
                           << QColor(u"black");
    QTest::newRow("dark") << QStringLiteral("dark") << QColor(u"white") << QColor(u"white")
                          << QColor(u"white");
    // The theme name "system" gets the same colours as "light".
    QTest::newRow("system taken as light")
        << QStringLiteral("system") << QColor(u"#333333") << QColor(u"#AAAAAA") << QColor(u"black");
}

void TestKpiDashboard::chart_colours()
{
    QFETCH(QString, theme);
    QFETCH(QColor, text);
    QFETCH(QColor, spine);
    QFETCH(QColor, grid);

    KpiDashboard page;
    const CfdiList ingresos = {income(QStringLiteral("A"), QStringLiteral("R"), 10.0)};
    // The opposite look first: a theme change must recolour everything.
    const QString other = theme == u"dark" ? QStringLiteral("light") : QStringLiteral("dark");
    // For "light" and "system" the first drawing is dark, for "dark" it is light, so a colour that
    // is not set again keeps a visibly wrong value.
    show_invoices(page, Kpis{}, ingresos, {}, other);
    show_invoices(page, Kpis{}, ingresos, {}, theme);

    // There are no expenses, so the suppliers chart is in its empty state and the loop covers that
    // look along with the two charts that have bars.
    for (QCustomPlot* fig : {main_chart(page), clients_chart(page), providers_chart(page)}) {
        QCOMPARE(fig->axisRectCount(), 1);
        QCPAxisRect* area = fig->axisRect();
        QCOMPARE(area->backgroundBrush().style(), Qt::NoBrush);
        for (QCPAxis* axis : area->axes()) {
            QVERIFY(same_colour(axis->tickLabelColor(), text));
            QVERIFY(same_colour(axis->labelColor(), text));
            QVERIFY(same_colour(axis->tickPen().color(), text));
            QVERIFY(same_colour(axis->basePen().color(), spine));
        }
        // The grid belongs to the bottom and left axes, so the top and right ones are not asked
        // about it.
        for (QCPAxis* axis : area->axes(QCPAxis::atBottom | QCPAxis::atLeft)) {
            const QPen pen = axis->grid()->pen();
            QVERIFY(axis->grid()->visible());
            QCOMPARE(pen.style(), Qt::DashLine);
            // rgb() drops the alpha, which is checked on the next line as a whole percentage
            // because QColor stores it as an integer and 0.15 does not come back exactly.
            QCOMPARE(pen.color().rgb(), grid.rgb());
            QCOMPARE(qRound(pen.color().alphaF() * 100), 15);
        }
        for (QCPTextElement* title : layout_elements<QCPTextElement>(fig))
            QVERIFY(same_colour(title->textColor(), text));
        // The cast is used without a check, so it relies on text items being the only kind of item
        // on these charts.
        for (int i = 0; i < fig->itemCount(); ++i)
            QVERIFY(same_colour(qobject_cast<QCPItemText*>(fig->item(i))->color(), text));
        // Nothing painted behind the chart: the page shows through.
        QCOMPARE(fig->toPixmap(200, 150).toImage().pixelColor(0, 0).alpha(), 0);
    }

    QCPLegend* legend = main_chart(page)->legend;
    QVERIFY(legend);
    QVERIFY(same_colour(legend->textColor(), text));
    // A legend entry carries its own text colour besides the legend's, so both are compared.
    QVERIFY(same_colour(legend->item(0)->textColor(), text));
    QCOMPARE(legend->brush().style(), Qt::NoBrush);
    QCOMPARE(legend->borderPen().style(), Qt::NoPen);
    // The empty suppliers chart's message is readable in both looks.
    QCOMPARE(item_texts(providers_chart(page)).size(), 1);
}

// Creates the QApplication that the widgets need and runs the slots. The moc include has to follow
// because the Q_OBJECT class is defined in this .cpp and not in a header.
QTEST_MAIN(TestKpiDashboard)
#include "tst_kpi_dashboard.moc"
