// The main window: its frame, the first-start RFC prompt, the load command
// and its background scan, the export commands, and the window under stress.
#include "gui/main_window.h"

#include "core/invoice_table_model.h"
#include "core/xml_scanner.h"
#include "gui/file_list_dialog.h"
#include "gui/invoice_table_page.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"
#include "support/xlsx_reader.h"

#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFont>
#include <QFrame>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStatusBar>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include <algorithm>

using kontaro::MainWindow;
using kontaro::Settings;
using kontaro::UserDialogs;
using kontaro::test::ScriptedDialogs;
using kontaro::test::widget;
using namespace Qt::StringLiterals;

namespace {

// This RFC is a party to all three valid invoices of the fixture folder: it issues the two incomes
// and receives the expense. That is why a load under it fills both tabs and raises no hint, and
// init() stores it before each test.
const QString kUserRfc = QStringLiteral("ZOR010101AB1");
// In milliseconds, and an upper bound only: the QTRY macros that take it return as soon as their
// condition holds, so a generous value costs time only when a test is about to fail.
constexpr int kScanTimeout = 20000;

// The fixture folder: two income invoices (one of them CFDI 3.3), one expense,
// a copy of the first income invoice, an ill-formed XML file and a note.
QString fixture_folder()
{
    // The folder sits in the source data and is shared by most tests, so they read it in place. A
    // test that needs other content copies files into a QTemporaryDir instead.
    return kontaro::test::data_path(QStringLiteral("window/carpeta"));
}

// A folder of `count` distinct income invoices, big enough that its scan is
// still running when the test acts on it.
void fill_big_folder(const QString& dir, int count)
{
    // The template is the first income invoice. Each copy keeps its issuer, receiver, date and
    // amounts, so totals over a big folder are multiples of one invoice: 300 copies at 1,160 make
    // 348,000.
    QFile source(kontaro::test::data_path(QStringLiteral("window/carpeta/ingreso_40.xml")));
    // A failing QVERIFY marks the test as failed but returns only from this helper, so the calling
    // test runs on with an empty folder.
    QVERIFY(source.open(QIODevice::ReadOnly));
    const QByteArray text = source.readAll();
    for (int i = 0; i < count; ++i) {
        QByteArray copy = text;
        // Without a UUID of its own each copy after the first would count as a duplicate and the
        // expected totals would not hold. The index is padded to twelve digits to keep the UUID's
        // shape: i = 7 gives a last group of 000000000007.
        copy.replace(
            "11111111-1111-4111-8111-111111111111",
            QStringLiteral("44444444-4444-4444-8444-%1").arg(i, 12, 10, QLatin1Char('0')).toUtf8());
        kontaro::test::write_file(
            dir, QStringLiteral("factura_%1.xml").arg(i, 5, 10, QLatin1Char('0')), copy);
    }
}

// Keeps a window together with the scripted dialogs it talks to. The window is handed ownership of
// the dialogs, and the raw pointer is only a way to queue answers and read the recorded calls. It
// must not be used once `window` has been reset.
struct Harness {
    std::unique_ptr<MainWindow> window;
    ScriptedDialogs* dialogs = nullptr;

    // Counts the boxes that end a load, recognised by their title, since warnings and export
    // results are recorded in the same list. Tests wait for this count to rise by one, which also
    // reveals a second box from a load that should have stayed silent.
    int finished_messages() const
    {
        int count = 0;
        for (const auto& message : dialogs->messages()) {
            if (message.title == QLatin1String("Procesamiento finalizado"))
                ++count;
        }
        return count;
    }

    QString last_message_text() const
    {
        const auto messages = dialogs->messages();
        return messages.isEmpty() ? QString() : messages.last().text;
    }

    // The click runs the menu and then the folder dialog before it returns, so both answers must
    // be queued first. Menu answer 1 is the folder entry, 0 the files entry and -1 a dismissed
    // menu. The scan's results arrive later, once the caller lets events run.
    void load_folder(const QString& folder)
    {
        dialogs->menu_choices.enqueue(1);
        dialogs->directory_choices.enqueue(folder);
        widget<QPushButton>(*window, "load_button")->click();
    }

    // Delivers a drag of `urls` and then its drop, as a file manager does;
    // true when the window took the drag.
    bool drop(const QList<QUrl>& urls)
    {
        // Both events only point at this data. It can live on the stack because sendEvent delivers
        // synchronously, so the window has finished with it before drop() returns.
        QMimeData data;
        data.setUrls(urls);
        const QPointF where(window->width() / 2.0, window->height() / 2.0);
        QDragEnterEvent enter(where.toPoint(), Qt::CopyAction, &data, Qt::LeftButton,
                              Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &enter);
        // A window that refuses the drag would get no drop from a real file manager, so none is
        // sent here either and false stands for the refusal.
        if (!enter.isAccepted())
            return false;
        QDropEvent drop_event(where, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(window.get(), &drop_event);
        return drop_event.isAccepted();
    }

    // For tests where the drop is only a means to start a load: a refused drop is a failure here,
    // while tests about refusal call drop() and look at its result.
    void drop_folder(const QString& folder) { QVERIFY(drop({QUrl::fromLocalFile(folder)})); }
};

// The constructor itself may ask for the RFC, so answers for that prompt have to be queued in
// `dialogs` before this call. With an RFC stored, the default, an empty script, is enough.
Harness make_window(std::unique_ptr<ScriptedDialogs> dialogs = std::make_unique<ScriptedDialogs>())
{
    Harness harness;
    // Taken before the move below, which leaves `dialogs` null. The object itself stays where it
    // is, so the pointer remains good while the window lives, even when the Harness is moved.
    harness.dialogs = dialogs.get();
    harness.window = std::make_unique<MainWindow>(std::move(dialogs));
    return harness;
}

// Writes the key directly, without the prompt's check, so a test can store text that is not an
// RFC. The window reads it at construction, so the call has to come before make_window().
void store_rfc(const QString& rfc)
{
    QSettings store(Settings::ORGANIZATION, Settings::APPLICATION);
    store.setValue(QStringLiteral("rfc"), rfc);
    store.sync();
}

// Chooses the selector's entry whose text is `text`, as a user does.
void choose_in_selector(MainWindow& window, const QString& text)
{
    auto* selector = widget<QComboBox>(window, "rfc_selector");
    const int index = selector->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    // Setting the index from code does not emit activated(), which QComboBox reserves for a choice
    // by the user. Both steps are needed: the index to show the entry, and the signal to make the
    // window act. The emission is synchronous, so dialogs opened by the choice have been answered
    // when it returns.
    selector->setCurrentIndex(index);
    emit selector->activated(index);
}

// Separators take a place in the combo box like entries do, and they come back as empty strings.
// An expected list must therefore hold an empty string wherever a separator stands.
QStringList selector_entries(const MainWindow& window)
{
    const auto* selector = widget<QComboBox>(window, "rfc_selector");
    QStringList entries;
    for (int i = 0; i < selector->count(); ++i)
        entries.append(selector->itemText(i));
    return entries;
}

// The rows the table of the window's page `tab` shows.
int page_rows(const MainWindow& window, const char* tab)
{
    // The page is looked up first and the table inside it second, because the pages' tables share
    // the object name "table". Counting the model's rows needs no visible window and shows what
    // the page holds at this moment, filters included.
    const auto* page = widget<kontaro::InvoiceTablePage>(window, tab);
    return widget<QTableView>(*page, "table")->model()->rowCount();
}

} // namespace

// QtTest runs the private slots in the order of their declaration. initTestCase() runs once,
// init() before each test and each data row, and a slot ending in "_data" supplies the rows of the
// slot with the same name without that ending.
class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();

    void frame();
    void rfc_prompt_data();
    void rfc_prompt();
    void stored_rfc_skips_the_prompt();

    void load_folder();
    void period_selector_filters_every_view();
    void payment_pages_follow_the_period();
    void load_files();
    void cancelled_load_changes_nothing_data();
    void cancelled_load_changes_nothing();
    // The ending "_data" is what QtTest pairs by, though here it reads like part of the sentence:
    // this slot is the table for the one declared below it. Renaming one of them alone would leave
    // the test without rows.
    void load_that_reads_nothing_keeps_the_previous_data();
    void load_that_reads_nothing_keeps_the_previous();
    void previous_results_stay_until_the_new_scan_ends();
    void second_load_during_a_scan_data();
    void second_load_during_a_scan();
    void drop_loads_what_it_carries_data();
    void drop_loads_what_it_carries();
    void cancelled_load_keeps_the_previous_results_data();
    void cancelled_load_keeps_the_previous_results();
    void closing_during_a_scan_data();
    void closing_during_a_scan();

    void export_without_data_data();
    void export_without_data();
    void export_right_after_a_scan_data();
    void export_right_after_a_scan();
    void export_leaves_the_window_free();
    void stopped_export_writes_nothing_data();
    void stopped_export_writes_nothing();
    void failing_export_data();
    void failing_export();

    void switching_rfc_reclassifies_without_reading();
    void removing_rfcs();
    void switch_during_a_load();
    void hint_when_the_rfc_fits_nothing_data();
    void hint_when_the_rfc_fits_nothing();

    void repeated_loads_during_a_scan();
    void theme_change_during_a_scan();

    void sat_metadata_voids_cancelled_invoices();

private:
    // A member so that the settings folder outlives every test; QTemporaryDir deletes it when the
    // test object is destroyed.
    QTemporaryDir _config_dir;
};

// setPath() affects only QSettings objects created afterwards, so the redirection has to happen
// here, before init() and the first window touch the settings.
void TestMainWindow::initTestCase()
{
    QVERIFY(_config_dir.isValid());
    // Whatever the environment says, nothing may reach the real user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _config_dir.path());
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _config_dir.path());
}

void TestMainWindow::init()
{
    // Clearing comes first so that RFCs added and the theme chosen by an earlier test or data row
    // are gone; then one known RFC is stored, which keeps the first-start prompt from opening.
    QSettings(Settings::ORGANIZATION, Settings::APPLICATION).clear();
    store_rfc(kUserRfc);
}

