/*
 * Starts a program from the folder above the test binary's own and waits for it to end. The run
 * either stops early, leaving the default status of -1 and a reason in the error text, or fills
 * status and both output streams from the finished process.
 */
#include "support/program_run.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QProcess>

namespace kontaro::test {

ProgramRun run_built_program(const QString& name, const QStringList& arguments, int timeout_ms)
{
    // If the tests run from build/tests, the name app resolves to build/tests/../app.
    const QString program =
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../") + name);
    ProgramRun result;
    if (!QFileInfo::exists(program)) {
        result.err = QStringLiteral("not built: ") + program;
        return result;
    }
    QProcess process;
    // The child gets an edited copy; the test process's own environment stays as it was.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.remove(QStringLiteral("QT_QPA_PLATFORM"));
    environment.remove(QStringLiteral("DISPLAY"));
    environment.remove(QStringLiteral("WAYLAND_DISPLAY"));
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    if (!process.waitForFinished(timeout_ms)) {
        process.kill();
        process.waitForFinished();
        result.err = QStringLiteral("timed out");
        return result;
    }
    // An exit code has meaning only after a normal exit.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    result.out = QString::fromUtf8(process.readAllStandardOutput());
    result.err = QString::fromUtf8(process.readAllStandardError());
    return result;
}

} // namespace kontaro::test
