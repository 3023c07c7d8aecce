/*
 * Checks the invoice table page by handing it small made-up scans and reading back what its view
 * shows. Invoices are turned into a table, narrowed to one classification in most cases, and given
 * to set_rows; the tests then type, click headers or pick a type as a user would. Results are read
 * through the view's model, so they reflect searching, filtering and sorting together. The tests
 * pass a plain QObject as the model's owner and declare it before the page, so the page and its
 * view are destroyed before the model they show.
 */
#include "gui/invoice_table_page.h"

#include "core/invoice_table.h"
#include "core/invoice_table_model.h"
#include "support/test_support.h"
#include "support/widget_lookup.h"

#include <QAbstractItemModelTester>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>
#include <QToolTip>
#include <QtTest>

using namespace kontaro;
using namespace Qt::StringLiterals;
using kontaro::test::make_cfdi;

namespace {

CFDI invoice(const QString& uuid, double total, const QString& emisor_nombre)
{
    CFDI cfdi = make_cfdi(uuid, kEgresos, total, u"2024-05-01T09:00:00"_s);
    cfdi.emisor_nombre = emisor_nombre;
    return cfdi;
}

// The values are chosen to tell behaviours apart. The totals are in neither rising nor falling
// order, and as text "$100.00" would come before "$20.00", so a sort by text would be noticed. The
// names mix upper case, lower case and accents for the search tests.
InvoiceTable scan_rows()
{
    return cfdis_to_dataframe({invoice(u"U1"_s, 100.0, u"Ferretería La Paz"_s),
                               invoice(u"U2"_s, 20.0, u"ACME S.A. de C.V."_s),
                               invoice(u"U3"_s, 350.25, u"papelería del centro"_s)})
        .select(kEgresos);
}

// Reads the display text in the order on show, so rows hidden by a search are absent and totals
// come back formatted, as "$20.00".
QStringList shown(const QTableView& view, int column)
{
    QStringList texts;
    for (int row = 0; row < view.model()->rowCount(); ++row)
        texts << view.model()->index(row, column).data().toString();
    return texts;
}

// The position is in viewport coordinates, so the click goes to the header's viewport and not to
// the header itself. It lands 4 pixels inside the section's left edge; the page must be shown
// first so that the sections have their real places.
void click_header(QTableView& view, int section)
{
    QHeaderView* header = view.horizontalHeader();
    const QPoint point(header->sectionViewportPosition(section) + 4, header->height() / 2);
    QTest::mouseClick(header->viewport(), Qt::LeftButton, {}, point);
}

QTableView* table_of(const InvoiceTablePage& page)
{
    return test::widget<QTableView>(page, "table");
}

QLineEdit* search_of(const InvoiceTablePage& page)
{
    return test::widget<QLineEdit>(page, "search_edit");
}

// The page's searching, sorting model: the one its view shows.
CFDITableModel* model_of(const InvoiceTablePage& page)
{
    // The cast gives null if the view shows some other kind of model, for instance a proxy placed
    // in between.
    return qobject_cast<CFDITableModel*>(table_of(page)->model());
}

} // namespace

class TestInvoiceTablePage : public QObject {
    Q_OBJECT
private slots:
    void layout_and_first_rows();
    void cut_off_cells_show_their_text();
    void empty_scan_leaves_headers_only();
    void typing_searches();
    void incomplete_pattern_is_marked();
    void header_click_sorts_and_survives_a_new_scan();
    void tipo_filter_lists_the_types_present();
};

