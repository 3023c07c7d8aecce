// The background scan end to end: counters, duplicates, classification,
// signals, stopping, and a pool of readers giving what one reader gives.
#include "core/xml_scanner.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QPointer>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include <sys/stat.h>

using namespace kontaro;

namespace {

const QString kUserRfc = QStringLiteral("ZOR010101AB1");

QString fixture(const char* name)
{
    return test::data_path(QStringLiteral("scan/") + QString::fromUtf8(name));
}

// Everything a run emitted, read after its thread has ended.
struct Run {
    // One list per progress signal, in order of emission: files processed, invalid, duplicates,
    // version 3.3, and the total of files.
    QList<QList<int>> progress;
    // A completed scan gives 1. The three results below are filled only in that case and stay
    // empty otherwise.
    int finished_count = 0;
    CfdiList cfdis;
    ConceptoList concepts;
    FileOutcomes outcomes;
};

// A failed QVERIFY in here returns from this helper only, not from the test that called it.
// Callers therefore compare finished_count before they read the results. The default interval of
// zero asks for a report after every file.
void run_scan(const QStringList& paths, const QString& rfc, int reader_threads, Run& run,
              std::chrono::milliseconds progress_interval = {})
{
    XMLScanner scanner(paths, rfc);
    scanner.set_reader_threads(reader_threads);
    scanner.set_progress_interval(progress_interval);
    // The spies must exist before start(), or the first reports could be missed. A spy records in
    // the thread that emits, here the worker, so no event loop is needed.
    QSignalSpy progress(&scanner, &XMLScanner::progress);
    QSignalSpy finished(&scanner, &XMLScanner::finished);
    scanner.start();
    // Nothing is read from the spies until the worker has ended, since until then it may still be
    // adding to them. The limit of two minutes turns a hang into a failure.
    QVERIFY(scanner.wait(120000));
    QVERIFY(!scanner.is_running());
    for (const QList<QVariant>& arguments : progress) {
        QList<int> values;
        for (const QVariant& value : arguments)
            values.append(value.toInt());
        run.progress.append(values);
    }
    run.finished_count = int(finished.count());
    // Without this test, first() would be called on an empty list after a scan that never
    // finished.
    if (run.finished_count == 1) {
        run.cfdis = finished.first().at(0).value<CfdiList>();
        run.concepts = finished.first().at(1).value<ConceptoList>();
        run.outcomes = finished.first().at(2).value<FileOutcomes>();
    }
}

QStringList uuids_of(const CfdiList& cfdis)
{
    QStringList uuids;
    for (const CFDI& cfdi : cfdis)
        uuids.append(cfdi.uuid);
    return uuids;
}

// A folder of `count` files made from the fixtures: invoices with repeated
// UUIDs, payments, unstamped and broken files.
void write_mixed_corpus(const QString& dir, int count)
{
    // The order matters: the first three are accepted as invoices and the other four are not, and
    // the files are made by going round this list.
    const char* sources[] = {"ingreso_40.xml",    "egreso_33.xml", "ajena_40.xml", "pago_40.xml",
                             "sin_timbre_40.xml", "no_cfdi.xml",   "truncado.xml"};
    QList<QByteArray> contents;
    for (const char* source : sources) {
        QFile file(fixture(source));
        QVERIFY(file.open(QIODevice::ReadOnly));
        contents.append(file.readAll());
    }
    // Seven sources and pairs of two do not line up, so the kinds that share a UUID change along
    // the way: files 0 and 1 are an invoice of each of the first two kinds, 6 and 7 a broken file
    // and an invoice, 8 and 9 the second and third kinds.
    for (int i = 0; i < count; ++i) {
        QByteArray content = contents.at(i % contents.size());
        // Files 2k and 2k+1 share a UUID, whatever kind of file each is.
        const qsizetype uuid = content.indexOf("UUID=\"");
        // The 6 skips the attribute name, equals sign and quote; 36 is the length of a UUID. The
        // new text is 24 fixed characters and 12 digits, so files 6 and 7 both end in
        // 000000000003. A source without the attribute is left as it is.
        if (uuid >= 0)
            content.replace(uuid + 6, 36,
                            QByteArray("00000000-0000-4000-8000-" +
                                       QByteArray::number(i / 2).rightJustified(12, '0')));
        // The file's number goes in front of the folio, so file 12 has one that begins with "12-".
        // This later shows which file of a pair was kept.
        content.replace(QByteArrayLiteral("Folio=\""),
                        QByteArray(QByteArrayLiteral("Folio=\"") + QByteArray::number(i) + '-'));
        // Files are spread over five subfolders, so the scan must descend to find them.
        test::write_file(dir, QStringLiteral("sub%1/f%2.xml").arg(i % 5).arg(i), content);
    }
}

} // namespace

