/*
 * Checks the cell texts, headers, search and sorting of the invoice table as seen through its
 * proxy model. A typical test hands CFDITableModel a table with set_source, sets a search text or
 * sorts a column, and reads one column back from top to bottom, which shows the filter and the
 * order together. In most tests a model tester watches the proxy and turns a breach of Qt's model
 * rules into a test failure. Two further tests compare texts that are shared between pages, or
 * built for a large table, with texts made separately for the same records.
 */
#include "core/invoice_table.h"
#include "core/invoice_table_model.h"
#include "support/test_support.h"

#include <QAbstractItemModelTester>
#include <QtTest>

#include <memory>

using namespace kontaro;
using namespace Qt::StringLiterals;
using kontaro::test::make_cfdi;

// Lets cell_texts_data keep whole records in a test column. The macro has to stand outside any
// namespace.
Q_DECLARE_METATYPE(kontaro::CFDI)

namespace {

// A proxy watched by the model tester for the whole test.
struct Watched {
    // The order of the members matters: the tester takes the proxy's address, so the proxy must be
    // built before it and destroyed after it.
    CFDITableModel proxy;
    QAbstractItemModelTester tester{&proxy, QAbstractItemModelTester::FailureReportingMode::QtTest};
};

InvoiceTable table_of(const CfdiList& records)
{
    return cfdis_to_dataframe(records);
}

// The proxy's rows, top to bottom, as the texts of one column.
QStringList column_texts(const QAbstractItemModel& model, int column)
{
    QStringList texts;
    for (int row = 0; row < model.rowCount(); ++row)
        texts << model.index(row, column).data().toString();
    return texts;
}

// Label and date are the same for all these records, so a search can tell them apart only by their
// other fields.
CFDI invoice(const QString& uuid, double total, const QString& emisor_nombre)
{
    CFDI cfdi = make_cfdi(uuid, kIngresos, total, QStringLiteral("2024-03-05T10:00:00"));
    cfdi.emisor_nombre = emisor_nombre;
    return cfdi;
}

// Rows for the search cases: names, folios and numbers a user would look for.
CfdiList search_records()
{
    CFDI aguila = invoice(QStringLiteral("U-AGUILA"), 100.0, QStringLiteral("Papelería El Águila"));
    aguila.emisor_rfc = QStringLiteral("PEA010101AB1");
    aguila.folio = QStringLiteral("1234");
    // The name is in lower case and has an accent, so "FERRETERÍA" finds it only if ignoring case
    // covers accented letters too.
    CFDI paz = invoice(QStringLiteral("U-PAZ"), 20.0, QStringLiteral("ferretería la paz"));
    paz.folio = QStringLiteral("abc");
    paz.warnings = QStringList{u"Sin sello"_s, u"Versión 3.3"_s};
    CFDI acme = invoice(QStringLiteral("U-ACME"), 1.5, QStringLiteral("ACME S.A. de C.V."));
    // The regime is the cell right after the emisor's name. "C.V." at the end of one and "601" in
    // the next give the search cases their border between two cells.
    acme.emisor_regimen = QStringLiteral("601");
    return {aguila, paz, acme};
}

} // namespace

// Each test builds its own models, so no sort or search carries over from one to the next.
class TestInvoiceTableModel : public QObject {
    Q_OBJECT
private slots:
    void cell_texts_data();
    void cell_texts();
    void other_roles_and_headers();
    void empty_scan_keeps_the_columns();
    void shared_texts_serve_any_labels();
    void large_table_texts_match_each_record();

    void search_data();
    void search();
    void search_cells_with_line_breaks();
    void invalid_pattern_keeps_the_last_result();
    void search_through_the_proxy_setter();

    void sort_numbers_by_value();
    void sort_texts_by_code_point_data();
    void sort_texts_by_code_point();
    void sort_keeps_scan_order_for_ties();
    void new_rows_keep_sort_and_search();
};

