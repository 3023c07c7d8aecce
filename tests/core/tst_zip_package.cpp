// SAT packages end to end through the scanner: members read from memory and
// named inside their package, de-duplicated against loose files, hostile and
// damaged archives refused with their reasons, metadata lists read from a
// package and their cancellations marked in the files list, and files whose
// names are not UTF-8 read like any other.
#include "core/xml_scanner.h"
#include "core/zip_package.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <cstdio>

using namespace kontaro;

namespace {

// One entry handed to write_zip(). A name that ends in a slash makes a directory entry, and then
// the other three fields are not read; the defaults let a test give just a name and its bytes.
struct Member {
    QString name;
    QByteArray data;
    bool encrypted = false;
    zip_int32_t method = ZIP_CM_DEFLATE;
};

// Writes a package with libzip; false when this libzip cannot write it
// (encryption needs a crypto backend).
bool write_zip(const QString& path, const QList<Member>& members)
{
    int error = 0;
    // ZIP_TRUNCATE next to ZIP_CREATE starts from an empty archive even if the path already holds
    // one, so the package contains exactly the given members, in their order.
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (archive == nullptr)
        return false;
    for (const Member& member : members) {
        // Directory entries have no data, so they skip the source, compression and encryption
        // steps. On failure here and below, zip_discard() frees the archive without writing
        // anything.
        if (member.name.endsWith(u'/')) {
            if (zip_dir_add(archive, member.name.toUtf8().constData(), ZIP_FL_ENC_UTF_8) < 0) {
                zip_discard(archive);
                return false;
            }
            continue;
        }
        // The final 0 tells libzip not to free the buffer, which it does not copy either: the
        // bytes are read when zip_close() runs. The caller's list must therefore stay alive and
        // unchanged until this function returns.
        zip_source_t* source = zip_source_buffer(archive, member.data.constData(),
                                                 zip_uint64_t(member.data.size()), 0);
        const zip_int64_t index =
            zip_file_add(archive, member.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        // zip_file_add() takes ownership of the source only when it succeeds. After a failure it
        // still belongs to this function and has to be freed before the archive is dropped.
        if (index < 0) {
            zip_source_free(source);
            zip_discard(archive);
            return false;
        }
        zip_set_file_compression(archive, zip_uint64_t(index), member.method, 0);
        if (member.encrypted &&
            zip_file_set_encryption(archive, zip_uint64_t(index), ZIP_EM_AES_256, "secreto") != 0) {
            zip_discard(archive);
            return false;
        }
    }
    // The file is written here, compression and encryption included, so errors of those steps can
    // surface as late as this call.
    return zip_close(archive) == 0;
}

// Pads the number with zeros to 12 digits: uuid(7) ends in 000000000007. The result has 36
// characters, like the UUID it replaces in invoice(), so up to 12 digits the size of the XML does
// not change.
QString uuid(int number)
{
    return QStringLiteral("00000000-0000-4000-8000-%1").arg(number, 12, 10, QLatin1Char('0'));
}

// Turns one fixture into as many distinct invoices as a test needs by swapping its UUID;
// everything else stays equal. Two calls with the same number give identical bytes, which is how
// the tests make duplicates. If the fixture cannot be opened the result is empty, and the test
// fails later, when the file is not read as an invoice.
QByteArray invoice(int number)
{
    QFile file(test::data_path(QStringLiteral("scan/ingreso_40.xml")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray content = file.readAll();
    content.replace("6F1A0C2E-1111-4A3B-9C2D-000000000001", uuid(number).toLatin1());
    return content;
}

// What one scan delivered through its signals. A scan that did not end properly leaves the members
// at their defaults, so the comparisons in the tests fail on empty lists.
struct Run {
    CfdiList cfdis;
    FileOutcomes outcomes;
    SatMetadata metadata;
    int progress = 0;
};

// Runs one scan to its end and collects its signals. The spies are attached before start(), or an
// early signal could be lost; they record at the moment of emission, so the blocking wait() below
// needs no event loop.
Run scan(const QStringList& paths, int threads = 1)
{
    Run run;
    XMLScanner scanner(paths, QStringLiteral("ZOR010101AB1"));
    scanner.set_reader_threads(threads);
    QSignalSpy progress(&scanner, &XMLScanner::progress);
    QSignalSpy metadata(&scanner, &XMLScanner::sat_metadata);
    QSignalSpy finished(&scanner, &XMLScanner::finished);
    scanner.start();
    // Two minutes is the limit for the whole scan. The two signals must each have come exactly
    // once: a second one would make first() an arbitrary choice.
    if (!scanner.wait(120000) || finished.count() != 1 || metadata.count() != 1)
        return run;
    // The results are read by position from the signal's arguments: the invoices are argument 0
    // and the outcomes argument 2.
    run.cfdis = finished.first().at(0).value<CfdiList>();
    run.outcomes = finished.first().at(2).value<FileOutcomes>();
    run.metadata = metadata.first().at(0).value<SatMetadata>();
    run.progress = int(progress.count());
    return run;
}

// "<path> | <result> | <reason>" for every file, in order.
QStringList listing(const Run& run, const QString& strip)
{
    QStringList lines;
    // The prefix is stripped from the path column only. A reason that names another file keeps its
    // full path, so expected reasons have to spell out the temporary folder.
    for (qsizetype i = 0; i < run.outcomes.size(); ++i)
        lines.append(QString(run.outcomes.path(i)).remove(strip) + QStringLiteral(" | ") +
                     file_result_label(run.outcomes.result(i)) + QStringLiteral(" | ") +
                     run.outcomes.reason_text(i));
    return lines;
}

// A run of equal bytes packs to almost nothing, which gives a member a huge ratio between its real
// and its packed size.
QByteArray zeros(qsizetype size)
{
    return QByteArray(size, '\0');
}

} // namespace

// Qt Test runs each private slot as a test; a slot whose name ends in _data only fills the rows
// for the test named like it without that ending, which then runs once per row.
class TestZipPackage : public QObject {
    Q_OBJECT
private slots:
    void reads_members_beside_loose_files();
    void reader_pool_gives_the_one_reader_result();
    void refuses_hostile_members();
    void damaged_archive_is_one_entry_data();
    void damaged_archive_is_one_entry();
    void damaged_member_leaves_the_others_readable_data();
    void damaged_member_leaves_the_others_readable();
    void metadata_in_a_package_marks_cancelled_invoices();
    void names_that_are_not_utf8_are_read();
};

void TestZipPackage::reads_members_beside_loose_files()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The loose file comes first in the walk (a folder's files before its
    // sub-folders) and keeps the UUID; the package's copy is the duplicate.
    test::write_file(dir.path(), QStringLiteral("a/suelta.xml"), invoice(1));
    QVERIFY(QDir().mkpath(dir.path() + QStringLiteral("/a/sub")));
    // Besides the three invoices the package holds what should leave no line in the listing: a
    // directory entry, a PDF and a text without a metadata header. The extensions .ZIP and .XML
    // are in capitals to show that case does not matter, and the last member is stored instead of
    // deflated.
    QVERIFY(write_zip(dir.path() + QStringLiteral("/a/sub/paquete.ZIP"),
                      {{QStringLiteral("carpeta/uno.xml"), invoice(1)},
                       {QStringLiteral("carpeta/dos.xml"), invoice(2)},
                       {QStringLiteral("carpeta/"), {}},
                       {QStringLiteral("léeme.pdf"), "%PDF"},
                       {QStringLiteral("notas.txt"), "sin cabecera"},
                       {QStringLiteral("tres.XML"), invoice(3), false, ZIP_CM_STORE}}));
    const Run run = scan({dir.path()});
    const QString root = dir.path() + u'/';
    // Package members are named as the package path, then "!/", then the name inside. They keep
    // the order in which they were written, not alphabetical order: uno comes before dos.
    QCOMPARE(listing(run, root),
             QStringList({QStringLiteral("a/suelta.xml | Leído | "),
                          QStringLiteral("a/sub/paquete.ZIP!/carpeta/uno.xml | Duplicado | "
                                         "Duplicado de %1 (leído de %2a/suelta.xml)")
                              .arg(uuid(1), root),
                          QStringLiteral("a/sub/paquete.ZIP!/carpeta/dos.xml | Leído | "),
                          QStringLiteral("a/sub/paquete.ZIP!/tres.XML | Leído | ")}));
    // Three of the four files count as invoices: number 1 from the loose file, then 2 and 3 from
    // the package. Position 1 is therefore the first one the package contributes.
    QCOMPARE(run.cfdis.size(), 3);
    QCOMPARE(run.cfdis.at(1).uuid, uuid(2));
    // One progress signal per listed file, duplicates included: one loose file and three members.
    QCOMPARE(run.progress, 4);
}

void TestZipPackage::reader_pool_gives_the_one_reader_result()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Several packages and loose files, so that batches straddle packages.
    for (int package = 0; package < 3; ++package) {
        QList<Member> members;
        // Neighbouring packages overlap by 15 numbers: package 0 holds 0 to 44, package 1 holds 30
        // to 74 and package 2 holds 60 to 104. The loose files repeat 0, 1 and 2. Which copy is
        // kept depends on the order of the results, so a pool that delivered them out of order
        // would change the listing.
        for (int i = 0; i < 45; ++i)
            members.append({QStringLiteral("f%1.xml").arg(i), invoice(package * 30 + i)});
        QVERIFY(write_zip(dir.path() + QStringLiteral("/p%1.zip").arg(package), members));
        test::write_file(dir.path(), QStringLiteral("p%1.xml").arg(package), invoice(package));
    }
    const Run one = scan({dir.path()}, 1);
    const Run pool = scan({dir.path()}, 4);
    // Three packages of 45 members and three loose files: 3 * 45 + 3 = 138 entries, holding 105
    // different UUIDs.
    QCOMPARE(one.outcomes.size(), 138);
    // No prefix needs stripping, as both scans read the same folder. Comparing the reasons also
    // compares which file each duplicate is attributed to.
    QCOMPARE(listing(pool, {}), listing(one, {}));
    QCOMPARE(pool.cfdis.size(), one.cfdis.size());
    for (qsizetype i = 0; i < one.cfdis.size(); ++i)
        QCOMPARE(pool.cfdis.at(i).uuid, one.cfdis.at(i).uuid);
}

void TestZipPackage::refuses_hostile_members()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The inner package is written to disk only to get its bytes, which then become a member of
    // the outer one.
    const QString inner = dir.path() + QStringLiteral("/interior.zip");
    QVERIFY(write_zip(inner, {{QStringLiteral("x.xml"), invoice(9)}}));
    QFile nested(inner);
    QVERIFY(nested.open(QIODevice::ReadOnly));
    // Bzip2 squeezes a run of zeros far tighter than deflate, which tops out at roughly 1000 to 1.
    // The second argument asks whether libzip can write the method, not just read it; where it
    // cannot, deflate still gives a very high ratio.
    const zip_int32_t dense =
        zip_compression_method_supported(ZIP_CM_BZIP2, 1) ? ZIP_CM_BZIP2 : ZIP_CM_DEFLATE;
    const QString path = dir.path() + QStringLiteral("/bomba.zip");
    // The shift makes 16 * 1048576 bytes, the "16.0 MiB" of the expected reason. The good invoice
    // comes last, so reading it proves that a refused member does not end the package.
    QVERIFY(
        write_zip(path, {{QStringLiteral("bomba.xml"), zeros(qsizetype(16) << 20), false, dense},
                         {QStringLiteral("anidado.zip"), nested.readAll()},
                         {QStringLiteral("bueno.xml"), invoice(1)}}));
    QVERIFY(QFile::remove(inner));
    const Run run = scan({path});
    const QStringList lines = listing(run, path);
    QCOMPARE(lines.size(), 3);
    // Only the start of the reason is compared: the packed size that follows depends on the method
    // chosen above.
    QVERIFY2(lines.at(0).startsWith(
                 QStringLiteral("!/bomba.xml | No leído | Posible bomba ZIP: compresión "
                                "excesiva, no se extrae (16.0 MiB a partir de ")),
             qPrintable(lines.at(0)));
    QCOMPARE(lines.at(1),
             QStringLiteral("!/anidado.zip | No leído | ZIP dentro de otro ZIP: no se abre"));
    QCOMPARE(lines.at(2), QStringLiteral("!/bueno.xml | Leído | "));

    // This part stands at the end because QSKIP leaves the function; the checks above have run by
    // then. Encryption is set per member, so the second one stays readable in the same package.
    const QString locked = dir.path() + QStringLiteral("/cifrado.zip");
    if (!write_zip(locked, {{QStringLiteral("secreta.xml"), invoice(2), true},
                            {QStringLiteral("abierta.xml"), invoice(3)}}))
        QSKIP("this libzip cannot write encrypted members");
    QCOMPARE(listing(scan({locked}), locked),
             QStringList({QStringLiteral("!/secreta.xml | No leído | Archivo cifrado dentro del "
                                         "ZIP: no se puede leer"),
                          QStringLiteral("!/abierta.xml | Leído | ")}));
}

void TestZipPackage::damaged_archive_is_one_entry_data()
{
    QTest::addColumn<QByteArray>("content");
    QTemporaryDir dir;
    const QString path = dir.path() + QStringLiteral("/bueno.zip");
    write_zip(path, {{QStringLiteral("a.xml"), invoice(1)}, {QStringLiteral("b.xml"), invoice(2)}});
    QFile file(path);
    file.open(QIODevice::ReadOnly);
    // The rows are variations on the bytes of one good package. They are held in memory, so the
    // temporary folder may vanish when this function ends.
    const QByteArray whole = file.readAll();
    QTest::newRow("not a zip") << QByteArray("esto no es un zip");
    QTest::newRow("empty") << QByteArray();
    // A ZIP ends with a record of 22 bytes, when it has no comment, that tells where the directory
    // is. Cutting 30 bytes removes that record whole and the last 8 bytes of the directory.
    QTest::newRow("truncated") << whole.left(whole.size() - 30);
    // The directory says the second member starts past the end.
    QByteArray bad_offset = whole;
    // Directory entries begin with this signature and follow the order of the members, so the last
    // match belongs to b.xml.
    const qsizetype second = bad_offset.lastIndexOf("PK\x01\x02");
    bad_offset[second + 42] = '\x7f';
    QTest::newRow("directory pointing nowhere") << bad_offset;
}

void TestZipPackage::damaged_archive_is_one_entry()
{
    QFETCH(QByteArray, content);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = test::write_file(dir.path(), QStringLiteral("roto.zip"), content);
    test::write_file(dir.path(), QStringLiteral("suelta.xml"), invoice(5));
    // The outcomes follow the order of the given paths, so the package is entry 0 and the loose
    // invoice entry 1. A package that cannot be opened is listed under its own path, without "!/",
    // and the scan goes on to the next file.
    const Run run = scan({path, dir.path() + QStringLiteral("/suelta.xml")});
    QCOMPARE(run.outcomes.size(), 2);
    QCOMPARE(run.outcomes.path(0), path);
    QCOMPARE(run.outcomes.reason(0), FileReason::ArchiveDamaged);
    // The detail in parentheses differs from row to row, so only the common start is checked.
    QVERIFY(run.outcomes.reason_text(0).startsWith(QStringLiteral("Paquete ZIP dañado (")));
    QCOMPARE(run.outcomes.result(1), FileResult::Read);
}

// How the first member of a package of two is damaged by hand.
enum class Damage {
    FlippedByte,     // a byte of its data
    OtherChecksum,   // the checksum, in both headers alike
    UnderstatedSize, // the size, in both headers alike, below what it inflates to
};

void TestZipPackage::damaged_member_leaves_the_others_readable_data()
{
    QTest::addColumn<int>("method");
    QTest::addColumn<int>("damage");
    QTest::addColumn<QString>("reason");
    const QString checksum = QStringLiteral("(suma de comprobación incorrecta)");
    // This row needs a stored member: the test looks for the word "Folio" in the raw bytes of the
    // package, where deflated text would not show it.
    QTest::newRow("stored, byte flipped")
        << int(ZIP_CM_STORE) << int(Damage::FlippedByte) << checksum;
    QTest::newRow("deflated, other checksum")
        << int(ZIP_CM_DEFLATE) << int(Damage::OtherChecksum) << checksum;
    // The kind of damage travels as an int column and is cast back to the enum in the test.
    QTest::newRow("deflated, inflates past its size")
        << int(ZIP_CM_DEFLATE) << int(Damage::UnderstatedSize)
        << QStringLiteral("(tamaño distinto del declarado)");
}

void TestZipPackage::damaged_member_leaves_the_others_readable()
{
    QFETCH(int, method);
    QFETCH(int, damage);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.path() + QStringLiteral("/paquete.zip");
    QVERIFY(write_zip(path, {{QStringLiteral("a.xml"), invoice(1), false, method},
                             {QStringLiteral("b.xml"), invoice(2), false, method}}));
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    QByteArray whole = file.readAll();
    // The first member's local header is at 0, its directory entry first.
    const qsizetype central = whole.indexOf("PK\x01\x02");
    QVERIFY(central > 0);
    switch (Damage(damage)) {
    case Damage::FlippedByte: {
        // The first match lies in the data of a.xml, which precedes that of b.xml. One letter is
        // replaced by another, so sizes and offsets still hold and only the checksum disagrees.
        const qsizetype inside = whole.indexOf("Folio");
        QVERIFY(inside > 0);
        whole[inside] = 'X';
        break;
    }
    case Damage::OtherChecksum:
        // The checksum field starts at byte 14 of a local header and at byte 16 of a directory
        // entry. XOR with a non-zero mask changes the byte whatever it was, which a fixed value
        // could not promise.
        whole[14] = char(whole[14] ^ 0x5a);
        whole[central + 16] = char(whole[central + 16] ^ 0x5a);
        break;
    case Damage::UnderstatedSize:
        // 100 bytes: far below the ratio a bomb is refused by at listing.
        for (const qsizetype at : {qsizetype(22), central + 24}) {
            whole[at] = 100;
            whole[at + 1] = whole[at + 2] = whole[at + 3] = 0;
        }
        break;
    }
    // The array kept its length, so writing from the start overwrites the file exactly. Closing it
    // flushes the bytes before the scanner opens the package.
    QVERIFY(file.seek(0));
    QCOMPARE(file.write(whole), whole.size());
    file.close();
    const Run run = scan({path});
    QCOMPARE(
        listing(run, path),
        QStringList({QStringLiteral("!/a.xml | No leído | Archivo dañado dentro del ZIP ") + reason,
                     QStringLiteral("!/b.xml | Leído | ")}));
}

void TestZipPackage::metadata_in_a_package_marks_cancelled_invoices()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A list as a UTF-8 text with a byte order mark, CRLF line ends and 12 columns split by
    // tildes. Number 1 has Estatus 0 and a cancellation date; 2 and 3 have Estatus 1 and an empty
    // last column. The dates come with and without a time, and the amounts with and without
    // decimals.
    const QByteArray list =
        "\xEF\xBB\xBFUuid~RfcEmisor~NombreEmisor~RfcReceptor~NombreReceptor~RfcPac~FechaEmision~"
        "FechaCertificacionSat~Monto~EfectoComprobante~Estatus~FechaCancelacion\r\n" +
        uuid(1).toLatin1() +
        "~A~B~C~D~E~2024-03-05 10:00:00~2024-03-05 10:01:00~116.00~I~0~2024-04-01 09:00:00\r\n" +
        uuid(2).toLatin1() + "~A~B~C~D~E~2024-03-05~2024-03-05~50~I~1~\r\n" + uuid(3).toLatin1() +
        "~A~B~C~D~E~2024-03-05~2024-03-05~50~I~1~\r\n";
    QVERIFY(write_zip(dir.path() + QStringLiteral("/metadatos.zip"),
                      {{QStringLiteral("ABCD_01.txt"), list}}));
    test::write_file(dir.path(), QStringLiteral("f1.xml"), invoice(1));
    test::write_file(dir.path(), QStringLiteral("f2.xml"), invoice(2));
    // The list comes last on purpose: the cancellation has to reach an invoice that was listed
    // before it.
    const Run run =
        scan({dir.path() + QStringLiteral("/f1.xml"), dir.path() + QStringLiteral("/f2.xml"),
              dir.path() + QStringLiteral("/metadatos.zip")});
    QCOMPARE(listing(run, dir.path() + u'/'),
             QStringList({QStringLiteral("f1.xml | Leído | Cancelado (metadatos SAT, "
                                         "2024-04-01 09:00:00)"),
                          QStringLiteral("f2.xml | Leído | "),
                          QStringLiteral("metadatos.zip!/ABCD_01.txt | Metadatos SAT | Metadatos "
                                         "SAT (3 UUID, 1 cancelados)")}));
    // The records stay: the figures leave the cancelled ones out.
    QCOMPARE(run.cfdis.size(), 2);
    QCOMPARE(run.metadata.rows().size(), 3);
    // Number 3 is in the list but has no invoice among the files, so it is the one reported as
    // missing.
    const SatReconciliation status = reconcile_sat_metadata(run.metadata, run.cfdis);
    QCOMPARE(status.missing, QStringList{uuid(3)});
}

