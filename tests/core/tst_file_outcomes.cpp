// The list of a load's files: paths kept compactly, outcomes and their
// texts, counts per reason, and the CSV text it is saved as.
#include "core/file_outcomes.h"
#include "core/file_outcomes_csv.h"
#include "core/file_tally.h"

#include <QtTest>

using namespace kontaro;
using namespace Qt::StringLiterals;

// Qt Test runs these private slots one after another, each on its own FileOutcomes or byte buffer,
// so no state passes between them. Together they check the list itself, the CSV rows and whole CSV
// text written from it, and the tally drawn from it. Because Q_OBJECT stands in a .cpp, the moc
// output has to be included at the end of the file.
class TestFileOutcomes : public QObject {
    Q_OBJECT
private slots:
    void keeps_paths_and_outcomes();
    void csv_quoting_data();
    void csv_quoting();
    void csv_of_a_load();
    void tally_counts_metadata_lists_as_read();
};

void TestFileOutcomes::keeps_paths_and_outcomes()
{
    // The mix covers a directory that comes back after another one, a name with a space and
    // non-ASCII letters, a path with no directory, and a file directly under the root.
    const QStringList paths{u"/datos/enero/a.xml"_s,     u"/datos/enero/b.xml"_s,
                            u"/datos/febrero/ñ é.xml"_s, u"suelto.xml"_s,
                            u"/datos/enero/c.xml"_s,     u"/x.XML"_s};
    FileOutcomes outcomes;
    for (const QString& path : paths)
        outcomes.append(path);
    outcomes.set_not_read(1, FileReason::Malformed, u"(línea 3): fin inesperado"_s);
    // The last argument is the index of the file read first. The reason text checked below takes
    // its path from there, here paths[0].
    outcomes.set_duplicate(2, u"abc-1"_s, 0);
    outcomes.set_not_read(3, FileReason::NoStamp);

    QCOMPARE(outcomes.size(), paths.size());
    // Paths are compared after outcomes were set, so recording an outcome must leave every path
    // intact.
    for (qsizetype i = 0; i < paths.size(); ++i)
        QCOMPARE(outcomes.path(i), paths.at(i));
    QCOMPARE(outcomes.result(0), FileResult::Read);
    QCOMPARE(outcomes.reason_text(0), QString());
    QCOMPARE(outcomes.result(1), FileResult::NotRead);
    QCOMPARE(outcomes.reason_text(1), u"XML mal formado (línea 3): fin inesperado"_s);
    QCOMPARE(outcomes.result(2), FileResult::Duplicate);
    QCOMPARE(outcomes.reason_text(2), u"Duplicado de abc-1 (leído de /datos/enero/a.xml)"_s);
    QCOMPARE(outcomes.duplicate_uuid(2), u"abc-1"_s);
    QCOMPARE(outcomes.duplicate_uuid(1), QString());
    QCOMPARE(outcomes.reason_text(3), u"Sin timbre fiscal digital"_s);

    const FileReasonCounts counts = outcomes.counts();
    // None counts the files without a reason: of six files, 1, 2 and 3 were given one, which
    // leaves 0, 4 and 5.
    QCOMPARE(counts[std::size_t(FileReason::None)], 3);
    QCOMPARE(counts[std::size_t(FileReason::Malformed)], 1);
    QCOMPARE(counts[std::size_t(FileReason::Duplicate)], 1);
    QCOMPARE(counts[std::size_t(FileReason::NoStamp)], 1);

    // Copies share everything and stay what they were.
    const FileOutcomes copy = outcomes;
    // File 0 was still Read when the copy was made, so a write that reached the shared data would
    // show in the copy.
    outcomes.set_not_read(0, FileReason::Empty);
    QCOMPARE(copy.result(0), FileResult::Read);
}