void TestInvoiceTableModel::cell_texts_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<CFDI>("record");

    // Amounts read as money, a sign before the dollar.
    const auto with_total = [](double total) {
        return make_cfdi(QStringLiteral("U"), kIngresos, total);
    };
    QTest::newRow("whole amount with cents") << int(ColTotal) << "$12.00" << with_total(12.0);
    QTest::newRow("cents") << int(ColTotal) << "$1,234.56" << with_total(1234.56);
    QTest::newRow("negative") << int(ColTotal) << "-$1,234.50" << with_total(-1234.5);
    // 1e16 tells the two number formats apart: an amount is written out in full with its groups,
    // while the same value as an exchange rate reads "1e+16".
    QTest::newRow("huge") << int(ColTotal) << "$10,000,000,000,000,000.00" << with_total(1e16);
    QTest::newRow("zero") << int(ColTotal) << "$0.00" << with_total(0.0);
    // An exchange rate is no amount: its shortest exact form, nothing when
    // the document states none.
    const auto with_rate = [](double rate) {
        CFDI cfdi = make_cfdi(QStringLiteral("U"), kIngresos, 1.0);
        cfdi.moneda = QStringLiteral("USD");
        cfdi.tipo_cambio = rate;
        return cfdi;
    };
    QTest::newRow("whole rate keeps one decimal")
        << int(ColTipoCambio) << "20.0" << with_rate(20.0);
    QTest::newRow("shortest form") << int(ColTipoCambio) << "0.1" << with_rate(0.1);
    QTest::newRow("rate of many decimals")
        << int(ColTipoCambio) << "17.123456" << with_rate(17.123456);
    QTest::newRow("1e16 in exponent form") << int(ColTipoCambio) << "1e+16" << with_rate(1e16);
    QTest::newRow("below 0.0001 in exponent form")
        << int(ColTipoCambio) << "5e-05" << with_rate(5e-05);
    // Zero means different things in the two columns: a total of 0.0 reads "$0.00", a rate of 0.0
    // leaves the cell empty.
    QTest::newRow("no rate stated: empty") << int(ColTipoCambio) << "" << with_rate(0.0);

    // This record is changed step by step between the rows. Each row stores its own copy when it
    // is added, so later changes do not reach the rows above.
    CFDI record = make_cfdi(QStringLiteral("U"), kEgresos, 1.0);
    record.num_conceptos = 3;
    QTest::newRow("integer in plain decimal") << int(ColNumConceptos) << "3" << record;
    record.num_conceptos = -2;
    QTest::newRow("negative integer") << int(ColNumConceptos) << "-2" << record;
    record.tipo_cambio = 17.5;
    QTest::newRow("exchange rate") << int(ColTipoCambio) << "17.5" << record;
    QTest::newRow("empty text") << int(ColSerie) << "" << record;
    QTest::newRow("no date") << int(ColFecha) << "" << record;
    // The doubled blank, the ampersand and the angle brackets must come through as they are,
    // neither collapsed nor escaped.
    record.emisor_nombre = QStringLiteral("Ñandú & Cía.  <S.C.>");
    QTest::newRow("text unchanged") << int(ColEmisorNombre) << "Ñandú & Cía.  <S.C.>" << record;
    record.warnings = QStringList{u"Uno"_s, u"Dos"_s};
    QTest::newRow("warnings joined") << int(ColAdvertencias) << "Uno | Dos" << record;
    // The date comes last because the "no date" row above needs the record while it has none. One
    // second before midnight in UTC, a shift to a zone further east would show the 10th.
    record.fecha = QDateTime(QDate(2024, 2, 9), QTime(23, 59, 59), Qt::UTC);
    QTest::newRow("date without time") << int(ColFecha) << "2024-02-09" << record;
}

void TestInvoiceTableModel::cell_texts()
{
    QFETCH(int, column);
    QFETCH(QString, expected);
    QFETCH(CFDI, record);

    Watched model;
    model.proxy.set_source(table_of({record}));
    QCOMPARE(model.proxy.index(0, column).data(Qt::DisplayRole).toString(), expected);
}

