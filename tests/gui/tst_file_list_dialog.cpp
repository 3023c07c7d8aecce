// The list of files not read and duplicates: what it shows, searching,
// sorting, copying, saving, opening a folder, and the load it belongs to;
// also reached from the window after a load.
#include "gui/file_list_dialog.h"
#include "gui/main_window.h"
#include "support/scripted_dialogs.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace kontaro;
using kontaro::test::ScriptedDialogs;
using kontaro::test::widget;
using namespace Qt::StringLiterals;

namespace {

// Five files: two read, a broken one, a payment and a duplicate.
FileOutcomes sample_outcomes()
{
    // The position in this list is the file's index for the calls below: a.xml in enero is 0,
    // roto.xml 1, pago.xml 2, b.xml 3 and the copy in respaldo 4. Reordering the paths would move
    // the marks to other files.
    FileOutcomes outcomes;
    for (const char* path :
         {"/facturas/enero/a.xml", "/facturas/enero/roto.xml", "/facturas/febrero/pago.xml",
          "/facturas/febrero/b.xml", "/respaldo/a.xml"})
        outcomes.append(QString::fromUtf8(path));
    outcomes.set_not_read(1, FileReason::Malformed, u"(línea 4): fin prematuro"_s);
    outcomes.set_not_read(2, FileReason::PaymentReceipt);
    // The last argument is the index of the file that was read first, here 0, which is where the
    // "leído de /facturas/enero/a.xml" text in the list comes from. Files 0 and 3 get no mark, and
    // an unmarked file counts as read.
    outcomes.set_duplicate(4, u"AAA-1"_s, 0);
    return outcomes;
}

// Takes one cell from each row, in row order, so a test can compare a whole column at once. Each
// row must hold more than index cells, because at() asserts the range.
QStringList column(const QList<QStringList>& rows, int index)
{
    QStringList texts;
    for (const QStringList& row : rows)
        texts.append(row.at(index));
    return texts;
}

} // namespace

// Qt Test runs the private slots as separate tests, in the order declared here. Each builds its
// own dialog or window, so no widget state passes between them; the clipboard and the stored
// settings do outlive a test.
class TestFileListDialog : public QObject {
    Q_OBJECT
private slots:
    void lists_files_not_read_and_duplicates();
    void searches_and_sorts();
    void copies_and_saves();
    void double_click_opens_the_folder();
    void says_which_load_it_shows();
    void window_opens_it_after_a_load();
};

void TestFileListDialog::lists_files_not_read_and_duplicates()
{
    ScriptedDialogs dialogs;
    // The scripted dialogs are declared first so that they are destroyed last, after the dialog
    // that uses them.
    FileListDialog dialog(dialogs);
    dialog.set_outcomes(sample_outcomes());
    const QList<QStringList> rows = dialog.visible_rows();
    // Unsorted rows keep the order of the outcomes: files 1, 2 and 4, with the two read files left
    // out.
    QCOMPARE(column(rows, 0), (QStringList{u"/facturas/enero/roto.xml"_s,
                                           u"/facturas/febrero/pago.xml"_s, u"/respaldo/a.xml"_s}));
    QCOMPARE(column(rows, 1), (QStringList{u"No leído"_s, u"No leído"_s, u"Duplicado"_s}));
    // The detail given to set_not_read follows the reason's own text after a space.
    QCOMPARE(rows.at(0).at(2), u"XML mal formado (línea 4): fin prematuro"_s);
    QCOMPARE(rows.at(2).at(2), u"Duplicado de AAA-1 (leído de /facturas/enero/a.xml)"_s);
    QCOMPARE(rows.at(2).at(3), u"AAA-1"_s);

    const QString counts = widget<QLabel>(dialog, "counts_label")->text();
    // The three numbers add up to the total: 2 read + 2 not read + 1 duplicate = 5.
    QVERIFY2(counts.contains(u"De 5 archivos encontrados: <b>2 leídos</b>, <b>2 no leídos</b> y "
                             "<b>1 duplicados</b>"_s),
             qPrintable(counts));
    // Each reason has a table row of its own, its count in the cell before it; in the sample each
    // occurs once.
    for (const QString& reason :
         {u"XML mal formado"_s, u"Complemento de pago ausente"_s, u"Duplicado"_s})
        QVERIFY2(counts.contains(u"1</td><td>&nbsp;&nbsp;"_s + reason), qPrintable(reason));

    // Every widget can be found, read out and explained.
    for (QWidget* child : dialog.findChildren<QWidget*>()) {
        // findChildren also returns widgets that Qt creates inside others, such as viewports and
        // scroll bars. The condition keeps the check to inputs, buttons, tables and labels named
        // with the _label suffix.
        if (qobject_cast<QLineEdit*>(child) || qobject_cast<QPushButton*>(child) ||
            qobject_cast<QTableView*>(child) || child->objectName().endsWith(u"_label"_s)) {
            QVERIFY2(!child->objectName().isEmpty(), child->metaObject()->className());
            QVERIFY2(!child->accessibleName().isEmpty(), qPrintable(child->objectName()));
            QVERIFY2(!child->toolTip().isEmpty(), qPrintable(child->objectName()));
        }
    }
}

