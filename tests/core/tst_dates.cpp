// Reading the dates invoices carry.
#include "core/dates.h"

#include <QtTest>

class TestDates : public QObject {
    Q_OBJECT
private slots:
    void parse_iso_datetime_data();
    void parse_iso_datetime();
};

void TestDates::parse_iso_datetime_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected"); // ISO text, empty for nothing
    QTest::newRow("date-time") << QStringLiteral("2024-03-15T10:20:30")
                               << QStringLiteral("2024-03-15T10:20:30");
    QTest::newRow("fraction and Z")
        << QStringLiteral("2024-03-15T10:20:30.123Z") << QStringLiteral("2024-03-15T10:20:30");
    QTest::newRow("offset kept written time")
        << QStringLiteral("2024-01-31T23:30:00-06:00") << QStringLiteral("2024-01-31T23:30:00");
    QTest::newRow("date only") << QStringLiteral("2024-03-15")
                               << QStringLiteral("2024-03-15T00:00:00");
    QTest::newRow("blank separator")
        << QStringLiteral("2024-03-15 10:20") << QStringLiteral("2024-03-15T10:20:00");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("day/month/year") << QStringLiteral("15/03/2024") << QString();
    QTest::newRow("month 13") << QStringLiteral("2024-13-01T00:00:00") << QString();
    QTest::newRow("trailing junk") << QStringLiteral("2024-03-15T10:20:30abc") << QString();
}

void TestDates::parse_iso_datetime()
{
    QFETCH(QString, text);
    QFETCH(QString, expected);
    const auto parsed = kontaro::parse_iso_datetime(text);
    // An empty expected text means the parser must return nothing, as for month 13 or the trailing
    // letters. Checking this first keeps a missing value apart from a wrong one.
    QCOMPARE(parsed.has_value(), !expected.isEmpty());
    // Qt::ISODate may add Z or an offset after the seconds, so only the 19 characters of
    // yyyy-MM-ddTHH:mm:ss are compared. The row 2024-01-31T23:30:00-06:00 must stay at 23:30 on 31
    // January; converted to UTC it would land on 1 February, in another month.
    if (parsed)
        QCOMPARE(parsed->toString(Qt::ISODate).left(19), expected);
}

QTEST_APPLESS_MAIN(TestDates)
#include "tst_dates.moc"
