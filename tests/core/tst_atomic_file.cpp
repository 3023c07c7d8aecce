// Replacing a file whole or not at all, as the workbook, the report and the
// command's JSON do.
#include "core/atomic_file.h"

#include "support/test_support.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <csignal>

#include <sys/resource.h>
#include <unistd.h>

using kontaro::AtomicFile;

namespace {

// Drives AtomicFile against real folders and compares what is on disk before and after. One test
// commits through a symbolic link; the table-driven one makes the write stop at some stage and
// expects the old bytes, the same folder listing and a given errno. Both rely on this listing,
// which includes hidden and system entries so that a leftover temporary file shows up.
QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QByteArray read_all(const QString& path)
{
    // A file that cannot be opened reads as empty, so it fails a comparison with non-empty
    // contents.
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

class TestAtomicFile : public QObject {
    Q_OBJECT
private slots:
    void replaces_through_a_link_keeping_the_mode();
    void failures_leave_the_previous_file_data();
    void failures_leave_the_previous_file();
};

void TestAtomicFile::replaces_through_a_link_keeping_the_mode()
{
    QTemporaryDir dir;
    const QString path =
        kontaro::test::write_file(dir.path(), QStringLiteral("datos.json"), QByteArray(5000, 'x'));
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    // The link target is relative, so it resolves against the link's own folder.
    const QString link = dir.filePath(QStringLiteral("enlace.json"));
    QVERIFY(QFile::link(QStringLiteral("datos.json"), link));

    AtomicFile file(link);
    QCOMPARE(file.target(), QFileInfo(path).canonicalFilePath());
    QVERIFY(file.open());
    QVERIFY(file.write(QByteArrayLiteral("{\"nuevo\": ")));
    QVERIFY(file.write(QByteArrayLiteral("true}")));
    // Nothing shows at the target until the data is complete.
    QCOMPARE(read_all(path), QByteArray(5000, 'x'));
    QVERIFY(file.commit());

    QCOMPARE(read_all(link), QByteArrayLiteral("{\"nuevo\": true}"));
    QVERIFY(QFileInfo(link).isSymLink());
    // An exact listing proves that no temporary file stays beside the target.
    QCOMPARE(listing(dir.path()),
             (QStringList{QStringLiteral("datos.json"), QStringLiteral("enlace.json")}));
    // Qt reports the rights of the current user along with those of the owner, hence the User
    // flags that were never set.
    QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                           QFile::WriteUser | QFile::ReadGroup);
}

enum class Failure { Abandoned, DiskFull, TargetIsFolder, ReadOnlyTarget, MissingFolder };
// Lets the enum travel through the QVariant behind addColumn and QFETCH.
Q_DECLARE_METATYPE(Failure)

void TestAtomicFile::failures_leave_the_previous_file_data()
{
    QTest::addColumn<Failure>("failure");
    QTest::addColumn<int>("error"); // 0: no step fails, the writer gives up

    QTest::newRow("abandoned before commit") << Failure::Abandoned << 0;
    QTest::newRow("disk full") << Failure::DiskFull << int(EFBIG);
    QTest::newRow("target is a folder") << Failure::TargetIsFolder << int(EISDIR);
    QTest::newRow("read-only target") << Failure::ReadOnlyTarget << int(EACCES);
    QTest::newRow("missing folder") << Failure::MissingFolder << int(ENOENT);
}

void TestAtomicFile::failures_leave_the_previous_file()
{
    QFETCH(Failure, failure);
    QFETCH(int, error);

    QTemporaryDir dir;
    const QByteArray previous("the previous file");
    QString target = kontaro::test::write_file(dir.path(), QStringLiteral("datos.json"), previous);
    // datos.json stays in place here too, as a witness for the last check.
    if (failure == Failure::TargetIsFolder) {
        target = dir.filePath(QStringLiteral("carpeta"));
        QVERIFY(QDir().mkpath(target));
    }
    if (failure == Failure::MissingFolder)
        target = dir.filePath(QStringLiteral("no-existe/datos.json"));
    if (failure == Failure::ReadOnlyTarget) {
        QVERIFY(QFile::setPermissions(target, QFile::ReadOwner));
        // Root passes access() despite the mode, so the expected EACCES could not occur.
        if (::access(qPrintable(target), W_OK) == 0)
            QSKIP("permissions do not stop this user (root) from writing");
    }
    // Taken after the setup, so carpeta counts as already there.
    const QStringList before = listing(dir.path());

    int failed_with = 0;
    {
        // The inner scope destroys the AtomicFile before the folder is compared; the abandoned row
        // depends on that.
        AtomicFile file(target);
        if (!file.open()) {
            failed_with = file.error();
        } else if (failure == Failure::DiskFull) {
            // The file size limit makes writes fail as on a full disk.
            rlimit old_limit{};
            getrlimit(RLIMIT_FSIZE, &old_limit);
            rlimit small = old_limit;
            // Only the soft limit drops, so it can be raised again without privileges. Writing 64
            // KiB against 16 KiB must fail.
            small.rlim_cur = 16 * 1024;
            // Unless ignored first, SIGXFSZ would end the process instead of letting the write
            // return EFBIG.
            const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
            setrlimit(RLIMIT_FSIZE, &small);
            const bool written = file.write(QByteArray(64 * 1024, 'y'));
            // Limit and handler are restored before QVERIFY, which returns from the function on
            // failure.
            setrlimit(RLIMIT_FSIZE, &old_limit);
            std::signal(SIGXFSZ, old_handler);
            QVERIFY(!written);
            failed_with = file.error();
        } else {
            QVERIFY(file.write(QByteArrayLiteral("never committed")));
        }
    }

    // Stays 0 only when open() succeeded and no write was made to fail.
    QCOMPARE(failed_with, error);
    QCOMPARE(listing(dir.path()), before);
    QCOMPARE(read_all(dir.filePath(QStringLiteral("datos.json"))), previous);
}

QTEST_GUILESS_MAIN(TestAtomicFile)
#include "tst_atomic_file.moc"
