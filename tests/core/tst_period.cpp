// The period the figures are about: reading it, naming it, and which
// invoices and concepts it keeps.
#include "core/period.h"

#include "core/export_file_name.h"

#include "support/test_support.h"

#include <QtTest>

using namespace kontaro;
using kontaro::test::make_cfdi;

// QtTest keeps table cells as QVariant, so a Period column needs its type declared to the
// meta-type system before addColumn and QFETCH use it.
Q_DECLARE_METATYPE(kontaro::Period)

class TestPeriod : public QObject {
    Q_OBJECT
private slots:
    void parse_period_data();
    void parse_period();
    void range_data();
    void range();
    void invoices_and_concepts_data();
    void invoices_and_concepts();
    void months_present_counts_the_dated();
    void export_file_names_data();
    void export_file_names();
};

// An expected label does double duty: it is the text an accepted period must give back, and when
// empty it says that the input must be refused.
void TestPeriod::parse_period_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("label"); // empty: refused

    QTest::newRow("year") << QStringLiteral("2024") << QStringLiteral("2024");
    QTest::newRow("month") << QStringLiteral("2024-05") << QStringLiteral("2024-05");
    // Outer blanks are dropped before the text is read, so they don't reach the label.
    QTest::newRow("blanks around") << QStringLiteral(" 2023-12 ") << QStringLiteral("2023-12");
    QTest::newRow("month 13") << QStringLiteral("2024-13") << QString();
    QTest::newRow("month 00") << QStringLiteral("2024-00") << QString();
    // The month needs both digits. Reading "2024-5" as May would let one period be written in two
    // ways.
    QTest::newRow("one-digit month") << QStringLiteral("2024-5") << QString();
    QTest::newRow("two-digit year") << QStringLiteral("24") << QString();
    QTest::newRow("year 0000") << QStringLiteral("0000") << QString();
    QTest::newRow("day given") << QStringLiteral("2024-05-01") << QString();
    QTest::newRow("slash") << QStringLiteral("2024/05") << QString();
    // "+024" has the four characters of a year and a plain number conversion would read it as 24,
    // so checking the length and converting isn't enough.
    QTest::newRow("signs are no digits") << QStringLiteral("+024") << QString();
    // These are digits to Unicode, and QChar::isDigit accepts them, but a year has to be written
    // with 0 to 9.
    QTest::newRow("Arabic-Indic digits") << QStringLiteral("٢٠٢٤") << QString();
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("word") << QStringLiteral("Todo") << QString();
}

void TestPeriod::parse_period()
{
    QFETCH(QString, text);
    QFETCH(QString, label);
    // Qualified because the slot parse_period hides the free function inside this class.
    const std::optional<Period> period = kontaro::parse_period(text);
    QCOMPARE(period.has_value(), !label.isEmpty());
    // A refused text has no period to dereference; the comparison above has already settled that
    // the refusal was expected.
    if (period)
        QCOMPARE(period->label(), label);
}

void TestPeriod::range_data()
{
    QTest::addColumn<QString>("desde");
    QTest::addColumn<QString>("hasta");
    QTest::addColumn<QString>("label"); // empty: refused

    QTest::newRow("across a new year") << QStringLiteral("2023-11") << QStringLiteral("2024-02")
                                       << QStringLiteral("2023-11 a 2024-02");
    QTest::newRow("one month") << QStringLiteral("2024-05") << QStringLiteral("2024-05")
                               << QStringLiteral("2024-05");
    // January to December of one year gives the label "2024", the same as the year itself, and not
    // "2024-01 a 2024-12".
    QTest::newRow("a whole year reads as the year")
        << QStringLiteral("2024-01") << QStringLiteral("2024-12") << QStringLiteral("2024");
    // The ends aren't swapped: a range whose last month lies before its first gives no period.
    QTest::newRow("backwards") << QStringLiteral("2024-05") << QStringLiteral("2024-04")
                               << QString();
}