void TestInvoiceTableModel::other_roles_and_headers()
{
    CFDI record = make_cfdi(QStringLiteral("U-1"), kIngresos, 12.0);
    Watched model;
    model.proxy.set_source(table_of({record, record}));

    const QModelIndex total = model.proxy.index(1, ColTotal);
    // For these roles the model must answer with an invalid variant, which leaves the view to its
    // own defaults.
    for (int role :
         {int(Qt::EditRole), int(Qt::ForegroundRole), int(Qt::ToolTipRole), int(Qt::FontRole)})
        QVERIFY2(!total.data(role).isValid(), qPrintable(QString::number(role)));
    // Numbers line up on the right, texts on the view's default.
    QCOMPARE(total.data(Qt::TextAlignmentRole).toInt(), int(Qt::AlignRight | Qt::AlignVCenter));
    QVERIFY(!model.proxy.index(1, ColEmisorNombre).data(Qt::TextAlignmentRole).isValid());
    // The raw role gives the number itself, where the display role gives "$12.00".
    QCOMPARE(total.data(CFDISourceModel::RawValueRole).toDouble(), 12.0);

    QCOMPARE(model.proxy.columnCount(), 28);
    QCOMPARE(model.proxy.headerData(0, Qt::Horizontal).toString(), QStringLiteral("UUID"));
    // The sections are given as plain numbers, not by the column constants, so a change in the
    // order of the columns shows here.
    QCOMPARE(model.proxy.headerData(24, Qt::Horizontal).toString(),
             QStringLiteral("Número Conceptos"));
    QCOMPARE(model.proxy.headerData(27, Qt::Horizontal).toString(),
             QStringLiteral("Clasificación"));
    // Row headers count from 1 although sections count from 0.
    QCOMPARE(model.proxy.headerData(0, Qt::Vertical).toString(), QStringLiteral("1"));
    QCOMPARE(model.proxy.headerData(1, Qt::Vertical).toString(), QStringLiteral("2"));
    QVERIFY(!model.proxy.headerData(0, Qt::Horizontal, Qt::ToolTipRole).isValid());
    QVERIFY(!model.proxy.headerData(0, Qt::Vertical, Qt::TextAlignmentRole).isValid());
}

void TestInvoiceTableModel::empty_scan_keeps_the_columns()
{
    Watched model;
    QCOMPARE(model.proxy.rowCount(), 0); // before any scan: nothing at all
    QCOMPARE(model.proxy.columnCount(), 0);

    // A selection from an empty table has no rows but still carries its columns, so the headers
    // stay in place after a scan that finds nothing.
    model.proxy.set_source(cfdis_to_dataframe({}).select(kIngresos));
    QCOMPARE(model.proxy.rowCount(), 0);
    QCOMPARE(model.proxy.columnCount(), 28);
    QCOMPARE(model.proxy.headerData(27, Qt::Horizontal).toString(),
             QStringLiteral("Clasificación"));
    // The result says that the pattern is valid, not that something matched.
    QVERIFY(model.proxy.set_search_text(QStringLiteral("x")));
    QCOMPARE(model.proxy.rowCount(), 0);
}