void TestInvoiceTablePage::layout_and_first_rows()
{
    QObject window;
    InvoiceTablePage page(&window);
    // The page's model belongs to the window, and the page's view shows it.
    auto* model = window.findChild<CFDITableModel*>();
    QVERIFY(model);
    QCOMPARE(model->parent(), &window);
    QCOMPARE(table_of(page)->model(), model);

    const auto labels = page.findChildren<QLabel*>();
    QCOMPARE(labels.size(), 2);
    QCOMPARE(labels.first()->text(), u"Buscar:"_s);
    auto* count = test::widget<QLabel>(page, "row_count_label");
    QCOMPARE(count->text(), u"0 facturas"_s);
    QCOMPARE(search_of(page)->placeholderText(), u"UUID, RFC, nombre, folio\u2026"_s);
    QVERIFY(table_of(page)->isSortingEnabled());
    QHeaderView* header = table_of(page)->horizontalHeader();
    QVERIFY(header->stretchLastSection());

    QCOMPARE(model_of(page)->rowCount(), 0); // nothing before the first scan
    page.set_rows(scan_rows());
    QCOMPARE(header->sectionResizeMode(ColUuid), QHeaderView::Interactive);
    // -1 means no column is sorted, so the rows appear in scan order.
    QCOMPARE(model_of(page)->sortColumn(), -1);
    QCOMPARE(shown(*table_of(page), ColUuid), (QStringList{u"U1"_s, u"U2"_s, u"U3"_s}));
    // The count follows the rows on show.
    QCOMPARE(count->text(), u"3 facturas"_s);
    search_of(page)->setText(u"acme"_s);
    // While a search hides rows the label gives both numbers, shown and total; with every row on
    // show it gives just the total.
    QCOMPARE(count->text(), u"1 de 3 facturas"_s);
    search_of(page)->clear();
    QCOMPARE(count->text(), u"3 facturas"_s);
}

// A cell cut off at its column's edge tells its whole text on hover; one
// that fits tells nothing.
void TestInvoiceTablePage::cut_off_cells_show_their_text()
{
    QObject window;
    InvoiceTablePage page(&window);
    page.set_rows(scan_rows());
    page.resize(1000, 400);
    page.show();
    // The cell rectangles used below depend on the final layout, so the page has to be on screen
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&page));
    QTableView& view = *table_of(page);
    // 30 pixels cannot hold the name, while the 400 set later leaves room to spare.
    view.setColumnWidth(ColEmisorNombre, 30);
    // Sends the tooltip event straight to the viewport, as if the pointer rested on the middle of
    // the cell, so no real mouse or hover delay is involved. An empty result means no tip is
    // visible.
    const auto hover = [&view](int row, int column) -> QString {
        QToolTip::hideText();
        const QPoint at = view.visualRect(view.model()->index(row, column)).center();
        QHelpEvent event(QEvent::ToolTip, at, view.viewport()->mapToGlobal(at));
        QCoreApplication::sendEvent(view.viewport(), &event);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    };
    QCOMPARE(hover(0, ColEmisorNombre), u"Ferretería La Paz"_s);
    QToolTip::hideText();
    // Qt hides a tip after a short delay. Without this wait the second hover could find the first
    // tip still visible and report its text.
    QTRY_VERIFY(!QToolTip::isVisible());
    view.setColumnWidth(ColEmisorNombre, 400);
    QCOMPARE(hover(0, ColEmisorNombre), QString());
}