void TestZipPackage::names_that_are_not_utf8_are_read()
{
    // Such names come from other systems' archives and old memory sticks; the
    // lists show them with a replacement character, but the files open.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Paths are built as raw bytes here, because a QString cannot carry a lone 0xE9 byte through
    // to the file system unchanged.
    const QByteArray root = QFile::encodeName(dir.path()) + '/';
    QByteArrayList made;
    // QTemporaryDir cannot remove what it cannot name.
    const auto remove_made = qScopeGuard([&] {
        for (const QByteArray& path : made)
            std::remove(path.constData());
    });
    const auto rename_to = [&](const char* from, const char* to) {
        const QByteArray old_path = root + from;
        // The new path is noted before the rename, so the clean-up knows it whatever the rename
        // gives; removing a path that does not exist does nothing.
        made.append(root + to);
        QCOMPARE(std::rename(old_path.constData(), made.constLast().constData()), 0);
    };
    // The helpers take a QString, so each file is created under a plain name and renamed
    // afterwards.
    test::write_file(dir.path(), QStringLiteral("suelta.xml"), invoice(1));
    rename_to("suelta.xml", "suelta\xE9.xml");
    QVERIFY(write_zip(dir.path() + QStringLiteral("/paquete.zip"),
                      {{QStringLiteral("dos.xml"), invoice(2)}}));
    rename_to("paquete.zip", "paquete\xE9.zip");
    test::write_file(dir.path(), QStringLiteral("lista.txt"),
                     "Uuid~RfcEmisor~NombreEmisor~RfcReceptor~NombreReceptor~RfcPac~FechaEmision~"
                     "FechaCertificacionSat~Monto~EfectoComprobante~Estatus~FechaCancelacion\r\n" +
                         uuid(2).toLatin1() +
                         "~A~B~C~D~E~2024-03-05~2024-03-05~50~I~0~2024-04-01 09:00:00\r\n");
    rename_to("lista.txt", "lista\xE9.txt");

    // The same names must survive both the single reader and the pool.
    for (const int threads : {1, 2}) {
        const Run run = scan({dir.path()}, threads);
        QStringList lines = listing(run, dir.path() + u'/');
        // Sorting frees the comparison from the order in which the folder walk meets these names.
        lines.sort();
        QCOMPARE(lines,
                 QStringList({QStringLiteral("lista\uFFFD.txt | Metadatos SAT | Metadatos "
                                             "SAT (1 UUID, 1 cancelados)"),
                              QStringLiteral("paquete\uFFFD.zip!/dos.xml | Leído | "
                                             "Cancelado (metadatos SAT, 2024-04-01 09:00:00)"),
                              QStringLiteral("suelta\uFFFD.xml | Leído | ")}));
        QCOMPARE(run.cfdis.size(), 2);
    }
}

// No widget is used, so a core application is enough and the test runs without a display.
QTEST_GUILESS_MAIN(TestZipPackage)
#include "tst_zip_package.moc"