void TestFileOutcomes::csv_quoting_data()
{
    // Qt Test pairs this slot with csv_quoting by the _data suffix and runs that test once per
    // row. Column names and types must match its QFETCH calls.
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("line");
    // A space needs no quotes, and a null string still takes its place as an empty field, hence
    // the comma before the line end.
    QTest::newRow("plain") << QStringList{u"a"_s, u"b c"_s, QString()} << QByteArray("a,b c,\r\n");
    QTest::newRow("comma") << QStringList{u"a,b"_s} << QByteArray("\"a,b\"\r\n");
    QTest::newRow("quote doubled")
        << QStringList{u"di \"hola\""_s} << QByteArray("\"di \"\"hola\"\"\"\r\n");
    // A lone \n or \r is enough to quote a field, and it is kept as it is, not turned into \r\n.
    QTest::newRow("line breaks") << QStringList{u"a\nb"_s, u"c\rd"_s}
                                 << QByteArray("\"a\nb\",\"c\rd\"\r\n");
    // A hex escape takes in every hex digit that follows, so a letter from a to f right after \xb1
    // would need a split literal.
    QTest::newRow("UTF-8") << QStringList{u"año ñ"_s} << QByteArray("a\xc3\xb1o \xc3\xb1\r\n");
}

void TestFileOutcomes::csv_quoting()
{
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, line);
    QByteArray out;
    append_csv_row(out, fields);
    QCOMPARE(out, line);
}

void TestFileOutcomes::csv_of_a_load()
{
    FileOutcomes outcomes;
    for (const char* path : {"/d/a.xml", "/d/b.xml", "/d/c,1.xml", "/d/e.xml"})
        outcomes.append(QString::fromUtf8(path));
    outcomes.set_not_read(1, FileReason::PaymentReceipt);
    outcomes.set_duplicate(2, u"u-a"_s, 0);
    // Two entries serve four files: only the read ones use them, in order, so file 3 gets
    // cfdis[1]. The duplicate shows the UUID given to set_duplicate, in its own lower case.
    CfdiList cfdis(2);
    cfdis[0].uuid = u"U-A"_s;
    cfdis[1].uuid = u"U-E"_s;
    QCOMPARE(file_list_csv(outcomes, cfdis),
             QByteArray("Archivo,Resultado,Motivo,UUID\r\n"
                        "/d/a.xml,Leído,,U-A\r\n"
                        "/d/b.xml,No leído,Complemento de pago ausente,\r\n"
                        "\"/d/c,1.xml\",Duplicado,Duplicado de u-a (leído de /d/a.xml),u-a\r\n"
                        "/d/e.xml,Leído,,U-E\r\n"));
}

// The main function made here creates no GUI application, so the tests run without a display.
QTEST_GUILESS_MAIN(TestFileOutcomes)
// One rule for every front end and file: a metadata list that was used is
// read, like an invoice, a payment receipt or a cancelled invoice; what was
// set aside is listed by reason, most frequent first, ties in the
// catalogue's order.
void TestFileOutcomes::tally_counts_metadata_lists_as_read()
{
    FileOutcomes outcomes;
    for (int i = 0; i < 9; ++i)
        outcomes.append(u"/datos/%1.xml"_s.arg(i));
    // Although recorded through set_not_read, this file must count as read in the tally.
    outcomes.set_not_read(1, FileReason::SatMetadata, u"(3 UUID)"_s);
    outcomes.set_payment(2, u"pago-1"_s);
    outcomes.set_cancelled(3, u"(metadatos SAT, 2024-03-01)"_s);
    outcomes.set_not_read(4, FileReason::NoStamp);
    outcomes.set_not_read(5, FileReason::Malformed, u"(línea 1)"_s);
    outcomes.set_duplicate(6, u"abc"_s, 0);
    outcomes.set_not_read(7, FileReason::NoStamp);
    outcomes.set_not_read(8, FileReason::Empty);

    // Read are files 0 to 3, not read are 4, 5, 7 and 8, and 6 is the duplicate: 4 + 4 + 1 = 9
    // found.
    const FileTally tally = tally_files(outcomes);
    QCOMPARE(tally.found, 9);
    QCOMPARE(tally.read, 4); // the invoice, the list, the receipt, the cancelled invoice
    QCOMPARE(tally.not_read, 4);
    QCOMPARE(tally.duplicates, 1);
    // Duplicates are listed along with the files not read, so the counts add up to 4 + 1 = 5. The
    // three ties do not follow file order, where Malformed came first.
    const std::vector<std::pair<FileReason, int>> set_aside = {{FileReason::NoStamp, 2},
                                                               {FileReason::Duplicate, 1},
                                                               {FileReason::Empty, 1},
                                                               {FileReason::Malformed, 1}};
    QVERIFY(tally.set_aside == set_aside);
    // The check is given the result without the reason, so the result alone must show that a used
    // metadata list is not set aside.
    QVERIFY(!is_set_aside(outcomes.result(1)));
}

#include "tst_file_outcomes.moc"
