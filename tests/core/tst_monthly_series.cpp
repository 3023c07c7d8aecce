/*
 * Checks that invoices become one chart row for each calendar month, with income and expenses in
 * parallel vectors. A date text is parsed and cut to a year-month key, which is tested alone
 * first. Then two invoice lists go through build_monthly_series, and the same invoices, joined
 * into one labelled list, go through compute_kpis and monthly_series_of. Both routes are compared
 * with the same expected columns, so a change to grouping, currency handling or order in just one
 * of them fails here.
 */
#include "core/dates.h"
#include "core/kpis.h"
#include "core/monthly_series.h"

#include "support/test_support.h"

#include <QtTest>

using namespace kontaro;
using kontaro::test::make_cfdi;

namespace {

// The date text serves twice, as the UUID and as the fecha, so invoices with different dates get
// different UUIDs. The label is kIngresos even for invoices that a row puts in its expense list;
// build_monthly_series relabels those before it computes KPIs.
CFDI dated(const char* fecha, double total)
{
    return make_cfdi(QString::fromLatin1(fecha), kIngresos, total, QString::fromLatin1(fecha));
}

CFDI undated(double total)
{
    return make_cfdi(QStringLiteral("undated"), kIngresos, total);
}

QStringList months(std::initializer_list<const char*> keys)
{
    QStringList out;
    for (const char* key : keys)
        out.append(QString::fromLatin1(key));
    return out;
}

} // namespace

class TestMonthlySeries : public QObject {
    Q_OBJECT
private slots:
    void month_key_data();
    void month_key();
    void build_monthly_series_data();
    void build_monthly_series();
};

void TestMonthlySeries::month_key_data()
{
    QTest::addColumn<QString>("fecha");
    QTest::addColumn<QString>("key");
    QTest::newRow("no date") << QString() << QString();
    QTest::newRow("date-time") << QStringLiteral("2024-03-31T23:59:59")
                               << QStringLiteral("2024-03");
    // 23:30 at -06:00 is already 05:30 on 1 February in UTC. The expected key is January, so the
    // key must come from the date as written, without a conversion to UTC or local time.
    QTest::newRow("written month kept despite an offset")
        << QStringLiteral("2024-01-31T23:30:00-06:00") << QStringLiteral("2024-01");
    QTest::newRow("December") << QStringLiteral("2023-12-01") << QStringLiteral("2023-12");
    // The year keeps four digits, which also keeps text order equal to time order.
    QTest::newRow("early year padded") << QStringLiteral("0999-02-01") << QStringLiteral("0999-02");
}

void TestMonthlySeries::month_key()
{
    QFETCH(QString, fecha);
    QFETCH(QString, key);
    // The namespace must be spelled out, because inside the class the slot of the same name hides
    // the function.
    QCOMPARE(kontaro::month_key(parse_iso_datetime(fecha)), key);
}

void TestMonthlySeries::build_monthly_series_data()
{
    QTest::addColumn<CfdiList>("ingresos");
    QTest::addColumn<CfdiList>("egresos");
    QTest::addColumn<QStringList>("months");
    QTest::addColumn<QVector<double>>("ingresos_by_month");
    QTest::addColumn<QVector<double>>("egresos_by_month");

    QTest::newRow("both lists empty")
        << CfdiList{} << CfdiList{} << QStringList{} << QVector<double>{} << QVector<double>{};
    QTest::newRow("all undated") << CfdiList{undated(10.0)} << CfdiList{undated(20.0)}
                                 << QStringList{} << QVector<double>{} << QVector<double>{};
    QTest::newRow("only income in March, only expenses in April")
        << CfdiList{dated("2024-03-10", 100.0)} << CfdiList{dated("2024-04-02", 40.0)}
        << months({"2024-03", "2024-04"}) << QVector<double>{100.0, 0.0}
        << QVector<double>{0.0, 40.0};
    // The two dated invoices are the first and the last second of May: 1.5 + 2.25 = 3.75. The
    // undated 1000.0 would stand out in the sum if it were counted.
    QTest::newRow("days of one month summed, undated left out")
        << CfdiList{dated("2024-05-01T00:00:00", 1.5), undated(1000.0),
                    dated("2024-05-31T23:59:59", 2.25)}
        << CfdiList{} << months({"2024-05"}) << QVector<double>{3.75} << QVector<double>{0.0};
    QTest::newRow("no row for a month without invoices")
        << CfdiList{dated("2024-01-15", 1.0), dated("2024-03-15", 3.0)} << CfdiList{}
        << months({"2024-01", "2024-03"}) << QVector<double>{1.0, 3.0} << QVector<double>{0.0, 0.0};
    // November holds income 1.0 and expense -0.5, so a negative amount is carried with its sign.
    // January has no income and gets 0.0, which keeps the three vectors the same length.
    QTest::newRow("chronological across years, whatever the list order")
        << CfdiList{dated("2024-02-01", 2.0), dated("2023-11-30", 1.0)}
        << CfdiList{dated("2024-01-05", 5.0), dated("2023-11-01", -0.5)}
        << months({"2023-11", "2024-01", "2024-02"}) << QVector<double>{1.0, 0.0, 2.0}
        << QVector<double>{-0.5, 5.0, 0.0};

    // The chart agrees with the KPI map: pesos at TipoCambio, the
    // unconvertible left out (a month holding only such invoices gets no row).
    CFDI dollars = dated("2024-07-01", 100.0);
    // 100.0 dollars at 18.25 are 1825.0 pesos, and the 0.5 invoice of the next day brings July to
    // 1825.5.
    dollars.moneda = QStringLiteral("USD");
    dollars.tipo_cambio = 18.25;
    // No tipo_cambio is given for the euros, so they can't be converted, and August is absent from
    // the expected months.
    CFDI euros = dated("2024-08-01", 50.0);
    euros.moneda = QStringLiteral("EUR");
    QTest::newRow("foreign currency in pesos")
        << CfdiList{dollars, dated("2024-07-02", 0.5)} << CfdiList{euros} << months({"2024-07"})
        << QVector<double>{1825.5} << QVector<double>{0.0};
}

void TestMonthlySeries::build_monthly_series()
{
    QFETCH(CfdiList, ingresos);
    QFETCH(CfdiList, egresos);
    // From here on the name months means the fetched list and hides the helper function above.
    QFETCH(QStringList, months);
    QFETCH(QVector<double>, ingresos_by_month);
    QFETCH(QVector<double>, egresos_by_month);

    const MonthlySeries series = kontaro::build_monthly_series(ingresos, egresos);
    QCOMPARE(series.months, months);
    QCOMPARE(series.ingresos, ingresos_by_month);
    QCOMPARE(series.egresos, egresos_by_month);
    QCOMPARE(series.empty(), months.isEmpty());

    // The window takes the same series from the KPI map's monthly sums.
    CfdiList labelled = ingresos;
    // Each invoice is taken by value because its label is changed. Without the new label
    // compute_kpis would see the expenses as income, since dated() labels everything kIngresos.
    for (CFDI cfdi : std::as_const(egresos)) {
        cfdi.clasificacion = kEgresos;
        labelled.append(cfdi);
    }
    const MonthlySeries from_kpis = monthly_series_of(compute_kpis(labelled));
    QCOMPARE(from_kpis.months, months);
    QCOMPARE(from_kpis.ingresos, ingresos_by_month);
    QCOMPARE(from_kpis.egresos, egresos_by_month);
}

QTEST_APPLESS_MAIN(TestMonthlySeries)
#include "tst_monthly_series.moc"
