// The kontaro program's own options, answered without a window system.
#include "core/version.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QtTest>

namespace {

struct Result {
    int status = -1;
    QString out;
    QString err;
};

Result run_kontaro(const QStringList& arguments)
{
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../kontaro"));
    Result result;
    if (!QFileInfo::exists(program)) {
        result.err = QStringLiteral("not built: ") + program;
        return result;
    }
    QProcess process;
    // No display and no offscreen platform: a window system would be needed
    // only if the program created its application object.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(30000)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("timed out");
        return result;
    }
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace

class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answers_without_a_display_data();
    void answers_without_a_display();
};

void TestCommandLine::answers_without_a_display_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out_start");
    QTest::addColumn<QString>("err_start");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")} << 0
                             << QStringLiteral("kontaro ") + kontaro::application_version() + u'\n'
                             << QString();
    QTest::newRow("help") << QStringList{QStringLiteral("--help")} << 0
                          << QStringLiteral("Uso: kontaro [--version | --help]") << QString();
    QTest::newRow("unknown option") << QStringList{QStringLiteral("--versión")} << 2 << QString()
                                    << QStringLiteral("kontaro: opción desconocida: «--versión»");
}

void TestCommandLine::answers_without_a_display()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, status);
    QFETCH(QString, out_start);
    QFETCH(QString, err_start);
    const Result result = run_kontaro(arguments);
    QVERIFY2(result.status == status, qPrintable(result.err));
    QVERIFY2(out_start.isEmpty() ? result.out.isEmpty() : result.out.startsWith(out_start),
             qPrintable(result.out));
    QVERIFY2(err_start.isEmpty() ? result.err.isEmpty() : result.err.startsWith(err_start),
             qPrintable(result.err));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
