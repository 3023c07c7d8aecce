// The window as a desktop program: its keyboard (shortcuts, Tab order,
// accessible names and tool tips), the "Acerca de Kontaro" box, and what it
// remembers between two runs in the settings store.
#include "gui/main_window.h"

#include "core/settings.h"
#include "core/version.h"
#include "core/window_state.h"
#include "gui/about_dialog.h"
#include "gui/invoice_table_page.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

using kontaro::InvoiceTablePage;
using kontaro::MainWindow;
using kontaro::Settings;
using kontaro::WindowState;
using kontaro::test::ScriptedDialogs;
using kontaro::test::widget;

namespace {

// In milliseconds, for the whole scan of the small fixture folder.
constexpr int kScanTimeout = 20000;

// A window together with the script that answers its dialogs. The window owns the script, so the
// raw pointer dies with it: nothing may use dialogs after window is reset.
struct Harness {
    std::unique_ptr<MainWindow> window;
    ScriptedDialogs* dialogs = nullptr;

    // Shows the window and waits until it has the keyboard.
    bool show()
    {
        window->show();
        window->activateWindow();
        // Focus and shortcuts work only in the active window, so tests that send keys must check
        // this result first; it is false when activation times out.
        return QTest::qWaitForWindowActive(window.get());
    }

    // Loads the fixture folder (two income invoices, one expense) and waits
    // for the end of the scan.
    bool load_fixture()
    {
        // Both answers have to be waiting before the click, since the load button asks for them at
        // once: entry 1 of the menu, then the folder.
        dialogs->menu_choices.enqueue(1);
        dialogs->directory_choices.enqueue(
            kontaro::test::data_path(QStringLiteral("window/carpeta")));
        widget<QPushButton>(*window, "load_button")->click();
        // Keeps the event loop running while the scan works, and ends as soon as the window has
        // invoices; false after the timeout.
        return QTest::qWaitFor([this] { return !window->cfdis().isEmpty(); }, kScanTimeout);
    }

    void key(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
    {
        // Keys go to the widget with the focus, as a real keyboard would send them. With no focus
        // widget, for example on a page without controls, the window itself gets them, so that
        // shortcuts still arrive.
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : window.get();
        QTest::keyClick(target, static_cast<Qt::Key>(key), modifiers);
    }

    QTabWidget* tabs() const { return widget<QTabWidget>(*window, "tabs"); }
    InvoiceTablePage* page(const char* name) const
    {
        return widget<InvoiceTablePage>(*window, name);
    }
    QHeaderView* header(const char* page_name) const
    {
        // The lookup starts from the page and not from the window, because the pages use the same
        // object name for their tables.
        return widget<QTableView>(*page(page_name), "table")->horizontalHeader();
    }
};

Harness make_window()
{
    auto dialogs = std::make_unique<ScriptedDialogs>();
    Harness harness;
    // Taken before the move, which leaves the unique_ptr empty.
    harness.dialogs = dialogs.get();
    harness.window = std::make_unique<MainWindow>(std::move(dialogs));
    return harness;
}

// Opens the store under the names the program uses, so the tests write what the next window reads
// and read what the last one wrote.
QSettings store()
{
    return QSettings(Settings::ORGANIZATION, Settings::APPLICATION);
}

} // namespace

class TestDesktopWindow : public QObject {
    Q_OBJECT
private slots:
    // Qt Test calls initTestCase() once before everything else, and init() before each test and
    // each data row.
    void initTestCase();
    void init();

    void command_shortcuts_data();
    void command_shortcuts();
    void tab_shortcuts();
    void find_and_escape();
    void tab_order();
    void accessible_names_and_tool_tips();
    void about_box();

