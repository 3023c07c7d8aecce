// SAT metadata lists: recognised by their header, read by column name, and
// set against a load (cancelled, missing and cancelled-without-XML UUIDs).
#include "core/sat_metadata.h"
#include "support/test_support.h"

#include <QtTest>

using namespace kontaro;

namespace {

// The full header row without its line end, so that each test can add the line break and rows it
// needs.
const QByteArray kHeader = "Uuid~RfcEmisor~NombreEmisor~RfcReceptor~NombreReceptor~RfcPac~"
                           "FechaEmision~FechaCertificacionSat~Monto~EfectoComprobante~Estatus~"
                           "FechaCancelacion";

// Puts each row into one string, in stored order, so that UUID, state and date are compared
// together. The space before the date is kept even when there is none, which is why expected texts
// such as "AAA vigente " end in a blank.
QStringList rows_text(const SatMetadata& metadata)
{
    QStringList lines;
    for (const SatMetadataRow& row : metadata.rows())
        lines.append(row.uuid +
                     (row.cancelled ? QStringLiteral(" cancelado ") : QStringLiteral(" vigente ")) +
                     row.fecha_cancelacion);
    return lines;
}

} // namespace

class TestSatMetadata : public QObject {
    Q_OBJECT
private slots:
    void recognises_the_header_data();
    void recognises_the_header();
    void reads_columns_by_name_data();
    void reads_columns_by_name();
    void a_cancellation_is_final();
    void reconciles_with_a_load();
};

// The first line must hold both Uuid and Estatus, separated by tildes. Case and a leading byte
// order mark don't matter, and neither do the columns between.
void TestSatMetadata::recognises_the_header_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("header");
    QTest::newRow("SAT header") << kHeader + "\r\nA~B\r\n" << true;
    QTest::newRow("with BOM, other case") << QByteArray("\xEF\xBB\xBFUUID~ESTATUS\n") << true;
    QTest::newRow("no Estatus") << QByteArray("Uuid~RfcEmisor\n") << false;
    QTest::newRow("commas") << QByteArray("Uuid,Estatus\n") << false;
    // Only the first line counts; a header further down doesn't make the text a metadata list.
    QTest::newRow("Uuid on the second line") << QByteArray("Hola\nUuid~Estatus\n") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

void TestSatMetadata::recognises_the_header()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, header);
    // The text is passed as pointer and length, so the empty row also tries a length of zero.
    QCOMPARE(is_sat_metadata_header(text.constData(), text.size()), header);
}

void TestSatMetadata::reads_columns_by_name_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QStringList>("rows");
    QTest::addColumn<int>("skipped");
    // Estatus 1 reads as current and 0 as cancelled. The CRLF must not stick to the last column,
    // or the cancellation date would end in a carriage return.
    QTest::newRow("SAT layout, CRLF")
        << kHeader + "\r\nAAA~R~N~R~N~P~2024-01-01~2024-01-01~10.00~I~1~\r\n"
                     "BBB~R~N~R~N~P~2024-01-01~2024-01-01~10.00~I~0~2024-02-03 04:05:06\r\n"
        << QStringList{QStringLiteral("AAA vigente "),
                       QStringLiteral("BBB cancelado 2024-02-03 04:05:06")}
        << 0;
    // Every known column has moved and Otra is unknown, so reading by position would fail. The
    // last row has no line end and must still be read.
    QTest::newRow("columns moved, extra column, no final newline")
        << QByteArray("Estatus~FechaCancelacion~Otra~Uuid\n0~2024-05-01~x~CCC\n1~~y~DDD")
        << QStringList{QStringLiteral("CCC cancelado 2024-05-01"), QStringLiteral("DDD vigente ")}
        << 0;
    // Three rows are skipped: EEE has a status other than 0 or 1, the next has no UUID, and FFF
    // has no Estatus field. The empty line and the one of blanks aren't counted. GGG is kept
    // because its status is trimmed.
    QTest::newRow("bad rows skipped, blank lines ignored")
        << QByteArray("Uuid~Estatus\nEEE~2\n~1\nFFF\n\n  \nGGG~ 1 \n")
        << QStringList{QStringLiteral("GGG vigente ")} << 3;
    // Such a mark is invisible but not empty once decoded, so a plain test for an empty UUID would
    // let the row through.
    QTest::newRow("a UUID of only a byte order mark is skipped")
        << QByteArray("Uuid~Estatus\n\xEF\xBB\xBF~1\nHHH~1\n")
        << QStringList{QStringLiteral("HHH vigente ")} << 1;
    // Without a recognised header no line is tried as a row, so the count of skipped rows stays at
    // 0 as well.
    QTest::newRow("not a list") << QByteArray("Uuid;Estatus\nAAA;1\n") << QStringList() << 0;
}