void TestFileListDialog::searches_and_sorts()
{
    ScriptedDialogs dialogs;
    FileListDialog dialog(dialogs);
    dialog.set_outcomes(sample_outcomes());
    auto* search = widget<QLineEdit>(dialog, "search_edit");
    // Upper case finds the lower-case folder name, so the search ignores case. This text matches
    // in the path, the next one in the reason.
    search->setText(u"FEBRERO"_s);
    QCOMPARE(column(dialog.visible_rows(), 0), QStringList{u"/facturas/febrero/pago.xml"_s});
    search->setText(u"mal formado"_s);
    QCOMPARE(column(dialog.visible_rows(), 0), QStringList{u"/facturas/enero/roto.xml"_s});
    search->clear();

    auto* table = widget<QTableView>(dialog, "file_table");
    // Column 2 is the reason, so the order is Complemento, Duplicado, XML, which differs from the
    // order of the paths.
    table->sortByColumn(2, Qt::AscendingOrder);
    QCOMPARE(column(dialog.visible_rows(), 0),
             (QStringList{u"/facturas/febrero/pago.xml"_s, u"/respaldo/a.xml"_s,
                          u"/facturas/enero/roto.xml"_s}));
    table->sortByColumn(0, Qt::DescendingOrder);
    QCOMPARE(column(dialog.visible_rows(), 0).first(), u"/respaldo/a.xml"_s);
}

void TestFileListDialog::copies_and_saves()
{
    ScriptedDialogs dialogs;
    FileListDialog dialog(dialogs);
    dialog.set_outcomes(sample_outcomes());
    // The search leaves just the payment file, which shows that copying takes the rows on show and
    // not the whole list.
    widget<QLineEdit>(dialog, "search_edit")->setText(u"pago"_s);

    widget<QPushButton>(dialog, "copy_button")->click();
    // The copied text is tab-separated, starts with the headings and has no UUID column, unlike
    // the CSV below.
    QCOMPARE(QApplication::clipboard()->text(),
             u"Archivo\tResultado\tMotivo\n"
             "/facturas/febrero/pago.xml\tNo leído\tComplemento de pago ausente\n"_s);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(u"lista.csv"_s);
    // The file name must be queued before the click, because the dialog asks for it while click()
    // is still running.
    dialogs.save_names.enqueue(path);
    widget<QLineEdit>(dialog, "search_edit")->clear();
    widget<QPushButton>(dialog, "save_csv_button")->click();
    QFile saved(path);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    // The file is opened without text translation, so the comparison covers the exact bytes: UTF-8
    // with no mark at the start, CRLF line ends, and a closing comma where a file has no UUID.
    QCOMPARE(saved.readAll(),
             QByteArray("Archivo,Resultado,Motivo,UUID\r\n"
                        "/facturas/enero/roto.xml,No leído,XML mal formado (línea 4): fin "
                        "prematuro,\r\n"
                        "/facturas/febrero/pago.xml,No leído,Complemento de pago ausente,\r\n"
                        "/respaldo/a.xml,Duplicado,Duplicado de AAA-1 (leído de "
                        "/facturas/enero/a.xml),AAA-1\r\n"));
    QCOMPARE(dialogs.messages().last().kind, UserDialogs::MessageKind::Information);

    // A folder that does not exist: a clear message, nothing else.
    dialogs.save_names.enqueue(dir.filePath(u"no/existe/lista.csv"_s));
    widget<QPushButton>(dialog, "save_csv_button")->click();
    QCOMPARE(dialogs.messages().last().kind, UserDialogs::MessageKind::Critical);
    QVERIFY(dialogs.messages().last().text.startsWith(u"No se pudo guardar la lista"_s));
}