void TestMainWindow::frame()
{
    Harness h = make_window();
    MainWindow& w = *h.window;
    QCOMPARE(w.windowTitle(), QStringLiteral("Kontaro"));
    QVERIFY(h.dialogs->calls.isEmpty());
    // A 1366 x 768 laptop at 125 % leaves about 1090 x 610: the window, its
    // layout included, must fit there.
    w.show();
    // A widget cannot be made smaller than its layout's minimum, so the size comparison that
    // follows fails as soon as some row of the window needs more than 1090 x 610.
    w.resize(1090, 610);
    QCOMPARE(w.size(), QSize(1090, 610));
    QVERIFY(w.minimumSizeHint().width() <= 1090 && w.minimumSizeHint().height() <= 610);

    QStringList label_texts;
    for (QLabel* label : w.findChildren<QLabel*>())
        label_texts.append(label->text());
    QVERIFY(label_texts.contains(QStringLiteral("Kontaro")));
    QVERIFY(label_texts.contains(QStringLiteral("by Zorvek")));

    QCOMPARE(widget<QPushButton>(w, "load_button")->text(), QStringLiteral("Cargar XML"));
    QCOMPARE(widget<QPushButton>(w, "load_button")->minimumHeight(), 40);
    QCOMPARE(widget<QPushButton>(w, "load_button")->maximumHeight(), 40);
    // isHidden() tells whether the widget itself was hidden, whatever its parents do. isVisible()
    // would also be false for a widget in a window that was never shown, which is the case in most
    // tests here.
    QVERIFY(widget<QProgressBar>(w, "progress_bar")->isHidden());
    QCOMPARE(widget<QLabel>(w, "label_total")->text(), QStringLiteral("Total: 0"));
    QCOMPARE(widget<QLabel>(w, "label_invalid")->text(), QStringLiteral("Inválidos: 0"));
    QCOMPARE(widget<QLabel>(w, "label_duplicates")->text(), QStringLiteral("Duplicados: 0"));
    QCOMPARE(widget<QLabel>(w, "label_cfdi33")->text(), QStringLiteral("CFDI 3.3: 0"));

    const auto* tabs = widget<QTabWidget>(w, "tabs");
    const auto* tab_ingresos = widget<kontaro::InvoiceTablePage>(w, "tab_ingresos");
    const auto* tab_egresos = widget<kontaro::InvoiceTablePage>(w, "tab_egresos");
    // The order of the tabs is checked twice: by title, and for the first four by the page object
    // as well, so that a title placed over the wrong page is caught. Other tests reach the pages
    // by object name and the tabs by index and depend on both.
    QCOMPARE(tabs->count(), 6);
    QCOMPARE(tabs->tabText(0), QStringLiteral("Ingresos"));
    QCOMPARE(tabs->tabText(1), QStringLiteral("Egresos"));
    QCOMPARE(tabs->tabText(2), QStringLiteral("Otros"));
    QCOMPARE(tabs->tabText(3), QStringLiteral("KPIs"));
    QCOMPARE(tabs->tabText(4), QStringLiteral("Pagos"));
    QCOMPARE(tabs->tabText(5), QStringLiteral("Resumen fiscal"));
    QCOMPARE(tabs->widget(0), tab_ingresos);
    QCOMPARE(tabs->widget(1), tab_egresos);
    QCOMPARE(tabs->widget(2), widget<QWidget>(w, "tab_otros"));
    QVERIFY(widget<QWidget>(w, "tab_otros")->findChild<QComboBox*>(QStringLiteral("tipo_filter")));
    QCOMPARE(tabs->widget(3), widget<QWidget>(w, "tab_kpis"));
    QVERIFY(tab_ingresos != tab_egresos);
    QCOMPARE(page_rows(w, "tab_ingresos"), 0);

    QCOMPARE(widget<QPushButton>(w, "btn_export_excel")->text(), QStringLiteral("Exportar Excel"));
    QCOMPARE(widget<QPushButton>(w, "btn_export_pdf")->text(),
             QStringLiteral("Generar Reporte PDF"));

    QVERIFY(w.cfdis().isEmpty());
    QVERIFY(!w.kpis_data().has_value());
    QCOMPARE(w.invalid_count() + w.duplicates_count() + w.cfdi33_count(), 0);
}

// Each row scripts one first start. An answer without a value is a cancelled dialog, whereas an
// empty QString is an accepted dialog with no text, which is refused as invalid and asked again.
void TestMainWindow::rfc_prompt_data()
{
    using Answers = QList<std::optional<QString>>;
    QTest::addColumn<Answers>("answers");
    // Each refusal as "title|text", in order.
    QTest::addColumn<QStringList>("refusals");
    QTest::addColumn<QString>("stored");
    // Cancelling ends the program: nothing is stored and nothing asked again.
    QTest::addColumn<bool>("declined");

    const QString invalid =
        QStringLiteral("RFC inválido|El RFC ingresado no es válido. Intenta nuevamente.");

    QTest::newRow("valid at once") << Answers{kUserRfc} << QStringList() << kUserRfc << false;
    // The blanks around the typed text do not make it invalid, and they are kept: only the letters
    // change, so the two leading blanks and the trailing one are in the stored value.
    QTest::newRow("lower case with blanks, stored upper-cased as typed")
        << Answers{QStringLiteral("  zor010101ab1 ")} << QStringList()
        << QStringLiteral("  ZOR010101AB1 ") << false;
    QTest::newRow("ñ typed in lower case")
        << Answers{QStringLiteral("ñañ800101a1b")} << QStringList()
        << QStringLiteral("ÑAÑ800101A1B") << false;
    // ZOR01010AB1 has five digits in the middle where ZOR010101AB1 has six.
    QTest::newRow("invalid, then valid") << Answers{QStringLiteral("ZOR01010AB1"), kUserRfc}
                                         << QStringList{invalid} << kUserRfc << false;
    QTest::newRow("empty text is invalid")
        << Answers{QString(), kUserRfc} << QStringList{invalid} << kUserRfc << false;
    // ABCD0101011234 has one character too many after its four letters and six digits. The last
    // answer passes though it is as short as the refused ZOR01010AB1, eleven characters, because
    // three letters and six digits are followed by two characters; the six digits make the
    // difference.
    QTest::newRow("invalid ones, repeated")
        << Answers{QStringLiteral("hola"), QStringLiteral("ABCD0101011234"),
                   QStringLiteral("abc010101xy")}
        << QStringList{invalid, invalid} << QStringLiteral("ABC010101XY") << false;
    QTest::newRow("cancel at once") << Answers{std::nullopt} << QStringList() << QString() << true;
    QTest::newRow("invalid, then cancel") << Answers{QStringLiteral("hola"), std::nullopt}
                                          << QStringList{invalid} << QString() << true;
}

void TestMainWindow::rfc_prompt()
{
    using Answers = QList<std::optional<QString>>;
    QFETCH(Answers, answers);
    QFETCH(QStringList, refusals);
    QFETCH(QString, stored);
    QFETCH(bool, declined);

    // init() has just stored an RFC, so it must be removed again or the window would not ask at
    // all.
    QSettings(Settings::ORGANIZATION, Settings::APPLICATION).clear();
    auto dialogs = std::make_unique<ScriptedDialogs>();
    for (const auto& answer : answers)
        dialogs->texts.enqueue(answer);
    Harness h = make_window(std::move(dialogs));

    QVERIFY(!h.dialogs->exhausted);
    // The recorded calls are split in two: questions are counted and refusals collected as
    // "title|text" in their order, which is the form of the table's `refusals` column.
    QStringList seen_refusals;
    int asked = 0;
    for (const auto& call : h.dialogs->calls) {
        QCOMPARE(call.parent, h.window.get());
        if (call.what == QLatin1String("text")) {
            ++asked;
            QCOMPARE(call.title, QStringLiteral("RFC requerido"));
            QCOMPARE(call.text, QStringLiteral("¿Cuál es tu RFC?"));
        } else {
            QCOMPARE(call.what, QStringLiteral("message"));
            QCOMPARE(call.kind, UserDialogs::MessageKind::Warning);
            seen_refusals.append(call.title + u'|' + call.text);
        }
    }
    // Equality in both directions matters: fewer questions would mean the window gave up early,
    // and more would mean it went on asking after a valid answer or a cancelled dialog.
    QCOMPARE(asked, answers.size());
    QCOMPARE(seen_refusals, refusals);
    QCOMPARE(h.window->rfc_declined(), declined);
    // The value is read twice, from the window's own settings object and from a new one, so that
    // an RFC held in memory but not stored would be noticed.
    QCOMPARE(h.window->settings().rfc(), stored);
    QCOMPARE(Settings().rfc(), stored);
}

void TestMainWindow::stored_rfc_skips_the_prompt()
{
    // A stored RFC is not checked again, whatever it holds.
    store_rfc(QStringLiteral("no es un rfc"));
    Harness h = make_window();
    QVERIFY(h.dialogs->calls.isEmpty());
    QCOMPARE(h.window->settings().rfc(), QStringLiteral("no es un rfc"));
}

void TestMainWindow::load_folder()
{
    Harness h = make_window();
    MainWindow& w = *h.window;
    // The spy has to exist before the click, or the first value of the bar could be missed.
    // valueChanged is emitted only on a real change, so repeated equal reports do not appear in
    // it.
    QSignalSpy values(widget<QProgressBar>(w, "progress_bar"), &QProgressBar::valueChanged);
    h.load_folder(fixture_folder());

    // The dialogs are checked with no wait: the click has already gone through the menu and the
    // folder dialog. The menu's entries are recorded joined by "|".
    QCOMPARE(h.dialogs->calls.size(), 2);
    QCOMPARE(h.dialogs->calls.at(0).what, QStringLiteral("menu"));
    QCOMPARE(h.dialogs->calls.at(0).text,
             QStringLiteral("Seleccionar archivos XML...|Seleccionar carpeta completa..."));
    QCOMPARE(h.dialogs->calls.at(1).what, QStringLiteral("directory"));
    QCOMPARE(h.dialogs->calls.at(1).title, QStringLiteral("Seleccionar carpeta con XML"));
    QCOMPARE(h.dialogs->calls.at(1).parent, &w);
    QVERIFY(!widget<QProgressBar>(w, "progress_bar")->isHidden());

    // This wait runs the event loop, which is what lets the reports queued by the scan reach the
    // window. The checks below it depend on the load being over.
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    const auto message = h.dialogs->messages().last();
    QCOMPARE(message.kind, UserDialogs::MessageKind::Information);
    QCOMPARE(message.title, QStringLiteral("Procesamiento finalizado"));
    QCOMPARE(message.text, QStringLiteral("Se procesaron 3 CFDI."));
    QCOMPARE(message.parent, &w);

    // Progress reports are shown in order, the first and the last at once;
    // those in between may be skipped while the bar is painted at most every
    // few frames. The note is not read.
    QList<int> seen;
    for (const auto& args : values)
        seen.append(args.at(0).toInt());
    // Only the first two values, the last one and the order are fixed. With five files 0, 1, 5 is
    // as valid as 0, 1, 2, 3, 4, 5, since the number of repaints depends on the machine's speed.
    QVERIFY2(seen.size() >= 3, qPrintable(QString::number(seen.size())));
    QCOMPARE(seen.mid(0, 2), (QList<int>{0, 1}));
    QCOMPARE(seen.last(), 5);
    QVERIFY(std::is_sorted(seen.cbegin(), seen.cend()));
    QCOMPARE(widget<QProgressBar>(w, "progress_bar")->maximum(), 5);
    QVERIFY(widget<QProgressBar>(w, "progress_bar")->isHidden());
    // The total counts files read, not invoices accepted: 3 accepted + 1 ill-formed + 1 duplicate
    // = 5. The note in the folder is the sixth file and is not part of it.
    QCOMPARE(widget<QLabel>(w, "label_total")->text(), QStringLiteral("Total: 5"));
    QCOMPARE(widget<QLabel>(w, "label_invalid")->text(), QStringLiteral("Inválidos: 1"));
    QCOMPARE(widget<QLabel>(w, "label_duplicates")->text(), QStringLiteral("Duplicados: 1"));
    QCOMPARE(widget<QLabel>(w, "label_cfdi33")->text(), QStringLiteral("CFDI 3.3: 1"));
    QCOMPARE(w.invalid_count(), 1);
    QCOMPARE(w.duplicates_count(), 1);
    QCOMPARE(w.cfdi33_count(), 1);

    QCOMPARE(w.cfdis().size(), 3);
    QCOMPARE(w.concepts().size(), 3);
    QCOMPARE(w.ingresos().size(), 2);
    QCOMPARE(w.egresos().size(), 1);
    QCOMPARE(w.egresos().first().uuid, QStringLiteral("22222222-2222-4222-8222-222222222222"));
    QCOMPARE(page_rows(w, "tab_ingresos"), 2);
    QCOMPARE(page_rows(w, "tab_egresos"), 1);
    QVERIFY(w.kpis_data().has_value());
    QCOMPARE(w.kpis_data()->conteo_cfdi, 3);
    // The two incomes add up to 3,480. The duplicate of the first one must not be in the sum, or
    // it would come to 4,640.
    QCOMPARE(w.kpis_data()->total_ingresos, 1160.0 + 2320.0);
    QCOMPARE(w.kpis_data()->calidad.invalidos, 1);
    QCOMPARE(w.kpis_data()->calidad.duplicados, 1);
    QCOMPARE(w.kpis_data()->calidad.cfdi33, 1);
}