// The texts are regular expressions, matched without regard to case unless the pattern says
// otherwise, against what the cells show and not against the raw values.
void TestInvoiceTableModel::search_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("uuids");

    const QString aguila = QStringLiteral("U-AGUILA");
    const QString paz = QStringLiteral("U-PAZ");
    const QString acme = QStringLiteral("U-ACME");
    QTest::newRow("empty shows all") << "" << QStringList{aguila, paz, acme};
    QTest::newRow("capitals find lower case") << "FERRETERÍA" << QStringList{paz};
    QTest::newRow("lower case finds capitals, accents too") << "águila" << QStringList{aguila};
    QTest::newRow("part of a longer text") << "rret" << QStringList{paz};
    QTest::newRow("RFC") << "pea010101" << QStringList{aguila};
    QTest::newRow("amount as shown") << "^\\$100\\.00$" << QStringList{aguila};
    // The hit is the folio "abc". In "ACME" the a and the c are neighbours, which leaves no
    // character for the dot.
    QTest::newRow("dot is any character") << "a.c" << QStringList{paz};
    QTest::newRow("bar is an alternative") << "paz|acme" << QStringList{paz, acme};
    QTest::newRow("warnings cell") << "sin sello" << QStringList{paz};
    QTest::newRow("no match") << "zzz" << QStringList{};
    // Each cell is matched on its own: anchors hold at every cell's edges
    // and no match runs from one cell into the next.
    QTest::newRow("caret at a cell start") << "^601" << QStringList{acme};
    QTest::newRow("dollar at a cell end") << "C\\.V\\.$" << QStringList{acme};
    QTest::newRow("string start anchor per cell") << "\\A601\\z" << QStringList{acme};
    // If the cells were searched as one text with a blank or a line break between them, "\s" would
    // match that separator and this row would be found.
    QTest::newRow("not across two cells") << "C\\.V\\.\\s601" << QStringList{};
    // A negated class also matches a line break, which "." does not, so this catches a separator
    // that the previous pattern's neighbours might miss.
    QTest::newRow("not across two cells, negated class") << "V\\.[^x]6" << QStringList{};
    // Nothing may seem to follow the last character of a cell. A visible separator would count as
    // white space and make this lookahead fail.
    QTest::newRow("lookahead at a cell end") << "C\\.V\\.(?!\\s)" << QStringList{acme};
    QTest::newRow("lookbehind into the previous cell") << "(?<=C\\.V\\.\\s)601" << QStringList{};
    QTest::newRow("lookahead into the next cell") << "V\\.(?=\\s601)" << QStringList{};
    // This row and the next rule out a search over lower-cased copies of the cells: there
    // "(?-i)ACME" would find nothing and "(?-i)acme" would find a row.
    QTest::newRow("inline option switching case back on") << "(?-i)ACME" << QStringList{acme};
    QTest::newRow("inline option, no match in lower case") << "(?-i)acme" << QStringList{};
    // With (?x) the blanks in the pattern do not count, so it means "pea010101", the start of the
    // first record's RFC.
    QTest::newRow("extended syntax ignores blanks") << "(?x) pea 0101 01" << QStringList{aguila};
}

void TestInvoiceTableModel::search()
{
    QFETCH(QString, text);
    QFETCH(QStringList, uuids);

    Watched model;
    model.proxy.set_source(table_of(search_records()));
    // A valid pattern is accepted even when it finds nothing, as in the "zzz" case.
    QVERIFY(model.proxy.set_search_text(text));
    QCOMPARE(column_texts(model.proxy, ColUuid), uuids);
}

void TestInvoiceTableModel::search_cells_with_line_breaks()
{
    // A line break inside a cell starts no new cell: "^" still means the
    // start of the cell.
    CfdiList records = search_records();
    // Record 1 is U-PAZ, the one the last pattern has to find.
    records[1].receptor_nombre = u"Sucursal\nnorte"_s;
    Watched model;
    model.proxy.set_source(table_of(records));
    // With multiline matching, "^" would also hold after the line break and this would find the
    // row.
    QVERIFY(model.proxy.set_search_text(u"^norte"_s));
    QCOMPARE(model.proxy.rowCount(), 0);
    QVERIFY(model.proxy.set_search_text(u"sucursal.norte"_s)); // "." stops at line breaks
    QCOMPARE(model.proxy.rowCount(), 0);
    // Unlike ".", "\s" matches the line break, and "$" holds at the end of the whole cell, so the
    // pattern spans both lines.
    QVERIFY(model.proxy.set_search_text(u"sucursal\\snorte$"_s));
    QCOMPARE(column_texts(model.proxy, ColUuid), QStringList{u"U-PAZ"_s});
}

void TestInvoiceTableModel::invalid_pattern_keeps_the_last_result()
{
    Watched model;
    model.proxy.set_source(table_of(search_records()));

    QVERIFY(!model.proxy.set_search_text(QStringLiteral("(")));
    QCOMPARE(model.proxy.rowCount(), 3); // nothing valid typed yet: all rows

    // Brackets typed but not yet closed make the pattern invalid for a moment. The two refused
    // texts must leave both the rows and the stored pattern at "paz".
    QVERIFY(model.proxy.set_search_text(QStringLiteral("paz")));
    QVERIFY(!model.proxy.set_search_text(QStringLiteral("paz(")));
    QVERIFY(!model.proxy.set_search_text(QStringLiteral("paz[")));
    QCOMPARE(column_texts(model.proxy, ColUuid), QStringList{u"U-PAZ"_s});
    QCOMPARE(model.proxy.filterRegularExpression().pattern(), QStringLiteral("paz"));

    // A refused pattern does not block the next valid one.
    QVERIFY(model.proxy.set_search_text(QStringLiteral("(paz|acme)")));
    QCOMPARE(model.proxy.rowCount(), 2);
}