// The tests run real scans over files on disk. Each makes its own scanner, and files written for a
// test go into a temporary folder removed at its end, so the order of the slots does not matter.
class TestXmlScanner : public QObject {
    Q_OBJECT
private slots:
    void counts_and_classifies_data();
    void counts_and_classifies();
    void outcome_of_every_file();
    void reports_progress_data();
    void reports_progress();
    void no_files_gives_no_progress_and_an_empty_finish();
    void reader_pool_gives_the_one_reader_result_data();
    void reader_pool_gives_the_one_reader_result();
    void stops_between_two_files_data();
    void stops_between_two_files();
    void stops_and_destroys_while_running();
    void file_deleted_during_the_scan_is_invalid();
    void fifo_in_the_folder_does_not_block();
};

void TestXmlScanner::counts_and_classifies_data()
{
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<QString>("rfc");
    QTest::addColumn<QList<int>>("counts");  // invalid, duplicates, cfdi33
    QTest::addColumn<QStringList>("labels"); // of the accepted invoices, in scan order
    QTest::addColumn<QList<double>>("totals");
    QTest::addColumn<int>("concepts");

    // Some rows take only the first two with mid(0, 2), so ingreso_40.xml and egreso_33.xml must
    // stay in front.
    const QStringList all{fixture("ingreso_40.xml"),    fixture("egreso_33.xml"),
                          fixture("ajena_40.xml"),      fixture("pago_40.xml"),
                          fixture("sin_timbre_40.xml"), fixture("no_cfdi.xml"),
                          fixture("truncado.xml")};
    // Of seven files, the last four count as invalid, a payment included, and three are accepted.
    // They bring two, one and one concepts, 4 in all.
    QTest::newRow("every kind of file") << all << kUserRfc << QList<int>{4, 0, 1}
                                        << QStringList{kIngresos, kEgresos, kNoClasificado}
                                        << QList<double>{1740.0, 580.0, 116.0} << 4;
    // The RFC affects the labels only: counters, totals and concepts are those of the row above.
    QTest::newRow("empty RFC leaves everything unclassified")
        << all << QString() << QList<int>{4, 0, 1}
        << QStringList{kNoClasificado, kNoClasificado, kNoClasificado}
        << QList<double>{1740.0, 580.0, 116.0} << 4;
    QTest::newRow("RFC of blanks counts as empty")
        << all.mid(0, 2) << QStringLiteral("   ") << QList<int>{0, 0, 1}
        << QStringList{kNoClasificado, kNoClasificado} << QList<double>{1740.0, 580.0} << 3;
    QTest::newRow("RFC in lower case with blanks")
        << all.mid(0, 2) << QStringLiteral(" zor010101ab1\t") << QList<int>{0, 0, 1}
        << QStringList{kIngresos, kEgresos} << QList<double>{1740.0, 580.0} << 3;
    // The duplicate is left out of the version 3.3 counter, which stays at 1 for two such files.
    QTest::newRow("same file twice: the second is a duplicate")
        << QStringList{fixture("egreso_33.xml"), fixture("egreso_33.xml")} << kUserRfc
        << QList<int>{0, 1, 1} << QStringList{kEgresos} << QList<double>{580.0} << 1;
    // The two files differ in their totals, 9999 and 1740, so the total tells which of them was
    // kept.
    QTest::newRow("same UUID in two files: the first met wins")
        << QStringList{fixture("ingreso_40_mismo_uuid.xml"), fixture("ingreso_40.xml")} << kUserRfc
        << QList<int>{0, 1, 0} << QStringList{kIngresos} << QList<double>{9999.0} << 2;
    QTest::newRow("and the other way round")
        << QStringList{fixture("ingreso_40.xml"), fixture("ingreso_40_mismo_uuid.xml")} << kUserRfc
        << QList<int>{0, 1, 0} << QStringList{kIngresos} << QList<double>{1740.0} << 2;
    QTest::newRow("same UUID in another letter case")
        << QStringList{test::data_path(QStringLiteral("duplicates/ingreso_40_uuid_minusculas.xml")),
                       fixture("ingreso_40.xml")}
        << kUserRfc << QList<int>{0, 1, 0} << QStringList{kIngresos} << QList<double>{1740.0} << 2;
    // The folder already holds egreso_33.xml, so naming it again gives one duplicate; the two
    // invoices with one UUID give the other. Either invoice of that pair has two concepts, so 4
    // holds whichever is met first. The empty labels skip the comparisons that depend on order.
    QTest::newRow("folder and a file inside it")
        << QStringList{test::data_path(QStringLiteral("scan")), fixture("egreso_33.xml")}
        << kUserRfc << QList<int>{4, 2, 1} << QStringList() << QList<double>() << 4;
}