void TestMainWindow::load_files()
{
    Harness h = make_window();
    MainWindow& w = *h.window;
    // Menu answer 0 leads to the file dialog, whose queue holds a whole list of paths per answer.
    // Only the two files named are loaded, though the folder holds more.
    h.dialogs->menu_choices.enqueue(0);
    h.dialogs->file_choices.enqueue({fixture_folder() + QStringLiteral("/egreso_40.xml"),
                                     fixture_folder() + QStringLiteral("/ingreso_33.xml")});
    widget<QPushButton>(w, "load_button")->click();

    QCOMPARE(h.dialogs->calls.at(1).what, QStringLiteral("files"));
    QCOMPARE(h.dialogs->calls.at(1).title, QStringLiteral("Seleccionar archivos XML"));
    QCOMPARE(h.dialogs->calls.at(1).text,
             QStringLiteral("Archivos XML, paquetes ZIP y metadatos SAT (*.xml *.zip *.txt)"));
    QCOMPARE(h.dialogs->calls.at(1).parent, &w);
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    QCOMPARE(h.last_message_text(), QStringLiteral("Se procesaron 2 CFDI."));
    QCOMPARE(widget<QLabel>(w, "label_total")->text(), QStringLiteral("Total: 2"));
    QCOMPARE(w.ingresos().size(), 1);
    QCOMPARE(w.egresos().size(), 1);
}

void TestMainWindow::cancelled_load_changes_nothing_data()
{
    QTest::addColumn<int>("menu_choice");
    QTest::addColumn<QString>("then_asked");
    QTest::newRow("menu dismissed") << -1 << QString();
    QTest::newRow("file dialog cancelled") << 0 << QStringLiteral("files");
    QTest::newRow("folder dialog cancelled") << 1 << QStringLiteral("directory");
}

void TestMainWindow::cancelled_load_changes_nothing()
{
    QFETCH(int, menu_choice);
    QFETCH(QString, then_asked);

    Harness h = make_window();
    MainWindow& w = *h.window;
    h.load_folder(fixture_folder());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    // Kept to be compared by address after the cancelled command: the same scanner still being
    // current shows that no new load took over.
    const kontaro::XMLScanner* scanner = w.current_scanner();
    const qsizetype calls_before = h.dialogs->calls.size();

    h.dialogs->menu_choices.enqueue(menu_choice);
    // An empty list is the file dialog's way of saying it was cancelled, as an empty string is the
    // folder dialog's. A dismissed menu opens neither, so nothing is queued for that row.
    if (menu_choice == 0)
        h.dialogs->file_choices.enqueue({});
    if (menu_choice == 1)
        h.dialogs->directory_choices.enqueue(QString());
    widget<QPushButton>(w, "load_button")->click();

    // The menu is one call and the dialog behind it another, so a dismissed menu adds 1 and a
    // cancelled dialog adds 2. More calls would mean that the command went on after the refusal.
    QCOMPARE(h.dialogs->calls.size(), calls_before + (then_asked.isEmpty() ? 1 : 2));
    if (!then_asked.isEmpty())
        QCOMPARE(h.dialogs->calls.last().what, then_asked);
    QCOMPARE(w.current_scanner(), scanner);
    QVERIFY(widget<QProgressBar>(w, "progress_bar")->isHidden());
    QCOMPARE(widget<QLabel>(w, "label_total")->text(), QStringLiteral("Total: 5"));
    QCOMPARE(w.cfdis().size(), 3);
    QCOMPARE(w.concepts().size(), 3);
    QCOMPARE(w.ingresos().size(), 2);
    QCOMPARE(page_rows(w, "tab_ingresos"), 2);
}

void TestMainWindow::load_that_reads_nothing_keeps_the_previous_data()
{
    // Files written into the folder, and the files list's count of them.
    QTest::addColumn<QStringList>("files");
    QTest::addColumn<bool>("after_a_load");
    QTest::newRow("no file to read, after a load") << QStringList() << true;
    QTest::newRow("only other files, after a load") << QStringList{u"leeme.txt"_s} << true;
    QTest::newRow("every file turned away, after a load")
        << QStringList{u"roto.xml"_s, u"vacio.xml"_s} << true;
    QTest::newRow("every file turned away, first load")
        << QStringList{u"roto.xml"_s, u"vacio.xml"_s} << false;
}

// A wrong folder, or one of broken files, must not wipe out what the user
// had: the previous results stay, the status bar says why, and the files
// list shows why each file of that attempt was turned away.
void TestMainWindow::load_that_reads_nothing_keeps_the_previous()
{
    QFETCH(QStringList, files);
    QFETCH(bool, after_a_load);
    QTemporaryDir attempt;
    for (const QString& name : files) {
        // The content follows from the name: roto.xml is a tag that is never closed, leeme.txt is
        // plain text without invoices, and a name that is neither, here vacio.xml, gives an empty
        // file.
        const QByteArray content = name == u"roto.xml"_s    ? QByteArray("<cfdi:Comprobante")
                                   : name == u"leeme.txt"_s ? QByteArray("sin facturas")
                                                            : QByteArray();
        kontaro::test::write_file(attempt.path(), name, content);
    }
    Harness h = make_window();
    MainWindow& w = *h.window;
    if (after_a_load) {
        h.load_folder(fixture_folder());
        QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    }
    // Counted before the attempt because the earlier load, when there was one, has already shown
    // its own box: the baseline is 1 after a load and 0 without.
    const int messages_before = int(h.dialogs->messages().size());

    h.load_folder(attempt.path());
    // Both conditions are needed: the window may stop loading while a worker is still winding
    // down. The load's box cannot serve as the signal here, since this attempt shows none.
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_loading() && w.running_scans() == 0, kScanTimeout);
    const QString status = w.statusBar()->currentMessage();
    QTRY_VERIFY_WITH_TIMEOUT(!w.statusBar()->currentMessage().isEmpty(), kScanTimeout);
    // No "Se procesaron 0 CFDI." box: the status bar names the folder instead.
    QCOMPARE(int(h.dialogs->messages().size()), messages_before);
    QVERIFY2(w.statusBar()->currentMessage().contains(QDir::toNativeSeparators(attempt.path())),
             qPrintable(status));
    // Only XML files count as read. With roto.xml and vacio.xml there are reasons to look up, so
    // the status bar points to the files list; with no file, or only leeme.txt, it does not.
    const bool read_files = files.contains(u"roto.xml"_s);
    QCOMPARE(w.statusBar()->currentMessage().contains(u"Ver archivos"_s), read_files);
    QVERIFY(widget<QProgressBar>(w, "progress_bar")->isHidden());
    QVERIFY(!w.is_loading());

    if (after_a_load) {
        // Everything is the previous load's: records, pages, figures, counters.
        QTRY_COMPARE_WITH_TIMEOUT(page_rows(w, "tab_ingresos"), 2, kScanTimeout);
        QCOMPARE(w.cfdis().size(), 3);
        QCOMPARE(w.ingresos().size(), 2);
        QCOMPARE(w.concepts().size(), 3);
        QCOMPARE(w.kpis_data()->calidad.invalidos, 1);
        QCOMPARE(widget<QLabel>(w, "label_total")->text(), QStringLiteral("Total: 5"));
        QCOMPARE(w.outcomes().size(), 5);
        QTRY_VERIFY(widget<QPushButton>(w, "btn_export_excel")->isEnabled());
    } else {
        QVERIFY(!w.kpis_data().has_value());
        QVERIFY(w.cfdis().isEmpty());
    }

    // The files list tells why each file of the attempt was turned away,
    // and that the results on screen are not that attempt's.
    widget<QPushButton>(w, "btn_view_files")->click();
    // The dialog is found as a child of the window, which works because the click opens it without
    // blocking the test.
    auto* list = w.findChild<kontaro::FileListDialog*>();
    QVERIFY(list);
    const QString counts = widget<QLabel>(*list, "counts_label")->text();
    if (read_files) {
        QCOMPARE(list->visible_rows().size(), files.size());
        QVERIFY2(counts.contains(u"no se leyó ningún CFDI"_s), qPrintable(counts));
        // The remark about the previous load belongs only where there was one. After a failed
        // first load there are no older results on screen that it could refer to.
        QCOMPARE(counts.contains(u"carga anterior"_s), after_a_load);
    }
}

