/*
 * Checks the figures computed from a list of invoices: totals, month maps, client and supplier
 * rankings, taxes per side, credit notes, cancellations and the JSON text made from them. Qt Test
 * runs a slot once for each row that its partner ending in _data adds, and once if it has no
 * partner. Records come either from small builders, which set the classification directly, or from
 * XML fixtures that are parsed and then classified for a fixed user. Expected values are worked
 * out by hand, so a change in any rule of the sums shows up as a changed number. No state passes
 * between tests, and each builds its own records and results.
 */
#include "core/kpis.h"

#include "core/cancelled_records.h"
#include "core/cfdi_reader.h"
#include "core/classifier.h"
#include "core/load_views.h"
#include "core/period.h"
#include "core/pesos.h"

#include "support/test_support.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QtTest>

#include <cmath>
#include <limits>

using namespace kontaro;
using kontaro::test::make_cfdi;

// Lets the type travel in a QVariant, which QTest columns and QFETCH need. The macro must stand at
// global scope, outside any namespace.
Q_DECLARE_METATYPE(kontaro::AmountList)

namespace {

// Builds an income record issued by the fixed test user, so the receptor is the key under which
// the client ranking gathers it. The label joins receptor and total; an omitted fecha leaves the
// record undated, which lands it under the empty month key.
CFDI ingreso(const QString& receptor, double total, const QString& fecha = QString())
{
    CFDI cfdi =
        make_cfdi(receptor + QStringLiteral("-") + QString::number(total), kIngresos, total, fecha);
    cfdi.emisor_rfc = QStringLiteral("USR010101AAA");
    cfdi.receptor_rfc = receptor;
    return cfdi;
}

// Mirror of ingreso: the test user is the receiver and the emisor varies, so the emisor becomes
// the key in the supplier ranking.
CFDI egreso(const QString& emisor, double total, const QString& fecha = QString())
{
    CFDI cfdi =
        make_cfdi(emisor + QStringLiteral("-") + QString::number(total), kEgresos, total, fecha);
    cfdi.emisor_rfc = emisor;
    cfdi.receptor_rfc = QStringLiteral("USR010101AAA");
    return cfdi;
}

// Takes the record by value and returns the changed copy, so the caller's record keeps its own
// taxes. The four amounts are all plain doubles, so swapping two of them at a call still compiles;
// the order is IVA transferred, ISR withheld, IVA withheld, IEPS.
CFDI with_taxes(CFDI cfdi, double iva_trasladado, double isr_retenido, double iva_retenido,
                double ieps)
{
    cfdi.iva_trasladado = iva_trasladado;
    cfdi.isr_retenido = isr_retenido;
    cfdi.iva_retenido = iva_retenido;
    cfdi.ieps = ieps;
    return cfdi;
}

// Amounts in these tests are exact in binary, so sums compare exactly.
struct Totals {
    // Rows fill this struct by position, so the order of the fields is part of every row. The tax
    // order matches the arguments of with_taxes.
    double ingresos, egresos, neto, iva_trasladado, isr_retenido, iva_retenido, ieps;
    qint64 conteo;
    // The default lets a row list eight values and mean that no record lacked an exchange rate;
    // only the foreign currency row gives a ninth.
    qint64 sin_tipo_cambio = 0;
};

// Bit-exact text of a double, for comparisons that must not be fuzzy.
QByteArray exact(double value)
{
    // Seventeen significant digits are enough to tell any two different doubles apart. QCOMPARE on
    // two doubles accepts a small relative difference, so comparing these texts is the stricter
    // check.
    return QByteArray::number(value, 'g', 17);
}

// The figures of the hand-made documents under tests/data/pesos, worked out
// by hand from the amounts written in each file.
struct Figures {
    // Also filled by position. The plain net ignores credit notes, while the last two fields take
    // them off their own side: 20,400 of income less 232 issued gives 20,168, and 2,900 of
    // expenses less 1,044 received gives 1,856.
    double ingresos, egresos, neto, iva_trasladado;
    qint64 conteo, sin_tipo_cambio;
    double nc_emitidas, nc_recibidas, ingresos_netos, egresos_netos;
};

// The user the documents under tests/data/pesos are about.
const QString kPesosUser = QStringLiteral("ZOR010101AB1");

// Reads and classifies the named documents as a load would.
CfdiList read_pesos_fixtures(const QStringList& names)
{
    // Keeps the order of the names, and with it the order in which the sums meet the documents.
    CfdiList cfdis;
    for (const QString& name : names) {
        const ParsedCfdi parsed =
            parse_cfdi(test::data_path(QStringLiteral("pesos/%1.xml").arg(name)));
        // QVERIFY returns from the calling function without a value, so it cannot be used in a
        // helper that returns a list. qFatal ends the whole run instead and names the fixture.
        if (!parsed.cfdi)
            qFatal("fixture %s does not read", qPrintable(name));
        CFDI cfdi = *parsed.cfdi;
        // Whether a document is income or expense depends on which party the user is, so the
        // classification is set here, after parsing and before any sum looks at it.
        cfdi.clasificacion = classify_cfdi(cfdi, kPesosUser);
        cfdis.append(cfdi);
    }
    return cfdis;
}

} // namespace

