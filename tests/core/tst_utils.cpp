/*
 * Runs tables of texts and numbers through three helpers: one that accepts or rejects the form of
 * an RFC, one that reads an ISO date-time, and one that writes a double as text. Each row carries
 * an input and the exact result expected, and the slot of the same name without _data makes the
 * call and compares. The rows sit on the borders of what is accepted, so a change to a helper's
 * limits shows up as a named row.
 */
#include "core/utils.h"

#include <QtTest>

using namespace kontaro;

// The slots have the names of the helpers, so the calls inside them need the kontaro:: prefix to
// reach the helper and not the slot.
class TestUtils : public QObject {
    Q_OBJECT
private slots:
    void validate_rfc_data();
    void validate_rfc();
    void parse_iso_datetime_data();
    void parse_iso_datetime();
    void format_real_data();
    void format_real();
};

void TestUtils::validate_rfc_data()
{
    QTest::addColumn<QString>("rfc");
    QTest::addColumn<bool>("valid");
    // Accepted lengths run from 11 to 13: three or four letters, six digits, then two or three
    // more characters. The rows of 10 and 14 characters fall just outside.
    QTest::newRow("13 chars, person") << QStringLiteral("GODE561231GR8") << true;
    QTest::newRow("12 chars, company") << QStringLiteral("AAA010101AAA") << true;
    QTest::newRow("11 chars") << QStringLiteral("ABC123456XY") << true;
    QTest::newRow("ampersand") << QStringLiteral("A&B010101AB1") << true;
    // Upper-casing has to cover ñ as well as the ASCII letters.
    QTest::newRow("ñ typed lower case") << QStringLiteral("peñ010101ab1") << true;
    QTest::newRow("blanks and lower case") << QStringLiteral("  aaa010101aaa \t") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks only") << QStringLiteral("   ") << false;
    QTest::newRow("10 chars") << QStringLiteral("ABC123456X") << false;
    QTest::newRow("14 chars") << QStringLiteral("ABCD123456XYZW") << false;
    // The length is right in this row and the next, so only the kind of character at one position
    // can reject them.
    QTest::newRow("digit in the letters") << QStringLiteral("A1C123456XY1") << false;
    QTest::newRow("letter in the date") << QStringLiteral("ABC12345AXY1") << false;
    // Blanks are dropped at the ends only; one inside makes the RFC invalid.
    QTest::newRow("inner blank") << QStringLiteral("ABC 123456XY1") << false;
}

void TestUtils::validate_rfc()
{
    QFETCH(QString, rfc);
    QFETCH(bool, valid);
    QCOMPARE(kontaro::validate_rfc(rfc), valid);
}

void TestUtils::parse_iso_datetime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");  // ISO text, empty for nothing
    QTest::newRow("date-time") << QStringLiteral("2024-03-15T10:20:30") << QStringLiteral("2024-03-15T10:20:30");
    QTest::newRow("fraction and Z") << QStringLiteral("2024-03-15T10:20:30.123Z") << QStringLiteral("2024-03-15T10:20:30");
    // In UTC this would be 05:30 on 1 February. Keeping the written time leaves the document in
    // January, the month it states.
    QTest::newRow("offset kept written time") << QStringLiteral("2024-01-31T23:30:00-06:00") << QStringLiteral("2024-01-31T23:30:00");
    QTest::newRow("date only") << QStringLiteral("2024-03-15") << QStringLiteral("2024-03-15T00:00:00");
    // A blank may stand in for the T, and missing seconds read as zero.
    QTest::newRow("blank separator") << QStringLiteral("2024-03-15 10:20") << QStringLiteral("2024-03-15T10:20:00");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("day/month/year") << QStringLiteral("15/03/2024") << QString();
    QTest::newRow("month 13") << QStringLiteral("2024-13-01T00:00:00") << QString();
    // The whole text has to match; a good date at the start is not enough.
    QTest::newRow("trailing junk") << QStringLiteral("2024-03-15T10:20:30abc") << QString();
}

void TestUtils::parse_iso_datetime()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto parsed = kontaro::parse_iso_datetime(text);
    QCOMPARE(parsed.has_value(), !expected.isEmpty());
    // Qt::ISODate leaves out milliseconds and may append a Z or an offset. The first 19 characters
    // are the date and time to the second, so neither the fraction nor the zone is compared.
    if (parsed)
        QCOMPARE(parsed->toString(Qt::ISODate).left(19), expected);
}

void TestUtils::format_real_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<QString>("text");
    QTest::newRow("twelve") << 12.0 << QStringLiteral("12.0");
    QTest::newRow("tenth") << 0.1 << QStringLiteral("0.1");
    QTest::newRow("zero") << 0.0 << QStringLiteral("0.0");
    QTest::newRow("negative") << -1234.5 << QStringLiteral("-1234.5");
    QTest::newRow("1e16") << 1e16 << QStringLiteral("1e+16");
    // The largest double below 1e16 is still written out in full.
    QTest::newRow("below 1e16") << 9999999999999998.0 << QStringLiteral("9999999999999998.0");
    QTest::newRow("5e-05") << 5e-05 << QStringLiteral("5e-05");
    QTest::newRow("0.0001") << 0.0001 << QStringLiteral("0.0001");
    QTest::newRow("shortest round trip") << 1160.0000000000002 << QStringLiteral("1160.0000000000002");
    QTest::newRow("1.5e+20") << 1.5e20 << QStringLiteral("1.5e+20");
}

void TestUtils::format_real()
{
    QFETCH(double, value);
    QFETCH(QString, text);
    QCOMPARE(kontaro::format_real(value), text);
}

QTEST_APPLESS_MAIN(TestUtils)
#include "tst_utils.moc"