void TestMainWindow::previous_results_stay_until_the_new_scan_ends()
{
    QTemporaryDir big;
    fill_big_folder(big.path(), 50);
    Harness h = make_window();
    MainWindow& w = *h.window;
    h.load_folder(fixture_folder());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);

    // Kept so that the texts can be compared exactly once the new load is over; the check for
    // "Ctrl+" alone would accept any text with a shortcut in it.
    const QString ready_tips[] = {widget<QPushButton>(w, "btn_export_excel")->toolTip(),
                                  widget<QPushButton>(w, "btn_export_pdf")->toolTip()};
    h.load_folder(big.path());
    // Nothing of the new scan can have arrived yet: no event was processed.
    QVERIFY(!widget<QProgressBar>(w, "progress_bar")->isHidden());
    QCOMPARE(widget<QProgressBar>(w, "progress_bar")->value(), 0);
    QCOMPARE(widget<QLabel>(w, "label_total")->text(), QStringLiteral("Total: 0"));
    QCOMPARE(widget<QLabel>(w, "label_invalid")->text(), QStringLiteral("Inválidos: 0"));
    // The window changes in two steps. The records, concepts and counters belong to the load under
    // way and are emptied at once, while the classified lists, figures and tables keep the last
    // complete load until the new one replaces them. Code that reads both groups during a load
    // sees them disagree: here 0 records beside 2 incomes.
    QVERIFY(w.cfdis().isEmpty());
    QVERIFY(w.concepts().isEmpty());
    QCOMPARE(w.ingresos().size(), 2);
    QCOMPARE(w.egresos().size(), 1);
    QCOMPARE(w.kpis_data()->conteo_cfdi, 3);
    QCOMPARE(page_rows(w, "tab_ingresos"), 2);
    // What the tables show is not what an export would write: both wait.
    for (const char* name : {"btn_export_excel", "btn_export_pdf"}) {
        const auto* button = widget<QPushButton>(w, name);
        QVERIFY2(!button->isEnabled(), name);
        QVERIFY2(button->toolTip().contains(QStringLiteral("carga")), name);
    }

    // The count goes to 2 because the fixture folder's load has already shown its box. From here
    // both groups must describe the big folder: 50 incomes and no expense left over.
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 2, kScanTimeout);
    for (const char* name : {"btn_export_excel", "btn_export_pdf"}) {
        QVERIFY2(widget<QPushButton>(w, name)->isEnabled(), name);
        // Back to the tooltip that names the shortcut.
        QVERIFY2(widget<QPushButton>(w, name)->toolTip().contains(QStringLiteral("Ctrl+")), name);
    }
    QCOMPARE(widget<QPushButton>(w, "btn_export_excel")->toolTip(), ready_tips[0]);
    QCOMPARE(widget<QPushButton>(w, "btn_export_pdf")->toolTip(), ready_tips[1]);
    QCOMPARE(h.last_message_text(), QStringLiteral("Se procesaron 50 CFDI."));
    QCOMPARE(w.ingresos().size(), 50);
    QVERIFY(w.egresos().isEmpty());
    QCOMPARE(page_rows(w, "tab_ingresos"), 50);
    QCOMPARE(page_rows(w, "tab_egresos"), 0);
}

void TestMainWindow::second_load_during_a_scan_data()
{
    // The two rows hit the window at different stages: with the first scan's reports all still to
    // come, and with some of them already shown and others possibly queued.
    QTest::addColumn<bool>("wait_for_progress");
    QTest::newRow("before the first scan reported anything") << false;
    QTest::newRow("while the first scan reports progress") << true;
}

void TestMainWindow::second_load_during_a_scan()
{
    QFETCH(bool, wait_for_progress);
    QTemporaryDir big;
    fill_big_folder(big.path(), 400);
    Harness h = make_window();
    MainWindow& w = *h.window;

    h.load_folder(big.path());
    if (wait_for_progress)
        QTRY_VERIFY_WITH_TIMEOUT(widget<QProgressBar>(w, "progress_bar")->value() > 0,
                                 kScanTimeout);
    // On a fast machine the first scan may have ended while the test waited.
    const int finished_before = h.finished_messages();
    // While a load runs the button cancels it; a drop starts another one.
    h.drop_folder(fixture_folder());

    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), finished_before + 1, kScanTimeout);
    // Give anything the first scan may still have queued the chance to arrive.
    QTRY_COMPARE_WITH_TIMEOUT(w.running_scans(), 0, kScanTimeout);
    // Waiting for running_scans() to reach 0 ends the workers, not the delivery of what they
    // posted. The extra time lets late events through before the count is compared again, which is
    // what would expose a box from the replaced scan.
    QTest::qWait(100);
    QCOMPARE(h.finished_messages(), finished_before + 1);
    QCOMPARE(h.last_message_text(), QStringLiteral("Se procesaron 3 CFDI."));
    QCOMPARE(widget<QLabel>(w, "label_total")->text(), QStringLiteral("Total: 5"));
    // The bar's range must be the second load's 5 and not the 400 of the first, so a late report
    // of the replaced scan may not touch the bar.
    QCOMPARE(widget<QProgressBar>(w, "progress_bar")->maximum(), 5);
    QCOMPARE(w.cfdis().size(), 3);
    QCOMPARE(w.ingresos().size(), 2);
    QCOMPARE(page_rows(w, "tab_ingresos"), 2);
    QCOMPARE(w.kpis_data()->calidad.invalidos, 1);
}

void TestMainWindow::drop_loads_what_it_carries_data()
{
    QTest::addColumn<bool>("with_folder");
    QTest::addColumn<bool>("with_file");
    QTest::addColumn<bool>("with_remote");
    // The expected total counts files read, and -1 stands for a drop the window must refuse. The
    // loose file repeats an invoice of the folder, yet it is a file more: 5 + 1 = 6.
    QTest::addColumn<int>("expected_total");
    QTest::newRow("a folder") << true << false << false << 5;
    QTest::newRow("a folder and a loose file") << true << true << false << 6;
    QTest::newRow("a file among web addresses") << false << true << true << 1;
    QTest::newRow("only web addresses") << false << false << true << -1;
}

void TestMainWindow::drop_loads_what_it_carries()
{
    QFETCH(bool, with_folder);
    QFETCH(bool, with_file);
    QFETCH(bool, with_remote);
    QFETCH(int, expected_total);
    QTemporaryDir extra;
    QVERIFY(QFile::copy(QDir(fixture_folder()).absoluteFilePath(QStringLiteral("ingreso_40.xml")),
                        extra.filePath(QStringLiteral("otra.xml"))));
    Harness h = make_window();
    MainWindow& w = *h.window;
    QList<QUrl> urls;
    // Web addresses are placed before and after the local paths, so that a window which looked
    // only at the first or the last address would fail. They are left out of the load and do not
    // spoil it.
    if (with_remote)
        urls.append(QUrl(QStringLiteral("https://example.com/factura.xml")));
    if (with_folder)
        urls.append(QUrl::fromLocalFile(fixture_folder()));
    if (with_file)
        urls.append(QUrl::fromLocalFile(extra.filePath(QStringLiteral("otra.xml"))));
    if (with_remote)
        urls.append(QUrl(QStringLiteral("ftp://example.com/")));

    // drop() returns false when the window refuses the drag, before any drop is sent. For a drag
    // of nothing but web addresses that is the wanted result, and no scan may have begun.
    const bool taken = h.drop(urls);
    if (expected_total < 0) {
        QVERIFY(!taken);
        QVERIFY(!w.is_loading());
        QCOMPARE(w.running_scans(), 0);
        return;
    }
    QVERIFY(taken);
    // No menu, no dialog: the drop is the choice.
    QVERIFY(h.dialogs->calls.isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    QCOMPARE(widget<QLabel>(w, "label_total")->text(),
             QStringLiteral("Total: %1").arg(expected_total));
}

void TestMainWindow::cancelled_load_keeps_the_previous_results_data()
{
    QTest::addColumn<bool>("with_previous_load");
    QTest::addColumn<bool>("wait_for_progress");
    QTest::newRow("first load, at once") << false << false;
    QTest::newRow("first load, midway") << false << true;
    QTest::newRow("after a load, at once") << true << false;
    QTest::newRow("after a load, midway") << true << true;
}

void TestMainWindow::cancelled_load_keeps_the_previous_results()
{
    QFETCH(bool, with_previous_load);
    QFETCH(bool, wait_for_progress);
    QTemporaryDir big;
    // The folder is large so that the scan is still under way when the cancelling click comes,
    // even after waiting for the first progress.
    fill_big_folder(big.path(), 3000);
    Harness h = make_window();
    MainWindow& w = *h.window;
    auto* load_button = widget<QPushButton>(w, "load_button");
    // Read before the first load, because the button takes another text and role while loading;
    // the cancelled load must give exactly this tooltip back.
    const QString ready_tip = load_button->toolTip();
    if (with_previous_load) {
        h.load_folder(fixture_folder());
        QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    }
    const int finished_before = h.finished_messages();

    h.load_folder(big.path());
    QCOMPARE(load_button->text(), QStringLiteral("Cancelar carga"));
    QVERIFY(w.is_loading());
    if (wait_for_progress)
        QTRY_VERIFY_WITH_TIMEOUT(widget<QProgressBar>(w, "progress_bar")->value() > 0,
                                 kScanTimeout);
    // On a fast machine the scan can be over by now. The same button would then open the load menu
    // instead of cancelling, so the row is skipped and not reported as a failure.
    if (!w.is_loading())
        QSKIP("the load ended before it could be cancelled");
    const int calls_before = h.dialogs->calls.size();
    load_button->click();

    // The click cancels: it asks nothing and no load starts.
    QCOMPARE(h.dialogs->calls.size(), calls_before);
    QVERIFY(!w.is_loading());
    QCOMPARE(load_button->text(), QStringLiteral("Cargar XML"));
    QCOMPARE(load_button->toolTip(), ready_tip);
    QVERIFY(widget<QProgressBar>(w, "progress_bar")->isHidden());
    QVERIFY(w.statusBar()->currentMessage().contains(QStringLiteral("cancelada")));
    // Cancelling frees the window at once, but the worker needs a moment to notice. It has to be
    // gone, and its queued events delivered, before the absence of its results means anything.
    QTRY_COMPARE_WITH_TIMEOUT(w.running_scans(), 0, kScanTimeout);
    QTest::qWait(100);
    // Nothing of the cancelled load arrives, and the previous one is back.
    QCOMPARE(h.finished_messages(), finished_before);
    const int previous = with_previous_load ? 3 : 0;
    // The earlier records are waited for, as they may come back some time after the click. With an
    // earlier load there are 3 of them and a total of 5 files; without one both go back to 0.
    QTRY_COMPARE_WITH_TIMEOUT(w.cfdis().size(), previous, kScanTimeout);
    QCOMPARE(w.concepts().isEmpty(), !with_previous_load);
    QCOMPARE(widget<QLabel>(w, "label_total")->text(),
             QStringLiteral("Total: %1").arg(with_previous_load ? 5 : 0));
    QCOMPARE(widget<QLabel>(w, "label_invalid")->text(),
             QStringLiteral("Inválidos: %1").arg(with_previous_load ? 1 : 0));
    QCOMPARE(page_rows(w, "tab_ingresos"), with_previous_load ? 2 : 0);
    QCOMPARE(w.kpis_data().has_value(), with_previous_load);
    if (with_previous_load)
        QCOMPARE(w.kpis_data()->conteo_cfdi, 3);
    // The buttons come back even when there is no data, in the rows without an earlier load; being
    // enabled means that no load is running, not that there is something to export.
    for (const char* name : {"btn_export_excel", "btn_export_pdf"})
        QTRY_VERIFY2_WITH_TIMEOUT(widget<QPushButton>(w, name)->isEnabled(), name, kScanTimeout);

    // The window loads again as usual afterwards.
    h.load_folder(fixture_folder());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), finished_before + 1, kScanTimeout);
    QCOMPARE(w.cfdis().size(), 3);
}