void TestInvoiceTableModel::search_through_the_proxy_setter()
{
    // The proxy's own filter property and set_search_text stay one thing.
    Watched model;
    model.proxy.set_source(table_of(search_records()));
    model.proxy.setFilterRegularExpression(QStringLiteral("ACME"));
    QCOMPARE(column_texts(model.proxy, ColUuid), QStringList{u"U-ACME"_s});

    QVERIFY(model.proxy.set_search_text(QStringLiteral("paz")));
    QCOMPARE(model.proxy.filterRegularExpression().pattern(), QStringLiteral("paz"));
    // Text set through set_search_text ignores case by an option on the stored expression, so the
    // pattern itself stays as typed.
    QVERIFY(model.proxy.filterRegularExpression().patternOptions() &
            QRegularExpression::CaseInsensitiveOption);
    // "PAPEL" finds "Papelería" and "acme" finds "ACME", so a pattern set through the proxy's own
    // setter ignores case as well.
    model.proxy.setFilterRegularExpression(QStringLiteral("PAPEL|acme"));
    QCOMPARE(column_texts(model.proxy, ColUuid), (QStringList{u"U-AGUILA"_s, u"U-ACME"_s}));
    // An empty filter hides nothing, so all three rows return.
    model.proxy.setFilterFixedString(QString());
    QCOMPARE(model.proxy.rowCount(), 3);
}

void TestInvoiceTableModel::sort_numbers_by_value()
{
    Watched model;
    CfdiList records;
    // 5e-05 is shown as "$0.00" but sorts by its true value, between -3.5 and 9.99.
    for (double total : {100.0, 20.0, 1e16, -3.5, 5e-05, 9.99})
        records << make_cfdi(QStringLiteral("U"), kIngresos, total);
    model.proxy.set_source(table_of(records));
    // -1 is Qt's value for no sort column: setting a source does not sort by itself.
    QCOMPARE(model.proxy.sortColumn(), -1);

    // By value, not by text: "$9.99" after "$100.00", "-$3.50" first.
    model.proxy.sort(ColTotal, Qt::AscendingOrder);
    QCOMPARE(column_texts(model.proxy, ColTotal),
             (QStringList{u"-$3.50"_s, u"$0.00"_s, u"$9.99"_s, u"$20.00"_s, u"$100.00"_s,
                          u"$10,000,000,000,000,000.00"_s}));
    model.proxy.sort(ColTotal, Qt::DescendingOrder);
    QCOMPARE(column_texts(model.proxy, ColTotal),
             (QStringList{u"$10,000,000,000,000,000.00"_s, u"$100.00"_s, u"$20.00"_s, u"$9.99"_s,
                          u"$0.00"_s, u"-$3.50"_s}));
    // Sorting by column -1 drops the sort and brings back the order of the records.
    model.proxy.sort(-1);
    QCOMPARE(column_texts(model.proxy, ColTotal),
             (QStringList{u"$100.00"_s, u"$20.00"_s, u"$10,000,000,000,000,000.00"_s, u"-$3.50"_s,
                          u"$0.00"_s, u"$9.99"_s}));
}

// UTF-16 stores U+1D400 as the units D835 DC00. D835 is less than FF21, so comparing units would
// put that letter before U+FF21, whereas by code point it comes last.
void TestInvoiceTableModel::sort_texts_by_code_point_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("ascending");

    // The empty text comes first, then A to Z, then a to z. "Á" is U+00C1 and "Ñ" is U+00D1, both
    // above "z" at U+007A, so accented capitals end up after the lower-case names.
    QTest::newRow("upper case before lower case, no locale")
        << int(ColEmisorNombre) << QStringList{u"beta"_s, u"Alpha"_s, u"Ñandú"_s, u"alpha"_s,
                                               u"Beta"_s, u"Zeta"_s,  u""_s,      u"Álamo"_s}
        << QStringList{u""_s,      u"Alpha"_s, u"Beta"_s,  u"Zeta"_s,
                       u"alpha"_s, u"beta"_s,  u"Álamo"_s, u"Ñandú"_s};
    // Characters past U+FFFF come after every other one, as their code points say.
    QTest::newRow("code points, not UTF-16 units")
        << int(ColEmisorNombre) << QStringList{u"\U0001D400"_s, u"\uFF21"_s, u"A"_s}
        << QStringList{u"A"_s, u"\uFF21"_s, u"\U0001D400"_s};
    // Characters are compared from the left: "09" comes first for its 0, "10" comes before "100"
    // because it is the shorter of two equal beginnings, and "9" comes last.
    QTest::newRow("text column of digits sorts as text")
        << int(ColFolio) << QStringList{u"9"_s, u"10"_s, u"100"_s, u"09"_s}
        << QStringList{u"09"_s, u"10"_s, u"100"_s, u"9"_s};
}

