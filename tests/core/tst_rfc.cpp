// The RFC check the first start and the command apply.
#include "core/rfc.h"

#include <QtTest>

using namespace kontaro;

// Each row gives one text and the verdict expected for it. Together they fix a pattern of three or
// four letters, six digits and two or three closing characters, tried after trimming and without
// regard to case.
class TestRfc : public QObject {
    Q_OBJECT
private slots:
    void validate_rfc_data();
    void validate_rfc();
};

void TestRfc::validate_rfc_data()
{
    QTest::addColumn<QString>("rfc");
    QTest::addColumn<bool>("valid");
    QTest::newRow("13 chars, person") << QStringLiteral("GODE561231GR8") << true;
    QTest::newRow("12 chars, company") << QStringLiteral("AAA010101AAA") << true;
    // Three letters, six digits and a closing part of only two characters: the shortest form
    // accepted.
    QTest::newRow("11 chars") << QStringLiteral("ABC123456XY") << true;
    QTest::newRow("ampersand") << QStringLiteral("A&B010101AB1") << true;
    QTest::newRow("ñ typed lower case") << QStringLiteral("peñ010101ab1") << true;
    QTest::newRow("blanks and lower case") << QStringLiteral("  aaa010101aaa \t") << true;
    QTest::newRow("empty") << QString() << false;
    QTest::newRow("blanks only") << QStringLiteral("   ") << false;
    QTest::newRow("10 chars") << QStringLiteral("ABC123456X") << false;
    QTest::newRow("14 chars") << QStringLiteral("ABCD123456XYZW") << false;
    QTest::newRow("digit in the letters") << QStringLiteral("A1C123456XY1") << false;
    QTest::newRow("letter in the date") << QStringLiteral("ABC12345AXY1") << false;
    // The blank brings this to 13 characters, a permitted length, so it must fail on its content.
    // Only blanks at the ends are forgiven.
    QTest::newRow("inner blank") << QStringLiteral("ABC 123456XY1") << false;
}

void TestRfc::validate_rfc()
{
    QFETCH(QString, rfc);
    QFETCH(bool, valid);
    QCOMPARE(kontaro::validate_rfc(rfc), valid);
}

QTEST_APPLESS_MAIN(TestRfc)
#include "tst_rfc.moc"