void TestMainWindow::closing_during_a_scan_data()
{
    QTest::addColumn<bool>("wait_for_progress");
    QTest::addColumn<bool>("destroy_at_once");
    // "Destroyed later" leaves time for the scan to end while the closed window still exists; "at
    // once" makes the destructor deal with a running worker.
    QTest::newRow("closed as the scan starts, destroyed at once") << false << true;
    QTest::newRow("closed as the scan starts, destroyed later") << false << false;
    QTest::newRow("closed while progress arrives, destroyed at once") << true << true;
}

void TestMainWindow::closing_during_a_scan()
{
    QFETCH(bool, wait_for_progress);
    QFETCH(bool, destroy_at_once);
    QTemporaryDir big;
    fill_big_folder(big.path(), 2000);
    Harness h = make_window();
    h.window->show();
    h.load_folder(big.path());
    if (wait_for_progress)
        QTRY_VERIFY_WITH_TIMEOUT(widget<QProgressBar>(*h.window, "progress_bar")->value() > 0,
                                 kScanTimeout);
    else
        QCOMPARE(h.window->running_scans(), 1);
    // Read now because the dialogs go away with the window. After the reset below nothing in this
    // test may use h.dialogs.
    const int finished_before = h.finished_messages();

    h.window->close();
    if (!destroy_at_once) {
        // A closed window reports nothing more, and its scan ends by itself.
        QTRY_COMPARE_WITH_TIMEOUT(h.window->running_scans(), 0, kScanTimeout);
        QTest::qWait(50);
        QCOMPARE(h.finished_messages(), finished_before);
    }
    // Destroying a QThread that still runs aborts the process: the window
    // must wait for its workers before anything they use goes away.
    h.window.reset();
    // Whatever a worker still had queued must find nothing to call into.
    QTest::qWait(50);
}

void TestMainWindow::export_without_data_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<QString>("state");
    // Both commands are combined with three states, which gives six rows. addRow formats its name
    // like printf, so each row can be picked by name on the command line.
    for (const bool pdf : {false, true}) {
        const char* command = pdf ? "pdf" : "excel";
        QTest::addRow("%s, no scan yet", command) << pdf << QStringLiteral("none");
        QTest::addRow("%s, scan running", command) << pdf << QStringLiteral("running");
        QTest::addRow("%s, scan accepted nothing", command) << pdf << QStringLiteral("empty");
    }
}

void TestMainWindow::export_without_data()
{
    QFETCH(bool, pdf);
    QFETCH(QString, state);
    QTemporaryDir empty;
    Harness h = make_window();
    MainWindow& w = *h.window;
    if (state == QLatin1String("running")) {
        h.load_folder(fixture_folder());
        QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
        h.load_folder(fixture_folder());
    } else if (state == QLatin1String("empty")) {
        h.load_folder(empty.path());
        QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    }
    const qsizetype calls_before = h.dialogs->calls.size();

    (pdf ? widget<QPushButton>(w, "btn_export_pdf") : widget<QPushButton>(w, "btn_export_excel"))
        ->click();

    QCOMPARE(h.dialogs->calls.size(), calls_before + 1);
    const auto call = h.dialogs->calls.last();
    QCOMPARE(call.what, QStringLiteral("message"));
    QCOMPARE(call.kind, UserDialogs::MessageKind::Warning);
    QCOMPARE(call.title, QStringLiteral("Sin datos"));
    QCOMPARE(call.text, QStringLiteral("No hay datos para exportar."));
    QCOMPARE(call.parent, &w);
}

void TestMainWindow::export_right_after_a_scan_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("proposed");
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("success");
    QTest::addColumn<int>("sheet_rows"); // of the workbook; 0 leaves the spreadsheet's own
    QTest::newRow("excel") << false << QStringLiteral("Guardar Excel")
                           << QStringLiteral("Kontaro_ZOR010101AB1.xlsx")
                           << QStringLiteral("Archivo Excel (*.xlsx)")
                           << QStringLiteral("Archivo Excel guardado en ") << 0;
    // One file a sheet: "Archivos" goes on over as many sheets as files.
    QTest::newRow("excel, sheets split")
        << false << QStringLiteral("Guardar Excel") << QStringLiteral("Kontaro_ZOR010101AB1.xlsx")
        << QStringLiteral("Archivo Excel (*.xlsx)") << QStringLiteral("Archivo Excel guardado en ")
        << 2;
    QTest::newRow("pdf") << true << QStringLiteral("Guardar PDF")
                         << QStringLiteral("Kontaro_ZOR010101AB1.pdf")
                         << QStringLiteral("Archivo PDF (*.pdf)")
                         << QStringLiteral("Reporte PDF guardado en ") << 0;
}

void TestMainWindow::export_right_after_a_scan()
{
    QFETCH(bool, pdf);
    QFETCH(QString, title);
    QFETCH(QString, proposed);
    QFETCH(QString, filter);
    QFETCH(QString, success);
    QFETCH(int, sheet_rows);
    QTemporaryDir out;
    Harness h = make_window();
    MainWindow& w = *h.window;
    // Has to be set before the export begins. A limit of 2 makes a load of five files overflow,
    // which the format's own limit would do only with more than a million rows.
    if (sheet_rows > 0)
        w.set_excel_sheet_rows(sheet_rows);
    QPushButton* button =
        pdf ? widget<QPushButton>(w, "btn_export_pdf") : widget<QPushButton>(w, "btn_export_excel");

    h.load_folder(fixture_folder());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);

    // A cancelled save dialog ends the command quietly.
    h.dialogs->save_names.enqueue(QString());
    button->click();
    QCOMPARE(h.dialogs->calls.last().what, QStringLiteral("save"));
    QCOMPARE(h.dialogs->calls.last().title, title);
    QCOMPARE(h.dialogs->calls.last().extra, proposed);
    QCOMPARE(h.dialogs->calls.last().text, filter);
    QCOMPARE(h.dialogs->calls.last().parent, &w);

    const QString filename = out.filePath(proposed);
    h.dialogs->save_names.enqueue(filename);
    button->click();
    // The file is written in the background, so the result box is the last call only once
    // is_exporting() is false again. Waiting for the file to appear would not do, since the box
    // may come later.
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_exporting(), kScanTimeout);
    const auto message = h.dialogs->calls.last();
    QCOMPARE(message.what, QStringLiteral("message"));
    QCOMPARE(message.kind, UserDialogs::MessageKind::Information);
    QCOMPARE(message.title, QStringLiteral("Éxito"));
    QVERIFY(QFileInfo(filename).size() > 0);
    if (sheet_rows == 0) {
        QCOMPARE(message.text, success + filename);
        return;
    }
    QVERIFY(w.outcomes().size() > 2);
    const QString said = QStringLiteral("La hoja «Archivos» pasaba del límite de 2 filas de Excel "
                                        "y se dividió en %1 hojas.")
                             .arg(w.outcomes().size());
    // The success text comes first and the remark on split sheets after a blank line. The remark
    // is searched for and not compared whole, because other sheets may pass the limit too: two
    // incomes and a heading row make 3 rows against 2.
    QVERIFY2(message.text.startsWith(success + filename + QStringLiteral("\n\n")) &&
                 message.text.contains(said),
             qPrintable(message.text));
}

void TestMainWindow::export_leaves_the_window_free()
{
    QTemporaryDir big;
    // With 2,000 invoices the workbook takes long enough to write that the export is still running
    // while the checks after the click are made.
    fill_big_folder(big.path(), 2000);
    QTemporaryDir out;
    Harness h = make_window();
    MainWindow& w = *h.window;
    h.load_folder(big.path());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    const QString filename = out.filePath(QStringLiteral("libro.xlsx"));
    h.dialogs->save_names.enqueue(filename);
    // The export is expected to add two calls, the save dialog and the final box. Anything more
    // would mean that the drop or the change of tab during the export had raised a dialog.
    const qsizetype calls_before = h.dialogs->calls.size();

    widget<QPushButton>(w, "btn_export_excel")->click();

    // The click returns at once, with the progress row shown and the commands
    // that would change the data waiting.
    QVERIFY(w.is_exporting());
    // No event has been processed since the click, so the progress row must have been shown, and
    // the commands disabled, by the click itself and not by a first report from the worker.
    QVERIFY(!widget<QWidget>(w, "export_row")->isHidden());
    QVERIFY(!widget<QPushButton>(w, "btn_cancel_export")->isHidden());
    for (const char* name : {"load_button", "btn_export_excel", "btn_export_pdf"})
        QVERIFY2(!widget<QPushButton>(w, name)->isEnabled(), name);
    QVERIFY(!widget<QComboBox>(w, "rfc_selector")->isEnabled());
    QVERIFY(!widget<QComboBox>(w, "period_selector")->isEnabled());
    QVERIFY(widget<QPushButton>(w, "btn_export_pdf")
                ->toolTip()
                .contains(QStringLiteral("exportación")));
    // A drop waits too.
    QVERIFY(!h.drop({QUrl::fromLocalFile(fixture_folder())}));
    // The pages stay in reach.
    auto* tabs = widget<QTabWidget>(w, "tabs");
    tabs->setCurrentIndex(1);
    QCOMPARE(tabs->currentIndex(), 1);

    QTRY_VERIFY_WITH_TIMEOUT(!w.is_exporting(), kScanTimeout);
    QCOMPARE(h.dialogs->calls.size(), calls_before + 2);
    QCOMPARE(h.dialogs->calls.last().title, QStringLiteral("Éxito"));
    QVERIFY(widget<QWidget>(w, "export_row")->isHidden());
    for (const char* name : {"load_button", "btn_export_excel", "btn_export_pdf"})
        QVERIFY2(widget<QPushButton>(w, name)->isEnabled(), name);
    QVERIFY(widget<QComboBox>(w, "rfc_selector")->isEnabled());
    QVERIFY(widget<QPushButton>(w, "btn_export_pdf")->toolTip().contains(QStringLiteral("Ctrl+")));
    const kontaro::test::XlsxWorkbook book(filename);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    // Row 1 holds the headings, so 2,000 invoices end at row 2001. A cell there shows that the
    // workbook was written to its end.
    QVERIFY(book.sheet(QStringLiteral("Ingresos"))->has_cell(QStringLiteral("A2001")));
}

void TestMainWindow::stopped_export_writes_nothing_data()
{
    QTest::addColumn<bool>("by_closing");
    QTest::newRow("Cancelar") << false;
    QTest::newRow("window closed") << true;
}