// These come after the unnamed namespace closes, because two of the types are declared inside it
// and the macro is only valid at global scope.
Q_DECLARE_METATYPE(Totals)
Q_DECLARE_METATYPE(Figures)
Q_DECLARE_METATYPE(kontaro::SideTaxes)
Q_DECLARE_METATYPE(kontaro::Period)

class TestKpis : public QObject {
    Q_OBJECT
private slots:
    void compute_kpis_data();
    void compute_kpis();
    void hand_made_documents_data();
    void hand_made_documents();
    void all_month_keys_data();
    void all_month_keys();
    void side_taxes_worked_by_hand_data();
    void side_taxes_worked_by_hand();
    void json_layout();
    void cancelled_invoices_leave_every_figure();
    void json_texts_data();
    void json_texts();
    void json_reals_data();
    void json_reals();
    void is_pesos_data();
    void is_pesos();
};

void TestKpis::compute_kpis_data()
{
    // The values streamed into each row must follow the order and types of these columns, and
    // QFETCH later finds them by these exact names.
    QTest::addColumn<CfdiList>("records");
    QTest::addColumn<Totals>("totals");
    QTest::addColumn<AmountList>("ingresos_por_mes");
    QTest::addColumn<AmountList>("egresos_por_mes");
    QTest::addColumn<AmountList>("top_clientes");
    QTest::addColumn<AmountList>("top_proveedores");

    const QString a = QStringLiteral("AAA010101AAA");
    const QString b = QStringLiteral("BBB010101BBB");
    const QString c = QStringLiteral("CCC010101CCC");
    const QString d = QStringLiteral("DDD010101DDD");
    const QString e = QStringLiteral("EEE010101EEE");
    const QString f = QStringLiteral("FFF010101FFF");

    // An empty list gives empty month maps and rankings, not a map holding a zero under the empty
    // key.
    QTest::newRow("no records") << CfdiList{} << Totals{0, 0, 0, 0, 0, 0, 0, 0} << AmountList{}
                                << AmountList{} << AmountList{} << AmountList{};

    // The 500 and the 80 reach neither side and the count stays at 0, yet the taxes are added: IVA
    // 16 + 0.5 = 16.5, ISR 1.5 + 0.25 = 1.75, IEPS 4 + 0.125 = 4.125.
    CFDI unclassified = with_taxes(
        make_cfdi(QStringLiteral("u1"), kNoClasificado, 500.0, QStringLiteral("2024-03-01")), 16.0,
        1.5, 2.25, 4.0);
    CFDI unclassified_payroll =
        with_taxes(make_cfdi(QStringLiteral("u2"), kNoClasificado, 80.0), 0.5, 0.25, 0.0, 0.125);
    QTest::newRow("only unclassified: taxes still summed")
        << CfdiList{unclassified, unclassified_payroll}
        << Totals{0, 0, 0, 16.5, 1.75, 2.25, 4.125, 0} << AmountList{} << AmountList{}
        << AmountList{} << AmountList{};

    // Only year and month of a date make the key, with or without a time part. March gathers 100 +
    // 10 = 110 although February comes between them in the list, and the map is not sorted: March
    // stays first because it was seen first.
    QTest::newRow("months in order of first appearance, undated under the empty key")
        << CfdiList{ingreso(a, 100.0, QStringLiteral("2024-03-05T10:00:00")), ingreso(a, 50.0),
                    ingreso(b, 25.0, QStringLiteral("2024-02-28")),
                    ingreso(b, 10.0, QStringLiteral("2024-03-31T23:59:59")),
                    egreso(c, 7.5, QStringLiteral("2024-04-01"))}
        << Totals{185.0, 7.5, 177.5, 0, 0, 0, 0, 5}
        << AmountList{{QStringLiteral("2024-03"), 110.0},
                      {QString(), 50.0},
                      {QStringLiteral("2024-02"), 25.0}}
        << AmountList{{QStringLiteral("2024-04"), 7.5}} << AmountList{{a, 150.0}, {b, 35.0}}
        << AmountList{{c, 7.5}};

    // e and b tie at 300 with e seen first; f is the smallest and drops out;
    // b's sum gathers two invoices.
    QTest::newRow("six clients with a tie")
        << CfdiList{ingreso(e, 300.0), ingreso(b, 100.0), ingreso(f, 10.0), ingreso(a, 500.0),
                    ingreso(c, 20.0),  ingreso(b, 200.0), ingreso(d, 400.0)}
        << Totals{1530.0, 0, 1530.0, 0, 0, 0, 0, 7} << AmountList{{QString(), 1530.0}}
        << AmountList{} << AmountList{{a, 500.0}, {d, 400.0}, {e, 300.0}, {b, 300.0}, {c, 20.0}}
        << AmountList{};

    // January expenses are 1,200.5 + 300 = 1,500.5 and February adds 0.5, while the supplier
    // ranking ignores months and gives c 1,201. The net is 1,000 - 1,501 = -501 and is not clamped
    // at zero.
    QTest::newRow("expenses above income: negative net")
        << CfdiList{ingreso(a, 1000.0, QStringLiteral("2024-01-10")),
                    egreso(c, 1200.5, QStringLiteral("2024-01-11")),
                    egreso(d, 300.0, QStringLiteral("2024-01-12")),
                    egreso(c, 0.5, QStringLiteral("2024-02-01"))}
        << Totals{1000.0, 1501.0, -501.0, 0, 0, 0, 0, 4}
        << AmountList{{QStringLiteral("2024-01"), 1000.0}}
        << AmountList{{QStringLiteral("2024-01"), 1500.5}, {QStringLiteral("2024-02"), 0.5}}
        << AmountList{{a, 1000.0}} << AmountList{{c, 1201.0}, {d, 300.0}};

    // Keys are not trimmed or upper-cased, so these are three clients.
    QTest::newRow("RFC keys as stored, empty ones included")
        << CfdiList{ingreso(QStringLiteral("aaa010101aaa"), 3.0), ingreso(a, 2.0),
                    ingreso(QStringLiteral(" AAA010101AAA"), 1.0), ingreso(QString(), 0.5)}
        << Totals{6.5, 0, 6.5, 0, 0, 0, 0, 4} << AmountList{{QString(), 6.5}} << AmountList{}
        << AmountList{{QStringLiteral("aaa010101aaa"), 3.0},
                      {a, 2.0},
                      {QStringLiteral(" AAA010101AAA"), 1.0},
                      {QString(), 0.5}}
        << AmountList{};

    // Foreign amounts count in pesos at their TipoCambio; one without a usable
    // TipoCambio is left out of every sum, taxes included, and still counted.
    CFDI dollars = ingreso(a, 10.0, QStringLiteral("2024-05-01"));
    // The blanks and lower case must not hide the currency. The record is worth 10 x 17.5 = 175
    // pesos, and its taxes use the same rate: IVA 1 becomes 17.5, which with the 0.5 of the next
    // record makes 18, and ISR 0.5 becomes 8.75.
    dollars.moneda = QStringLiteral(" usd ");
    dollars.tipo_cambio = 17.5;
    // Has a currency but no rate. Its 1,000 and its IVA of 160 appear in no expected sum and d is
    // absent from the suppliers, but the count is still 4 and one record is reported as lacking a
    // rate.
    CFDI euros_without_rate = egreso(d, 1000.0, QStringLiteral("2024-05-03"));
    euros_without_rate.moneda = QStringLiteral("EUR");
    CFDI pesos_lower = egreso(c, 2.0, QStringLiteral("2024-06-01"));
    // Lower case still means pesos, so the 2 is added at face value and the expenses come to 5 + 2
    // = 7.
    pesos_lower.moneda = QStringLiteral("mxn");
    pesos_lower.tipo_cambio = 99.0; // ignored for pesos
    QTest::newRow("foreign currency in pesos, unconvertible left out")
        << CfdiList{with_taxes(dollars, 1.0, 0.5, 0, 0),
                    with_taxes(egreso(c, 5.0, QStringLiteral("2024-05-02")), 0.5, 0, 0, 0),
                    with_taxes(euros_without_rate, 160.0, 0, 0, 0), pesos_lower}
        << Totals{175.0, 7.0, 168.0, 18.0, 8.75, 0, 0, 4, 1}
        << AmountList{{QStringLiteral("2024-05"), 175.0}}
        << AmountList{{QStringLiteral("2024-05"), 5.0}, {QStringLiteral("2024-06"), 2.0}}
        << AmountList{{a, 175.0}} << AmountList{{c, 7.0}};
}

