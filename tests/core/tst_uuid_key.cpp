/*
 * Checks that the ways one UUID may be written, in either letter case or with blanks around it,
 * all give the same key: the trimmed, upper-case text.
 */
#include "core/uuid_key.h"

#include <QtTest>

using namespace kontaro;

// Every lookup of one document by another's mention of it goes through this
// key: duplicates, payments, cancellations, the SAT's lists.
class TestUuidKey : public QObject {
    Q_OBJECT
private slots:
    void uuid_key_data();
    void uuid_key();
};

void TestUuidKey::uuid_key_data()
{
    QTest::addColumn<QString>("written");
    QTest::addColumn<QString>("key");
    // The expected key is spelled out once and the other spellings are mostly derived from it, so
    // a row differs in case or blanks and not in digits.
    const QString upper = QStringLiteral("5A000000-0000-4000-8000-00000000000A");
    QTest::newRow("as the stamp writes it") << upper << upper;
    QTest::newRow("lower case, as a receipt may") << upper.toLower() << upper;
    QTest::newRow("mixed case") << QStringLiteral("5a000000-0000-4000-8000-00000000000A") << upper;
    QTest::newRow("blanks around, as a list may")
        << QStringLiteral("  ") + upper + QStringLiteral("\t") << upper;
    // No UUID gives an empty key, not an error.
    QTest::newRow("empty") << QString() << QString();
}

void TestUuidKey::uuid_key()
{
    QFETCH(QString, written);
    QFETCH(QString, key);
    QCOMPARE(kontaro::uuid_key(written), key);
}

QTEST_APPLESS_MAIN(TestUuidKey)
#include "tst_uuid_key.moc"