void TestInvoiceTableModel::sort_texts_by_code_point()
{
    QFETCH(int, column);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, ascending);

    CfdiList records;
    for (const QString& text : texts) {
        // The conditional picks the field to write to. Any column other than ColFolio writes the
        // emisor's name, so a data row for a third column needs a branch of its own here.
        CFDI cfdi = make_cfdi(QStringLiteral("U"), kIngresos, 1.0);
        (column == ColFolio ? cfdi.folio : cfdi.emisor_nombre) = text;
        records << cfdi;
    }
    Watched model;
    model.proxy.set_source(table_of(records));
    model.proxy.sort(column, Qt::AscendingOrder);
    QCOMPARE(column_texts(model.proxy, column), ascending);
}

void TestInvoiceTableModel::sort_keeps_scan_order_for_ties()
{
    CfdiList records;
    const QString names[] = {QStringLiteral("B"), QStringLiteral("A"), QStringLiteral("B"),
                             QStringLiteral("A"), QStringLiteral("B")};
    // Even records get 7.0 and the name B, odd ones 5.0 and A. Both sort keys therefore tie
    // records 0, 2, 4 and records 1, 3.
    for (int i = 0; i < 5; ++i) {
        CFDI cfdi = invoice(QStringLiteral("U%1").arg(i), i % 2 ? 5.0 : 7.0, names[i]);
        records << cfdi;
    }
    Watched model;
    model.proxy.set_source(table_of(records));

    model.proxy.sort(ColTotal, Qt::AscendingOrder);
    QCOMPARE(column_texts(model.proxy, ColUuid),
             (QStringList{u"U1"_s, u"U3"_s, u"U0"_s, u"U2"_s, u"U4"_s}));
    // Descending order is not the ascending one turned round: that would give U4, U2, U0, U3, U1.
    // Ties keep the scan order in both directions.
    model.proxy.sort(ColTotal, Qt::DescendingOrder);
    QCOMPARE(column_texts(model.proxy, ColUuid),
             (QStringList{u"U0"_s, u"U2"_s, u"U4"_s, u"U1"_s, u"U3"_s}));
    model.proxy.sort(ColEmisorNombre, Qt::DescendingOrder);
    QCOMPARE(column_texts(model.proxy, ColUuid),
             (QStringList{u"U0"_s, u"U2"_s, u"U4"_s, u"U1"_s, u"U3"_s}));
    // Ties out of scan order before the sort: a sort by another column first.
    model.proxy.sort(ColUuid, Qt::DescendingOrder);
    // The rows stand from U4 down to U0 at this point. A sort that merely kept the order it found
    // would give U3, U1, U4, U2, U0, so ties must be settled by the scan order itself.
    model.proxy.sort(ColTotal, Qt::AscendingOrder);
    QCOMPARE(column_texts(model.proxy, ColUuid),
             (QStringList{u"U1"_s, u"U3"_s, u"U0"_s, u"U2"_s, u"U4"_s}));
    model.proxy.sort(ColUuid, Qt::DescendingOrder);
    model.proxy.sort(ColTotal, Qt::DescendingOrder);
    QCOMPARE(column_texts(model.proxy, ColUuid),
             (QStringList{u"U0"_s, u"U2"_s, u"U4"_s, u"U1"_s, u"U3"_s}));
    model.proxy.sort(ColEmisorNombre, Qt::DescendingOrder);
    // Ties in a sorted and filtered page too.
    QVERIFY(model.proxy.set_search_text(QStringLiteral("^U[0-3]$")));
    // The pattern fits the whole UUID cell of U0 to U3 and drops U4. The rows left keep the
    // descending order by name, B before A, with their ties still in scan order.
    QCOMPARE(column_texts(model.proxy, ColUuid), (QStringList{u"U0"_s, u"U2"_s, u"U1"_s, u"U3"_s}));
}