    void restores_where_the_user_was();
    void pages_fit_their_columns_when_opened();
    void broken_state_falls_back_data();
    void broken_state_falls_back();
    void dialog_folders();

private:
    QTemporaryDir _config_dir;
};

void TestDesktopWindow::initTestCase()
{
    QVERIFY(_config_dir.isValid());
    // Whatever the environment says, nothing may reach the real user's settings.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, _config_dir.path());
    // Set for both formats, as the platform decides which is the native one, and before the first
    // settings object exists.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, _config_dir.path());
}

void TestDesktopWindow::init()
{
    // Each test starts from an empty store with only the RFC in it, so no window state leaks from
    // one test or row into the next. sync() writes it out before a window reads it.
    QSettings settings = store();
    settings.clear();
    settings.setValue(QStringLiteral("rfc"), QStringLiteral("ZOR010101AB1"));
    settings.sync();
}

void TestDesktopWindow::command_shortcuts_data()
{
    // The columns are the letter pressed with Ctrl, the kind of dialog that must appear and its
    // title. The load menu has none, hence the empty string.
    QTest::addColumn<int>("key");
    QTest::addColumn<QString>("what");
    QTest::addColumn<QString>("title");
    QTest::newRow("Ctrl+O opens the load menu")
        << int(Qt::Key_O) << QStringLiteral("menu") << QString();
    QTest::newRow("Ctrl+E exports the workbook")
        << int(Qt::Key_E) << QStringLiteral("save") << QStringLiteral("Guardar Excel");
    QTest::newRow("Ctrl+P exports the PDF")
        << int(Qt::Key_P) << QStringLiteral("save") << QStringLiteral("Guardar PDF");
}

void TestDesktopWindow::command_shortcuts()
{
    QFETCH(int, key);
    QFETCH(QString, what);
    QFETCH(QString, title);
    Harness h = make_window();
    QVERIFY(h.show());
    QVERIFY(h.load_fixture());
    // Loading has just recorded its own menu and folder calls; they must go, or the count of one
    // below would fail.
    h.dialogs->calls.clear();
    // From wherever the cursor is: here the table of the current page.
    widget<QTableView>(*h.page("tab_ingresos"), "table")->setFocus();
    h.key(key, Qt::ControlModifier);
    // Exactly one call: a shortcut bound twice would give none or two.
    QCOMPARE(h.dialogs->calls.size(), 1);
    QCOMPARE(h.dialogs->calls.first().what, what);
    QCOMPARE(h.dialogs->calls.first().title, title);
}

void TestDesktopWindow::tab_shortcuts()
{
    Harness h = make_window();
    QVERIFY(h.show());
    QCOMPARE(h.tabs()->count(), 6);
    // Each pair is a digit and the tab index expected after Ctrl and that digit, so digit 2 leads
    // to index 1. Every step moves to another tab except the last: there is no ninth tab, and the
    // window stays at index 2.
    const std::pair<int, int> steps[] = {{Qt::Key_2, 1}, {Qt::Key_6, 5}, {Qt::Key_4, 3},
                                         {Qt::Key_1, 0}, {Qt::Key_3, 2}, {Qt::Key_9, 2}};
    for (const auto& [key, index] : steps) {
        h.key(key, Qt::ControlModifier);
        QCOMPARE(h.tabs()->currentIndex(), index);
    }
    // Ctrl+Q closes the window, remembering it as the close button does.
    h.key(Qt::Key_Q, Qt::ControlModifier);
    QVERIFY(!h.window->isVisible());
    // A new WindowState reads the store, so this proves that closing wrote the tab: index 2, where
    // the steps above ended.
    QCOMPARE(WindowState().last_tab(3), 2);
}

void TestDesktopWindow::find_and_escape()
{
    Harness h = make_window();
    QVERIFY(h.show());
    // Ctrl+2 opens the expense page first, so Ctrl+F has to pick the search box of the current
    // page.
    h.key(Qt::Key_2, Qt::ControlModifier);
    h.key(Qt::Key_F, Qt::ControlModifier);
    auto* search = widget<QLineEdit>(*h.page("tab_egresos"), "search_edit");
    QCOMPARE(QApplication::focusWidget(), search);
    QTest::keyClicks(search, QStringLiteral("proveedor"));
    QCOMPARE(search->text(), QStringLiteral("proveedor"));
    h.key(Qt::Key_Escape);
    QVERIFY(search->text().isEmpty());
    // Esc empties the box without leaving it, so a new search can be typed straight away.
    QCOMPARE(QApplication::focusWidget(), search);
    // An unfinished pattern shows its own hint; the shortcut's comes back after.
    const QString tool_tip = search->toolTip();
    QTest::keyClicks(search, QStringLiteral("(gas"));
    QVERIFY(search->toolTip() != tool_tip);
    h.key(Qt::Key_Escape);
    QCOMPARE(search->toolTip(), tool_tip);

    // Esc in the table clears its page's search too, and only that one.
    auto* other = widget<QLineEdit>(*h.page("tab_ingresos"), "search_edit");
    // Both boxes get a text directly, without focus, and then the expense table takes the
    // keyboard: Esc has to find the box through the page it was pressed in.
    other->setText(QStringLiteral("cliente"));
    search->setText(QStringLiteral("otro"));
    widget<QTableView>(*h.page("tab_egresos"), "table")->setFocus();
    h.key(Qt::Key_Escape);
    QVERIFY(search->text().isEmpty());
    QCOMPARE(other->text(), QStringLiteral("cliente"));

    // The KPI page has no search box: the cursor stays where it is.
    h.key(Qt::Key_3, Qt::ControlModifier);
    // Read after the switch of page, since hiding the old page can move the focus by itself.
    QWidget* before = QApplication::focusWidget();
    h.key(Qt::Key_F, Qt::ControlModifier);
    QCOMPARE(QApplication::focusWidget(), before);
}

void TestDesktopWindow::tab_order()
{
    Harness h = make_window();
    QVERIFY(h.show());
    widget<QComboBox>(*h.window, "theme_selector")->setFocus();
    QStringList visited;
    // Twelve steps for seven expected names leave room for other controls in between. The name is
    // noted before each Tab, so the theme selector is the first one visited.
    for (int i = 0; i < 12; ++i) {
        visited.append(QApplication::focusWidget()->objectName());
        h.key(Qt::Key_Tab);
    }
    // The named controls in the order they stand in the window, top to bottom.
    const QStringList expected = {
        QStringLiteral("theme_selector"), QStringLiteral("about_button"),
        QStringLiteral("load_button"),    QStringLiteral("search_edit"),
        QStringLiteral("table"),          QStringLiteral("btn_export_excel"),
        QStringLiteral("btn_export_pdf")};
    // Each search starts where the last one ended, so the names must appear in this order, with
    // others allowed between them. A missing name gives -1 and stops the test at once, before it
    // could serve as the next starting point.
    qsizetype at = 0;
    for (const QString& name : expected) {
        at = visited.indexOf(name, at);
        QVERIFY2(at >= 0, qPrintable(name + QStringLiteral(" out of order in ") +
                                     visited.join(QStringLiteral(", "))));
    }
}

void TestDesktopWindow::accessible_names_and_tool_tips()
{
    Harness h = make_window();
    QVERIFY(h.show());
    // Every control a user reaches: buttons, boxes and tables, on every page
    // (the scroll buttons of the tab bar, the tables' corner buttons and the
    // line edits' own clear buttons are Qt's, and the headers belong to
    // their tables).
    QList<QWidget*> controls;
    for (QWidget* w : h.window->findChildren<QWidget*>()) {
        const bool control = qobject_cast<QAbstractButton*>(w) || qobject_cast<QComboBox*>(w) ||
                             qobject_cast<QLineEdit*>(w) || qobject_cast<QAbstractItemView*>(w);
        // These are told apart by their parent, except headers, which are item views themselves.
        // The last condition skips the list a combo box pops up: it sits in a container that is
        // the child of the box, hence the step to the grandparent.
        const bool inner =
            qobject_cast<QHeaderView*>(w) || qobject_cast<QTabBar*>(w->parent()) ||
            qobject_cast<QAbstractItemView*>(w->parent()) ||
            qobject_cast<QLineEdit*>(w->parent()) ||
            (w->parentWidget() && qobject_cast<QComboBox*>(w->parentWidget()->parent()));
        if (control && !inner)
            controls.append(w);
    }
    // Guards against a filter that lets nothing through, which would make the loop below pass
    // without checking a thing.
    QVERIFY(controls.size() >= 10);
    for (QWidget* w : controls) {
        // Class and object name, to identify the control in the failure message.
        const QByteArray what =
            w->metaObject()->className() + QByteArray(" ") + w->objectName().toUtf8();
        QVERIFY2(!w->accessibleName().isEmpty(), what.constData());
        QVERIFY2(!w->toolTip().isEmpty(), what.constData());
    }
    const std::pair<const char*, const char*> shortcuts[] = {{"load_button", "Ctrl+O"},
                                                             {"btn_export_excel", "Ctrl+E"},
                                                             {"btn_export_pdf", "Ctrl+P"},
                                                             {"about_button", "F1"}};
    for (const auto& [name, keys] : shortcuts)
        QVERIFY2(widget<QAbstractButton>(*h.window, name)->toolTip().contains(QLatin1String(keys)),
                 name);
    QVERIFY(widget<QLineEdit>(*h.page("tab_ingresos"), "search_edit")
                ->toolTip()
                .contains(QLatin1String("Ctrl+F")));
    // Digits count from 1 and tabs from 0: the tool tip of tab 0 must mention Ctrl+1.
    for (int i = 0; i < h.tabs()->count(); ++i)
        QVERIFY(h.tabs()->tabToolTip(i).contains(QStringLiteral("Ctrl+%1").arg(i + 1)));
}

void TestDesktopWindow::about_box()
{
    Harness h = make_window();
    QVERIFY(h.show());
    h.key(Qt::Key_F1);
    // Looked up right after the key press, with no wait. The box must therefore open without
    // blocking: if it ran its own event loop, key() would not return until it was closed.
    auto* about = h.window->findChild<kontaro::AboutDialog*>(QStringLiteral("about_dialog"));
    QVERIFY(about);
    QVERIFY(QTest::qWaitForWindowExposed(about));
    QCOMPARE(about->windowTitle(), QStringLiteral("Acerca de Kontaro"));
    QVERIFY(
        widget<QLabel>(*about, "about_version")->text().contains(kontaro::application_version()));

    auto* table = widget<QTableWidget>(*about, "library_table");
    // The map sorts by name, so the order of the table's rows does not matter. Capitals sort
    // before small letters, which is why QCustomPlot and Qt come first in the expected list.
    QMap<QString, QStringList> rows;
    for (int row = 0; row < table->rowCount(); ++row)
        rows.insert(table->item(row, 0)->text(),
                    {table->item(row, 1)->text(), table->item(row, 2)->text()});
    QCOMPARE(rows.keys(), (QStringList{QStringLiteral("QCustomPlot"), QStringLiteral("Qt"),
                                       QStringLiteral("libdeflate"),
                                       QStringLiteral("libxlsxwriter"), QStringLiteral("libxml2"),
                                       QStringLiteral("libzip"), QStringLiteral("zlib")}));
    // qVersion() is the Qt loaded at run time, which may differ from the one compiled against.
    QCOMPARE(rows.value(QStringLiteral("Qt")).first(), QString::fromLatin1(qVersion()));
    for (const QStringList& cells : std::as_const(rows)) {
        // Digits in at least two groups split by dots: 1.3 or 1.3.1 passes, while 3, an empty text
        // or a suffix such as 1.3-rc does not.
        QVERIFY(QRegularExpression(QStringLiteral("^\\d+(\\.\\d+)+$")).match(cells[0]).hasMatch());
        QVERIFY(!cells[1].isEmpty());
    }
    about->reject();
}

void TestDesktopWindow::restores_where_the_user_was()
{
    // The first window lives in the inner block, so it is closed and destroyed before the second
    // one starts; what the second shows can only come from the store.
    int sorted_column = 0;
    {
        Harness h = make_window();
        QVERIFY(h.show());
        h.window->resize(1234, 777);
        QVERIFY(h.load_fixture());
        QHeaderView* header = h.header("tab_ingresos");
        // The UUID, a text column, from the first to the last.
        sorted_column = 0;
        // They come in descending order, so the sort below is what reverses them.
        const QAbstractItemModel* rows =
            widget<QTableView>(*h.page("tab_ingresos"), "table")->model();
        // Checked first, because rows that already came in ascending order would let the
        // comparison at the end pass without any sort restored.
        QVERIFY(rows->index(0, sorted_column).data().toString() >
                rows->index(1, sorted_column).data().toString());
        // The width and the sort are changed on the income page, but the window is closed on the
        // expense page: the state of a page must be saved even when it is not the current one.
        header->resizeSection(1, 211);
        header->setSortIndicator(sorted_column, Qt::AscendingOrder);
        h.key(Qt::Key_2, Qt::ControlModifier);
        h.window->close();
    }
    Harness h = make_window();
    QVERIFY(h.show());
    QCOMPARE(h.window->size(), QSize(1234, 777));
    QCOMPARE(h.tabs()->currentIndex(), 1);
    // The table has its columns with its first rows: they come sorted as the
    // user left them, at the user's widths rather than fitted.
    QVERIFY(h.load_fixture());
    QHeaderView* header = h.header("tab_ingresos");
    // 211 is the width set in the first window. Column 1 is resized and column 0 sorted, so the
    // two settings are checked apart.
    QCOMPARE(header->sectionSize(1), 211);
    QCOMPARE(header->sortIndicatorSection(), sorted_column);
    QCOMPARE(header->sortIndicatorOrder(), Qt::AscendingOrder);
    const QAbstractItemModel* model = widget<QTableView>(*h.page("tab_ingresos"), "table")->model();
    // The fixture has two income invoices, so comparing rows 0 and 1 covers the whole order.
    QCOMPARE(model->rowCount(), 2);
    QVERIFY(model->index(0, sorted_column).data().toString() <
            model->index(1, sorted_column).data().toString());
}

// Measuring a page's texts waits until the user opens it; a page never
// opened keeps no widths, so the next start fits it.
void TestDesktopWindow::pages_fit_their_columns_when_opened()
{
    // A page counts as fitted when at least one column is not at the default width. A header
    // without columns gives false, so the check means something only after loading.
    const auto fitted = [](const Harness& h, const char* page_name) {
        const QHeaderView* header = h.header(page_name);
        for (int section = 0; section < header->count(); ++section) {
            if (header->sectionSize(section) != header->defaultSectionSize())
                return true;
        }
        return false;
    };
    // Empty when the key was never written, which is how the test tells a page that was not saved.
    const auto stored = [](const char* table) {
        return store()
            .value(QStringLiteral("tables/%1/header").arg(QLatin1String(table)))
            .toByteArray();
    };
    {
        Harness h = make_window();
        QVERIFY(h.show());
        // Opened before the load, so its columns are measured when the rows arrive, while the
        // expense page stays unopened throughout this first window.
        h.tabs()->setCurrentWidget(h.page("tab_ingresos"));
        QVERIFY(h.load_fixture());
        QVERIFY(fitted(h, "tab_ingresos"));
        QVERIFY(!fitted(h, "tab_egresos"));
        h.window->close();
    }
    QVERIFY(!stored("ingresos").isEmpty());
    QCOMPARE(stored("egresos"), QByteArray());

    Harness h = make_window();
    QVERIFY(h.show());
    h.tabs()->setCurrentWidget(h.page("tab_ingresos"));
    QVERIFY(h.load_fixture());
    // The expense page has its rows by now, yet keeps default widths until the next line opens it.
    QVERIFY(!fitted(h, "tab_egresos"));
    h.tabs()->setCurrentWidget(h.page("tab_egresos"));
    QVERIFY(fitted(h, "tab_egresos"));
    // Fitted once: after that the widths are the user's.
    h.header("tab_egresos")->resizeSection(1, 123);
    h.tabs()->setCurrentWidget(h.page("tab_ingresos"));
    h.tabs()->setCurrentWidget(h.page("tab_egresos"));
    QCOMPARE(h.header("tab_egresos")->sectionSize(1), 123);
    h.window->close();
    // The stored text is the sorted column, its order and then one width per column, split by
    // spaces. Field 2 is the width of column 0, so field 3 is that of column 1.
    QCOMPARE(stored("egresos").split(' ').value(3), QByteArray("123"));
}

void TestDesktopWindow::broken_state_falls_back_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QVariant>("value");
    QTest::newRow("geometry") << QStringLiteral("window/geometry")
                              << QVariant(QByteArray("not a geometry"));
    // The window has six tabs, 0 to 5, so 7 and -1 lie outside on either side.
    QTest::newRow("tab past the last") << QStringLiteral("window/tab") << QVariant(7);
    QTest::newRow("negative tab") << QStringLiteral("window/tab") << QVariant(-1);
    QTest::newRow("tab not a number")
        << QStringLiteral("window/tab") << QVariant(QStringLiteral("KPIs"));
    // One width of 100 and 27 of 90 make 28, the number of columns. The rows that use it are thus
    // right in length and wrong in a single field.
    const QByteArray widths = " 100" + QByteArray(" 90").repeated(27);
    // The length is given because the text starts with zero bytes, at which a plain C string would
    // end.
    QTest::newRow("header not text") << QStringLiteral("tables/ingresos/header")
                                     << QVariant(QByteArray("\x00\x00\x00\xff garbage", 13));
    QTest::newRow("header of three columns")
        << QStringLiteral("tables/ingresos/header") << QVariant(QByteArray("0 1 80 80 80"));
    // With 28 columns the last index is 27, so 28 is the first value out of range.
    QTest::newRow("header sorted past the last column")
        << QStringLiteral("tables/ingresos/header") << QVariant(QByteArray("28 0") + widths);
    QTest::newRow("header with an unknown order")
        << QStringLiteral("tables/ingresos/header") << QVariant(QByteArray("2 5") + widths);
    // The third field is the width of column 0; with the 27 that follow the count is right and
    // only the zero is wrong.
    QTest::newRow("header with a zero width")
        << QStringLiteral("tables/ingresos/header")
        << QVariant(QByteArray("2 0 0") + QByteArray(" 90").repeated(27));
}