void TestKpis::compute_kpis()
{
    QFETCH(CfdiList, records);
    QFETCH(Totals, totals);
    QFETCH(AmountList, ingresos_por_mes);
    QFETCH(AmountList, egresos_por_mes);
    QFETCH(AmountList, top_clientes);
    QFETCH(AmountList, top_proveedores);

    // The three numbers are handed through to the quality block. They differ from each other so
    // that two of them swapped on the way would fail the checks below.
    const Kpis kpis = kontaro::compute_kpis(records, 3, 2, 1);
    QCOMPARE(kpis.total_ingresos, totals.ingresos);
    QCOMPARE(kpis.total_egresos, totals.egresos);
    QCOMPARE(kpis.neto, totals.neto);
    QCOMPARE(kpis.iva_trasladado, totals.iva_trasladado);
    QCOMPARE(kpis.isr_retenido, totals.isr_retenido);
    QCOMPARE(kpis.iva_retenido, totals.iva_retenido);
    QCOMPARE(kpis.ieps, totals.ieps);
    QCOMPARE(kpis.conteo_cfdi, totals.conteo);
    QCOMPARE(kpis.ingresos_por_mes, ingresos_por_mes);
    QCOMPARE(kpis.egresos_por_mes, egresos_por_mes);
    QCOMPARE(kpis.top_clientes, top_clientes);
    QCOMPARE(kpis.top_proveedores, top_proveedores);
    QCOMPARE(kpis.calidad.invalidos, 3);
    QCOMPARE(kpis.calidad.duplicados, 2);
    QCOMPARE(kpis.calidad.cfdi33, 1);
    // Unlike the three counts above, this one is not passed in: it is found while the records are
    // summed.
    QCOMPARE(kpis.calidad.sin_tipo_cambio, totals.sin_tipo_cambio);
}