void TestXmlScanner::counts_and_classifies()
{
    QFETCH(QStringList, files);
    QFETCH(QString, rfc);
    QFETCH(QList<int>, counts);
    QFETCH(QStringList, labels);
    QFETCH(QList<double>, totals);
    QFETCH(int, concepts);

    Run run;
    run_scan(files, rfc, 1, run);
    QCOMPARE(run.finished_count, 1);
    // Safe to take only after the check above: a finished scan of at least one file has reported
    // at least once.
    const QList<int> last = run.progress.constLast();
    QCOMPARE(last.mid(1, 3), counts);
    // With an interval of zero there is one report per file, so the number of reports equals the
    // total.
    QCOMPARE(last.at(4), int(run.progress.size()));
    // Each file ends up as exactly one of accepted, invalid or duplicate: in the first row 3 + 4 +
    // 0 = 7.
    QCOMPARE(run.cfdis.size() + counts.at(0) + counts.at(1), last.at(4));
    QCOMPARE(run.concepts.size(), concepts);
    // Every file has its outcome, and they add up to the counters.
    QCOMPARE(run.outcomes.size(), qsizetype(last.at(4)));
    // Accepted invoices are counted under FileReason::None, so that entry must match the list of
    // invoices.
    const FileReasonCounts per_reason = run.outcomes.counts();
    QCOMPARE(per_reason[std::size_t(FileReason::None)], run.cfdis.size());
    QCOMPARE(per_reason[std::size_t(FileReason::Duplicate)], counts.at(1));
    if (labels.isEmpty())
        return; // a walk: the order of the folder's files is the file system's
    QStringList got_labels;
    QList<double> got_totals;
    for (const CFDI& cfdi : run.cfdis) {
        got_labels.append(cfdi.clasificacion);
        got_totals.append(cfdi.total);
    }
    QCOMPARE(got_labels, labels);
    QCOMPARE(got_totals, totals);
    // Concepts follow their invoices, in document order.
    QCOMPARE(run.concepts.first().uuid, run.cfdis.first().uuid);
    QCOMPARE(run.concepts.constLast().uuid, run.cfdis.constLast().uuid);
}