void TestInvoiceTablePage::empty_scan_leaves_headers_only()
{
    QObject window;
    InvoiceTablePage page(&window);
    // The tester follows the model's signals from here on and turns any inconsistency into a test
    // failure, so it is attached before the rows change.
    QAbstractItemModelTester tester(model_of(page),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    // Filling the table first makes the empty scan remove rows, a harder case than a table that
    // never had any.
    page.set_rows(scan_rows());
    page.set_rows(cfdis_to_dataframe({}).select(kEgresos));

    QCOMPARE(model_of(page)->rowCount(), 0);
    // The 28 columns are numbered 0 to 27, and the next two checks read the headings at both ends.
    QCOMPARE(table_of(page)->horizontalHeader()->count(), 28);
    QCOMPARE(table_of(page)->model()->headerData(0, Qt::Horizontal).toString(), u"UUID"_s);
    QCOMPARE(table_of(page)->model()->headerData(27, Qt::Horizontal).toString(),
             u"Clasificación"_s);
}

void TestInvoiceTablePage::typing_searches()
{
    QObject window;
    InvoiceTablePage page(&window);
    QAbstractItemModelTester tester(model_of(page),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    page.set_rows(scan_rows());
    page.show();

    // Typed key by key, so the search meets each partial text on the way. The upper-case word must
    // find the lower-case "papelería del centro", accent included.
    QTest::keyClicks(search_of(page), u"PAPELERÍA"_s);
    QCOMPARE(shown(*table_of(page), ColUuid), QStringList{u"U3"_s});
    // The text is a regular expression: the bar means either word, so "Ferretería La Paz" and
    // "ACME S.A. de C.V." both match.
    search_of(page)->setText(u"paz|acme"_s);
    QCOMPARE(shown(*table_of(page), ColUuid), (QStringList{u"U1"_s, u"U2"_s}));

    // The search text stays as typed and filters the next scan's rows too.
    page.set_rows(scan_rows());
    QCOMPARE(search_of(page)->text(), u"paz|acme"_s);
    QCOMPARE(shown(*table_of(page), ColUuid), (QStringList{u"U1"_s, u"U2"_s}));

    search_of(page)->clear();
    QCOMPARE(model_of(page)->rowCount(), 3);
}

void TestInvoiceTablePage::incomplete_pattern_is_marked()
{
    QObject window;
    InvoiceTablePage page(&window);
    page.set_rows(scan_rows());
    page.show();

    // A group being typed: no valid pattern yet, so every row stays.
    QTest::keyClicks(search_of(page), u"(acme"_s);
    QVERIFY(page.search_is_invalid());
    QVERIFY(!search_of(page)->toolTip().isEmpty());
    QVERIFY(search_of(page)->styleSheet().contains(u"border"_s));
    // The very first key, an open bracket, is already an invalid pattern, so there is no earlier
    // valid result to keep and all three rows remain.
    QCOMPARE(model_of(page)->rowCount(), 3);

    // The closing bracket completes "(acme)". The mark must go away fully, both tooltip and style,
    // and the search applies at once.
    QTest::keyClicks(search_of(page), u")"_s);
    QVERIFY(!page.search_is_invalid());
    QVERIFY(search_of(page)->toolTip().isEmpty());
    QVERIFY(search_of(page)->styleSheet().isEmpty());
    QCOMPARE(shown(*table_of(page), ColUuid), QStringList{u"U2"_s});

    // A class being typed keeps the last valid result on show.
    QTest::keyClicks(search_of(page), u"|paz["_s);
    QVERIFY(page.search_is_invalid());
    // The last valid pattern was "(acme)|paz", which gives U2 for the first part and U1 for the
    // second; the open square bracket leaves that result in place.
    QCOMPARE(shown(*table_of(page), ColUuid), (QStringList{u"U1"_s, u"U2"_s}));
    // Removing the bracket makes the pattern valid again, which must clear the mark.
    QTest::keyClick(search_of(page), Qt::Key_Backspace);
    QVERIFY(!page.search_is_invalid());
}

void TestInvoiceTablePage::header_click_sorts_and_survives_a_new_scan()
{
    QObject window;
    InvoiceTablePage page(&window);
    page.set_rows(scan_rows());
    page.resize(1000, 400);
    page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&page));

    click_header(*table_of(page), ColTotal);
    // The first click sorts upwards by amount, 20 before 100, and the second click reverses it.
    QCOMPARE(shown(*table_of(page), ColTotal),
             (QStringList{u"$20.00"_s, u"$100.00"_s, u"$350.25"_s}));
    click_header(*table_of(page), ColTotal);
    QCOMPARE(shown(*table_of(page), ColTotal),
             (QStringList{u"$350.25"_s, u"$100.00"_s, u"$20.00"_s}));

    // The new scan arrives in rising order, 5 then 500, so seeing 500 first proves the downward
    // sort was applied again.
    page.set_rows(
        cfdis_to_dataframe({invoice(u"U4"_s, 5.0, u"Uno"_s), invoice(u"U5"_s, 500.0, u"Dos"_s)}));
    QCOMPARE(table_of(page)->horizontalHeader()->sortIndicatorSection(), int(ColTotal));
    QCOMPARE(shown(*table_of(page), ColTotal), (QStringList{u"$500.00"_s, u"$5.00"_s}));
    // Rows keep their place in the scan as their row number.
    QCOMPARE(table_of(page)->model()->headerData(0, Qt::Vertical).toString(), u"2"_s);
}

