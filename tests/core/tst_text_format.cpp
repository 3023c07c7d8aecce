// Text forms of amounts, counts and names shared by the screens, the report, the workbook
// and the command.
#include "core/text_format.h"

#include <QtTest>

#include <limits>

using namespace kontaro;

// Most test slots bear the name of the function they test. Inside the class the plain name finds
// the slot, so the calls must keep their kontaro:: prefix.
class TestTextFormat : public QObject {
    Q_OBJECT
private slots:
    void format_money_data();
    void format_money();
    void format_currency_axis_data();
    void format_currency_axis();
    void truncate_label_data();
    void truncate_label();
    void format_real_data();
    void format_real();
    void group_thousands_data();
    void group_thousands();
};

void TestTextFormat::format_money_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << QStringLiteral("$0.00");
    QTest::newRow("cents only") << 0.07 << QStringLiteral("$0.07");
    QTest::newRow("no separator below 1,000") << 999.99 << QStringLiteral("$999.99");
    QTest::newRow("thousands") << 1234.5 << QStringLiteral("$1,234.50");
    QTest::newRow("negative: sign before the dollar") << -1234.5 << QStringLiteral("-$1,234.50");
    // The sign comes from the value given, not from the rounded cents, which are zero here.
    QTest::newRow("negative rounding to zero keeps its sign") << -0.004 << QStringLiteral("-$0.00");
    QTest::newRow("millions") << 12345678.9 << QStringLiteral("$12,345,678.90");
    QTest::newRow("negative millions") << -1000000.0 << QStringLiteral("-$1,000,000.00");
    QTest::newRow("billions") << 3456789012.345678 << QStringLiteral("$3,456,789,012.35");
    // In binary this sum is 0.30000000000000004; rounding to cents hides the tail.
    QTest::newRow("sum noise is not shown") << 0.1 + 0.2 << QStringLiteral("$0.30");
    // A written half cent rounds up, as the workbook shows the same amount,
    // even where the nearest double lies just below it.
    QTest::newRow("half cent, exact in binary") << 0.125 << QStringLiteral("$0.13");
    // The nearest double to 2.675 is about 2.67499999999999982, so plain rounding to two decimals
    // would give 2.67. The expected text follows the decimal number as written.
    QTest::newRow("half cent, just below in binary") << 2.675 << QStringLiteral("$2.68");
    QTest::newRow("half cent 1.005") << 1.005 << QStringLiteral("$1.01");
    QTest::newRow("negative half cent rounds away from zero") << -0.005 << QStringLiteral("-$0.01");
    // The digits must be grouped after rounding: 999.995 has three whole digits before it and four
    // after, so only then is a comma needed.
    QTest::newRow("rounding carries into a new group") << 999.995 << QStringLiteral("$1,000.00");
    // This is the other limit on the half-cent rule: 1.00499 is only 0.00001 short of 1.005 and
    // must still go down. Any allowance for binary error has to stay well below that distance.
    QTest::newRow("just under half a cent") << 1.00499 << QStringLiteral("$1.00");
    // Amounts far from a half cent take a shorter road below a billion; both
    // roads must give the same cents on either side of that line.
    QTest::newRow("just under a billion") << 999999999.994 << QStringLiteral("$999,999,999.99");
    // Doubles near a billion are about 0.00000012 apart, and the nearest one to this amount lies
    // slightly under the half cent. It must still round up.
    QTest::newRow("a billion and a half cent")
        << 1000000000.005 << QStringLiteral("$1,000,000,000.01");
    // The magnitude is what gets rounded: 81313.336 becomes 81,313.34 and the sign goes in front.
    QTest::newRow("negative, rounding up a cent") << -81313.336 << QStringLiteral("-$81,313.34");
    QTest::newRow("many cents carry into the pesos") << 1999.999 << QStringLiteral("$2,000.00");
}

void TestTextFormat::format_money()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(kontaro::format_money(value), text);
}

void TestTextFormat::format_currency_axis_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << 0.0 << QStringLiteral("$0");
    QTest::newRow("twelve thousand") << 12000.0 << QStringLiteral("$12,000");
    QTest::newRow("millions") << 2500000.0 << QStringLiteral("$2,500,000");
    QTest::newRow("negative") << -1500.0 << QStringLiteral("-$1,500");
    // As with money, rounding comes before grouping, so 999.6 gains a comma.
    QTest::newRow("rounded to whole units") << 999.6 << QStringLiteral("$1,000");
    QTest::newRow("fraction dropped") << 1234.4 << QStringLiteral("$1,234");
}

void TestTextFormat::format_currency_axis()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    // The second argument is 3.0 for every row, so the expected texts are those for that value.
    QCOMPARE(kontaro::format_currency_axis(value, 3.0), text);
}

