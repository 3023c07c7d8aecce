// Which files a load picks up from the chosen paths, and in which order.
#include "core/xml_scanner_p.h"
#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace kontaro;

namespace {

// Builds a tree from lines "dir/", "file", "link:target" (a symbolic link
// named `link`) and "fifo:name".
void build_tree(const QString& root, const QStringList& entries)
{
    // The order of the tests matters: "fifo:" must be checked before the general colon, or
    // "fifo:d/x.xml" would become a link named "fifo".
    for (const QString& entry : entries) {
        if (entry.endsWith(u'/')) {
            QVERIFY(QDir(root).mkpath(entry));
        } else if (entry.startsWith(QLatin1String("fifo:"))) {
            const QString path = QDir(root).filePath(entry.mid(5));
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (entry.contains(u':')) {
            // The text before the first colon names the link and all the rest is its target, so
            // "dentro/enlace:../fuera" makes dentro/enlace point to ../fuera.
            const QString link = QDir(root).filePath(entry.section(u':', 0, 0));
            QVERIFY(QDir().mkpath(QFileInfo(link).absolutePath()));
            // The target is stored as given and resolved from the link's own folder. It need not
            // exist, which lets a tree hold loops and dangling links.
            QCOMPARE(symlink(entry.section(u':', 1).toLocal8Bit().constData(),
                             QFile::encodeName(link).constData()),
                     0);
        } else {
            test::write_file(root, entry, QByteArrayLiteral("<x/>"));
        }
    }
}

// Lists of path texts written as plain literals.
QStringList names(std::initializer_list<const char*> texts)
{
    QStringList list;
    for (const char* text : texts)
        list.append(QString::fromUtf8(text));
    return list;
}

QStringList relative_to(const QString& root, const QStringList& paths)
{
    QStringList relative;
    // The extra 1 drops the separator after the root. A path outside the root stays whole, so it
    // shows up in full when a comparison fails.
    for (const QString& path : paths)
        relative.append(path.startsWith(root + u'/') ? path.mid(root.size() + 1) : path);
    return relative;
}

// The walk's order written with Qt's directory listing: a directory's own
// .xml files in listing order, then each real sub-directory the same way.
void reference_walk(const QString& dir, QStringList& out)
{
    // Without Hidden, names starting with a dot would be missing from the listing. Unsorted below
    // keeps the order in which the file system returns the entries, which is the order the walk is
    // held to.
    const QDir::Filters filters = QDir::NoDotAndDotDot | QDir::Hidden | QDir::System;
    const QFileInfoList files = QDir(dir).entryInfoList(filters | QDir::Files, QDir::Unsorted);
    for (const QFileInfo& file : files)
        if (file.fileName().endsWith(QLatin1String(".xml"), Qt::CaseInsensitive))
            out.append(dir + u'/' + file.fileName());
    const QFileInfoList dirs = QDir(dir).entryInfoList(filters | QDir::Dirs, QDir::Unsorted);
    // QDir::Dirs also lists links to folders, so they are filtered out here; following c/enlace
    // would list the files of a again.
    for (const QFileInfo& sub : dirs)
        if (!sub.isSymLink())
            reference_walk(dir + u'/' + sub.fileName(), out);
}

} // namespace

// Runs _collect_xml_files on real trees, each built in a temporary folder that is removed when its
// test ends. The table decides which files are found and ignores order; the remaining slots cover
// order, permissions, a large folder and the stop flag.
class TestCollectXmlFiles : public QObject {
    Q_OBJECT
private slots:
    void collects_the_expected_files_data();
    void collects_the_expected_files();
    void walks_top_down_in_listing_order();
    void keeps_chosen_paths_in_their_order();
    void skips_unreadable_folders();
    void lists_a_folder_of_100000_entries();
};

void TestCollectXmlFiles::collects_the_expected_files_data()
{
    QTest::addColumn<QStringList>("tree");
    QTest::addColumn<QStringList>("chosen");   // relative to the tree's root; "." is the root
    QTest::addColumn<QStringList>("expected"); // compared without order

    // The dot belongs to the extension and must start the name's last four characters, so "gxml"
    // and "d.xmlx" stay out.
    QTest::newRow("extension in any letter case")
        << names({"a.xml", "b.XML", "c.Xml", "d.xmlx", "e.txt", "f.xml.bak", "gxml"})
        << names({"."}) << names({"a.xml", "b.XML", "c.Xml"});
    QTest::newRow("hidden files and folders")
        << names({".oculto.xml", ".carpeta/b.xml", ".xml"}) << names({"."})
        << names({".oculto.xml", ".carpeta/b.xml", ".xml"});
    QTest::newRow("nested folders") << names({"a/b/c/d/e.xml", "a/b/f.xml", "a/vacia/"})
                                    << names({"."}) << names({"a/b/f.xml", "a/b/c/d/e.xml"});
    // Only dentro is chosen, so fuera/a.xml could turn up only through the link.
    QTest::newRow("link to a folder inside the walk is not followed")
        << names({"fuera/a.xml", "dentro/b.xml", "dentro/enlace:../fuera"}) << names({"dentro"})
        << names({"dentro/b.xml"});
    // The result keeps the link's name, enlace/a.xml, and is not resolved to fuera/a.xml.
    QTest::newRow("chosen link to a folder is walked")
        << names({"fuera/a.xml", "enlace:fuera"}) << names({"enlace"}) << names({"enlace/a.xml"});
    // The link's own name decides, not its target's: t.txt points to an .xml file and is still
    // left out.
    QTest::newRow("link to a file inside the walk counts")
        << names({"fuera/a.xml", "dentro/l.xml:../fuera/a.xml", "dentro/t.txt:../fuera/a.xml"})
        << names({"dentro"}) << names({"dentro/l.xml"});
    // yo.xml points to itself, x and y to each other, and arriba and aqui lead back to folders
    // already being walked. Following those two would list a.xml more than once.
    QTest::newRow("link loops and dangling links are skipped")
        << names({"d/a.xml", "d/yo.xml:yo.xml", "d/x:y", "d/y:x", "d/arriba:..", "d/aqui:.",
                  "d/roto.xml:no-existe.xml"})
        << names({"d"}) << names({"d/a.xml"});
    QTest::newRow("chosen link loop is skipped")
        << names({"a.xml:a.xml"}) << names({"a.xml"}) << QStringList();
    // Opening a FIFO for reading normally blocks until a writer appears, so a collector that
    // opened one would hang here instead of failing.
    QTest::newRow("FIFO named like an invoice is never opened")
        << names({"d/a.xml", "fifo:d/x.xml", "fifo:d/sub/y.XML"}) << names({"d"})
        << names({"d/a.xml"});
    QTest::newRow("chosen FIFO is skipped")
        << names({"fifo:x.xml"}) << names({"x.xml"}) << QStringList();
    QTest::newRow("chosen files by extension")
        << names({"a.xml", "b.XML", "c.txt"}) << names({"a.xml", "b.XML", "c.txt", "falta.xml"})
        << names({"a.xml", "b.XML"});
    QTest::newRow("chosen link to a file is kept as given")
        << names({"a.xml", "l.xml:a.xml"}) << names({"l.xml"}) << names({"l.xml"});
    // The file is found once as a chosen path and once by walking d; the collector does not merge
    // the two.
    QTest::newRow("a file chosen twice is listed twice")
        << names({"d/a.xml"}) << names({"d/a.xml", "d"}) << names({"d/a.xml", "d/a.xml"});
    QTest::newRow("folder without invoices")
        << names({"d/a.txt", "d/sub/"}) << names({"d"}) << QStringList();
    QTest::newRow("empty and missing paths")
        << QStringList() << names({"", "no-existe"}) << QStringList();
}

void TestCollectXmlFiles::collects_the_expected_files()
{
    QFETCH(QStringList, tree);
    QFETCH(QStringList, chosen);
    QFETCH(QStringList, expected);

    QTemporaryDir root;
    QVERIFY(root.isValid());
    build_tree(root.path(), tree);
    QStringList paths;
    // An empty text passes through unchanged, because joining it to the root would choose the root
    // itself instead of an empty path.
    for (const QString& path : chosen)
        paths.append(path.isEmpty()               ? path
                     : path == QLatin1String(".") ? root.path()
                                                  : root.filePath(path));

    QStringList found = relative_to(root.path(), _collect_xml_files(paths).paths());
    // Listing order depends on the file system, so both sides are sorted. Sorting keeps
    // duplicates, so the row that expects a file twice still checks the count.
    found.sort();
    expected.sort();
    QCOMPARE(found, expected);
}

void TestCollectXmlFiles::walks_top_down_in_listing_order()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    QStringList tree;
    // c/x gets no files of its own, so the walk has to pass through a folder without invoices to
    // reach c/x/w.
    for (const QString& dir : names({"b", "a", "c", "a/z", "a/y", "c/x/w"})) {
        for (const QString& file : names({"3.xml", "1.xml", "2.XML"}))
            tree.append(dir + u'/' + file);
    }
    tree << names({"0.xml", "9.xml", "c/enlace:../a"});
    build_tree(root.path(), tree);