void TestXmlScanner::outcome_of_every_file()
{
    // The positions are used below: outcome i belongs to file i. The missing file stands last so
    // that leaving it out shifts no other.
    const QStringList files{fixture("ingreso_40.xml"),
                            fixture("pago_40.xml"),
                            fixture("sin_timbre_40.xml"),
                            fixture("no_cfdi.xml"),
                            fixture("truncado.xml"),
                            fixture("ingreso_40_mismo_uuid.xml"),
                            test::data_path(QStringLiteral("older/cfdi32.xml")),
                            test::data_path(QStringLiteral("older/cfdi30.xml")),
                            fixture("falta.xml")};
    Run run;
    // With two readers, files may be read out of step, yet the outcomes must come in the order of
    // the list.
    run_scan(files, kUserRfc, 2, run);
    QCOMPARE(run.finished_count, 1);
    // A file named by hand that is missing is not collected at all.
    QCOMPARE(run.outcomes.size(), files.size() - 1);
    const QList<FileReason> reasons{FileReason::None,         FileReason::PaymentReceipt,
                                    FileReason::NoStamp,      FileReason::NoNamespace,
                                    FileReason::Malformed,    FileReason::Duplicate,
                                    FileReason::OlderVersion, FileReason::OlderVersion};
    for (qsizetype i = 0; i < reasons.size(); ++i) {
        QCOMPARE(run.outcomes.path(i), files.at(i));
        QCOMPARE(run.outcomes.reason(i), reasons.at(i));
    }
    QCOMPARE(run.outcomes.reason_text(3), QStringLiteral("Sin espacio de nombres CFDI en el "
                                                         "elemento raíz (elemento «catalogo»)"));
    // Only the start is compared; the line number and what follows are left open.
    QVERIFY(run.outcomes.reason_text(4).startsWith(QStringLiteral("XML mal formado (línea ")));
    // The text names the UUID and the path of the file that was kept, here the first of the list.
    QCOMPARE(run.outcomes.reason_text(5),
             QStringLiteral("Duplicado de 6F1A0C2E-1111-4A3B-9C2D-000000000001 (leído de %1)")
                 .arg(files.at(0)));
    // Stamped and well-formed, yet no record: not read, with the version first.
    QCOMPARE(run.outcomes.result(6), FileResult::NotRead);
    QCOMPARE(run.outcomes.reason_text(6),
             QStringLiteral("CFDI 3.2: versión anterior no soportada"));
    QCOMPARE(run.outcomes.reason_text(7),
             QStringLiteral("CFDI 3.0: versión anterior no soportada"));
    QCOMPARE(run.cfdis.size(), 1);
}

void TestXmlScanner::reports_progress_data()
{
    QTest::addColumn<int>("interval_ms");
    QTest::addColumn<QList<QList<int>>>("expected");
    // Traced through the five files: an invoice, a broken file (invalid 1), the same invoice again
    // (duplicates 1), a version 3.3 invoice, and a payment (invalid 2). The total is 5 from the
    // first report on.
    QTest::newRow("after every file")
        << 0
        << QList<QList<int>>{
               {1, 0, 0, 0, 5}, {2, 1, 0, 0, 5}, {3, 1, 1, 0, 5}, {4, 1, 1, 1, 5}, {5, 2, 1, 1, 5}};
    // Within the interval only the first and the last file are reported; the
    // last report's counts still cover every file.
    QTest::newRow("an interval longer than the scan")
        << 3600000 << QList<QList<int>>{{1, 0, 0, 0, 5}, {5, 2, 1, 1, 5}};
}

void TestXmlScanner::reports_progress()
{
    QFETCH(int, interval_ms);
    QFETCH(QList<QList<int>>, expected);
    Run run;
    run_scan({fixture("ingreso_40.xml"), fixture("truncado.xml"), fixture("ingreso_40.xml"),
              fixture("egreso_33.xml"), fixture("pago_40.xml")},
             kUserRfc, 2, run, std::chrono::milliseconds(interval_ms));
    // Two readers share the work, but the reports must still count the files in list order.
    QCOMPARE(run.progress, expected);
    QCOMPARE(run.finished_count, 1);
    QCOMPARE(uuids_of(run.cfdis),
             (QStringList{QStringLiteral("6F1A0C2E-1111-4A3B-9C2D-000000000001"),
                          QStringLiteral("6F1A0C2E-2222-4A3B-9C2D-000000000002")}));
    QCOMPARE(run.cfdis.at(1).warnings.size(), 1);
}

void TestXmlScanner::no_files_gives_no_progress_and_an_empty_finish()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    test::write_file(dir.path(), QStringLiteral("notas.txt"), QByteArrayLiteral("nada"));
    // Neither a text file nor a missing folder gives anything to read. The scan must still
    // announce its end once, with one reader as with a pool, or whoever waits for it would never
    // hear back.
    for (int threads : {1, 4}) {
        Run run;
        run_scan({dir.path(), dir.filePath(QStringLiteral("no-existe"))}, kUserRfc, threads, run);
        QCOMPARE(run.progress.size(), 0);
        QCOMPARE(run.finished_count, 1);
        QVERIFY(run.cfdis.isEmpty());
        QVERIFY(run.concepts.isEmpty());
    }
}