void TestKpis::hand_made_documents_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<Period>("period");
    QTest::addColumn<Figures>("expected");

    // usd_con_tipo_cambio: income, 1,160 USD at 17.50 = 20,300 (IVA 160 -> 2,800).
    // usd_sin_tipo_cambio: expense, 580 USD, no TipoCambio: in no sum.
    // eur: expense, 116 EUR at 20 = 2,320 (IVA 16 -> 320).
    // xxx: income of 100 in "XXX", taken as stored.
    // mxn: expense, 580 (IVA 80).
    // nc_emitida: credit note the user issued, 232 (IVA 32).
    // nc_recibida: credit note received, 58 USD at 18 = 1,044 (IVA 8 -> 144).
    // nomina: payroll of 9,000, neither income nor expense, no taxes.
    // tercero: between two other taxpayers, 1,160 (IVA 160: taxes of every
    // accepted document are summed).
    const QStringList all = {QStringLiteral("usd_con_tipo_cambio"),
                             QStringLiteral("usd_sin_tipo_cambio"),
                             QStringLiteral("eur"),
                             QStringLiteral("xxx"),
                             QStringLiteral("mxn"),
                             QStringLiteral("nc_emitida"),
                             QStringLiteral("nc_recibida"),
                             QStringLiteral("nomina"),
                             QStringLiteral("tercero")};
    // Income is 20,300 + 100 and expenses 2,320 + 580. IVA adds every convertible document, credit
    // notes included: 2,800 + 320 + 80 + 32 + 144 + 160 = 3,536. The count of 5 covers income and
    // expenses only, including the one without a rate.
    QTest::newRow("all nine") << all << Period()
                              << Figures{20400, 2900, 17500, 3536, 5, 1, 232, 1044, 20168, 1856};
    // May: usd_con_tipo_cambio, usd_sin_tipo_cambio, xxx, mxn, nc_emitida, nomina.
    QTest::newRow("all nine, May") << all << Period::month(2024, 5)
                                   << Figures{20400, 580, 19820, 2912, 4, 1, 232, 0, 20168, 580};
    // June: eur, nc_recibida, tercero.
    QTest::newRow("all nine, June")
        << all << Period::month(2024, 6) << Figures{0, 2320, -2320, 624, 1, 0, 0, 1044, 0, 1276};
    // The same figures as without a period. May and June also add up to them: IVA 2,912 + 624 =
    // 3,536, and 4 + 1 documents counted.
    QTest::newRow("all nine, 2024")
        << all << Period::year(2024)
        << Figures{20400, 2900, 17500, 3536, 5, 1, 232, 1044, 20168, 1856};
    // A month without documents must give zeros throughout, including the count of missing rates.
    QTest::newRow("all nine, April")
        << all << Period::month(2024, 4) << Figures{0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    // The file name doubles as the row name, so a failure points at the document itself. A default
    // Period sets no limit on dates.
    const auto one = [](const char* file, const Figures& figures) {
        QTest::newRow(file) << QStringList{QString::fromLatin1(file)} << Period() << figures;
    };
    one("usd_con_tipo_cambio", {20300, 0, 20300, 2800, 1, 0, 0, 0, 20300, 0});
    // Adds nothing to any sum but raises both the count and the number of documents lacking a
    // rate.
    one("usd_sin_tipo_cambio", {0, 0, 0, 0, 1, 1, 0, 0, 0, 0});
    one("eur", {0, 2320, -2320, 320, 1, 0, 0, 0, 0, 2320});
    one("xxx", {100, 0, 100, 0, 1, 0, 0, 0, 100, 0});
    // A credit note alone drives the net income of its side below zero, 0 - 232 = -232. It is not
    // counted as a document, and its IVA is added here, not taken off.
    one("nc_emitida", {0, 0, 0, 32, 0, 0, 232, 0, -232, 0});
    one("nc_recibida", {0, 0, 0, 144, 0, 0, 0, 1044, 0, -1044});
    one("nomina", {0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
    // Neither party is the user, so no amount and no count, yet the general IVA total still
    // includes its 160.
    one("tercero", {0, 0, 0, 160, 0, 0, 0, 0, 0, 0});
}

void TestKpis::hand_made_documents()
{
    QFETCH(QStringList, files);
    QFETCH(Period, period);
    QFETCH(Figures, expected);

    // The period is applied before the sums: compute_kpis receives only the documents that passed
    // and knows nothing of dates to leave out.
    const Kpis kpis = kontaro::compute_kpis(invoices_in_period(read_pesos_fixtures(files), period),
                                            0, 0, 0, kPesosUser);
    // Every amount is exact in binary, so the sums compare exactly.
    QCOMPARE(kpis.total_ingresos, expected.ingresos);
    QCOMPARE(kpis.total_egresos, expected.egresos);
    QCOMPARE(kpis.neto, expected.neto);
    QCOMPARE(kpis.iva_trasladado, expected.iva_trasladado);
    QCOMPARE(kpis.conteo_cfdi, expected.conteo);
    QCOMPARE(kpis.calidad.sin_tipo_cambio, expected.sin_tipo_cambio);
    QCOMPARE(kpis.notas_credito_emitidas, expected.nc_emitidas);
    QCOMPARE(kpis.notas_credito_recibidas, expected.nc_recibidas);
    QCOMPARE(kpis.ingresos_netos, expected.ingresos_netos);
    QCOMPARE(kpis.egresos_netos, expected.egresos_netos);
    // None of the nine fixtures carries ISR or IEPS, so both stay at zero for every row.
    QCOMPARE(kpis.isr_retenido, 0.0);
    QCOMPARE(kpis.ieps, 0.0);
}

void TestKpis::all_month_keys_data()
{
    QTest::addColumn<AmountList>("ingresos_por_mes");
    QTest::addColumn<AmountList>("egresos_por_mes");
    QTest::addColumn<QStringList>("keys");

    QTest::newRow("none") << AmountList{} << AmountList{} << QStringList{};
    // March is on both sides and must come out once. Text order is also date order here because
    // keys are written year first with two-digit months, and the empty key sorts before them all.
    QTest::newRow("both sides merged, ascending, empty key first")
        << AmountList{{QStringLiteral("2024-03"), 1.0},
                      {QString(), 2.0},
                      {QStringLiteral("2023-12"), 3.0}}
        << AmountList{{QStringLiteral("2024-03"), 4.0}, {QStringLiteral("2024-01"), 5.0}}
        << QStringList{QString(), QStringLiteral("2023-12"), QStringLiteral("2024-01"),
                       QStringLiteral("2024-03")};
    // A month known to one side only must still be listed.
    QTest::newRow("only expenses") << AmountList{} << AmountList{{QStringLiteral("2024-02"), 1.0}}
                                   << QStringList{QStringLiteral("2024-02")};
}

void TestKpis::all_month_keys()
{
    QFETCH(AmountList, ingresos_por_mes);
    QFETCH(AmountList, egresos_por_mes);
    QFETCH(QStringList, keys);
    Kpis kpis;
    // The maps are set by hand, without compute_kpis, so this checks the merging of keys alone.
    kpis.ingresos_por_mes = ingresos_por_mes;
    kpis.egresos_por_mes = egresos_por_mes;
    QCOMPARE(kontaro::all_month_keys(kpis), keys);
}

void TestKpis::side_taxes_worked_by_hand_data()
{
    QTest::addColumn<Period>("period");
    // SideTaxes is filled as IVA transferred, IEPS transferred, IVA withheld, ISR withheld. That
    // order differs from the one used by Totals and with_taxes.
    QTest::addColumn<SideTaxes>("ventas");
    QTest::addColumn<SideTaxes>("compras");
    // One cancelled sale is in the whole load and none in June, so the number must follow the
    // period.
    QTest::addColumn<qint64>("cancelados");

    // Sales (issued by the user, type I), in pesos:
    //   usd_con_tipo_cambio   IVA 160 USD x 17.50 = 2,800
    //   xxx                   no taxes
    //   venta_retenciones     IVA 1,600; withheld by the client: ISR 1,000, IVA 1,066.67
    //   venta_ieps            IEPS 80; IVA 172.80
    //   venta_cancelada       IVA 160, cancelled: out
    //   nc_emitida            credit note issued, IVA 32 taken off
    //   => IVA 2,800 + 1,600 + 172.80 - 32 = 4,540.80; IEPS 80
    // Purchases (received by the user, type I):
    //   mxn                   IVA 80
    //   eur                   IVA 16 EUR x 20 = 320 (June)
    //   usd_sin_tipo_cambio   no exchange rate: out
    //   compra_honorarios     IVA 1,600; withheld by the user: ISR 1,000, IVA 1,066.67
    //   compra_ieps           IEPS 530 transferred (the 10 withheld is not the
    //                         supplier's charge); IVA 404.80
    //   nc_recibida           credit note received, IVA 8 USD x 18 = 144 taken off (June)
    //   => IVA 80 + 320 + 1,600 + 404.80 - 144 = 2,260.80; IEPS 530
    // Never counted: nomina (payroll), tercero (between two other taxpayers).
    QTest::newRow("whole load") << Period() << SideTaxes{4540.80, 80.0, 1066.67, 1000.0}
                                << SideTaxes{2260.80, 530.0, 1066.67, 1000.0} << qint64(1);
    // June holds eur, nc_recibida and tercero only.
    QTest::newRow("June") << Period::month(2024, 6) << SideTaxes{}
                          << SideTaxes{320.0 - 144.0, 0.0, 0.0, 0.0} << qint64(0);
}

void TestKpis::side_taxes_worked_by_hand()
{
    QFETCH(Period, period);
    QFETCH(SideTaxes, ventas);
    QFETCH(SideTaxes, compras);
    QFETCH(qint64, cancelados);

    CfdiList load = read_pesos_fixtures(
        {QStringLiteral("usd_con_tipo_cambio"), QStringLiteral("usd_sin_tipo_cambio"),
         QStringLiteral("eur"), QStringLiteral("xxx"), QStringLiteral("mxn"),
         QStringLiteral("nc_emitida"), QStringLiteral("nc_recibida"), QStringLiteral("nomina"),
         QStringLiteral("tercero")});
    // These documents sit in another folder than the one read_pesos_fixtures looks in, so they are
    // read and classified here by the same steps.
    for (const char* name : {"venta_retenciones", "venta_ieps", "venta_cancelada",
                             "compra_honorarios", "compra_ieps"}) {
        const ParsedCfdi parsed = parse_cfdi(
            test::data_path(QStringLiteral("side_taxes/%1.xml").arg(QLatin1String(name))));
        // Stops this row with the file name, before the empty optional is dereferenced.
        QVERIFY2(parsed.cfdi, name);
        CFDI cfdi = *parsed.cfdi;
        cfdi.clasificacion = classify_cfdi(cfdi, kPesosUser);
        load.append(cfdi);
    }
    const QSet<QString> cancelled = {QStringLiteral("5A000000-0000-4000-8000-000000000005")};
    // Unlike compute_kpis, this call takes the set of cancelled identifiers, leaves those invoices
    // out of the figures and counts them.
    const Kpis kpis =
        compute_period_kpis(invoices_in_period(load, period), 0, 0, 0, kPesosUser, cancelled);
    // Pairs each computed side with its expected one by pointer, so both go through the same four
    // checks without being copied.
    const std::pair<const SideTaxes*, const SideTaxes*> sides[] = {
        {&kpis.impuestos_ventas, &ventas}, {&kpis.impuestos_compras, &compras}};
    for (const auto& [actual, expected] : sides) {
        // Amounts such as 4,540.80 have no exact binary form, so these checks rely on the small
        // tolerance QCOMPARE has for doubles.
        QCOMPARE(actual->iva_trasladado, expected->iva_trasladado);
        QCOMPARE(actual->ieps_trasladado, expected->ieps_trasladado);
        QCOMPARE(actual->iva_retenido, expected->iva_retenido);
        QCOMPARE(actual->isr_retenido, expected->isr_retenido);
    }
    // Counted among the documents of the period only, although the set of cancelled identifiers is
    // the same for both rows.
    QCOMPARE(kpis.calidad.cancelados, cancelados);
    // The old keys keep adding every counted document's taxes, whatever its side.
    if (period.is_all())
        QCOMPARE(kpis.iva_trasladado,
                 2800 + 320 + 80 + 32 + 144 + 160 + 1600 + 172.80 + 1600 + 404.80);
}

void TestKpis::json_layout()
{
    const QString a = QStringLiteral("AAA010101AAA");
    const QString c = QStringLiteral("CCC010101CCC");
    // The figures follow from three records: income 1,000.5 + 0.25 = 1,000.75, and a net of
    // 1,000.75 - 1,200 = -199.25. The undated record is there to produce an empty key in the JSON.
    const CfdiList records = {
        ingreso(a, 1000.5, QStringLiteral("2024-02-01")), ingreso(a, 0.25),
        with_taxes(egreso(c, 1200.0, QStringLiteral("2024-01-15")), 160.0, 10.0, 16.0, 0.0)};
    // The whole text is compared, so key order, the lack of spaces, and the ".0" that whole
    // amounts carry and counts do not are all fixed here. A key added to kpis_to_json must be
    // added to this text too.
    const QByteArray expected =
        "{\"total_ingresos\":1000.75,\"total_egresos\":1200.0,\"neto\":-199.25,"
        "\"iva_trasladado\":160.0,\"isr_retenido\":10.0,\"iva_retenido\":16.0,\"ieps\":0.0,"
        "\"conteo_cfdi\":3,"
        "\"notas_credito_emitidas\":0.0,\"notas_credito_recibidas\":0.0,"
        "\"ingresos_netos\":1000.75,\"egresos_netos\":1200.0,"
        "\"impuestos_ventas\":{\"iva_trasladado\":0.0,\"ieps_trasladado\":0.0,"
        "\"iva_retenido\":0.0,\"isr_retenido\":0.0},"
        "\"impuestos_compras\":{\"iva_trasladado\":160.0,\"ieps_trasladado\":0.0,"
        "\"iva_retenido\":16.0,\"isr_retenido\":10.0},"
        "\"ingresos_por_mes\":{\"2024-02\":1000.5,\"\":0.25},"
        "\"egresos_por_mes\":{\"2024-01\":1200.0},"
        "\"top_clientes\":[[\"AAA010101AAA\",1000.75]],"
        "\"top_proveedores\":[[\"CCC010101CCC\",1200.0]],"
        "\"calidad\":{\"invalidos\":4,\"duplicados\":5,\"cfdi33\":6,"
        "\"sin_tipo_cambio\":0,\"cancelados\":0}}";
    const QByteArray json = kpis_to_json(kontaro::compute_kpis(records, 4, 5, 6));
    QCOMPARE(json, expected);

    // Reading the text back with Qt's own parser confirms that it is valid JSON, apart from being
    // the expected text.
    QJsonParseError error;
    QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);

    // Without records the month maps must stay objects and the rankings arrays, so a reader finds
    // the same types as with data.
    const QByteArray empty = kpis_to_json(kontaro::compute_kpis({}));
    QVERIFY(empty.contains("\"ingresos_por_mes\":{},"));
    QVERIFY(empty.contains("\"top_clientes\":[],"));
    QJsonDocument::fromJson(empty, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);

    // JSON has no NaN or infinity: such sums stay valid JSON as null.
    Kpis broken;
    // The bad values are written straight into the struct, one at the top level and one inside a
    // ranking pair, to cover both places where an amount is written.
    broken.neto = std::nan("");
    broken.top_clientes = {{a, -std::numeric_limits<double>::infinity()}};
    const QByteArray nulls = kpis_to_json(broken);
    QVERIFY(nulls.contains("\"neto\":null,"));
    QVERIFY(nulls.contains("[[\"AAA010101AAA\",null]]"));
    QJsonDocument::fromJson(nulls, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
}

void TestKpis::cancelled_invoices_leave_every_figure()
{
    const QString a = QStringLiteral("AAA010101AAA");
    const QString c = QStringLiteral("CCC010101CCC");
    CFDI void_sale = with_taxes(ingreso(a, 1160.0, QStringLiteral("2024-01-10")), 160.0, 0, 0, 0);
    // Written in lower case while the cancelled set below holds upper case: the match must not
    // depend on the case stored in the record.
    void_sale.uuid = QStringLiteral("uuid-cancelada-1");
    CFDI void_purchase = egreso(c, 300.0, QStringLiteral("2024-02-10"));
    void_purchase.uuid = QStringLiteral("UUID-CANCELADA-2");
    // Void too: not even counted as lacking an exchange rate.
    CFDI void_dollars = egreso(c, 50.0, QStringLiteral("2024-02-11"));
    // A dollar amount with no rate set, which would raise the count of missing rates if cancelled
    // invoices were not taken out first.
    void_dollars.uuid = QStringLiteral("UUID-CANCELADA-3");
    void_dollars.moneda = QStringLiteral("USD");
    const CFDI sale = ingreso(a, 500.0, QStringLiteral("2024-01-11"));
    // A cancelled invoice of another month still counts among the load's.
    const CfdiList loaded = {void_sale, sale, void_purchase, void_dollars};
    // Stands for the load already narrowed to January, while the cancelled set still names
    // invoices of February.
    const CfdiList january = {void_sale, sale};
    const QSet<QString> cancelled = {QStringLiteral("UUID-CANCELADA-1"),
                                     QStringLiteral("UUID-CANCELADA-2"),
                                     QStringLiteral("UUID-CANCELADA-3")};
    const QString user = QStringLiteral("USR010101AAA");
    // The month's cancellations, not the load's: the figures are the month's.
    Kpis kpis = compute_period_kpis(january, 1, 2, 3, user, cancelled);
    // Only void_sale is both cancelled and in the list; the other two identifiers match nothing
    // here and must not be counted.
    QCOMPARE(kpis.calidad.cancelados, qint64(1));
    // The reference is computed as if the cancelled sale had never been in the list. The count is
    // then the one field set by hand, since this call is given no cancellations.
    Kpis expected = kontaro::compute_kpis({sale}, 1, 2, 3);
    expected.calidad.cancelados = 1;
    // Comparing the JSON texts checks every figure written there at once, so the cancelled sale's
    // 160 of IVA cannot linger in any of them.
    QCOMPARE(kpis_to_json(kpis), kpis_to_json(expected));

    // The window's path, over labelled tables and per-record flags, gives
    // the same map and keeps the cancelled rows on their page.
    QHash<QString, QString> dates;
    // The cancellation dates fall in March, outside the month being viewed. The sale is still left
    // out of January and counted there, so it is the invoice's own date that decides the month.
    for (const QString& uuid : cancelled)
        dates.insert(uuid, QStringLiteral("2024-03-01"));
    const LoadViews views = build_load_views(
        loaded, std::make_shared<const CellTexts>(build_record_texts(loaded)), user, {1, 2, 3},
        Period::month(2024, 1), std::make_shared<const CancelledRecords>(loaded, dates));
    QCOMPARE(kpis_to_json(views.kpis), kpis_to_json(kpis));
    // Two rows against one counted document: cancelling takes an invoice out of the sums, not out
    // of the table.
    QCOMPARE(views.ingresos.row_count(), 2);
    // Rows keep the order of the load, so row 0 is the cancelled sale and row 1 the live one.
    QVERIFY(views.ingresos.is_cancelled(0));
    QCOMPARE(views.ingresos.cancellation_date(0), QStringLiteral("2024-03-01"));
    QVERIFY(!views.ingresos.is_cancelled(1));
    // The whole load: the two months of the chart hold only the live sale.
    const LoadViews all = build_load_views(loaded, views.record_texts, user, {1, 2, 3}, Period(),
                                           std::make_shared<const CancelledRecords>(loaded, dates));
    // With no period set, both ways of computing must still agree, now with all three
    // cancellations in the list.
    QCOMPARE(kpis_to_json(all.kpis),
             kpis_to_json(compute_period_kpis(loaded, 1, 2, 3, user, cancelled)));
    // Both purchases are cancelled, so nothing is left on the expense side.
    QCOMPARE(all.kpis.total_egresos, 0.0);
    QCOMPARE(all.kpis.calidad.sin_tipo_cambio, qint64(0));
}

void TestKpis::json_texts_data()
{
    // The literal holds the exact bytes expected in the JSON, surrounding quotes included.
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("literal");
    QTest::newRow("quote and backslash")
        << QStringLiteral("A\"B\\C") << QByteArray("\"A\\\"B\\\\C\"");
    // Newline and tab have short escapes; other control characters need the four-digit form, as
    // JSON forbids them raw inside strings.
    QTest::newRow("control characters")
        << QStringLiteral("a\nb\tc\x01") << QByteArray("\"a\\nb\\tc\\u0001\"");
    // The expected bytes are split after \x91 because the letter A that follows is also a hex
    // digit and would be read as part of the escape.
    QTest::newRow("accents and Ñ as UTF-8") << QStringLiteral("PEÑA Régimen")
                                            << QByteArray("\"PE\xc3\x91"
                                                          "A R\xc3\xa9gimen\"");
    // The last character is two UTF-16 units in a QString. They must be joined into one four-byte
    // UTF-8 sequence, not encoded one by one.
    QTest::newRow("emoji pair as UTF-8")
        << QStringLiteral("⚠️ x 😀")
        << QByteArray("\"\xe2\x9a\xa0\xef\xb8\x8f x \xf0\x9f\x98\x80\"");
    // Half of a surrogate pair has no valid UTF-8 form, so it is written as an escape and the
    // output stays valid UTF-8.
    QTest::newRow("unpaired surrogate escaped")
        << QString(QChar(0xD800)) + QStringLiteral("x") << QByteArray("\"\\ud800x\"");
    // JSON allows this character raw, but older JavaScript treats it as the end of a line inside a
    // string literal.
    QTest::newRow("line separator escaped") << QString(QChar(0x2028)) << QByteArray("\"\\u2028\"");
}

void TestKpis::json_texts()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, literal);
    // The text reaches the JSON both as a month-map key and as an RFC.
    Kpis kpis;
    // Keys and values are both texts that need escaping, so the same text is put in each place.
    kpis.ingresos_por_mes = {{text, 1.0}};
    kpis.top_clientes = {{text, 1.0}};
    const QByteArray json = kpis_to_json(kpis);
    QVERIFY2(json.contains(QByteArray("\"ingresos_por_mes\":{" + literal + ":1.0}")),
             json.constData());
    QVERIFY2(json.contains(QByteArray("\"top_clientes\":[[" + literal + ",1.0]]")),
             json.constData());

    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json, &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    // The row with the unpaired surrogate is checked for its bytes and for parsing, but not for
    // coming back unchanged.
    if (!text.contains(QChar(0xD800)))
        QCOMPARE(document.object()[QStringLiteral("top_clientes")][0][0].toString(), text);
}