void TestFileListDialog::double_click_opens_the_folder()
{
    ScriptedDialogs dialogs;
    FileListDialog dialog(dialogs);
    QStringList opened;
    // The replacement opener records the folder, so the test starts no file manager. It captures
    // the list by reference, so the list must outlive the double clicks.
    dialog.set_folder_opener([&](const QString& folder) { opened.append(folder); });
    dialog.set_outcomes(sample_outcomes());
    auto* table = widget<QTableView>(dialog, "file_table");
    table->sortByColumn(0, Qt::DescendingOrder); // the row, not its place, names the file
    // The view's own signal: synthetic double clicks do not reach item views reliably.
    emit table->doubleClicked(table->model()->index(0, 2));
    emit table->doubleClicked(table->model()->index(2, 1));
    // Sorted downwards by path, row 0 is the copy in respaldo and row 2 is roto.xml. The clicks
    // land on columns 2 and 1, so the path cell itself need not be the one clicked.
    QCOMPARE(opened, (QStringList{u"/respaldo"_s, u"/facturas/enero"_s}));
}

void TestFileListDialog::says_which_load_it_shows()
{
    ScriptedDialogs dialogs;
    FileListDialog dialog(dialogs);
    auto* state = widget<QLabel>(dialog, "state_label");
    // Before any outcomes arrive the dialog says so in words, and copying is disabled because
    // there is nothing to copy.
    QVERIFY(state->text().contains(u"ningún archivo"_s));
    QVERIFY(!widget<QPushButton>(dialog, "copy_button")->isEnabled());
    dialog.set_outcomes(sample_outcomes());
    QVERIFY(widget<QPushButton>(dialog, "copy_button")->isEnabled());
    dialog.set_loading(true);
    QVERIFY(state->text().contains(u"carga en curso"_s));
    QCOMPARE(dialog.visible_rows().size(), 3); // still the last finished load
    // One file with no mark is a load where all went well: the list is empty, yet its message must
    // differ from the one shown before any load.
    FileOutcomes all_read;
    all_read.append(u"/a.xml"_s);
    dialog.set_outcomes(all_read);
    dialog.set_loading(false);
    QVERIFY(state->text().contains(u"todos los archivos se leyeron"_s));
    QVERIFY(dialog.visible_rows().isEmpty());
}

void TestFileListDialog::window_opens_it_after_a_load()
{
    QSettings store(Settings::ORGANIZATION, Settings::APPLICATION);
    // Stored before the window is built, so that settings it opens under the same names already
    // hold the value.
    store.setValue(u"rfc"_s, u"XAXX010101000"_s);
    store.sync();
    auto scripted = std::make_unique<ScriptedDialogs>();
    // The reference is taken before ownership moves to the window. Moving the pointer leaves the
    // object in place, so the reference stays good for as long as the window lives.
    ScriptedDialogs& dialogs = *scripted;
    MainWindow window(std::move(scripted));
    const QString folder = kontaro::test::data_path(u"window/carpeta"_s);
    dialogs.menu_choices.enqueue(1);
    dialogs.directory_choices.enqueue(folder);
    // The load ends when its views are shown (they are built off the
    // window's thread after the files are read), not when the outcomes come.
    QSignalSpy shown(&window, &MainWindow::views_updated);
    // The answers are queued and the spy is connected before this click, so no question goes
    // unanswered and no signal is missed.
    widget<QPushButton>(window, "load_button")->click();
    // Waiting runs the event loop, which the load needs to deliver its results. Both conditions
    // must hold within 60 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!shown.isEmpty() && !window.is_loading(), 60000);
    QCOMPARE(window.outcomes().size(), qsizetype(5));

    auto* button = widget<QPushButton>(window, "btn_view_files");
    QVERIFY(!button->accessibleName().isEmpty() && !button->toolTip().isEmpty());
    button->click();
    auto* dialog = widget<FileListDialog>(window, "file_list_dialog");
    QVERIFY(dialog->isVisible());
    const QList<QStringList> rows = dialog->visible_rows();
    QCOMPARE(rows.size(), 2); // the broken file and the duplicate
    QStringList results = column(rows, 1);
    results.sort(); // the folder's listing order is the file system's
    QCOMPARE(results, (QStringList{u"Duplicado"_s, u"No leído"_s}));
}

// Supplies main() with the application object that widgets need. The moc include must follow the
// class, since Q_OBJECT is used in a .cpp file.
QTEST_MAIN(TestFileListDialog)
#include "tst_file_list_dialog.moc"