void TestXmlScanner::reader_pool_gives_the_one_reader_result_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("two readers") << 2;
    QTest::newRow("more readers than cores") << 7;
}

void TestXmlScanner::reader_pool_gives_the_one_reader_result()
{
    QFETCH(int, threads);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Not a multiple of the readers' batch of files: the last batch is short.
    write_mixed_corpus(dir.path(), 403);

    Run one;
    // The one-reader run is the reference. Both runs walk the same unchanged folder, so the file
    // order is taken to be equal and everything after it must be too.
    run_scan({dir.path()}, kUserRfc, 1, one);
    Run pool;
    run_scan({dir.path()}, kUserRfc, threads, pool);

    QCOMPARE(one.progress.size(), 403);
    const QList<int> last = one.progress.constLast();
    // These three checks make sure the corpus exercises each counter before the runs are compared.
    // 229 of the 403 files come from the four sources that are not accepted. The bounds are loose
    // because the walk decides which file of a pair is met first, and so how many of version 3.3
    // are kept.
    QVERIFY(last.at(1) > 100); // payments, unstamped, not invoices, broken
    QVERIFY(last.at(2) > 20);  // repeated UUIDs
    QVERIFY(last.at(3) > 20);  // version 3.3
    // This compares every report, not just the last, so the counters must also grow in the same
    // order.
    QCOMPARE(pool.progress, one.progress);
    QCOMPARE(pool.finished_count, 1);
    QCOMPARE(uuids_of(pool.cfdis), uuids_of(one.cfdis));
    for (qsizetype i = 0; i < one.cfdis.size(); ++i) {
        // The folio carries the file's number: the same file won each UUID.
        QCOMPARE(pool.cfdis.at(i).folio, one.cfdis.at(i).folio);
        QCOMPARE(pool.cfdis.at(i).clasificacion, one.cfdis.at(i).clasificacion);
    }
    QCOMPARE(pool.concepts.size(), one.concepts.size());
    for (qsizetype i = 0; i < one.concepts.size(); ++i) {
        QCOMPARE(pool.concepts.at(i).uuid, one.concepts.at(i).uuid);
        QCOMPARE(pool.concepts.at(i).descripcion, one.concepts.at(i).descripcion);
    }
}

void TestXmlScanner::stops_between_two_files_data()
{
    QTest::addColumn<int>("threads");
    QTest::newRow("one reader") << 1;
    QTest::newRow("reader pool") << 3;
}

void TestXmlScanner::stops_between_two_files()
{
    QFETCH(int, threads);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    write_mixed_corpus(dir.path(), 60);

    XMLScanner scanner({dir.path()}, kUserRfc);
    scanner.set_reader_threads(threads);
    // Connected before the lambda that stops the scan, so the third report is recorded before the
    // stop is asked for.
    QSignalSpy progress(&scanner, &XMLScanner::progress);
    QSignalSpy finished(&scanner, &XMLScanner::finished);
    // Asked on the worker thread while it reports the third file: nothing
    // after that report may come out.
    connect(
        &scanner, &XMLScanner::progress, &scanner,
        [&scanner](int processed) {
            // The lambda runs inside the emission, so the request is in place before the worker
            // goes on. A queued connection would deliver it at some later moment and the count of
            // 3 would not be certain.
            if (processed == 3)
                scanner.stop();
        },
        Qt::DirectConnection);
    scanner.start();
    QVERIFY(scanner.wait(60000));
    QCOMPARE(progress.count(), 3);
    // A stopped scan ends without this signal, so a partial result is not passed on as a whole
    // one.
    QCOMPARE(finished.count(), 0);
}