void TestKpis::json_reals_data()
{
    QTest::addColumn<double>("value");
    // The sum is 0.30000000000000004, not 0.3, so writing fewer than 17 significant digits would
    // lose it.
    QTest::newRow("cents that binary cannot hold") << 0.1 + 0.2;
    QTest::newRow("large sum") << 123456789012.34;
    QTest::newRow("needs exponent") << 1e16;
    // The smallest positive double, which must not be written as zero.
    QTest::newRow("tiny") << 5e-324;
    QTest::newRow("negative") << -1234.56;
    QTest::newRow("max") << std::numeric_limits<double>::max();
}

void TestKpis::json_reals()
{
    QFETCH(double, value);
    Kpis kpis;
    kpis.neto = value;
    // The value goes in twice, at the top level and inside a month map, so both places are checked
    // for loss of digits.
    kpis.egresos_por_mes = {{QStringLiteral("2024-01"), value}};
    QJsonParseError error;
    const QJsonObject object = QJsonDocument::fromJson(kpis_to_json(kpis), &error).object();
    QCOMPARE(error.error, QJsonParseError::NoError);
    // Compared as 17-digit text because QCOMPARE on the doubles themselves would accept a value
    // that lost its last digits.
    QCOMPARE(exact(object[QStringLiteral("neto")].toDouble()), exact(value));
    QCOMPARE(exact(object[QStringLiteral("egresos_por_mes")][QStringLiteral("2024-01")].toDouble()),
             exact(value));
}