// Builds one invoice for each type given, numbered U1, U2 and so on. Types may repeat, which the
// filter's list of distinct types depends on.
InvoiceTable other_rows(const QStringList& tipos)
{
    CfdiList cfdis;
    for (const QString& tipo : tipos) {
        CFDI cfdi = make_cfdi(u"U%1"_s.arg(cfdis.size() + 1), kNoClasificado, 10.0,
                              u"2024-05-01T09:00:00"_s);
        cfdi.tipo = tipo;
        // The size is read before the append, so the names alternate from "Otro": for E, N, E, P,
        // U1 and U3 are "Otro" and U2 and U4 are "Nómina".
        cfdi.emisor_nombre = cfdis.size() % 2 ? u"Nómina"_s : u"Otro"_s;
        cfdis.append(cfdi);
    }
    return cfdis_to_dataframe(cfdis).select(kNoClasificado);
}

QStringList entries(const QComboBox& combo)
{
    QStringList texts;
    for (int i = 0; i < combo.count(); ++i)
        texts << combo.itemText(i);
    return texts;
}

void TestInvoiceTablePage::tipo_filter_lists_the_types_present()
{
    QObject window;
    // Without the second argument the page has no type filter. The temporary page is gone after
    // this statement, so the pointer is tested here and not kept.
    QVERIFY(!InvoiceTablePage(&window).findChild<QComboBox*>(u"tipo_filter"_s));
    InvoiceTablePage page(&window, true);
    auto* filter = test::widget<QComboBox>(page, "tipo_filter");
    QCOMPARE(filter->accessibleName(), u"Tipo"_s);
    QVERIFY(!filter->toolTip().isEmpty());
    QAbstractItemModelTester tester(model_of(page),
                                    QAbstractItemModelTester::FailureReportingMode::QtTest);
    page.set_rows(other_rows({u"E"_s, u"N"_s, u"E"_s, u"P"_s}));
    // The repeated E is listed once, after the entry that stands for all types.
    QCOMPARE(entries(*filter), (QStringList{u"Todos"_s, u"E"_s, u"N"_s, u"P"_s}));
    QCOMPARE(model_of(page)->rowCount(), 4);

    // The type and the search apply together.
    filter->setCurrentIndex(filter->findText(u"E"_s));
    QCOMPARE(shown(*table_of(page), ColUuid), (QStringList{u"U1"_s, u"U3"_s}));
    search_of(page)->setText(u"otro"_s);
    QCOMPARE(shown(*table_of(page), ColUuid), (QStringList{u"U1"_s, u"U3"_s}));
    // "nómina" matches U2 and U4, but neither has type E, so nothing passes both conditions.
    search_of(page)->setText(u"nómina"_s);
    QCOMPARE(model_of(page)->rowCount(), 0);
    search_of(page)->clear();

    // New rows keep a type they still hold, and drop one they no longer do.
    page.set_rows(other_rows({u"T"_s, u"E"_s}));
    // T comes first in the rows but E is first in the list, so the entries are sorted and not in
    // order of appearance.
    QCOMPARE(entries(*filter), (QStringList{u"Todos"_s, u"E"_s, u"T"_s}));
    QCOMPARE(filter->currentText(), u"E"_s);
    QCOMPARE(shown(*table_of(page), ColUuid), QStringList{u"U2"_s});
    page.set_rows(other_rows({u"N"_s}));
    // E is no longer present, so the choice falls back to all types; otherwise the N row would
    // stay hidden.
    QCOMPARE(filter->currentText(), u"Todos"_s);
    QCOMPARE(model_of(page)->rowCount(), 1);
}

QTEST_MAIN(TestInvoiceTablePage)
#include "tst_invoice_table_page.moc"