void TestMainWindow::stopped_export_writes_nothing()
{
    QFETCH(bool, by_closing);
    QTemporaryDir big;
    fill_big_folder(big.path(), 2000);
    QTemporaryDir out;
    const QString filename = out.filePath(QStringLiteral("libro.xlsx"));
    {
        QFile earlier(filename);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.write("el libro de ayer");
    }
    Harness h = make_window();
    MainWindow& w = *h.window;
    h.load_folder(big.path());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    h.dialogs->save_names.enqueue(filename);
    const qsizetype calls_before = h.dialogs->calls.size();

    widget<QPushButton>(w, "btn_export_excel")->click();
    // If the export were already over here, the rest would test nothing, so the size of the big
    // folder matters for this line.
    QVERIFY(w.is_exporting());
    if (by_closing) {
        // The window is destroyed, not merely closed, with its export running. `w` refers to
        // nothing from here on and h.dialogs is gone too, which is why the checks that follow look
        // only at the disk.
        h.window.reset();
    } else {
        widget<QPushButton>(w, "btn_cancel_export")->click();
        QTRY_VERIFY_WITH_TIMEOUT(!w.is_exporting(), kScanTimeout);
        // No box: a short word in the status bar.
        QCOMPARE(h.dialogs->calls.size(), calls_before + 1);
        QVERIFY(w.statusBar()->currentMessage().contains(QStringLiteral("cancelada")));
        QVERIFY(widget<QPushButton>(w, "btn_export_excel")->isEnabled());
    }

    QFile earlier(filename);
    QVERIFY(earlier.open(QIODevice::ReadOnly));
    QCOMPARE(earlier.readAll(), QByteArray("el libro de ayer"));
    // One entry, with hidden files included, means that no half-written or temporary file was left
    // beside the old workbook.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden | QDir::System).size(), 1);
}

void TestMainWindow::failing_export_data()
{
    QTest::addColumn<bool>("pdf");
    QTest::addColumn<QString>("prefix");
    QTest::newRow("excel") << false << QStringLiteral("No se pudo exportar a Excel: ");
    QTest::newRow("pdf") << true << QStringLiteral("No se pudo generar el PDF: ");
}

void TestMainWindow::failing_export()
{
    QFETCH(bool, pdf);
    QFETCH(QString, prefix);
    QTemporaryDir out;
    Harness h = make_window();
    MainWindow& w = *h.window;
    h.load_folder(fixture_folder());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    // Saved before the export so that the figure can be compared afterwards: an export that fails
    // must leave records, figures and tables alone.
    const double total_before = w.kpis_data()->total_ingresos;

    // The folder no-existe is not created, so the file cannot be opened for writing. The name also
    // has no extension, and the command has to fail in an orderly way all the same.
    h.dialogs->save_names.enqueue(out.filePath(QStringLiteral("no-existe/CFDI_report")));
    (pdf ? widget<QPushButton>(w, "btn_export_pdf") : widget<QPushButton>(w, "btn_export_excel"))
        ->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_exporting(), kScanTimeout);

    const auto message = h.dialogs->calls.last();
    QCOMPARE(message.what, QStringLiteral("message"));
    QCOMPARE(message.kind, UserDialogs::MessageKind::Critical);
    QCOMPARE(message.title, QStringLiteral("Error"));
    QVERIFY2(message.text.startsWith(prefix), qPrintable(message.text));
    // The text must go on after the fixed prefix, so that the user gets the reason and not just
    // the fact.
    QVERIFY2(message.text.size() > prefix.size(), "the failure must say what went wrong");
    QCOMPARE(message.parent, &w);
    QCOMPARE(w.cfdis().size(), 3);
    QCOMPARE(w.concepts().size(), 3);
    QCOMPARE(w.ingresos().size(), 2);
    QCOMPARE(w.egresos().size(), 1);
    QCOMPARE(w.kpis_data()->total_ingresos, total_before);
    QCOMPARE(page_rows(w, "tab_ingresos"), 2);
    QCOMPARE(page_rows(w, "tab_egresos"), 1);
}

// The hand-worked load of tests/data/payments: four receipts (one related
// document each) and four invoices of the user "AAA010101AAA".
void TestMainWindow::payment_pages_follow_the_period()
{
    // Replaces the RFC stored by init(), and has to come before the window is made. The receipts
    // and invoices of this folder are about another taxpayer and would not be classified as
    // expected under kUserRfc.
    store_rfc(QStringLiteral("AAA010101AAA"));
    Harness h = make_window();
    MainWindow& w = *h.window;
    h.load_folder(kontaro::test::data_path(QStringLiteral("payments")));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    QCOMPARE(widget<QLabel>(w, "label_invalid")->text(), QStringLiteral("Inválidos: 0"));
    QCOMPARE(widget<QLabel>(w, "label_payments")->text(), QStringLiteral("Pagos: 4"));
    const auto* tabs = widget<QTabWidget>(w, "tabs");
    QCOMPARE(tabs->tabText(4), QStringLiteral("Pagos"));
    QCOMPARE(tabs->tabText(5), QStringLiteral("Resumen fiscal"));
    // These tables have object names of their own, so they are found from the window without going
    // through a page, unlike in page_rows().
    const auto rows = [&w](const char* table) {
        return widget<QTableView>(w, table)->model()->rowCount();
    };
    QCOMPARE(rows("payments_table"), 4);
    QCOMPARE(rows("cash_table"), 3); // February, March and the total
    QCOMPARE(rows("por_cobrar_table"), 1);
    QCOMPARE(rows("por_pagar_table"), 1);
    const QAbstractItemModel* cash = widget<QTableView>(w, "cash_table")->model();
    QCOMPARE(cash->index(2, 0).data().toString(), QStringLiteral("Total"));
    QCOMPARE(cash->index(2, 1).data().toString(), QStringLiteral("$3,462.00"));

    auto* selector = widget<QComboBox>(w, "period_selector");
    // The number in the entry is not the number of payments in the month: this one says 1 CFDI,
    // yet three of the four payments remain when it is chosen.
    const int march = selector->findText(QStringLiteral("2024-03 (1 CFDI)"));
    QVERIFY(march >= 0);
    selector->setCurrentIndex(march);
    emit selector->activated(march);
    // March and the total are left once February is filtered out. The views are computed again in
    // the background, so the first check waits for them.
    QTRY_COMPARE_WITH_TIMEOUT(rows("cash_table"), 2, kScanTimeout);
    QCOMPARE(rows("payments_table"), 3);
    // What is owed ignores the period.
    QCOMPARE(rows("por_pagar_table"), 1);

    auto* search = widget<QLineEdit>(w, "payments_search");
    // The search works on top of the period and without a wait: of the three rows left for March
    // one matches. The text is typed in lower case and only in part, as a user might do.
    search->setText(QStringLiteral("ccc010101"));
    QCOMPARE(rows("payments_table"), 1);
}