namespace {

// The window's size, tab, and the sort and widths of the income table after
// loading the fixture folder.
QStringList loaded_view()
{
    Harness h = make_window();
    // A failed start is returned as a text of its own, so the comparison in the test fails and
    // shows why.
    if (!h.show() || !h.load_fixture())
        return {QStringLiteral("not loaded")};
    QHeaderView* header = h.header("tab_ingresos");
    // The four fixed fields come first, so the test can check them with mid(0, 4); the widths of
    // all columns follow.
    QStringList view = {QString::number(h.window->width()), QString::number(h.window->height()),
                        QString::number(h.tabs()->currentIndex()),
                        QString::number(header->sortIndicatorSection())};
    for (int section = 0; section < header->count(); ++section)
        view.append(QString::number(header->sectionSize(section)));
    return view;
}

} // namespace

void TestDesktopWindow::broken_state_falls_back()
{
    QFETCH(QString, key);
    QFETCH(QVariant, value);
    // Taken while the store holds only the RFC, so it is the view of a first start. The check
    // after it pins 1200 by 800, the first tab and no sorting, where -1 stands for no sorted
    // column.
    const QStringList defaults = loaded_view();
    QCOMPARE(defaults.mid(0, 4), (QStringList{QStringLiteral("1200"), QStringLiteral("800"),
                                              QStringLiteral("0"), QStringLiteral("-1")}));
    {
        // The block ends the settings object before the next window opens the store.
        QSettings settings = store();
        settings.setValue(key, value);
        settings.sync();
    }
    // The whole view is compared, widths included: a bad value must not be applied in part, nor
    // disturb the settings beside it.
    QCOMPARE(loaded_view(), defaults);
}