void TestTextFormat::truncate_label_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("length");
    QTest::addColumn<QString>("shown");
    QTest::newRow("18 characters kept whole")
        << QStringLiteral("ABCDEFGHIJKLMNOPQR") << 18 << QStringLiteral("ABCDEFGHIJKLMNOPQR");
    // The limit counts the characters kept, not the dots: 18 letters and three dots make 21, which
    // is longer than the 19 given. Callers must leave room for the dots.
    QTest::newRow("19 characters shortened")
        << QStringLiteral("ABCDEFGHIJKLMNOPQRS") << 18 << QStringLiteral("ABCDEFGHIJKLMNOPQR...");
    // É is the 18th character. A count of UTF-8 bytes would reach 18 in the middle of it.
    QTest::newRow("accented letters count once") << QStringLiteral("Comercializadora Éxito") << 18
                                                 << QStringLiteral("Comercializadora É...");
    QTest::newRow("18 with Ñ and accents kept whole")
        << QStringLiteral("Peñoles Añejo Café") << 18 << QStringLiteral("Peñoles Añejo Café");
    QTest::newRow("Ñ at the cut") << QStringLiteral("ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ") << 18
                                  << QStringLiteral("ÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑÑ...");
    // The first character takes four bytes in UTF-8 and two units in a QString. Counted as one, it
    // and the 17 characters after it are kept, with the blank after "Sur" as the last. A count of
    // QString units would drop that blank, and a cut between the two units would break the
    // character.
    QTest::newRow("character outside the BMP counts once")
        << QString::fromUtf8("\xF0\x9F\x8F\xA2 Torre Norte Sur ABC") << 18
        << QString::fromUtf8("\xF0\x9F\x8F\xA2 Torre Norte Sur ...");
    QTest::newRow("empty") << QString() << 18 << QString();
    QTest::newRow("other length") << QStringLiteral("Proveedor") << 4 << QStringLiteral("Prov...");
}

void TestTextFormat::truncate_label()
{
    QFETCH(QString, text);
    QFETCH(int, length);
    QFETCH(QString, shown);
    QCOMPARE(kontaro::truncate_label(text, length), shown);
}

void TestTextFormat::format_real_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    // A whole number keeps ".0", so the text still reads as a real.
    QTest::newRow("twelve") << 12.0 << QStringLiteral("12.0");
    QTest::newRow("tenth") << 0.1 << QStringLiteral("0.1");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
    QTest::newRow("negative") << -1234.5 << QStringLiteral("-1234.5");
    // From 1e16 the exponent form takes over, with a sign, at least two exponent digits and no
    // ".0".
    QTest::newRow("1e16") << 1e16 << QStringLiteral("1e+16");
    // Doubles of this size are 2 apart, so this is the last one before 1e16 and pins the switch
    // exactly.
    QTest::newRow("below 1e16") << 9999999999999998.0 << QStringLiteral("9999999999999998.0");
    QTest::newRow("5e-05") << 5e-05 << QStringLiteral("5e-05");
    // The switch at the small end lies between this value, still written in full, and 5e-05 above.
    QTest::newRow("0.0001") << 0.0001 << QStringLiteral("0.0001");
    // All 17 digits are needed here: with fewer the text would read back as a different double,
    // such as 1160.0.
    QTest::newRow("shortest round trip")
        << 1160.0000000000002 << QStringLiteral("1160.0000000000002");
    QTest::newRow("1.5e+20") << 1.5e20 << QStringLiteral("1.5e+20");
}

void TestTextFormat::format_real()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(kontaro::format_real(value), text);
}

void TestTextFormat::group_thousands_data()
{
    QTest::addColumn<qint64>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("zero") << qint64(0) << QStringLiteral("0");
    QTest::newRow("three digits") << qint64(999) << QStringLiteral("999");
    QTest::newRow("four digits") << qint64(1000) << QStringLiteral("1,000");
    QTest::newRow("negative") << qint64(-1234567) << QStringLiteral("-1,234,567");
    // The sign must not count as a digit, or a comma would land right after it.
    QTest::newRow("negative, three digits") << qint64(-123) << QStringLiteral("-123");
    // The magnitude of this value is one more than the largest qint64, so code that negates first
    // and then groups the digits would overflow.
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min()
                              << QStringLiteral("-9,223,372,036,854,775,808");
}

void TestTextFormat::group_thousands()
{
    QFETCH(qint64, value);
    QFETCH(QString, text);
    QCOMPARE(kontaro::group_thousands(value), text);
}

// The functions under test take plain values and return text, so the tests run without an
// application object.
QTEST_APPLESS_MAIN(TestTextFormat)
#include "tst_text_format.moc"