void TestKpis::is_pesos_data()
{
    QTest::addColumn<QString>("moneda");
    QTest::addColumn<bool>("pesos");

    // A missing currency counts as pesos, so such a record needs no exchange rate.
    QTest::newRow("empty") << QString() << true;
    QTest::newRow("blanks only") << QStringLiteral(" \t") << true;
    QTest::newRow("MXN") << QStringLiteral("MXN") << true;
    QTest::newRow("mxn, trimmed") << QStringLiteral(" mxn ") << true;
    QTest::newRow("XXX of a payment receipt") << QStringLiteral("XXX") << true;
    QTest::newRow("Pesos") << QStringLiteral("Pesos") << true;
    QTest::newRow("PESOS") << QStringLiteral("PESOS") << true;
    QTest::newRow("MXP") << QStringLiteral("MXP") << true;
    QTest::newRow("M.N.") << QStringLiteral("M.N.") << true;
    QTest::newRow("mn") << QStringLiteral("mn") << true;
    QTest::newRow("Moneda Nacional, trimmed") << QStringLiteral(" moneda nacional\n") << true;
    QTest::newRow("USD") << QStringLiteral("USD") << false;
    // The name must match as a whole: finding a peso name within a longer text would add another
    // country's currency at face value.
    QTest::newRow("a peso name inside another") << QStringLiteral("Pesos chilenos") << false;
    // Dots are not stripped before comparing, so "M.N." and "mn" are accepted as separate
    // spellings and this one is neither.
    QTest::newRow("M.N without its last dot") << QStringLiteral("M.N") << false;
    QTest::newRow("MXNX") << QStringLiteral("MXNX") << false;
}

void TestKpis::is_pesos()
{
    QFETCH(QString, moneda);
    QFETCH(bool, pesos);
    QCOMPARE(kontaro::is_pesos(moneda), pesos);
    // The sums ask the same question: pesos need no TipoCambio, others do.
    CFDI cfdi = make_cfdi(QStringLiteral("U"), kIngresos, 116.0);
    cfdi.moneda = moneda;
    // Zero is not a usable rate, so only a currency taken as pesos can still give an amount. That
    // makes the optional below hold a value exactly when is_pesos says true.
    cfdi.tipo_cambio = 0.0;
    QCOMPARE(amounts_in_pesos(cfdi).has_value(), pesos);
}

// Creates no application object, as nothing here needs an event loop. The include after it brings
// in the moc output, needed because the class with Q_OBJECT is declared in a source file and not
// in a header.
QTEST_APPLESS_MAIN(TestKpis)
#include "tst_kpis.moc"
