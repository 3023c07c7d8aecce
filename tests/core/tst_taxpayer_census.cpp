// Who the loaded invoices name: the most frequent RFC and each RFC's name.
#include "core/taxpayer_census.h"

#include <QtTest>

using namespace kontaro;

namespace {

// Invoices written as "emisor>receptor" with optional names: "A:Ana>B:Beto".
CfdiList invoices(const QStringList& parties)
{
    // A side with no colon gives an empty name, and a text with no ">" gives an empty receiver,
    // because value() returns an empty string past the end of the list. Blanks are kept as
    // written, so the rows can test how the census treats them.
    CfdiList list;
    for (const QString& text : parties) {
        const QStringList sides = text.split(u'>');
        CFDI cfdi;
        cfdi.emisor_rfc = sides.value(0).section(u':', 0, 0);
        // Everything after the first colon is the name, so a name may hold a colon itself.
        cfdi.emisor_nombre = sides.value(0).section(u':', 1);
        cfdi.receptor_rfc = sides.value(1).section(u':', 0, 0);
        cfdi.receptor_nombre = sides.value(1).section(u':', 1);
        list.append(cfdi);
    }
    return list;
}

} // namespace

// QTest fills a table from each slot ending in _data and runs its partner once per row. The census
// is built anew in each run, so rows do not affect one another.
class TestTaxpayerCensus : public QObject {
    Q_OBJECT
private slots:
    void most_frequent_data();
    void most_frequent();
    void names_data();
    void names();
};

void TestTaxpayerCensus::most_frequent_data()
{
    QTest::addColumn<QStringList>("parties");
    QTest::addColumn<QString>("rfc"); // empty: none
    QTest::addColumn<qint64>("count");

    QTest::newRow("no invoices") << QStringList() << QString() << qint64(0);
    // The first invoice has two empty RFCs and the second two RFCs of one blank; neither kind may
    // be counted as a taxpayer.
    QTest::newRow("no RFCs at all")
        << QStringList{QStringLiteral(">"), QStringLiteral(" > ")} << QString() << qint64(0);
    // AAA issues the first invoice and receives the second, so it has 2. BBB also has 2, from the
    // first and third, and AAA wins only by the alphabetical rule.
    QTest::newRow("issuer and receiver both count")
        << QStringList{QStringLiteral("AAA>BBB"), QStringLiteral("CCC>AAA"),
                       QStringLiteral("BBB>DDD")}
        << QStringLiteral("AAA") << qint64(2);
    // The three spellings add up to 3 under the trimmed, upper-case form, which is also the form
    // returned.
    QTest::newRow("case and blanks are one RFC")
        << QStringList{QStringLiteral(" zzz >AAA"), QStringLiteral("ZZZ>BBB"),
                       QStringLiteral("ccc>zZz\n")}
        << QStringLiteral("ZZZ") << qint64(3);
    // AAA is on both sides of two invoices. Counted by side it would have 4 and beat BBB; counted
    // by invoice it has 2, and BBB wins with 3.
    QTest::newRow("an invoice to oneself counts once")
        << QStringList{QStringLiteral("AAA>AAA"), QStringLiteral("AAA>aaa"),
                       QStringLiteral("BBB>CCC"), QStringLiteral("BBB>DDD"),
                       QStringLiteral("EEE>BBB")}
        << QStringLiteral("BBB") << qint64(3);
    // MMM and ZZZ are each in three of the four invoices, so only the order of the letters
    // decides.
    QTest::newRow("a tie goes to the first in alphabetical order")
        << QStringList{QStringLiteral("MMM>ZZZ"), QStringLiteral("ZZZ>MMM"),
                       QStringLiteral("BBB>MMM"), QStringLiteral("ZZZ>CCC")}
        << QStringLiteral("MMM") << qint64(3);
}

void TestTaxpayerCensus::most_frequent()
{
    QFETCH(QStringList, parties);
    QFETCH(QString, rfc);
    QFETCH(qint64, count);
    const TaxpayerCensus census(invoices(parties));
    const std::optional<RfcCount> found = census.most_frequent();
    // An empty expected RFC means there must be no result, and the count of that row is then not
    // compared.
    QCOMPARE(found.has_value(), !rfc.isEmpty());
    if (found) {
        QCOMPARE(found->rfc, rfc);
        QCOMPARE(found->invoices, count);
        // Asking in lower case checks that the lookup normalizes its argument as the counting
        // does.
        QCOMPARE(census.invoices(rfc.toLower()), count);
    }
    // The order the invoices come in does not change the answer.
    std::reverse(parties.begin(), parties.end());
    // parties is this run's own copy of the row, so reversing it leaves the table as it was. This
    // catches a tie settled by which RFC was met first.
    const std::optional<RfcCount> reversed = TaxpayerCensus(invoices(parties)).most_frequent();
    QCOMPARE(reversed.has_value(), found.has_value());
    if (reversed)
        QCOMPARE(reversed->rfc, found->rfc);
}

void TestTaxpayerCensus::names_data()
{
    QTest::addColumn<QStringList>("parties");
    QTest::addColumn<QString>("rfc");
    QTest::addColumn<QString>("name");

    QTest::newRow("unknown RFC") << QStringList{QStringLiteral("AAA:Ana>BBB:Beto")}
                                 << QStringLiteral("CCC") << QString();
    QTest::newRow("named as receiver") << QStringList{QStringLiteral("AAA:Ana>BBB:Beto")}
                                       << QStringLiteral("bbb") << QStringLiteral("Beto");
    QTest::newRow("never named") << QStringList{QStringLiteral("AAA>BBB:Beto")}
                                 << QStringLiteral("AAA") << QString();
    // AAA is named "Ana S.A." once and "ANA" twice, the trailing blank aside. The empty name in
    // the last invoice is no candidate.
    QTest::newRow("most frequent name, on either side")
        << QStringList{QStringLiteral("AAA:Ana S.A.>BBB"), QStringLiteral("BBB>AAA:ANA"),
                       QStringLiteral("CCC>AAA:ANA "), QStringLiteral("AAA:>DDD")}
        << QStringLiteral("AAA") << QStringLiteral("ANA");
    // Each name is used once. Alfa wins although Zeta is met first.
    QTest::newRow("a tie goes to the first in code-unit order")
        << QStringList{QStringLiteral("AAA:Zeta>BBB"), QStringLiteral("AAA:Alfa>BBB")}
        << QStringLiteral("AAA") << QStringLiteral("Alfa");
}

void TestTaxpayerCensus::names()
{
    QFETCH(QStringList, parties);
    QFETCH(QString, rfc);
    QFETCH(QString, name);
    QCOMPARE(TaxpayerCensus(invoices(parties)).name(rfc), name);
}

QTEST_GUILESS_MAIN(TestTaxpayerCensus)
#include "tst_taxpayer_census.moc"