void TestMainWindow::period_selector_filters_every_view()
{
    // Accepted: an income of 2023-12 (2,320), one of 2024-01 (1,160) and an
    // expense of 2024-02 (580); a duplicate and a broken file besides.
    Harness h = make_window();
    MainWindow& w = *h.window;
    auto* selector = widget<QComboBox>(w, "period_selector");
    QCOMPARE(selector->accessibleName(), QStringLiteral("Periodo"));
    QVERIFY(!selector->toolTip().isEmpty());
    // Without a load there are no months to choose from, so the selector waits for the first one.
    QVERIFY(!selector->isEnabled());
    h.load_folder(fixture_folder());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    QStringList entries;
    for (int i = 0; i < selector->count(); ++i)
        entries.append(selector->itemText(i));
    // The empty strings are separators, which split the list into the whole load, its years, its
    // months and the range. Only months with accepted invoices appear, and the duplicate does not
    // raise the count of its month.
    QCOMPARE(entries, (QStringList{QStringLiteral("Todo"),
                                   {},
                                   QStringLiteral("2023"),
                                   QStringLiteral("2024"),
                                   {},
                                   QStringLiteral("2023-12 (1 CFDI)"),
                                   QStringLiteral("2024-01 (1 CFDI)"),
                                   QStringLiteral("2024-02 (1 CFDI)"),
                                   {},
                                   QStringLiteral("Rango…")}));
    QCOMPARE(selector->currentText(), QStringLiteral("Todo"));

    // Made after the load so that it counts only the updates caused by a choice. Each real change
    // of period is expected to emit views_updated once.
    QSignalSpy updated(&w, &MainWindow::views_updated);
    const auto choose = [&](const QString& text) {
        const int index = selector->findText(text);
        QVERIFY2(index >= 0, qPrintable(text));
        selector->setCurrentIndex(index);
        emit selector->activated(index);
    };
    // One choice and what the window must show after it. `shown` differs from `entry` when a range
    // is picked, as the selector then displays the months chosen and not the word "Rango…".
    // `changes` tells whether new views are to be waited for.
    struct Expected {
        QString entry;
        bool changes;
        QString shown;
        int ingresos;
        int egresos;
        double total_ingresos;
    };
    // The two answers serve the two "Rango…" steps in order: the first cancels the dialog, the
    // second picks December to January.
    h.dialogs->month_ranges.enqueue(std::nullopt);
    h.dialogs->month_ranges.enqueue(
        std::make_pair(QStringLiteral("2023-12"), QStringLiteral("2024-01")));
    const Expected steps[] = {
        {QStringLiteral("2024-01 (1 CFDI)"), true, QStringLiteral("2024-01 (1 CFDI)"), 1, 0,
         1160.0},
        // Cancelling the range keeps the month.
        {QStringLiteral("Rango…"), false, QStringLiteral("2024-01 (1 CFDI)"), 1, 0, 1160.0},
        {QStringLiteral("Rango…"), true, QStringLiteral("2023-12 a 2024-01"), 2, 0, 3480.0},
        {QStringLiteral("2024"), true, QStringLiteral("2024"), 1, 1, 1160.0},
        {QStringLiteral("Todo"), true, QStringLiteral("Todo"), 2, 1, 3480.0},
    };
    // The steps build on one another, since each starts from the period the last one left. The
    // cancelled range, for instance, must fall back to January, and the range that follows adds
    // 2,320 of December to its 1,160, which makes 3,480.
    for (const Expected& step : steps) {
        const qsizetype before = updated.size();
        choose(step.entry);
        if (step.changes)
            QTRY_COMPARE_WITH_TIMEOUT(updated.size(), before + 1, kScanTimeout);
        else
            QCOMPARE(updated.size(), before);
        QCOMPARE(selector->currentText(), step.shown);
        QCOMPARE(page_rows(w, "tab_ingresos"), step.ingresos);
        QCOMPARE(page_rows(w, "tab_egresos"), step.egresos);
        QCOMPARE(w.ingresos().size(), step.ingresos);
        QCOMPARE(w.kpis_data()->total_ingresos, step.total_ingresos);
        // With the user's RFC the load holds no invoice between third parties, so the incomes and
        // expenses shown make up all the records of the period.
        QCOMPARE(w.shown().size(), step.ingresos + step.egresos);
        // The load's counts and records stay whole.
        QCOMPARE(w.cfdis().size(), 3);
        QCOMPARE(w.kpis_data()->calidad.duplicados, 1);
        QCOMPARE(w.kpis_data()->calidad.invalidos, 1);
        QCOMPARE(widget<QLabel>(w, "label_total")->text(), QStringLiteral("Total: 5"));
    }
    // The range dialog offers the load's months and starts from the period's.
    QVERIFY(!h.dialogs->exhausted);
    QList<ScriptedDialogs::Call> ranges;
    for (const auto& call : std::as_const(h.dialogs->calls)) {
        if (call.what == QLatin1String("range"))
            ranges.append(call);
    }
    QCOMPARE(ranges.size(), 2);
    // The recorded call holds the months offered, joined by "|", in its text and the starting
    // month in its title. The first range dialog opened while January was selected, hence 2024-01.
    QCOMPARE(ranges[0].text, QStringLiteral("2023-12|2024-01|2024-02"));
    QCOMPARE(ranges[0].title, QStringLiteral("2024-01"));
    QCOMPARE(ranges[0].parent, &w);

    // The workbook is about the month chosen.
    choose(QStringLiteral("2024-02 (1 CFDI)"));
    // The period and the views derived from it may change at different moments, so both are waited
    // for; an export begun between the two would not be about a known set of invoices.
    QTRY_COMPARE_WITH_TIMEOUT(w.period().label(), QStringLiteral("2024-02"), kScanTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(w.shown().size(), 1, kScanTimeout);
    QTemporaryDir dir;
    const QString xlsx = dir.filePath(QStringLiteral("febrero.xlsx"));
    h.dialogs->save_names.enqueue(xlsx);
    widget<QPushButton>(w, "btn_export_excel")->click();
    QTRY_VERIFY_WITH_TIMEOUT(!w.is_exporting(), kScanTimeout);
    const kontaro::test::XlsxWorkbook book(xlsx);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    // February holds one expense of 580 and no income, so B2, the income, is 0 and B3, the
    // expense, 580. On the other sheets row 1 is the heading: A2 filled and A3 empty means exactly
    // one invoice.
    QCOMPARE(book.sheet(QStringLiteral("KPIs"))->cells.value(QStringLiteral("B2")).number, 0.0);
    QCOMPARE(book.sheet(QStringLiteral("KPIs"))->cells.value(QStringLiteral("B3")).number, 580.0);
    QVERIFY(book.sheet(QStringLiteral("Egresos"))->has_cell(QStringLiteral("A2")));
    QVERIFY(!book.sheet(QStringLiteral("Egresos"))->has_cell(QStringLiteral("A3")));
    QVERIFY(!book.sheet(QStringLiteral("Ingresos"))->has_cell(QStringLiteral("A2")));
}

void TestMainWindow::switching_rfc_reclassifies_without_reading()
{
    Harness h = make_window();
    MainWindow& w = *h.window;
    auto* selector = widget<QComboBox>(w, "rfc_selector");
    QCOMPARE(selector->accessibleName(), QStringLiteral("Contribuyente"));
    QVERIFY(!selector->toolTip().isEmpty());
    QCOMPARE(selector_entries(w), (QStringList{kUserRfc, QString(), QStringLiteral("Agregar RFC…"),
                                               QStringLiteral("Quitar este RFC…")}));
    h.load_folder(fixture_folder());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    // Compared by address after the switch: the records are classified again from memory, and a
    // new scanner would mean that the files were read a second time.
    const kontaro::XMLScanner* scanner = w.current_scanner();
    // Names are learned from the load.
    QCOMPARE(selector->currentText(), kUserRfc + QStringLiteral(" — Zorvek Consultores"));

    // A mistyped RFC is refused and asked again, then the supplier's is added.
    h.dialogs->texts.enqueue(QStringLiteral("PRO03030EF3"));
    h.dialogs->texts.enqueue(QStringLiteral(" pro030303ef3"));
    QSignalSpy updated(&w, &MainWindow::views_updated);
    choose_in_selector(w, QStringLiteral("Agregar RFC…"));
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, kScanTimeout);
    QCOMPARE(h.dialogs->messages().last().title, QStringLiteral("RFC inválido"));
    QCOMPARE(h.finished_messages(), 1);
    QCOMPARE(Settings().rfc(), QStringLiteral("PRO030303EF3"));
    QCOMPARE(selector->currentText(), QStringLiteral("PRO030303EF3 — Papelería del Centro"));
    // The same three invoices seen from the supplier's side: the user's expense was issued by the
    // supplier and becomes its income, and the user's two incomes do not involve it at all. Hence
    // 1 income, 0 expenses and 2 others, still 3 in total.
    QCOMPARE(w.ingresos().size(), 1);
    QVERIFY(w.egresos().isEmpty());
    QCOMPARE(page_rows(w, "tab_ingresos"), 1);
    QCOMPARE(page_rows(w, "tab_egresos"), 0);
    // The user's own invoices are between third parties for the supplier.
    QCOMPARE(page_rows(w, "tab_otros"), 2);
    QCOMPARE(w.otros().size(), 2);
    QCOMPARE(w.cfdis().size(), 3);
    QCOMPARE(w.kpis_data()->total_ingresos, w.ingresos().first().total);
    QCOMPARE(w.kpis_data()->calidad.invalidos, 1);
    // The counters and the scan stay as they were: nothing was read again.
    QCOMPARE(widget<QLabel>(w, "label_total")->text(), QStringLiteral("Total: 5"));
    QCOMPARE(w.current_scanner(), scanner);
    QCOMPARE(w.running_scans(), 0);

    // Back to the user's own RFC.
    choose_in_selector(w, kUserRfc + QStringLiteral(" — Zorvek Consultores"));
    QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 2, kScanTimeout);
    QCOMPARE(page_rows(w, "tab_ingresos"), 2);
    QCOMPARE(page_rows(w, "tab_egresos"), 1);
    QCOMPARE(page_rows(w, "tab_otros"), 0);
    QCOMPARE(w.kpis_data()->total_ingresos, 1160.0 + 2320.0);
    QCOMPARE(Settings().rfc(), kUserRfc);
    // The list keeps the order in which the RFCs were added. Switching back changes only which one
    // is current.
    QCOMPARE(Settings().rfcs(), (QStringList{kUserRfc, QStringLiteral("PRO030303EF3")}));

    // Cancelling the prompt adds nothing and keeps the RFC.
    h.dialogs->texts.enqueue(std::nullopt);
    choose_in_selector(w, QStringLiteral("Agregar RFC…"));
    // Nothing is expected to happen, so there is no condition to wait for. The pause lets a
    // wrongly started update arrive before the count is compared.
    QTest::qWait(50);
    QCOMPARE(updated.size(), 2);
    QCOMPARE(selector->currentText(), kUserRfc + QStringLiteral(" — Zorvek Consultores"));
    QVERIFY(!h.dialogs->exhausted);
}

void TestMainWindow::removing_rfcs()
{
    Harness h = make_window();
    MainWindow& w = *h.window;
    // The last RFC cannot go.
    choose_in_selector(w, QStringLiteral("Quitar este RFC…"));
    // The only call is the warning: no confirmation is asked for something that cannot be done.
    QCOMPARE(h.dialogs->calls.size(), 1);
    QCOMPARE(h.dialogs->calls.last().what, QStringLiteral("message"));
    QCOMPARE(Settings().rfcs(), QStringList{kUserRfc});
    QCOMPARE(widget<QComboBox>(w, "rfc_selector")->currentText(), kUserRfc);

    // The RFC added becomes the current one, so the removals below are about it. Nothing is loaded
    // here, which shows that the list can be managed without data.
    h.dialogs->texts.enqueue(QStringLiteral("EKU9003173C9"));
    choose_in_selector(w, QStringLiteral("Agregar RFC…"));
    // Refused at the confirmation: nothing changes.
    h.dialogs->confirmations.enqueue(false);
    choose_in_selector(w, QStringLiteral("Quitar este RFC…"));
    QCOMPARE(h.dialogs->calls.last().what, QStringLiteral("confirm"));
    QVERIFY(h.dialogs->calls.last().text.contains(QStringLiteral("EKU9003173C9")));
    // Both RFCs must still be there after the refusal. The confirmation's text names the RFC, so
    // the user knows which one would go.
    QCOMPARE(Settings().rfcs().size(), 2);
    // Confirmed: the current one goes and the other takes its place.
    h.dialogs->confirmations.enqueue(true);
    choose_in_selector(w, QStringLiteral("Quitar este RFC…"));
    QCOMPARE(Settings().rfcs(), QStringList{kUserRfc});
    QCOMPARE(Settings().rfc(), kUserRfc);
    QCOMPARE(selector_entries(w).first(), kUserRfc);
    QCOMPARE(widget<QComboBox>(w, "rfc_selector")->currentText(), kUserRfc);
    QVERIFY(!h.dialogs->exhausted);
}

void TestMainWindow::switch_during_a_load()
{
    // The big folder's invoices are issued by the user to CLI020202CD2.
    QTemporaryDir big;
    fill_big_folder(big.path(), 300);
    Harness h = make_window();
    MainWindow& w = *h.window;
    h.load_folder(big.path());
    // No event has been processed since the load began, so the switch comes while the scan is
    // under way, and it is this new RFC that the results must be classified for.
    h.dialogs->texts.enqueue(QStringLiteral("CLI020202CD2"));
    choose_in_selector(w, QStringLiteral("Agregar RFC…"));
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    QCOMPARE(w.cfdis().size(), 300);
    QVERIFY(w.ingresos().isEmpty());
    QCOMPARE(w.egresos().size(), 300);
    QCOMPARE(page_rows(w, "tab_egresos"), 300);
    QCOMPARE(page_rows(w, "tab_ingresos"), 0);
    // The field is checked in each record and not only in the lists, because a part of the records
    // classified before the switch would otherwise keep the old RFC's "Ingresos".
    for (const auto& cfdi : w.cfdis())
        QCOMPARE(cfdi.clasificacion, QStringLiteral("Egresos"));
    // The copies share one amount, so the expected sum is 300 times the total of the first. Had
    // some invoices stayed with the user's RFC, this sum would fall short and the incomes would
    // not be 0.
    QCOMPARE(w.kpis_data()->total_egresos, 300 * w.egresos().first().total);
    QCOMPARE(w.kpis_data()->total_ingresos, 0.0);
}