void TestInvoiceTableModel::new_rows_keep_sort_and_search()
{
    Watched model;
    model.proxy.set_source(table_of(search_records()));
    model.proxy.sort(ColTotal, Qt::DescendingOrder);
    QVERIFY(model.proxy.set_search_text(QStringLiteral("paz|nueva")));
    QCOMPARE(column_texts(model.proxy, ColUuid), QStringList{u"U-PAZ"_s});

    // The next scan brings other rows in another order.
    QPointer<QAbstractItemModel> first_source = model.proxy.sourceModel();
    // "nueva" matches the name "Nueva Era" but not the UUID "U-NUEVO", and "Sin nombre" matches
    // neither word. The 50.00 and 20.00 rows are the ones that should remain.
    CfdiList next{invoice(u"U-NUEVO"_s, 50.0, u"Nueva Era"_s),
                  invoice(u"U-SIN"_s, 75.0, u"Sin nombre"_s)};
    next << search_records();
    model.proxy.set_source(table_of(next));

    // A QPointer turns null when its object is destroyed. No event loop runs in between, so the
    // old source must be gone by the time set_source returns.
    QVERIFY(first_source.isNull()); // the previous source is discarded
    QCOMPARE(model.proxy.sortColumn(), int(ColTotal));
    QCOMPARE(column_texts(model.proxy, ColUuid), (QStringList{u"U-NUEVO"_s, u"U-PAZ"_s}));
    // Clearing the search brings back all five rows, still sorted by total from high to low.
    QVERIFY(model.proxy.set_search_text(QString()));
    QCOMPARE(column_texts(model.proxy, ColTotal),
             (QStringList{u"$100.00"_s, u"$75.00"_s, u"$50.00"_s, u"$20.00"_s, u"$1.50"_s}));
}

void TestInvoiceTableModel::shared_texts_serve_any_labels()
{
    // Texts built once while every record was unlabelled serve the pages of
    // any later labels: same cells, same sort keys, same search verdicts as
    // texts built afresh from labelled copies, cells with line breaks of
    // their own included.
    CfdiList records;
    // Holds one label for each record in the same order, so the loop must add to both lists on
    // every pass.
    auto labels = std::make_shared<RecordLabels>();
    for (int i = 0; i < 6; ++i) {
        CFDI cfdi = make_cfdi(QStringLiteral("U-%1").arg(i), kNoClasificado, 10.0 * i);
        // Record 3 is labelled as income, so its line break lands on the second row of that page.
        cfdi.emisor_nombre = i == 3 ? QStringLiteral("Dos\nlíneas") : QStringLiteral("Ana");
        cfdi.warnings = QStringList{QStringLiteral("aviso %1").arg(i)};
        records << cfdi;
        // Six records over three labels give two rows to each page: 0 and 3 for income, 1 and 4
        // for expenses, 2 and 5 unclassified.
        labels->push_back(i % 3 == 0 ? kIngresos : i % 3 == 1 ? kEgresos : kNoClasificado);
    }
    // Built over all six records with the label they hold themselves, "No clasificado". The pages
    // below must take the label cell from the table and not from these texts.
    const auto texts = std::make_shared<const CellTexts>(build_cell_texts(InvoiceTable(records)));
    const InvoiceTable labelled(records, labels);
    const CfdiList copies = labelled.labelled_records();
    QCOMPARE(copies.at(1).clasificacion, kEgresos);
    QCOMPARE(records.at(1).clasificacion, kNoClasificado);
    for (const QString& label : {kIngresos, kEgresos, kNoClasificado}) {
        const InvoiceTable selected = labelled.select(label);
        QCOMPARE(selected.row_count(), 2);
        // A page shows two rows, but the texts cover six records. On the expenses page, row 1
        // stands for record 4, so the model has to go from row to record before it looks up a
        // text.
        const CFDISourceModel shared(selected, texts);
        const CFDISourceModel fresh(InvoiceTable(copies).select(label));
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < InvoiceColumnCount; ++column) {
                QCOMPARE(shared.cell_text(row, column), fresh.cell_text(row, column));
                QCOMPARE(shared.index(row, column).data(CFDISourceModel::RawValueRole),
                         fresh.index(row, column).data(CFDISourceModel::RawValueRole));
            }
        }
        // "^No clasificado$" is the telling pattern: on the income and expenses pages it must find
        // nothing, although the shared texts were built while each record had that label.
        for (const QString& pattern : {u"ingresos"_s, u"^No clasificado$"_s, u"líneas"_s,
                                       u"Ana\\nU"_s, u"s$"_s, u"egresos|aviso 4"_s}) {
            // New proxies for each pattern, so an earlier search cannot influence the verdict.
            CFDITableModel from_shared;
            from_shared.set_source(selected, texts);
            CFDITableModel from_fresh;
            from_fresh.set_source(InvoiceTable(copies).select(label));
            QVERIFY(from_shared.set_search_text(pattern));
            QVERIFY(from_fresh.set_search_text(pattern));
            QCOMPARE(column_texts(from_shared, ColUuid), column_texts(from_fresh, ColUuid));
        }
    }
}

