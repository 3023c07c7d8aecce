// Income, expense or neither, with respect to the user's RFC.
#include "core/classifier.h"

#include <QtTest>

using namespace kontaro;

// Drives classify_cfdi, label_all and credit_note_side from tables of plain strings. Qt Test runs
// each _data slot first, then the slot of the same base name once per row, and that slot builds a
// CFDI from the row and compares the result with the row's last column. classify_cfdi receives the
// user RFC as written in the row, while credit_note_side receives it after normalized_rfc. Rows
// share no state, so they can be added or reordered freely.
class TestClassifier : public QObject {
    Q_OBJECT
private slots:
    void classifies_data();
    void classifies();
    void credit_note_side_data();
    void credit_note_side();
};

void TestClassifier::classifies_data()
{
    // Each row must stream its values in this column order, and QFETCH in classifies() looks the
    // columns up by these exact names at run time.
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("emisor");
    QTest::addColumn<QString>("receptor");
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("expected");

    const QString me = QStringLiteral("AAA010101AAA");
    const QString other = QStringLiteral("BBB020202BBB");
    QTest::newRow("issued by the user") << "I" << me << other << me << kIngresos;
    QTest::newRow("issued to the user") << "I" << other << me << me << kEgresos;
    // Both parties match the user, so this row fixes the precedence: the issuer match wins over
    // the receiver match.
    QTest::newRow("issued by the user to themselves") << "I" << me << me << me << kIngresos;
    QTest::newRow("someone else's invoice")
        << "I" << other << "CCC030303CCC" << me << kNoClasificado;
    QTest::newRow("lower-case type") << "i" << me << other << me << kIngresos;
    // A party matches the user in this row and the next three, so the type alone must lead to
    // kNoClasificado.
    QTest::newRow("credit note") << "E" << me << other << me << kNoClasificado;
    QTest::newRow("transfer") << "T" << other << me << me << kNoClasificado;
    QTest::newRow("payment") << "P" << me << other << me << kNoClasificado;
    QTest::newRow("no type") << "" << me << other << me << kNoClasificado;
    QTest::newRow("type with blanks is not trimmed") << " I" << me << other << me << kNoClasificado;
    QTest::newRow("user RFC in lower case with blanks") << "I" << other << me << " \taaa010101aaa\n"
                                                        << kEgresos;
    QTest::newRow("issuer RFC in lower case with blanks") << "I"
                                                          << "  aaa010101aaa\r\n"
                                                          << other << me << kIngresos;
    QTest::newRow("RFC with Ñ and & in another case")
        << "I" << other << QStringLiteral("ÑA&010101AB1") << QStringLiteral("ña&010101ab1")
        << kEgresos;
    // All three RFCs are equal here, yet an empty user RFC must match nobody; a bare comparison
    // would give kIngresos.
    QTest::newRow("empty user RFC") << "I"
                                    << ""
                                    << ""
                                    << "" << kNoClasificado;
    // The blanks trim down to an empty text, so emptiness has to be judged after normalizing, not
    // before.
    QTest::newRow("user RFC of blanks only matches no empty RFC") << "I"
                                                                  << ""
                                                                  << "  "
                                                                  << " \t " << kNoClasificado;
    QTest::newRow("absent issuer, user is receiver") << "I"
                                                     << "" << me << me << kEgresos;
    // The issuer is the user's 12 characters plus an X, which a prefix comparison would wrongly
    // accept.
    QTest::newRow("a longer RFC does not match")
        << "I" << QString(me + u'X') << other << me << kNoClasificado;
    // Upper-casing beyond ASCII can change a letter or the text's length.
    QTest::newRow("dotless i upper-cases to I")
        << QStringLiteral("ı") << me << other << me << kIngresos;
    // The receiver has 11 characters and the user 12, so they become equal only after
    // upper-casing; comparing lengths beforehand would reject the pair.
    QTest::newRow("ß upper-cases to SS") << "I" << other << QStringLiteral("ßA010101AB1")
                                         << QStringLiteral("SSA010101AB1") << kEgresos;
}

void TestClassifier::classifies()
{
    QFETCH(QString, tipo);
    QFETCH(QString, emisor);
    QFETCH(QString, receptor);
    QFETCH(QString, user);
    QFETCH(QString, expected);

    CFDI cfdi;
    cfdi.tipo = tipo;
    cfdi.emisor_rfc = emisor;
    cfdi.receptor_rfc = receptor;
    QCOMPARE(classify_cfdi(cfdi, user), expected);
    // Relabelling a whole load agrees with labelling one record.
    CFDI other;
    other.tipo = QStringLiteral("P");
    // The payment record goes first, so its label must come back at index 0 and the row's label at
    // index 1.
    const RecordLabels labels = label_all({other, cfdi}, user);
    QCOMPARE(labels, (RecordLabels{kNoClasificado, expected}));
}

void TestClassifier::credit_note_side_data()
{
    QTest::addColumn<QString>("tipo");
    QTest::addColumn<QString>("emisor");
    QTest::addColumn<QString>("receptor");
    QTest::addColumn<QString>("user");
    // The enum travels as int, which Qt Test can store and print without anything declared for
    // CreditNoteSide.
    QTest::addColumn<int>("side");

    const QString me = QStringLiteral("AAA010101AAA");
    const QString other = QStringLiteral("BBB020202BBB");
    const int none = int(CreditNoteSide::None);
    const int emitida = int(CreditNoteSide::Emitida);
    const int recibida = int(CreditNoteSide::Recibida);
    QTest::newRow("issued by the user") << "E" << me << other << me << emitida;
    QTest::newRow("issued to the user") << "E" << other << me << me << recibida;
    QTest::newRow("to themselves counts as issued") << "E" << me << me << me << emitida;
    QTest::newRow("between third parties") << "E" << other << other << me << none;
    QTest::newRow("an invoice is no credit note") << "I" << me << other << me << none;
    QTest::newRow("lower-case type, RFCs in another case with blanks")
        << "e" << other << QStringLiteral(" aaa010101aaa ") << me << recibida;
    QTest::newRow("no user RFC") << "E"
                                 << ""
                                 << ""
                                 << "" << none;
}

void TestClassifier::credit_note_side()
{
    QFETCH(QString, tipo);
    QFETCH(QString, emisor);
    QFETCH(QString, receptor);
    QFETCH(QString, user);
    QFETCH(int, side);
    CFDI cfdi;
    cfdi.tipo = tipo;
    cfdi.emisor_rfc = emisor;
    cfdi.receptor_rfc = receptor;
    // The qualifier is required: inside this slot the plain name finds the slot itself, which
    // hides the free function.
    QCOMPARE(int(kontaro::credit_note_side(cfdi, normalized_rfc(user))), side);
}

QTEST_APPLESS_MAIN(TestClassifier)
#include "tst_classifier.moc"
