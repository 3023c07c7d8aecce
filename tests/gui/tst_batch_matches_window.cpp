// kontaro-batch and the window read the same folder into the same counters,
// the same invoices and the same KPI map.
#include "core/kpis.h"
#include "gui/main_window.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

using kontaro::FileOutcomes;
using kontaro::MainWindow;
using kontaro::Settings;
using kontaro::test::ScriptedDialogs;
using kontaro::test::widget;

namespace {

// Given to the window through its settings and to the batch program through --rfc. Both sides need
// the same value, or their results could not be compared.
const QString kUserRfc = QStringLiteral("ZOR010101AB1");

// Copies every file of the fixture folder `name` into `target`/`name`.
void copy_fixtures(const QString& name, const QString& target)
{
    const QString source = kontaro::test::data_path(name);
    // Hidden files and sub-folders are included, so the copy holds what the fixture folder holds.
    QDirIterator files(source, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString path = files.next();
        // The path below the fixture folder is kept: sub/a.xml of "scan" becomes scan/sub/a.xml
        // under the target. QFile::copy() neither creates folders nor overwrites a file, hence the
        // mkpath() first and the need for a fresh target on each call.
        const QString copy =
            QDir(target).filePath(name + u'/' + QDir(source).relativeFilePath(path));
        QVERIFY(QDir().mkpath(QFileInfo(copy).absolutePath()));
        QVERIFY(QFile::copy(path, copy));
    }
}

} // namespace

class TestBatchMatchesWindow : public QObject {
    Q_OBJECT
private slots:
    void same_counters_invoices_and_kpis();

private:
    // A member rather than a local, so that the settings folder outlives the window and its last
    // writes.
    QTemporaryDir _config_dir;
};