void TestPeriod::range()
{
    QFETCH(QString, desde);
    QFETCH(QString, hasta);
    QFETCH(QString, label);
    const auto first = parse_month(desde);
    const auto last = parse_month(hasta);
    // Both ends must parse before they are dereferenced below. QVERIFY leaves the function on
    // failure, so a mistyped row is reported as such and not as a refused range.
    QVERIFY(first && last);
    const std::optional<Period> period =
        Period::range(first->first, first->second, last->first, last->second);
    QCOMPARE(period.has_value(), !label.isEmpty());
    if (period)
        QCOMPARE(period->label(), label);
}

// The expected UUIDs stand in the order of the sample list in invoices_and_concepts, because the
// filter must keep the order of its input.
void TestPeriod::invoices_and_concepts_data()
{
    QTest::addColumn<Period>("period");
    QTest::addColumn<QStringList>("uuids");

    QTest::newRow("Todo keeps the undated")
        << Period()
        << QStringList{QStringLiteral("dic"), QStringLiteral("sin-fecha"), QStringLiteral("ene-1"),
                       QStringLiteral("ene-31"), QStringLiteral("feb")};
    QTest::newRow("a month, first and last second")
        << Period::month(2024, 1) << QStringList{QStringLiteral("ene-1"), QStringLiteral("ene-31")};
    QTest::newRow("a year") << Period::year(2023) << QStringList{QStringLiteral("dic")};
    // The dereference relies on this range being in order, which makes the optional hold a value.
    QTest::newRow("a range across the new year")
        << *Period::range(2023, 12, 2024, 1)
        << QStringList{QStringLiteral("dic"), QStringLiteral("ene-1"), QStringLiteral("ene-31")};
    QTest::newRow("a month without invoices") << Period::month(2024, 3) << QStringList{};
}

void TestPeriod::invoices_and_concepts()
{
    QFETCH(Period, period);
    QFETCH(QStringList, uuids);

    // The dates sit on the edges: the last second of December, the first and last second of
    // January, and the first second of February. A limit that is off by one second or excludes its
    // own end moves an invoice into the wrong row. The labels are mixed to show that the period
    // filter ignores them.
    const CfdiList cfdis = {
        make_cfdi(QStringLiteral("dic"), kIngresos, 1.0, QStringLiteral("2023-12-31T23:59:59")),
        make_cfdi(QStringLiteral("sin-fecha"), kIngresos, 2.0),
        make_cfdi(QStringLiteral("ene-1"), kEgresos, 3.0, QStringLiteral("2024-01-01T00:00:00")),
        make_cfdi(QStringLiteral("ene-31"), kNoClasificado, 4.0,
                  QStringLiteral("2024-01-31T23:59:59")),
        make_cfdi(QStringLiteral("feb"), kIngresos, 5.0, QStringLiteral("2024-02-01T00:00:00")),
    };
    ConceptoList concepts;
    // Two concepts are made for each invoice, tied to it only by the UUID. A lookup that stops at
    // the first match would therefore lose one.
    for (const CFDI& cfdi : cfdis) {
        for (int i = 0; i < 2; ++i) {
            Concepto concepto;
            concepto.uuid = cfdi.uuid;
            concepto.importe = i;
            concepts.append(concepto);
        }
    }

    const CfdiList kept = invoices_in_period(cfdis, period);
    QStringList kept_uuids;
    for (const CFDI& cfdi : kept)
        kept_uuids.append(cfdi.uuid);
    QCOMPARE(kept_uuids, uuids);

    // Concepts are chosen through the invoices already kept and not by a date of their own. For
    // January the two invoices must give ene-1, ene-1, ene-31, ene-31; for a month without
    // invoices the result is empty.
    QStringList concept_uuids;
    for (const Concepto& concepto : concepts_of(concepts, kept))
        concept_uuids.append(concepto.uuid);
    QStringList expected;
    for (const QString& uuid : uuids)
        expected << uuid << uuid;
    QCOMPARE(concept_uuids, expected);
}

