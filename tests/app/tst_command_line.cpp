// The kontaro program's own options, answered without a window system.
#include "core/version.h"
#include "support/program_run.h"

#include <QtTest>

namespace {

using Result = kontaro::test::ProgramRun;

Result run_kontaro(const QStringList& arguments)
{
    return kontaro::test::run_built_program(QStringLiteral("kontaro"), arguments, 30000);
}

} // namespace

// QtTest runs the test slot once for each row of its data slot, starting the program with the
// row's arguments and comparing exit status and the start of both output streams.
class TestCommandLine : public QObject {
    Q_OBJECT
private slots:
    void answers_without_a_display_data();
    void answers_without_a_display();
};

// The _data suffix ties this table to the slot of the same name; the column names and types must
// match the QFETCH lines there.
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
    // The accented option also shows that a non-ASCII argument comes back unchanged in the
    // message.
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
    // An empty expectation demands an empty stream. startsWith alone would accept any text, as
    // every string starts with the empty one.
    QVERIFY2(out_start.isEmpty() ? result.out.isEmpty() : result.out.startsWith(out_start),
             qPrintable(result.out));
    QVERIFY2(err_start.isEmpty() ? result.err.isEmpty() : result.err.startsWith(err_start),
             qPrintable(result.err));
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_command_line.moc"