void TestSatMetadata::reads_columns_by_name()
{
    QFETCH(QByteArray, text);
    QFETCH(QStringList, rows);
    QFETCH(int, skipped);
    const SatMetadata metadata = parse_sat_metadata(text.constData(), text.size());
    QCOMPARE(rows_text(metadata), rows);
    QCOMPARE(metadata.skipped, skipped);
}

void TestSatMetadata::a_cancellation_is_final()
{
    // A newer list cancels, an older one read afterwards still says current;
    // the UUID's case differs between the two.
    SatMetadata newer;
    newer.add({QStringLiteral("abc"), true, QStringLiteral("2024-03-01")});
    newer.add({QStringLiteral("def"), false, QString()});
    SatMetadata older;
    older.add({QStringLiteral("ABC"), false, QString()});
    older.add({QStringLiteral("DEF"), true, QStringLiteral("2024-04-01")});
    // The merge works in both directions: "abc" stays cancelled although the other list calls it
    // current, and "def" becomes cancelled and takes over the date. The spelling and order of the
    // receiving list remain.
    newer.merge(older);
    QCOMPARE(rows_text(newer), QStringList({QStringLiteral("abc cancelado 2024-03-01"),
                                            QStringLiteral("def cancelado 2024-04-01")}));
    // Two and not more, because UUIDs that differ only in case are one entry.
    QCOMPARE(newer.cancelled_count(), 2);
}

// The list, the load and the receipts spell some UUIDs in different case, so each match below also
// depends on a comparison that ignores case. EEE-6 is loaded but not listed, and must turn up in
// none of the results.
void TestSatMetadata::reconciles_with_a_load()
{
    SatMetadata metadata;
    metadata.add({QStringLiteral("aaa-1"), true, QStringLiteral("2024-03-01")}); // loaded
    metadata.add({QStringLiteral("ZZZ-2"), false, QString()});                   // missing
    metadata.add({QStringLiteral("BBB-3"), false, QString()});                   // missing
    metadata.add({QStringLiteral("CCC-4"), true, QString()});                    // no XML
    metadata.add({QStringLiteral("DDD-5"), false, QString()});                   // loaded
    const CfdiList loaded = {test::make_cfdi(QStringLiteral("AAA-1"), kIngresos, 10.0),
                             test::make_cfdi(QStringLiteral("ddd-5"), kIngresos, 20.0),
                             test::make_cfdi(QStringLiteral("EEE-6"), kIngresos, 30.0)};
    metadata.add({QStringLiteral("PPP-7"), false, QString()}); // a receipt read
    metadata.add({QStringLiteral("QQQ-8"), true, QString()});  // a receipt read
    // The constructor makes two default receipts. Only their UUIDs are filled in, since matching
    // needs nothing else.
    PaymentList receipts(2);
    receipts[0].uuid = QStringLiteral("ppp-7");
    receipts[1].uuid = QStringLiteral("QQQ-8");
    const SatReconciliation status = reconcile_sat_metadata(metadata, loaded, receipts);
    // The key is AAA-1 as the load spells it, not aaa-1 as the list does.
    QCOMPARE(status.cancelled.keys(), QStringList{QStringLiteral("AAA-1")});
    QCOMPARE(status.cancelled.value(QStringLiteral("AAA-1")), QStringLiteral("2024-03-01"));
    // Sorted, although ZZZ-2 was added first. PPP-7 isn't missing: a receipt that was read counts
    // as present just as an invoice does.
    QCOMPARE(status.missing, QStringList({QStringLiteral("BBB-3"), QStringLiteral("ZZZ-2")}));
    // Only CCC-4 counts. QQQ-8 is cancelled too, but its receipt was read.
    QCOMPARE(status.cancelled_without_xml, 1);
    // The cancelled receipt is void for the cash figures, beside the invoice.
    QCOMPARE(status.cancelled_receipts, QSet<QString>{QStringLiteral("QQQ-8")});
    // The union of both kinds of cancelled document. CCC-4 stays out, having nothing in the load
    // to void.
    QCOMPARE(status.void_uuids(),
             (QSet<QString>{QStringLiteral("AAA-1"), QStringLiteral("QQQ-8")}));
    QCOMPARE(cancelled_detail(QStringLiteral("2024-03-01")),
             QStringLiteral("(metadatos SAT, 2024-03-01)"));

    // An empty list says nothing about the load: the three invoices are neither cancelled nor
    // missing. The receipts are left out here, so the call also works with two arguments.
    const SatReconciliation none = reconcile_sat_metadata(SatMetadata(), loaded);
    QVERIFY(none.cancelled.isEmpty() && none.missing.isEmpty());
}

QTEST_GUILESS_MAIN(TestSatMetadata)
#include "tst_sat_metadata.moc"