void TestDesktopWindow::dialog_folders()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString folder = dir.filePath(QStringLiteral("enero"));
    QVERIFY(QDir().mkpath(folder));
    WindowState state;
    QVERIFY(state.last_folder(QStringLiteral("Guardar Excel")).isEmpty());
    // Folders are kept by dialog title. Given a file that need not exist yet, the folder around it
    // is remembered; given a folder, as in the next call, it is that folder and not its parent.
    state.remember_folder(QStringLiteral("Guardar Excel"),
                          QDir(folder).filePath(QStringLiteral("nuevo.xlsx")));
    state.remember_folder(QStringLiteral("Seleccionar carpeta con XML"), folder);
    // An empty path, as from a dialog that was cancelled, must leave nothing to restore.
    state.remember_folder(QStringLiteral("Guardar PDF"), QString());
    // Each check builds a new WindowState, so the answer comes from the store and not from the
    // object that remembered it.
    QCOMPARE(WindowState().last_folder(QStringLiteral("Guardar Excel")), folder);
    QCOMPARE(WindowState().last_folder(QStringLiteral("Seleccionar carpeta con XML")), folder);
    QVERIFY(WindowState().last_folder(QStringLiteral("Guardar PDF")).isEmpty());
    // A folder removed since is no place to open a dialog in.
    QVERIFY(QDir(folder).removeRecursively());
    QVERIFY(WindowState().last_folder(QStringLiteral("Guardar Excel")).isEmpty());
}

QTEST_MAIN(TestDesktopWindow)
#include "tst_desktop_window.moc"