void TestXmlScanner::stops_and_destroys_while_running()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    write_mixed_corpus(dir.path(), 300);

    // Stopped from this thread before, at and after the start.
    XMLScanner before({dir.path()}, kUserRfc);
    // A stop asked for before the start must survive start(); the worker then ends without
    // reporting a file.
    before.stop();
    QSignalSpy before_progress(&before, &XMLScanner::progress);
    before.start();
    QVERIFY(before.wait(60000));
    QCOMPARE(before_progress.count(), 0);

    XMLScanner running({dir.path()}, kUserRfc);
    QSignalSpy finished(&running, &XMLScanner::finished);
    running.start();
    // The scanner must count as running as soon as start() returns, before any report.
    QVERIFY(running.is_running());
    running.stop();
    QVERIFY(running.wait(60000));
    QVERIFY(!running.is_running());
    // The 300 files are there to keep the scan busy, so that the stop comes before its end.
    QCOMPARE(finished.count(), 0);

    // Destroyed at once, and destroyed without ever being started.
    for (int threads : {1, 2}) {
        // Deleting right after start() makes the destructor deal with a worker that may hardly
        // have begun, with one reader and with a pool.
        auto* scanner = new XMLScanner({dir.path()}, kUserRfc);
        scanner->set_reader_threads(threads);
        scanner->start();
        delete scanner;
    }
    // Here the destructor has no started worker to wait for.
    delete new XMLScanner({dir.path()}, kUserRfc);

    // deleteLater() while the scan runs: carried out on the worker thread as
    // it ends, which must neither wait for itself nor abort.
    auto* later = new XMLScanner({dir.path()}, kUserRfc);
    std::atomic_bool destroyed{false}; // set on the worker thread
    connect(
        later, &QObject::destroyed, later, [&destroyed] { destroyed = true; },
        Qt::DirectConnection);
    later->start();
    // Once started, the scanner belongs to its worker thread, which is why thread() gives the
    // worker here. The pointer must be taken before deleteLater(), since the scanner may be gone
    // at any time after it. QPointer turns null when the thread object is deleted.
    QPointer<QThread> worker = later->thread();
    later->deleteLater();
    // QTRY keeps handling this thread's events while it polls, which a plain wait would not. The
    // flag is a local captured by reference, so the test must not leave before the worker has set
    // it.
    QTRY_VERIFY_WITH_TIMEOUT(destroyed.load(), 60000);
    QTRY_VERIFY_WITH_TIMEOUT(worker.isNull(), 60000);
}

void TestXmlScanner::file_deleted_during_the_scan_is_invalid()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString first = dir.filePath(QStringLiteral("a.xml"));
    const QString second = dir.filePath(QStringLiteral("b.xml"));
    // Copies are used because the test deletes one of them.
    QVERIFY(QFile::copy(fixture("ingreso_40.xml"), first));
    QVERIFY(QFile::copy(fixture("egreso_33.xml"), second));

    XMLScanner scanner({first, second}, kUserRfc);
    // With a single reader the second file has not been read when the first is reported; a pool
    // could already have read it.
    scanner.set_reader_threads(1);
    QSignalSpy progress(&scanner, &XMLScanner::progress);
    QSignalSpy finished(&scanner, &XMLScanner::finished);
    connect(
        &scanner, &XMLScanner::progress, &scanner,
        [second](int processed) {
            // The file is removed on the worker thread during the first report, after the list of
            // files was collected and before the second is opened.
            if (processed == 1)
                QFile::remove(second);
        },
        Qt::DirectConnection);
    scanner.start();
    QVERIFY(scanner.wait(60000));
    QCOMPARE(progress.count(), 2);
    // The vanished file is processed and counted as invalid, and the total stays at 2. The scan
    // goes on to a normal finish.
    QCOMPARE(progress.at(1), (QList<QVariant>{2, 1, 0, 0, 2}));
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().at(0).value<CfdiList>().size(), 1);
}

void TestXmlScanner::fifo_in_the_folder_does_not_block()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QFile::copy(fixture("ingreso_40.xml"), dir.filePath(QStringLiteral("a.xml"))));
    // Opening a FIFO to read normally blocks until someone opens it to write, and here nobody
    // does. The .xml ending makes the name alone look like a file to scan.
    QCOMPARE(mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("x.xml"))).constData(), 0600), 0);

    Run run;
    run_scan({dir.path()}, kUserRfc, 2, run);
    // The total is 1: the FIFO is not collected at all, not even as an invalid file.
    QCOMPARE(run.progress, (QList<QList<int>>{{1, 0, 0, 0, 1}}));
    QCOMPARE(run.cfdis.size(), 1);
}

// An application object without a GUI is needed here, as the tests rely on threads, posted events
// and deleteLater().
QTEST_GUILESS_MAIN(TestXmlScanner)
#include "tst_xml_scanner.moc"