void TestInvoiceTableModel::large_table_texts_match_each_record()
{
    // A large table's texts are formatted in parts on several threads: each
    // row reads as its record formatted alone, where the parts meet too, and
    // a line break in a later part still starts no new cell. Its search is
    // shared between threads too: matches in every part are found.
    constexpr int kRows = 20000;
    CfdiList records;
    for (int i = 0; i < kRows; ++i) {
        CFDI cfdi = make_cfdi(QStringLiteral("U-%1").arg(i), kIngresos, 0.01 * i);
        // Record 19997 is near the end on purpose of the search below: its line break lies deep in
        // the table and its name contains no "Cliente".
        cfdi.receptor_nombre =
            i == kRows - 3 ? u"Sucursal\nnorte"_s : QStringLiteral("Cliente %1").arg(i);
        records << cfdi;
    }
    const CFDISourceModel whole{InvoiceTable(records)};
    // Steps of 500 rows, each with the next row and the mirrored row from the end: 0, 1 and 19999,
    // then 500, 501 and 19499. That samples 120 rows, as each one needs a model of its own.
    for (int row = 0; row < kRows; row += kRows / 40) {
        for (const int at : {row, row + 1, kRows - 1 - row}) {
            const CFDISourceModel alone{InvoiceTable(CfdiList{records.at(at)})};
            for (int column = 0; column < InvoiceColumnCount; ++column)
                QCOMPARE(whole.cell_text(at, column), alone.cell_text(0, column));
        }
    }
    Watched model;
    model.proxy.set_source(InvoiceTable(records));
    // Each record is labelled as income, so the second alternative finds the rows that the first
    // one misses, and the count must be complete.
    QVERIFY(model.proxy.set_search_text(u"cliente 1999\\b|ingresos"_s));
    QCOMPARE(model.proxy.rowCount(), kRows);
    QVERIFY(model.proxy.set_search_text(u"cliente 1999"_s));
    // "cliente 1999" also matches longer numbers: Cliente 1999 and Cliente 19990 to 19999. Record
    // 19997 is left out because its name is "Sucursal" and "norte" on two lines.
    QStringList expected{u"U-1999"_s};
    for (int i = 19990; i < 20000; ++i) {
        if (i != kRows - 3)
            expected << QStringLiteral("U-%1").arg(i);
    }
    QCOMPARE(column_texts(model.proxy, ColUuid), expected);
    // The same checks as for the small table, now with the line break in record 19997.
    QVERIFY(model.proxy.set_search_text(u"^norte"_s));
    QCOMPARE(model.proxy.rowCount(), 0);
    QVERIFY(model.proxy.set_search_text(u"sucursal\\snorte$"_s));
    QCOMPARE(column_texts(model.proxy, ColUuid),
             QStringList{QStringLiteral("U-%1").arg(kRows - 3)});
}

// Runs with a QCoreApplication and no GUI, since the tests use models without any view.
QTEST_GUILESS_MAIN(TestInvoiceTableModel)
#include "tst_invoice_table_model.moc"