void TestBatchMatchesWindow::same_counters_invoices_and_kpis()
{
    QVERIFY(_config_dir.isValid());
    // Both formats are redirected because the one in use depends on the platform, and before the
    // first QSettings is built, as existing objects keep their old path.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _config_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _config_dir.path());
    // Stored before the window is constructed. The temporary object writes its value out when it
    // is destroyed at the end of the statement.
    QSettings(Settings::ORGANIZATION, Settings::APPLICATION)
        .setValue(QStringLiteral("rfc"), kUserRfc);

    // Invoices of both versions and both directions, copies, payments,
    // unstamped and broken files, odd encodings: every fixture folder there is.
    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    // "scan" is copied twice so that its invoices turn up as duplicates.
    for (const char* name : {"scan", "window", "parser", "scan"}) {
        // The number of entries in the folder grows with each copy, which gives each one a name of
        // its own and keeps the two copies of "scan" apart.
        const QString target =
            folder.filePath(QStringLiteral("copia-%1").arg(QDir(folder.path()).count()));
        copy_fixtures(QString::fromLatin1(name), target);
    }
    // A metadata list that cancels an income and an expense invoice: both
    // sides leave them out of the same figures.
    kontaro::test::write_file(folder.path(), QStringLiteral("metadatos.txt"),
                              "Uuid~Estatus~FechaCancelacion\n"
                              "6F1A0C2E-1111-4A3B-9C2D-000000000001~0~2024-04-01\n"
                              "22222222-2222-4222-8222-222222222222~0~2024-04-02\n"
                              "99999999-9999-4999-8999-999999999999~1~\n");

    auto dialogs = std::make_unique<ScriptedDialogs>();
    // The window takes ownership of the dialogs, so the pointer is fetched before the move and is
    // valid while the window lives.
    ScriptedDialogs* script = dialogs.get();
    MainWindow window(std::move(dialogs));
    // The answers are queued before the click, because the click itself brings up the menu and
    // then the folder dialog, which take them from the queues.
    script->menu_choices.enqueue(1);
    script->directory_choices.enqueue(folder.path());
    widget<QPushButton>(window, "load_button")->click();
    // Runs the event loop until the closing message arrives, up to a minute. The figures read
    // below are complete only after it.
    QTRY_VERIFY_WITH_TIMEOUT(!script->messages().isEmpty(), 60000);
    QCOMPARE(script->messages().last().title, QStringLiteral("Procesamiento finalizado"));
    QVERIFY(window.kpis_data().has_value());
    QCOMPARE(window.kpis_data()->calidad.cancelados, 2);

    const QString output = folder.filePath(QStringLiteral("salida.json"));
    QProcess batch;
    // The program is looked for one folder above the test's own, so the test depends on the layout
    // of the build tree. A program that cannot start also makes waitForFinished() return false.
    batch.start(
        QDir(QCoreApplication::applicationDirPath()).filePath(QStringLiteral("../kontaro-batch")),
        {QStringLiteral("--rfc"), kUserRfc, QStringLiteral("--json"), output, folder.path()});
    QVERIFY(batch.waitForFinished(60000));
    QCOMPARE(batch.exitCode(), 0);
    QFile file(output);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray json = file.readAll();
    const QJsonObject root = QJsonDocument::fromJson(json).object();

    const QJsonObject counts = root.value(QStringLiteral("counts")).toObject();
    QCOMPARE(widget<QLabel>(window, "label_total")->text(),
             QStringLiteral("Total: %1").arg(counts.value(QStringLiteral("total")).toInt()));
    QCOMPARE(window.invalid_count(), counts.value(QStringLiteral("invalid")).toInt());
    QCOMPARE(window.duplicates_count(), counts.value(QStringLiteral("duplicates")).toInt());
    QCOMPARE(window.cfdi33_count(), counts.value(QStringLiteral("cfdi33")).toInt());
    // Lower bounds, so that two sides that agree on having found nothing cannot pass.
    QVERIFY(window.duplicates_count() > 5);
    QVERIFY(window.invalid_count() > 10);

    const QJsonArray cfdis = root.value(QStringLiteral("cfdis")).toArray();
    QCOMPARE(cfdis.size(), window.cfdis().size());
    QVERIFY(window.cfdis().size() >= 5);
    // Compared by position: both sides must agree on the order of the invoices as well as on their
    // set and classification.
    for (qsizetype i = 0; i < window.cfdis().size(); ++i) {
        const QJsonObject cfdi = cfdis.at(i).toObject();
        QCOMPARE(cfdi.value(QStringLiteral("uuid")).toString(), window.cfdis().at(i).uuid);
        QCOMPARE(cfdi.value(QStringLiteral("clasificacion")).toString(),
                 window.cfdis().at(i).clasificacion);
    }
    QCOMPARE(root.value(QStringLiteral("concepts")).toArray().size(), window.concepts().size());

    // The KPI map, written by the same function, must match to the byte.
    const QByteArray marker = "\"kpis\": ";
    // The map is cut out of the raw text instead of being taken from the parsed document, because
    // parsing and writing it again could change number formats and spacing. The cut runs from
    // after the last "kpis" marker to the comma before "files", so it relies on that key following
    // directly and on an indent of one space.
    const qsizetype start = json.lastIndexOf(marker) + marker.size();
    const qsizetype end = json.indexOf(",\n \"files\": ", start);
    QVERIFY(end > start);
    const QByteArray batch_kpis = json.mid(start, end - start).trimmed();
    QCOMPARE(batch_kpis, kontaro::kpis_to_json(*window.kpis_data()));

    // Every file with the same outcome and reason, in the same order.
    const QJsonArray files = root.value(QStringLiteral("files")).toArray();
    const FileOutcomes& outcomes = window.outcomes();
    QCOMPARE(files.size(), outcomes.size());
    // The batch program writes the stable key of a result, while the reason is the same text that
    // the window keeps.
    for (qsizetype i = 0; i < outcomes.size(); ++i) {
        const QJsonObject entry = files.at(i).toObject();
        QCOMPARE(entry.value(QStringLiteral("path")).toString(), outcomes.path(i));
        QCOMPARE(entry.value(QStringLiteral("outcome")).toString(),
                 kontaro::file_result_key(outcomes.result(i)));
        QCOMPARE(entry.value(QStringLiteral("reason")).toString(), outcomes.reason_text(i));
    }
}

// The window needs a full QApplication, so this test requires a display or an offscreen platform.
QTEST_MAIN(TestBatchMatchesWindow)
#include "tst_batch_matches_window.moc"