void TestMainWindow::hint_when_the_rfc_fits_nothing_data()
{
    QTest::addColumn<QString>("rfc");
    QTest::addColumn<bool>("use");
    QTest::addColumn<bool>("shown");
    // The column `use` picks the button pressed on the hint. It means nothing in the last row,
    // where no hint appears and the test ends early.
    QTest::newRow("an RFC of nobody, used") << QStringLiteral("AAA010101AAA") << true << true;
    QTest::newRow("an RFC of nobody, closed") << QStringLiteral("AAA010101AAA") << false << true;
    QTest::newRow("the user's RFC fits") << kUserRfc << false << false;
}

void TestMainWindow::hint_when_the_rfc_fits_nothing()
{
    QFETCH(QString, rfc);
    QFETCH(bool, use);
    QFETCH(bool, shown);
    store_rfc(rfc);
    Harness h = make_window();
    MainWindow& w = *h.window;
    // The hint is checked with isVisible(), which is false for anything inside a window that is
    // not shown, so this test has to show it.
    w.show();
    auto* hint = widget<QFrame>(w, "rfc_hint");
    QVERIFY(hint->isHidden());
    h.load_folder(fixture_folder());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);
    QCOMPARE(hint->isVisible(), shown);
    // The hint asks nothing: the only message is the load's.
    QCOMPARE(h.dialogs->messages().size(), 1);
    if (!shown)
        return;
    // The RFC proposed is a party to all three accepted invoices, as issuer of two and receiver of
    // one, which gives the 3 in the text. The duplicate and the broken file are not counted.
    QCOMPARE(widget<QLabel>(w, "rfc_hint_label")->text(),
             QStringLiteral("Ninguna factura corresponde a tu RFC. ¿Usar %1 (3 facturas)?")
                 .arg(kUserRfc));
    QSignalSpy updated(&w, &MainWindow::views_updated);
    widget<QPushButton>(w, use ? "rfc_hint_use" : "rfc_hint_close")->click();
    QVERIFY(hint->isHidden());
    if (use) {
        QTRY_COMPARE_WITH_TIMEOUT(updated.size(), 1, kScanTimeout);
        QCOMPARE(page_rows(w, "tab_ingresos"), 2);
        QCOMPARE(Settings().rfc(), kUserRfc);
        // Accepting the hint adds the proposed RFC after the existing one and makes it current.
        // The RFC that fitted nothing is kept, since the user may have other folders for it.
        QCOMPARE(Settings().rfcs(), (QStringList{rfc, kUserRfc}));
    } else {
        QTest::qWait(50);
        QCOMPARE(updated.size(), 0);
        QCOMPARE(Settings().rfc(), rfc);
    }
}

void TestMainWindow::repeated_loads_during_a_scan()
{
    QTemporaryDir big;
    fill_big_folder(big.path(), 300);
    Harness h = make_window();
    MainWindow& w = *h.window;
    for (int i = 0; i < 12; ++i) {
        h.drop_folder(big.path());
        // The pause goes through 0, 1 and 2 milliseconds, so the drops meet the scan before them
        // at varying stages: just started, reporting, or already being replaced.
        QTest::qWait(i % 3);
    }
    // Some of the big loads may have ended between two drops, so the count need not be 0. Only the
    // one box of the last load may be added to it.
    const int finished_before = h.finished_messages();
    h.drop_folder(fixture_folder());

    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), finished_before + 1, kScanTimeout);
    QTRY_COMPARE_WITH_TIMEOUT(w.running_scans(), 0, kScanTimeout);
    QTest::qWait(100);
    QCOMPARE(h.finished_messages(), finished_before + 1);
    QCOMPARE(h.last_message_text(), QStringLiteral("Se procesaron 3 CFDI."));
    QCOMPARE(widget<QLabel>(w, "label_total")->text(), QStringLiteral("Total: 5"));
    QCOMPARE(w.cfdis().size(), 3);
    QCOMPARE(page_rows(w, "tab_ingresos"), 2);
    QCOMPARE(page_rows(w, "tab_egresos"), 1);
}

void TestMainWindow::theme_change_during_a_scan()
{
    QTemporaryDir big;
    fill_big_folder(big.path(), 300);
    Harness h = make_window();
    MainWindow& w = *h.window;
    h.load_folder(fixture_folder());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);

    // The scan runs on its thread meanwhile; nothing of it can arrive before
    // the checks below, since no event is processed until then.
    h.load_folder(big.path());
    // The last index is 2, which is the dark mode compared below; the others before it make the
    // window restyle itself several times while the scan runs.
    for (int index : {2, 1, 0, 2}) {
        widget<QComboBox>(w, "theme_selector")->setCurrentIndex(index);
        emit widget<QComboBox>(w, "theme_selector")->activated(index);
    }
    QCOMPARE(w.settings().theme_mode(), QStringLiteral("dark"));
    // The redraw during the scan used the previous results, which stay.
    QCOMPARE(w.ingresos().size(), 2);
    QCOMPARE(w.kpis_data()->conteo_cfdi, 3);

    // The earlier load has shown one box, so the big folder's makes two. The changes of theme must
    // neither stop the scan nor lose its results.
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 2, kScanTimeout);
    QCOMPARE(h.last_message_text(), QStringLiteral("Se procesaron 300 CFDI."));
    QCOMPARE(w.ingresos().size(), 300);
    QCOMPARE(page_rows(w, "tab_ingresos"), 300);
}

void TestMainWindow::sat_metadata_voids_cancelled_invoices()
{
    // Both income invoices of the fixture folder and its expense, with a
    // list that cancels the first income invoice, lists the expense as
    // current, and names one current and one cancelled UUID without XML.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Copied one by one, since the duplicate and the broken file of the fixture folder would only
    // blur the counts here.
    for (const QString& name : {QStringLiteral("ingreso_40.xml"), QStringLiteral("ingreso_33.xml"),
                                QStringLiteral("egreso_40.xml")})
        QVERIFY(QFile::copy(fixture_folder() + u'/' + name, dir.filePath(name)));
    const QString cancelled = QStringLiteral("11111111-1111-4111-8111-111111111111");
    const QString missing = QStringLiteral("99999999-9999-4999-8999-999999999999");
    // Fields are separated by "~" and the first line names them. Estatus 0 means cancelled and 1
    // current, so the four lines cover the four cases: cancelled with its XML, current with its
    // XML, current without XML (the missing one) and cancelled without XML.
    kontaro::test::write_file(
        dir.path(), QStringLiteral("metadatos.txt"),
        "Uuid~RfcEmisor~Monto~Estatus~FechaCancelacion\r\n" + cancelled.toUtf8() +
            "~ZOR010101AB1~1160.00~0~2024-05-02 10:00:00\r\n"
            "22222222-2222-4222-8222-222222222222~PRO030303EF3~580.00~1~\r\n" +
            missing.toUtf8() +
            "~PRO030303EF3~10.00~1~\r\n"
            "88888888-8888-4888-8888-888888888888~PRO030303EF3~10.00~0~2024-05-03\r\n");
    Harness h = make_window();
    MainWindow& w = *h.window;
    h.load_folder(dir.path());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), 1, kScanTimeout);

    // Void in every figure, counted apart.
    QCOMPARE(w.kpis_data()->total_ingresos, 2320.0);
    QCOMPARE(w.kpis_data()->conteo_cfdi, 2);
    QCOMPARE(w.kpis_data()->calidad.cancelados, 1);
    QVERIFY(!widget<QLabel>(w, "cancelados_note")->isHidden());
    // Its row stays, greyed and struck through.
    const QAbstractItemModel* model =
        widget<QTableView>(*widget<kontaro::InvoiceTablePage>(w, "tab_ingresos"), "table")->model();
    QCOMPARE(model->rowCount(), 2);
    for (int row = 0; row < 2; ++row) {
        // The cancelled row is recognised by its UUID in the first column, so the test does not
        // depend on the order of the rows.
        const bool is_cancelled = model->index(row, 0).data().toString() == cancelled;
        const QModelIndex total = model->index(row, kontaro::ColTotal);
        QCOMPARE(total.data(Qt::FontRole).value<QFont>().strikeOut(), is_cancelled);
        // The other row must give no colour at all, so that the view goes on using the colour of
        // the current theme for it.
        QCOMPARE(total.data(Qt::ForegroundRole).isValid(), is_cancelled);
        QCOMPARE(total.data(Qt::ToolTipRole).toString(),
                 is_cancelled ? QStringLiteral("Cancelado (metadatos SAT, 2024-05-02 10:00:00)")
                              : QString());
    }

    const QString bar_text = QStringLiteral("Metadatos SAT: 1 cancelados (fuera de las cifras) · "
                                            "Faltan 1 XML · 1 cancelados sin XML");
    QVERIFY(!widget<QFrame>(w, "sat_bar")->isHidden());
    QCOMPARE(widget<QLabel>(w, "sat_bar_label")->text(), bar_text);
    widget<QPushButton>(w, "btn_copy_missing")->click();
    // Only the UUID listed as current and without XML is copied. The cancelled one without XML is
    // mentioned in the bar, but there is nothing for the user to fetch.
    QCOMPARE(QGuiApplication::clipboard()->text(), missing);
    QCOMPARE(w.statusBar()->currentMessage(),
             QStringLiteral("Se copiaron 1 UUID faltantes al portapapeles."));

    // A cancelled load gives the metadata back with the rest.
    QTemporaryDir big;
    fill_big_folder(big.path(), 3000);
    h.load_folder(big.path());
    // A fast machine may have finished the load already, and the click would then open the menu
    // with no answer queued, so the check on cancelling is left out in that case.
    if (w.is_loading()) {
        widget<QPushButton>(w, "load_button")->click();
        QTRY_COMPARE_WITH_TIMEOUT(w.cfdis().size(), 3, kScanTimeout);
        QCOMPARE(w.kpis_data()->calidad.cancelados, 1);
        QCOMPARE(widget<QLabel>(w, "sat_bar_label")->text(), bar_text);
    }

    // A load without metadata hides the bar and voids nothing.
    const int finished = h.finished_messages();
    h.load_folder(fixture_folder());
    QTRY_COMPARE_WITH_TIMEOUT(h.finished_messages(), finished + 1, kScanTimeout);
    // The metadata belongs to the load that brought it. The same first income invoice is in this
    // folder as well, and it must count again, which brings the income back to 3,480.
    QVERIFY(widget<QFrame>(w, "sat_bar")->isHidden());
    QCOMPARE(w.kpis_data()->calidad.cancelados, 0);
    QCOMPARE(w.kpis_data()->total_ingresos, 1160.0 + 2320.0);
    QVERIFY(widget<QLabel>(w, "cancelados_note")->isHidden());
}

// QTEST_MAIN writes a main() with the application object that widgets need, then runs the slots.
// The include that follows is required because the class with Q_OBJECT is defined in a source
// file, so the code moc generates for it must be compiled in here.
QTEST_MAIN(TestMainWindow)
#include "tst_main_window.moc"