// Four invoices give two months: "c" has no date and isn't counted, while "a" and "d" share
// January 2024. December 2023 comes first although it is listed second, so the result is sorted by
// time. The label plays no part in the count.
void TestPeriod::months_present_counts_the_dated()
{
    const CfdiList cfdis = {
        make_cfdi(QStringLiteral("a"), kIngresos, 1.0, QStringLiteral("2024-01-31T23:59:59")),
        make_cfdi(QStringLiteral("b"), kEgresos, 1.0, QStringLiteral("2023-12-01T00:00:00")),
        make_cfdi(QStringLiteral("c"), kIngresos, 1.0),
        make_cfdi(QStringLiteral("d"), kNoClasificado, 1.0, QStringLiteral("2024-01-01T00:00:00")),
    };
    const std::vector<MonthCount> months = months_present(cfdis);
    // A wrong size ends the test here, before the indexing below could reach past the end. The
    // cast gives both sides the same type, as QCOMPARE requires.
    QCOMPARE(months.size(), size_t(2));
    QCOMPARE(months[0].key(), QStringLiteral("2023-12"));
    QCOMPARE(months[0].invoices, 1);
    QCOMPARE(months[1].key(), QStringLiteral("2024-01"));
    QCOMPARE(months[1].invoices, 2);
    QVERIFY(months_present({}).empty());
    // The last month belongs to its year, a single month excludes the one just before it, and the
    // default period takes in everything.
    QVERIFY(Period::year(2024).contains_month(2024, 12));
    QVERIFY(!Period::month(2024, 1).contains_month(2023, 12));
    QVERIFY(Period().contains_month(1990, 1));
}

// The main function needs only the class declaration, so the slots defined after it still run.
// This variant creates no application object.
QTEST_APPLESS_MAIN(TestPeriod)
// What the save dialogs propose: the RFC and the period, so that a month's
// files of several taxpayers sit in one folder apart.
void TestPeriod::export_file_names_data()
{
    QTest::addColumn<QString>("rfc");
    QTest::addColumn<QString>("period"); // "" is the whole load
    QTest::addColumn<QString>("name");
    QTest::newRow("a month") << QStringLiteral("GOMA850412KT3") << QStringLiteral("2024-05")
                             << QStringLiteral("Kontaro_GOMA850412KT3_2024-05.xlsx");
    QTest::newRow("a year") << QStringLiteral("GOMA850412KT3") << QStringLiteral("2024")
                            << QStringLiteral("Kontaro_GOMA850412KT3_2024.xlsx");
    QTest::newRow("the whole load") << QStringLiteral("GOMA850412KT3") << QString()
                                    << QStringLiteral("Kontaro_GOMA850412KT3.xlsx");
    // The name uses the RFC trimmed and in upper case, so the way it was typed doesn't produce a
    // second file name for the same taxpayer.
    QTest::newRow("RFC as typed") << QStringLiteral(" goma850412kt3 ") << QStringLiteral("2024-05")
                                  << QStringLiteral("Kontaro_GOMA850412KT3_2024-05.xlsx");
    // The separator goes along with the missing part, leaving one underscore between the prefix
    // and the period.
    QTest::newRow("no RFC") << QString() << QStringLiteral("2024-05")
                            << QStringLiteral("Kontaro_2024-05.xlsx");
}

void TestPeriod::export_file_names()
{
    QFETCH(QString, rfc);
    QFETCH(QString, period);
    QFETCH(QString, name);
    // The empty text has to be turned into Period() here, because parse_period refuses it and
    // dereferencing its result would be undefined.
    QCOMPARE(export_file_name(rfc, period.isEmpty() ? Period() : *kontaro::parse_period(period),
                              QStringLiteral("xlsx")),
             name);
    // A range names its two ends.
    QCOMPARE(export_file_name(QStringLiteral("GOMA850412KT3"), *Period::range(2024, 1, 2024, 3),
                              QStringLiteral("pdf")),
             QStringLiteral("Kontaro_GOMA850412KT3_2024-01_a_2024-03.pdf"));
}

#include "tst_period.moc"