    QStringList expected;
    reference_walk(root.path(), expected);
    // Checks the reference before relying on it: 6 folders with 3 files each make 18, plus 0.xml
    // and 9.xml in the root. Following c/enlace would add 9 more.
    QCOMPARE(expected.size(), 20);
    QCOMPARE(_collect_xml_files({root.path()}).paths(), expected);
    // A trailing separator on the chosen folder adds no second one.
    QCOMPARE(_collect_xml_files({root.path() + u'/'}).path(0),
             root.path() + u'/' + expected.first().mid(root.path().size() + 1));
}

void TestCollectXmlFiles::keeps_chosen_paths_in_their_order()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    build_tree(root.path(), names({"z.xml", "d/a.xml", "m.xml"}));
    // Sorting by name would put d/a.xml first, and taking files before folders would put it last,
    // so only the given order passes.
    const QStringList found = _collect_xml_files({root.filePath(QStringLiteral("m.xml")),
                                                  root.filePath(QStringLiteral("d")),
                                                  root.filePath(QStringLiteral("z.xml"))})
                                  .paths();
    QCOMPARE(relative_to(root.path(), found), (names({"m.xml", "d/a.xml", "z.xml"})));
}

void TestCollectXmlFiles::skips_unreadable_folders()
{
    if (geteuid() == 0)
        QSKIP("Permissions do not stop root from listing a folder.");
    QTemporaryDir root;
    QVERIFY(root.isValid());
    build_tree(root.path(), names({"a.xml", "cerrada/b.xml", "abierta/c.xml"}));
    // An empty permission set removes every access bit, so even the owner cannot list the folder.
    QVERIFY(QFile::setPermissions(root.filePath(QStringLiteral("cerrada")),
                                  QFileDevice::Permissions()));
    QStringList found = relative_to(root.path(), _collect_xml_files({root.path()}).paths());
    // Access is restored before the comparison, since a failing QCOMPARE leaves the function at
    // once and the temporary folder could then not be emptied.
    QFile::setPermissions(root.filePath(QStringLiteral("cerrada")),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    found.sort();
    QCOMPARE(found, (names({"a.xml", "abierta/c.xml"})));
}

void TestCollectXmlFiles::lists_a_folder_of_100000_entries()
{
    QTemporaryDir root;
    QVERIFY(root.isValid());
    const QByteArray dir = QFile::encodeName(root.path());
    // Odd numbers get .xml and even ones .txt, so exactly 50000 of the 100000 entries should be
    // found.
    for (int i = 0; i < 100000; ++i) {
        const QByteArray name = dir + "/f" + QByteArray::number(i) + (i % 2 ? ".xml" : ".txt");
        // The files stay empty because only their names matter here. Each descriptor is closed
        // before the next open, so the loop does not run into the limit on open files.
        const int fd = ::open(name.constData(), O_CREAT | O_WRONLY, 0600);
        QVERIFY(fd >= 0);
        ::close(fd);
    }
    const QStringList found = _collect_xml_files({root.path()}).paths();
    QCOMPARE(found.size(), 50000);
    // The set drops repeats, so the same size as the list proves that no path was listed twice.
    QCOMPARE(QSet<QString>(found.begin(), found.end()).size(), 50000);

    // A stop requested while listing ends the walk at once, not after the folder.
    std::atomic_bool stop{true};
    // The flag is already set before the call, so not one path may come back, from the first
    // folder or from its repeat.
    QVERIFY(_collect_xml_files({root.path(), root.path()}, &stop).isEmpty());
}

QTEST_GUILESS_MAIN(TestCollectXmlFiles)
#include "tst_collect_xml_files.moc"
