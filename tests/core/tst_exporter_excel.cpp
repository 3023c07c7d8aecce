/*
 * Exports small invented loads to .xlsx files and reads them back, checking sheets, cells, styles,
 * the chart, file replacement, failures and the splitting of long tables. Builders make the
 * invoices, concepts and payments, the export wrappers write them, and XlsxWorkbook reads the
 * result for expect_cells or rows_of to compare. Most tests write into one temporary folder under
 * file names of their own; those that change permissions or limit file sizes make a separate
 * folder. The size-limit test exports in a forked child, because the limit would otherwise stay on
 * the test process. Expected rows and totals are worked out by hand from the builders' amounts, so
 * a change to a builder moves numbers in several tests.
 */
#include "core/exporter_excel.h"

#include "core/invoice_table.h"
#include "core/package_check.h"
#include "core/version.h"
#include "support/test_support.h"
#include "support/xlsx_reader.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <zip.h>

#include <cmath>
#include <limits>

#include <csignal>
#include <cstdio>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace kontaro;
using namespace kontaro::test;

namespace {

const QString kClienteA = QStringLiteral("AAA010101AAA");
const QString kClienteB = QStringLiteral("BBB010101BBB");
const QString kProveedor = QStringLiteral("PRO010101CCC");

// The client of an income invoice is its receptor, so only that RFC is replaced and the rest stays
// as make_cfdi sets it. The client ranking on the KPIs sheet groups by this value.
CFDI ingreso(const QString& uuid, const QString& receptor, double total, const QString& fecha)
{
    CFDI c = make_cfdi(uuid, kIngresos, total, fecha);
    c.receptor_rfc = receptor;
    return c;
}

// Mirror of ingreso: the supplier of an expense is the emisor. It shows in column F of Egresos and
// in the supplier ranking.
CFDI egreso(const QString& uuid, const QString& emisor, double total, const QString& fecha)
{
    CFDI c = make_cfdi(uuid, kEgresos, total, fecha);
    c.emisor_rfc = emisor;
    return c;
}

// The quantity is fixed at 2 and the unit value is half the amount, so the two multiply back to
// importe: 100 gives 2 × 50, which the rows test expects in columns C, G and H.
Concepto concepto(const QString& uuid, const QString& descripcion, double importe)
{
    Concepto c;
    c.uuid = uuid;
    c.clave_prod_serv = QStringLiteral("01010101");
    c.cantidad = 2.0;
    c.descripcion = descripcion;
    c.valor_unitario = importe / 2.0;
    c.importe = importe;
    return c;
}

// Two months and an undated income, two clients, one supplier, an
// unclassified invoice whose concept still reaches "Conceptos".
struct Scan {
    CfdiList cfdis;
    ConceptoList concepts;
};

// The classified amounts are 100 + 50 + 10 = 160 of income and 30 of expense, net 130. The
// unclassified 999 is large enough to stand out if it leaked into a total. The order of the list
// matters: row numbers in several tests follow from it.
Scan sample_scan()
{
    Scan scan;
    CFDI first =
        ingreso(QStringLiteral("I-1"), kClienteA, 100.0, QStringLiteral("2024-02-10T08:00:00"));
    // Begins with an equals sign, so a writer that guessed the cell type would store a formula.
    // The rows test expects plain text in G2.
    first.emisor_nombre = QStringLiteral("=HYPERLINK(\"http://x\")");
    // Two warnings, so that the separator between them shows: AA2 must read "uno | dos".
    first.warnings = {QStringLiteral("uno"), QStringLiteral("dos")};
    first.num_conceptos = 1;
    scan.cfdis = {
        first,
        ingreso(QStringLiteral("I-2"), kClienteB, 50.0, QStringLiteral("2024-01-31T23:59:59")),
        egreso(QStringLiteral("E-1"), kProveedor, 30.0, QStringLiteral("2024-02-01")),
        make_cfdi(QStringLiteral("N-1"), kNoClasificado, 999.0, QStringLiteral("2024-02-02")),
        ingreso(QStringLiteral("I-3"), kClienteA, 10.0, QString())};
    // Each tax has a different amount, so swapped columns cannot pass unnoticed. IVA appears both
    // as traslado (16) and as retención (1.5), which must land in J2 and M2, not be added
    // together.
    Concepto taxed = concepto(QStringLiteral("I-1"), QStringLiteral("Servicio"), 100.0);
    taxed.impuestos_traslado = {{kTaxIva, 16.0}, {kTaxIeps, 3.0}};
    taxed.impuestos_retencion = {{kTaxIsr, 1.25}, {kTaxIva, 1.5}};
    scan.concepts = {taxed, concepto(QStringLiteral("N-1"), QStringLiteral("Nómina"), 999.0)};
    return scan;
}

// The three counts are arguments because a Scan holds only accepted records and cannot tell how
// many files were invalid or duplicate. They differ from each other so that a mix-up would change
// the sheet.
void export_scan(const QString& path, const Scan& scan, qint64 invalid = 4, qint64 dup = 5,
                 qint64 v33 = 6)
{
    export_to_excel(path, scan.cfdis, scan.concepts, compute_kpis(scan.cfdis, invalid, dup, v33));
}

// Hidden and system entries are included so that a temporary file left behind by an export shows
// up too, even under a name starting with a dot. Sorting by name makes two listings comparable as
// plain lists.
QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// A file that cannot be opened gives the same empty array as an empty file. The tests that compare
// content expect non-empty bytes, so a vanished file still fails them.
QByteArray read_all(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A header is recognised by the whole style: bold, blue fill, four thin borders, no alignment and
// the general number format. Changing any of these in the exporter fails every "h" expectation,
// and plain text must not match all of them.
bool is_header(const XlsxCell& cell)
{
    const XlsxStyle& s = cell.style;
    return cell.is_text() && s.bold && s.fill_rgb == QLatin1String("FFDDEBF7") &&
           s.borders == QStringList(4, QStringLiteral("thin")) && !s.has_alignment &&
           s.num_fmt_id == 0;
}

// Built-in format 4 of the spreadsheet format is the same #,##0.00, and a file may carry either
// the number or the code, so both count as money.
bool is_money(const XlsxCell& cell)
{
    return cell.is_number() &&
           (cell.style.num_fmt_code == QLatin1String("#,##0.00") || cell.style.num_fmt_id == 4);
}

// Format 0 is the general one. A count or a rate that picked up the money format by mistake is
// refused here.
bool is_plain_number(const XlsxCell& cell)
{
    return cell.is_number() && !cell.is_formula && cell.style.num_fmt_id == 0;
}

// Expected cells written as "A1 h text" (header), "A2 t text" (plain text),
// "B2 m 1.5" (money), "B11 n 4" (number without format), "B2 d 2024-02-10"
// (a date) or "A9 -" (empty).
void expect_cells(const XlsxSheet& sheet, const QStringList& expected)
{
    // A failed check returns from this helper only, not from the test that called it, so the
    // caller goes on unless it asks QTest whether the test has failed.
    for (const QString& line : expected) {
        const QString ref = line.section(u' ', 0, 0);
        const QString kind = line.section(u' ', 1, 1);
        // Takes everything from the third field on, blanks included, so "A5 h Impuestos (menos
        // notas de crédito)" gives the whole label and not its first word.
        const QString value = line.section(u' ', 2);
        // Sheet name and expectation together, such as "KPIs!B2 m 160", so that a failure names
        // the cell without a debugger.
        const QByteArray where = (sheet.name + u'!' + line).toUtf8();
        // Empty means that the sheet has no such cell. A zero or an unexpected label there fails,
        // which is how the lists prove where a block ends.
        if (kind == QLatin1String("-")) {
            QVERIFY2(!sheet.has_cell(ref), where.constData());
            continue;
        }
        QVERIFY2(sheet.has_cell(ref), where.constData());
        const XlsxCell cell = sheet.cells.value(ref);
        if (kind == QLatin1String("h") || kind == QLatin1String("t")) {
            QVERIFY2(cell.is_text() && !cell.is_formula, where.constData());
            QCOMPARE(cell.text, value);
            // Compares two booleans, so it works both ways: "h" demands the header style and "t"
            // refuses it. Data styled as a header fails as surely as a header without style.
            QVERIFY2(is_header(cell) == (kind == QLatin1String("h")), where.constData());
        } else if (kind == QLatin1String("d")) {
            // A date is stored as a day count and only its format makes it readable: 2024-02-10
            // must be the number 45332 shown as yyyy-mm-dd. A date written as text fails here.
            QVERIFY2(cell.is_number() && cell.style.num_fmt_code == QLatin1String("yyyy-mm-dd"),
                     where.constData());
            // The spreadsheet counts days from 1899-12-30.
            QCOMPARE(cell.number,
                     double(QDate(1899, 12, 30).daysTo(QDate::fromString(value, Qt::ISODate))));
        } else {
            // Any kind not handled above is checked as a plain number, so a mistyped letter in an
            // expectation behaves like "n".
            QVERIFY2(kind == QLatin1String("m") ? is_money(cell) : is_plain_number(cell),
                     where.constData());
            QCOMPARE(cell.number, value.toDouble());
        }
    }
}

// A load whose tables hold the given numbers of rows, each row unlike the
// others: "Ingresos=5 Conceptos=9".
struct Load {
    // Each member feeds different sheets: the scan fills Ingresos, Egresos, Otros and Conceptos,
    // the outcomes fill Archivos, and the payment receipts fill Pagos.
    Scan scan;
    FileOutcomes outcomes;
    PaymentViews payments;
};

Load load_with_rows(const QString& rows_by_sheet)
{
    Load load;
    // Turns "Ingresos=4 Egresos=7" into 4 income and 7 expense invoices. Tables not named stay
    // without data rows, and a name that no branch below knows adds nothing.
    for (const QString& item : rows_by_sheet.split(u' ', Qt::SkipEmptyParts)) {
        const QString sheet = item.section(u'=', 0, 0);
        const int rows = item.section(u'=', 1).toInt();
        for (int i = 0; i < rows; ++i) {
            // The sheet name and the index make the identifier unique across the load, so a row
            // that is lost, repeated or out of order can be told from its neighbours.
            const QString uuid = QStringLiteral("%1-%2").arg(sheet).arg(i);
            // The day cycles through 1 to 28 and is padded to two digits, so the date is valid for
            // any count: index 0 gives 01, index 27 gives 28 and index 28 starts again at 01.
            const QString fecha = QStringLiteral("2024-03-%1").arg(1 + i % 28, 2, 10, QChar(u'0'));
            if (sheet == QLatin1String("Ingresos"))
                load.scan.cfdis.append(ingreso(uuid, kClienteA, 10.0 + i, fecha));
            else if (sheet == QLatin1String("Egresos"))
                load.scan.cfdis.append(egreso(uuid, kProveedor, 20.0 + i, fecha));
            else if (sheet == QLatin1String("Otros"))
                load.scan.cfdis.append(make_cfdi(uuid, kNoClasificado, 30.0 + i, fecha));
            else if (sheet == QLatin1String("Conceptos"))
                load.scan.concepts.append(concepto(uuid, QStringLiteral("Concepto %1").arg(i), i));
            else if (sheet == QLatin1String("Archivos"))
                load.outcomes.append(QStringLiteral("/carpeta/%1.xml").arg(uuid));
            else if (sheet == QLatin1String("Pagos")) {
                // One payment with one related document makes the receipt take a single row on
                // Pagos, so the number asked for is also the number of data rows. A second
                // document could break that count.
                PaymentReceipt receipt;
                receipt.uuid = uuid;
                receipt.clasificacion = kCobro;
                Payment payment;
                payment.monto = 40.0 + i;
                RelatedDocument paid;
                paid.id_documento = QStringLiteral("Factura-%1").arg(i);
                paid.num_parcialidad = 1;
                // The document takes the full amount of its payment, which leaves nothing of the
                // payment unassigned.
                paid.importe_pagado = payment.monto;
                payment.documentos = {paid};
                receipt.pagos = {payment};
                load.payments.receipts.append(receipt);
            }
        }
    }
    return load;
}

// Leaving out sheet_rows gives the real limit of a sheet, far above these loads. A small value
// makes a handful of rows split, so the tests need no huge tables.
ExcelExport export_load(const QString& path, const Load& load, int sheet_rows = kExcelSheetRows)
{
    return export_to_excel(path, load.scan.cfdis, load.scan.concepts, compute_kpis(load.scan.cfdis),
                           load.outcomes, {}, load.payments, {}, nullptr, sheet_rows);
}

// The rows of a sheet by number, each as its cells' references, kinds,
// values and formats, so that a row moved to another sheet compares equal.
QMap<int, QStringList> rows_of(const XlsxSheet& sheet)
{
    // Separates the column letters from the row number: "AB12" gives "AB" and "12".
    static const QRegularExpression ref(QStringLiteral("^([A-Z]+)([0-9]+)$"));
    QMap<int, QStringList> rows;
    for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it) {
        const QRegularExpressionMatch match = ref.match(it.key());
        const XlsxCell& cell = it.value();
        // The row number becomes the key and stays out of the text. Row 6 of an unsplit sheet and
        // row 2 of its continuation therefore yield the same strings, which is what the split test
        // compares.
        rows[match.captured(2).toInt()].append(
            QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                .arg(match.captured(1), cell.type, cell.text, QString::number(cell.number),
                     cell.style.num_fmt_code, cell.style.fill_rgb)
                .arg(cell.style.bold));
    }
    return rows;
}

} // namespace

// Qt Test runs the private slots in the order they are declared, and a slot ending in _data
// supplies the rows for the slot of the same name without that ending. Each test writes the
// workbooks it reads, so none depends on another having run.
class TestExporterExcel : public QObject {
    Q_OBJECT
private slots:
    void sheets_and_headers();
    void document_properties();
    void invoice_and_concept_rows();
    void file_sheet();
    void text_cells_data();
    void text_cells();
    void fit_cell_text_data();
    void fit_cell_text();
    void kpi_sheet_data();
    void kpi_sheet();
    void replaces_previous_file();
    void failures_data();
    void failures();
    void size_limit_data();
    void size_limit();
    void package_check_data();
    void package_check();
    void split_sheets_data();
    void split_sheets();
    void owed_sheets();

private:
    // Shared by most tests and deleted with its contents when the object goes. Tests with data
    // rows overwrite the same file on each row, so a new test needs a file name of its own.
    QTemporaryDir _dir;
};

// Checks the frame of the workbook rather than its data: sheet order, header texts and styles, and
// widths that keep labels readable.
void TestExporterExcel::sheets_and_headers()
{
    const QString path = _dir.filePath(QStringLiteral("headers.xlsx"));
    export_scan(path, sample_scan());
    const XlsxWorkbook book(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QStringList names;
    for (const XlsxSheet& sheet : book.sheets)
        names.append(sheet.name);
    // The order is part of the check. Other tests open raw parts such as sheet1.xml to sheet4.xml
    // by number and count on which sheets come first.
    QCOMPARE(names, (QStringList{QStringLiteral("Ingresos"), QStringLiteral("Egresos"),
                                 QStringLiteral("KPIs"), QStringLiteral("Conceptos"),
                                 QStringLiteral("Archivos"), QStringLiteral("Otros"),
                                 QStringLiteral("Pagos"), QStringLiteral("Resumen fiscal"),
                                 QStringLiteral("Por cobrar"), QStringLiteral("Por pagar")}));

    // The exporter adds "Estado SAT" after the columns of the invoice table. It lands in AC, the
    // column the cancelled-invoice check reads, so a new column in InvoiceTable would shift that
    // reference.
    const QStringList invoice_columns =
        InvoiceTable::column_names() + QStringList{QStringLiteral("Estado SAT")};
    const std::pair<const char*, QStringList> tables[] = {
        {"Ingresos", invoice_columns},
        {"Egresos", invoice_columns},
        {"Conceptos", concept_column_names()},
        {"Otros", invoice_columns},
    };
    for (const auto& [sheet_name, columns] : tables) {
        const XlsxSheet* sheet = book.sheet(QString::fromLatin1(sheet_name));
        QVERIFY(sheet);
        // Reads one column more than expected and wants it empty, so an extra header at the end
        // fails as well as a missing one.
        QCOMPARE(sheet->row_texts(1, static_cast<int>(columns.size()) + 1),
                 columns + QStringList{QString()});
        for (int column = 0; column < columns.size(); ++column) {
            const QByteArray where = QByteArray(sheet_name) + ' ' + columns[column].toUtf8();
            QVERIFY2(is_header(sheet->cells.value(cell_ref(0, column))), where.constData());
            // Every header fits its column.
            QVERIFY2(sheet->widths.value(column) >= columns[column].size(), where.constData());
        }
    }
    // A UUID (36 characters) shows whole.
    QVERIFY(book.sheet(QStringLiteral("Ingresos"))->widths.value(ColUuid) >= 37);
    // Pins the number of concept columns, A to N. The rows test addresses them by letter, so a new
    // column needs both places updated.
    QCOMPARE(concept_column_names().size(), 14);
    // The KPIs sheet's labels and amounts fit their columns.
    const XlsxSheet& kpis = *book.sheet(QStringLiteral("KPIs"));
    // Widths are counted in characters, so the longest label and a generous amount serve as the
    // measure. A narrower value column would show hash signs instead of a number.
    QVERIFY(kpis.widths.value(0) >= QStringLiteral("Impuestos (menos notas de crédito)").size());
    QVERIFY(kpis.widths.value(1) >= QStringLiteral("$999,999,999.99").size());
    // No frozen panes, filters or links anywhere.
    for (int i = 1; i <= 5; ++i) {
        const QByteArray xml = book.part(QStringLiteral("xl/worksheets/sheet%1.xml").arg(i));
        QVERIFY(!xml.contains("<pane") && !xml.contains("autoFilter") &&
                !xml.contains("hyperlink"));
    }
}

void TestExporterExcel::document_properties()
{
    const QString path = _dir.filePath(QStringLiteral("properties.xlsx"));
    // The creation time must fall between two clock readings around the export. The file may hold
    // whole seconds only, so an export at 10:00:00.900 can be stamped 10:00:00, earlier than the
    // first reading; the margins absorb that.
    const QDateTime before = QDateTime::currentDateTimeUtc().addSecs(-1);
    export_scan(path, sample_scan());
    const QDateTime after = QDateTime::currentDateTimeUtc().addSecs(1);
    const XlsxWorkbook book(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const QString core = QString::fromUtf8(book.part(QStringLiteral("docProps/core.xml")));
    QVERIFY2(core.contains(QStringLiteral("<dc:title>Reporte Financiero CFDI</dc:title>")),
             qPrintable(core));
    QVERIFY(core.contains(QStringLiteral("<dc:creator>Kontaro</dc:creator>")));
    QVERIFY(core.contains(QStringLiteral("Generado por Kontaro ") + application_version()));
    // The opening tag carries attributes, so the pattern skips up to its closing bracket and
    // captures only the time between the tags.
    const QRegularExpressionMatch created =
        QRegularExpression(QStringLiteral("<dcterms:created [^>]*>([^<]+)</dcterms:created>"))
            .match(core);
    QVERIFY2(created.hasMatch(), qPrintable(core));
    const QDateTime when = QDateTime::fromString(created.captured(1), Qt::ISODate);
    // Together with the second already taken off above, this accepts a stamp up to two seconds
    // before the export began and one second after it ended. Checking hasMatch first keeps a
    // missing property from being reported as a wrong time.
    QVERIFY2(when >= before.addSecs(-1) && when <= after, qPrintable(created.captured(1)));
}

// The list of files is longer than the list of records, and the exporter has to pair them. The
// test puts files without a record between those that have one, so a pairing by plain index would
// name the wrong UUID.
void TestExporterExcel::file_sheet()
{
    const Scan scan = sample_scan();
    FileOutcomes outcomes;
    // One file per record, in record order, with a broken file and a
    // duplicate between them.
    for (qsizetype i = 0; i < scan.cfdis.size(); ++i) {
        outcomes.append(QStringLiteral("/carpeta/f%1.xml").arg(i));
        // After the first file come the broken one at index 1 and the duplicate at index 2, which
        // points back at index 0. The five records thus give seven files, and the second record
        // belongs to index 3.
        if (i == 0) {
            outcomes.append(QStringLiteral("/carpeta/roto.xml"));
            outcomes.set_not_read(1, FileReason::Malformed, QStringLiteral("(línea 2): fin"));
            outcomes.append(QStringLiteral("/otra/copia.xml"));
            // The duplicate carries its UUID in lower case. Row 4 must show it that way, both in
            // the reason and in the UUID column, not in the spelling of the first file.
            outcomes.set_duplicate(2, scan.cfdis.at(0).uuid.toLower(), 0);
        }
    }
    const QString path = _dir.filePath(QStringLiteral("archivos.xlsx"));
    const QString plain = _dir.filePath(QStringLiteral("sin_archivos.xlsx"));
    // One invalid and one duplicate, matching the two extra files in the list.
    const Kpis kpis = compute_kpis(scan.cfdis, 1, 1, 0);
    export_to_excel(path, scan.cfdis, scan.concepts, kpis, outcomes);
    export_to_excel(plain, scan.cfdis, scan.concepts, kpis);
    const XlsxWorkbook book(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheets.size(), 10);
    const XlsxSheet& sheet = *book.sheet(QStringLiteral("Archivos"));
    QCOMPARE(sheet.row_texts(1, 5),
             (QStringList{QStringLiteral("Archivo"), QStringLiteral("Resultado"),
                          QStringLiteral("Motivo"), QStringLiteral("UUID"), QString()}));
    QVERIFY(is_header(sheet.cells.value(QStringLiteral("A1"))));
    QCOMPARE(sheet.row_texts(2, 4),
             (QStringList{QStringLiteral("/carpeta/f0.xml"), QStringLiteral("Leído"), QString(),
                          scan.cfdis.at(0).uuid}));
    // The reason joins a fixed text for the kind of fault with the detail given above. A file that
    // was not read has no UUID, so its last cell stays empty.
    QCOMPARE(sheet.row_texts(3, 4),
             (QStringList{QStringLiteral("/carpeta/roto.xml"), QStringLiteral("No leído"),
                          QStringLiteral("XML mal formado (línea 2): fin"), QString()}));
    QCOMPARE(sheet.row_texts(4, 4),
             (QStringList{QStringLiteral("/otra/copia.xml"), QStringLiteral("Duplicado"),
                          QStringLiteral("Duplicado de %1 (leído de /carpeta/f0.xml)")
                              .arg(scan.cfdis.at(0).uuid.toLower()),
                          scan.cfdis.at(0).uuid.toLower()}));
    // Seven files plus the header make 8 the last row. The last record's UUID there shows that the
    // pairing survived the two skipped files, and row 9 must not exist.
    const int last = int(outcomes.size()) + 1;
    QCOMPARE(sheet.row_texts(last, 4).at(3), scan.cfdis.constLast().uuid);
    QVERIFY(!sheet.has_cell(QStringLiteral("A%1").arg(last + 1)));

    // A period's export holds only some records; the list still names the
    // UUID each file gave, taken from the whole load.
    const QString period_path = _dir.filePath(QStringLiteral("archivos_periodo.xlsx"));
    // Exports only the last record but passes the whole load as the sixth argument, from which the
    // UUIDs are taken. Row 2 must still name the first record although it is not among the
    // exported invoices.
    export_to_excel(period_path, {scan.cfdis.constLast()}, {}, kpis, outcomes, scan.cfdis);
    const XlsxWorkbook period_book(period_path);
    QVERIFY2(period_book.error.isEmpty(), qPrintable(period_book.error));
    const XlsxSheet& period_sheet = *period_book.sheet(QStringLiteral("Archivos"));
    QCOMPARE(period_sheet.row_texts(2, 4).at(3), scan.cfdis.at(0).uuid);
    QCOMPARE(period_sheet.row_texts(last, 4).at(3), scan.cfdis.constLast().uuid);

    // The four other sheets are what they are without the list.
    const XlsxWorkbook without(plain);
    // Compares the raw XML of the first four sheets byte for byte, so even a shifted style or
    // width would show, not just a changed value.
    for (int i = 1; i <= 4; ++i) {
        const QString part = QStringLiteral("xl/worksheets/sheet%1.xml").arg(i);
        QCOMPARE(book.part(part), without.part(part));
    }
}

// Follows single values from the records to their exact cells. Fields that were not stated must
// leave no cell, because a written zero or blank would read as data.
void TestExporterExcel::invoice_and_concept_rows()
{
    const QString path = _dir.filePath(QStringLiteral("rows.xlsx"));
    Scan scan = sample_scan();
    // An amount read as infinity has no number form in the file; it stays visible as text.
    scan.cfdis[1].tipo_cambio = std::numeric_limits<double>::infinity();
    export_scan(path, scan);
    const XlsxWorkbook book(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const XlsxSheet& ingresos = *book.sheet(QStringLiteral("Ingresos"));
    const XlsxSheet& egresos = *book.sheet(QStringLiteral("Egresos"));
    const XlsxSheet& conceptos = *book.sheet(QStringLiteral("Conceptos"));

    // Income rows in scan order; the unclassified invoice is on "Otros" only.
    expect_cells(ingresos, {
                               QStringLiteral("A2 t I-1"),
                               QStringLiteral("A3 t I-2"),
                               QStringLiteral("A4 t I-3"),
                               QStringLiteral("A5 -"),
                               QStringLiteral("B2 d 2024-02-10"),
                               QStringLiteral("B4 -"),
                               QStringLiteral("D2 -"), // empty Serie leaves the cell empty
                               QStringLiteral("G2 t =HYPERLINK(\"http://x\")"),
                               QStringLiteral("O2 m 100"),
                               QStringLiteral("Q2 -"), // no TipoCambio stated: no rate of zero
                               QStringLiteral("Q3 t inf"),
                               QStringLiteral("Y2 n 1"),
                               QStringLiteral("AA2 t uno | dos"),
                               QStringLiteral("AA3 -"),
                               QStringLiteral("AB2 t Ingresos"),
                               QStringLiteral("AC1 h Estado SAT"),
                               QStringLiteral("AC2 -"),
                           });
    // The single expense fills row 2 and nothing follows it. F2 holds the supplier's RFC because
    // for an expense the emisor is the other party.
    expect_cells(egresos, {QStringLiteral("A2 t E-1"), QStringLiteral("F2 t PRO010101CCC"),
                           QStringLiteral("O2 m 30"), QStringLiteral("A3 -")});
    // The unclassified invoice keeps its full amount here although no total on the KPIs sheet
    // includes it.
    expect_cells(*book.sheet(QStringLiteral("Otros")),
                 {QStringLiteral("A2 t N-1"), QStringLiteral("O2 m 999"),
                  QStringLiteral("AB2 t No clasificado"), QStringLiteral("A3 -")});

    // Concepts of every accepted invoice, taxes by code, 0.0 when absent.
    expect_cells(conceptos, {
                                QStringLiteral("A2 t I-1"),
                                QStringLiteral("C2 n 2"),
                                QStringLiteral("F2 t Servicio"),
                                QStringLiteral("G2 n 50"),
                                QStringLiteral("H2 n 100"),
                                QStringLiteral("I2 n 0"),
                                QStringLiteral("J2 n 16"),
                                QStringLiteral("K2 n 3"),
                                QStringLiteral("L2 n 1.25"),
                                QStringLiteral("M2 n 1.5"),
                                QStringLiteral("N2 n 0"),
                                QStringLiteral("A3 t N-1"),
                                QStringLiteral("F3 t Nómina"),
                                QStringLiteral("J3 n 0"),
                                QStringLiteral("A4 -"),
                            });

    // A cancelled invoice keeps its row and says so, so that a sheet's sum
    // without those rows is the card's.
    const QString cancelled_path = _dir.filePath(QStringLiteral("cancelled.xlsx"));
    const Scan sample = sample_scan();
    // The last argument maps the UUID of a cancelled invoice to its date. Index 1 is on row 3, so
    // only AC3 is filled; the invoices before and after it keep an empty status.
    export_to_excel(cancelled_path, sample.cfdis, sample.concepts, compute_kpis(sample.cfdis), {},
                    {}, {}, {{sample.cfdis.at(1).uuid.toUpper(), QStringLiteral("2024-03-01")}});
    expect_cells(*XlsxWorkbook(cancelled_path).sheet(QStringLiteral("Ingresos")),
                 {QStringLiteral("AC2 -"), QStringLiteral("AC3 t Cancelado 2024-03-01"),
                  QStringLiteral("AC4 -")});

    // Only headers when nothing fills a sheet.
    const QString empty_path = _dir.filePath(QStringLiteral("no-income.xlsx"));
    // An expense alone leaves Ingresos, Conceptos and Otros without data, which must still give
    // sheets with a header.
    Scan only_expense;
    only_expense.cfdis = {egreso(QStringLiteral("E-9"), kProveedor, 1.0, QString())};
    export_scan(empty_path, only_expense);
    const XlsxWorkbook empty_book(empty_path);
    for (const char* name : {"Ingresos", "Conceptos", "Otros"}) {
        const XlsxSheet& sheet = *empty_book.sheet(QString::fromLatin1(name));
        // The pattern accepts references to row 1 only: "AC1" passes, while "A2" and "A11" fail,
        // the latter because a single digit may follow the letters.
        for (auto it = sheet.cells.cbegin(); it != sheet.cells.cend(); ++it)
            QVERIFY2(QRegularExpression(QStringLiteral("^[A-Z]+1$")).match(it.key()).hasMatch(),
                     qPrintable(it.key()));
        // A sheet with no cells at all would pass the loop above without a single check, so the
        // header is asked for separately.
        QVERIFY(sheet.has_cell(QStringLiteral("A1")));
    }
}

// Texts that a spreadsheet or a writing library may turn into something else: formulas, links,
// numbers or escapes. All of them must come back character for character.
void TestExporterExcel::text_cells_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("formula") << QStringLiteral("=SUM(A1:A9)");
    QTest::newRow("plus") << QStringLiteral("+52 55 1234 5678");
    QTest::newRow("minus") << QStringLiteral("-1");
    QTest::newRow("at sign") << QStringLiteral("@cmd");
    QTest::newRow("web address") << QStringLiteral("https://example.com/factura");
    QTest::newRow("mail address") << QStringLiteral("mailto:a@b.mx");
    // Stored as a number this would become 42 and lose its leading zeros, as happens to folios and
    // postal codes.
    QTest::newRow("looks like a number") << QStringLiteral("0042");
    // In workbook XML the form _xHHHH_ stands for a character, so a reader would turn this text
    // into "AAB_" unless the writer escapes the underscores that begin such a sequence.
    QTest::newRow("escape-like sequence") << QStringLiteral("A_x0041_B_x005F_");
    // A control character is not allowed in XML as it is and needs the _xHHHH_ form. The literal
    // is in two pieces because \x takes every hex digit that follows: "\x01b" would be one
    // character, 0x1B.
    QTest::newRow("control character") << QStringLiteral("a\x01"
                                                         "b");
    // XML readers may drop blanks at either end of a text unless the cell asks for them to be
    // preserved.
    QTest::newRow("blanks kept") << QStringLiteral("  dos  espacios ");
    // The emoji lies outside the basic plane and takes two UTF-16 units, so code that handles
    // units one by one would break it.
    QTest::newRow("accents and emoji") << QStringLiteral("Ñandú ⚠️ 😀");
}

void TestExporterExcel::text_cells()
{
    QFETCH(QString, text);
    Scan scan;
    CFDI cfdi = ingreso(QStringLiteral("T-1"), kClienteA, 1.0, QString());
    cfdi.emisor_nombre = text;
    scan.cfdis = {cfdi};
    scan.concepts = {concepto(QStringLiteral("T-1"), text, 1.0)};
    // Changed after the record was copied into the scan, so the exported invoice keeps a normal
    // RFC. Only the KPIs, computed from this copy, carry the text as a client's RFC.
    cfdi.receptor_rfc = text;
    const QString path = _dir.filePath(QStringLiteral("text.xlsx"));
    export_to_excel(path, scan.cfdis, scan.concepts, compute_kpis({cfdi}));

    const XlsxWorkbook book(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    // Invoice field, concept field and an RFC of the top list.
    const std::pair<const char*, const char*> places[] = {
        {"Ingresos", "G2"}, {"Conceptos", "F2"}, {"KPIs", "A21"}};
    // A21 follows from the layout of the KPIs sheet: the undated invoice makes one month row at
    // 16, two blank rows follow, the client block starts at 19, its header is on 20 and the first
    // client on 21.
    for (const auto& [sheet, ref] : places) {
        const XlsxCell cell =
            book.sheet(QString::fromLatin1(sheet))->cells.value(QString::fromLatin1(ref));
        QVERIFY2(cell.is_text() && !cell.is_formula, sheet);
        QCOMPARE(cell.text, text);
    }
    QVERIFY(!book.part(QStringLiteral("xl/worksheets/sheet1.xml")).contains("hyperlink"));
}

// The limit of 32,767 characters in a cell is Excel's own. The rows take a text exactly at the
// limit, one over and far over.
void TestExporterExcel::fit_cell_text_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("cut");
    // Each emoji takes two UTF-16 units, so 20,000 of them make 40,000 units. A cut at a fixed
    // position could fall between the two halves of one.
    const QString emoji = QStringLiteral("😀");
    QTest::newRow("at the limit") << QString(32767, u'x') << false;
    QTest::newRow("one over") << QString(32768, u'x') << true;
    QTest::newRow("far over") << QString(200000, u'y') << true;
    QTest::newRow("pairs across the cut") << emoji.repeated(20000) << true;
    QTest::newRow("empty") << QString() << false;
}

void TestExporterExcel::fit_cell_text()
{
    QFETCH(QString, text);
    QFETCH(bool, cut);
    const QString fitted = kontaro::fit_cell_text(text);
    // The bound covers the whole result, marker included, so the text has to be cut early enough
    // to leave room for the marker.
    QVERIFY(fitted.size() <= 32767);
    // A text that fits must come back unchanged, with no marker. This includes the one of exactly
    // 32,767 characters and the empty one.
    if (!cut) {
        QCOMPARE(fitted, text);
        return;
    }
    const qsizetype marker = fitted.indexOf(QStringLiteral("… [texto recortado"));
    // Also fails when the marker is missing, since indexOf then gives -1. The bound makes sure
    // that the cut keeps nearly all the text a cell can hold.
    QVERIFY(marker > 30000);
    QVERIFY(text.startsWith(fitted.left(marker)));
    // A high surrogate just before the marker would be half an emoji, left without its partner and
    // shown as a broken character.
    QVERIFY(!fitted[marker - 1].isHighSurrogate());
    // The marker states the original length with English grouping, such as "32,768". The length
    // counts UTF-16 units, so the emoji row gives "40,000" and not 20,000.
    QVERIFY2(fitted.contains(QLocale(QLocale::English).toString(text.size())),
             qPrintable(fitted.mid(marker)));

    // The cut text reaches the workbook whole, marker included.
    Scan scan;
    scan.cfdis = {ingreso(QStringLiteral("L-1"), kClienteA, 1.0, QString())};
    scan.concepts = {concepto(QStringLiteral("L-1"), text, 1.0)};
    const QString path = _dir.filePath(QStringLiteral("long.xlsx"));
    export_scan(path, scan);
    const XlsxWorkbook book(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    // Comparing with the result of fit_cell_text ties the two together: the exporter must apply
    // the same cut, and only once.
    QCOMPARE(book.sheet(QStringLiteral("Conceptos"))->cells.value(QStringLiteral("F2")).text,
             fitted);
}

// Each row gives invoices and the cells they must produce. The month table starts on row 16 and
// the blocks below it move with its length: the client ranking begins on row 18 plus the number of
// months, so 18, 19 or 21 in these cases.
void TestExporterExcel::kpi_sheet_data()
{
    QTest::addColumn<CfdiList>("cfdis");
    QTest::addColumn<QStringList>("cells");
    QTest::addColumn<int>("month_rows");
    // UUIDs the SAT metadata lists as cancelled.
    QTest::addColumn<QStringList>("cancelled");

    // Rows 1 to 15 do not depend on the months.
    const QStringList fixed = {
        QStringLiteral("A1 h Indicador"),
        QStringLiteral("B1 h Valor"),
        QStringLiteral("C1 -"),
        QStringLiteral("A2 t Total Ingresos"),
        QStringLiteral("A3 t Total Egresos"),
        QStringLiteral("A4 t Neto"),
        // The user's taxes: a row per tax, a column per side.
        QStringLiteral("A5 h Impuestos (menos notas de crédito)"),
        QStringLiteral("B5 h Ventas (emitidas)"),
        QStringLiteral("C5 h Compras (recibidas)"),
        QStringLiteral("A6 t IVA trasladado"),
        QStringLiteral("A7 t IEPS trasladado"),
        QStringLiteral("A8 t IVA retenido"),
        QStringLiteral("A9 t ISR retenido"),
        QStringLiteral("B9 m 0"),
        QStringLiteral("C9 m 0"),
        QStringLiteral("D9 -"),
        QStringLiteral("A10 h Calidad de datos"),
        QStringLiteral("B10 -"),
        QStringLiteral("C10 h Alcance"),
        QStringLiteral("A11 t Invalidos"),
        QStringLiteral("B11 n 4"),
        QStringLiteral("C11 t Toda la carga"),
        QStringLiteral("A12 t Duplicados"),
        QStringLiteral("B12 n 5"),
        QStringLiteral("A13 t Cfdi33"),
        QStringLiteral("B13 n 6"),
        QStringLiteral("C13 t Toda la carga"),
        QStringLiteral("A14 -"),
        QStringLiteral("A15 h Mes"),
        QStringLiteral("B15 h Ingresos"),
        QStringLiteral("C15 h Egresos"),
    };

    // The undated 10 comes first with an empty month cell, then January with 50 and February with
    // 100. I-2, one second before midnight on 31 January, must stay in January. The client
    // AAA010101AAA has 100 + 10 = 110, dated or not.
    QTest::newRow("months ascending, undated first, two top blocks")
        << sample_scan().cfdis
        << fixed + QStringList{QStringLiteral("B2 m 160"),
                               QStringLiteral("B3 m 30"),
                               QStringLiteral("B4 m 130"),
                               QStringLiteral("A16 -"),
                               QStringLiteral("B16 m 10"),
                               QStringLiteral("C16 m 0"),
                               QStringLiteral("A17 t 2024-01"),
                               QStringLiteral("B17 m 50"),
                               QStringLiteral("C17 m 0"),
                               QStringLiteral("A18 t 2024-02"),
                               QStringLiteral("B18 m 100"),
                               QStringLiteral("C18 m 30"),
                               QStringLiteral("A19 -"),
                               QStringLiteral("A20 -"),
                               QStringLiteral("A21 h Top 5 Clientes"),
                               QStringLiteral("B21 -"),
                               QStringLiteral("A22 h RFC"),
                               QStringLiteral("B22 h Total"),
                               QStringLiteral("A23 t AAA010101AAA"),
                               QStringLiteral("B23 m 110"),
                               QStringLiteral("A24 t BBB010101BBB"),
                               QStringLiteral("B24 m 50"),
                               QStringLiteral("A25 -"),
                               QStringLiteral("A26 h Top 5 Proveedores"),
                               QStringLiteral("A27 h RFC"),
                               QStringLiteral("B27 h Total"),
                               QStringLiteral("A28 t PRO010101CCC"),
                               QStringLiteral("B28 m 30"),
                               QStringLiteral("A29 -"),
                               QStringLiteral("A30 h Notas de crédito"),
                               QStringLiteral("A31 t NC Emitidas"),
                               QStringLiteral("B31 m 0"),
                               QStringLiteral("A32 t NC Recibidas"),
                               QStringLiteral("B32 m 0"),
                               QStringLiteral("A33 t Ingresos netos"),
                               QStringLiteral("B33 m 160"),
                               QStringLiteral("A34 t Egresos netos"),
                               QStringLiteral("B34 m 30"),
                               QStringLiteral("A35 -")}
        << 3 << QStringList();

    // The unclassified invoice has a date but creates no month row. The headers of both rankings
    // remain, so the sheet keeps its structure without data.
    QTest::newRow("no classified invoice: no month rows, no chart")
        << CfdiList{make_cfdi(QStringLiteral("N"), kNoClasificado, 5.0,
                              QStringLiteral("2024-01-01"))}
        << fixed + QStringList{QStringLiteral("B2 m 0"),
                               QStringLiteral("B4 m 0"),
                               QStringLiteral("A16 -"),
                               QStringLiteral("A17 -"),
                               QStringLiteral("A18 h Top 5 Clientes"),
                               QStringLiteral("A19 h RFC"),
                               QStringLiteral("B19 h Total"),
                               QStringLiteral("A20 -"),
                               QStringLiteral("A21 h Top 5 Proveedores"),
                               QStringLiteral("A22 h RFC"),
                               QStringLiteral("B22 h Total"),
                               QStringLiteral("A23 -")}
        << 0 << QStringList();

    CfdiList six_clients;
    // Totals run from 10 to 60 and add up to 210. The ranking takes the five largest, from CLI6
    // with 60 down to CLI2 with 20; CLI1 must be missing, which the empty A26 confirms.
    for (int i = 1; i <= 6; ++i)
        six_clients.append(ingreso(QStringLiteral("C%1").arg(i), QStringLiteral("CLI%1").arg(i),
                                   i * 10.0, QStringLiteral("2024-03-0%1").arg(i)));
    // A supplier without an RFC still counts: its 7 brings the net to 203 and takes a ranking row
    // with an empty name and a filled amount.
    six_clients.append(egreso(QStringLiteral("E"), QString(), 7.0, QStringLiteral("2024-03-09")));
    QTest::newRow("one month, six clients, supplier without RFC")
        << six_clients
        << fixed + QStringList{QStringLiteral("B4 m 203"),
                               QStringLiteral("A16 t 2024-03"),
                               QStringLiteral("B16 m 210"),
                               QStringLiteral("C16 m 7"),
                               QStringLiteral("A17 -"),
                               QStringLiteral("A18 -"),
                               QStringLiteral("A19 h Top 5 Clientes"),
                               QStringLiteral("A21 t CLI6"),
                               QStringLiteral("B21 m 60"),
                               QStringLiteral("A25 t CLI2"),
                               QStringLiteral("B25 m 20"),
                               QStringLiteral("A26 -"),
                               QStringLiteral("A27 h Top 5 Proveedores"),
                               QStringLiteral("A29 -"),
                               QStringLiteral("B29 m 7"), // empty RFC, cell left empty
                               QStringLiteral("A30 -"),
                               QStringLiteral("B30 -")}
        << 1 << QStringList();

    // The count takes the free row under the others; the months stay put.
    CFDI dollars = ingreso(QStringLiteral("USD"), kClienteA, 10.0, QStringLiteral("2024-04-01"));
    // With a rate of 20, the 10 dollars count as 200 pesos in the total and in the month.
    dollars.moneda = QStringLiteral("USD");
    dollars.tipo_cambio = 20.0;
    CFDI euros = egreso(QStringLiteral("EUR"), kProveedor, 30.0, QStringLiteral("2024-04-02"));
    // No rate is set, so the 30 euros cannot be turned into pesos. They add nothing to the
    // expenses, where B3 stays 0, and are counted in row 14 instead.
    euros.moneda = QStringLiteral("EUR");
    QStringList with_note = fixed;
    // The shared list says that A14 is empty, which would contradict the note this case expects
    // there.
    with_note.removeOne(QStringLiteral("A14 -"));
    QTest::newRow("sin tipo de cambio counted, amounts in pesos")
        << CfdiList{dollars, euros}
        << with_note + QStringList{QStringLiteral("A14 t Sin tipo de cambio"),
                                   QStringLiteral("B14 n 1"),
                                   QStringLiteral("C14 t Periodo"),
                                   QStringLiteral("B2 m 200"),
                                   QStringLiteral("B3 m 0"),
                                   QStringLiteral("A16 t 2024-04"),
                                   QStringLiteral("B16 m 200"),
                                   QStringLiteral("C16 m 0")}
        << 1 << QStringList();

    // A quality count too, but after every other block: the row under the
    // others may be taken.
    QTest::newRow("cancelled invoice left out, counted last")
        << CfdiList{ingreso(QStringLiteral("VIVA"), kClienteA, 10.0, QStringLiteral("2024-04-01")),
                    ingreso(QStringLiteral("CANCELADA"), kClienteA, 50.0,
                            QStringLiteral("2024-05-01"))}
        << fixed + QStringList{QStringLiteral("B2 m 10"),  QStringLiteral("A16 t 2024-04"),
                               QStringLiteral("B16 m 10"), QStringLiteral("A17 -"),
                               QStringLiteral("B21 m 10"), QStringLiteral("B29 m 10"),
                               QStringLiteral("A31 -"),    QStringLiteral("A32 t Cancelados"),
                               QStringLiteral("B32 n 1"),  QStringLiteral("C32 t Periodo"),
                               QStringLiteral("A33 -")}
        << 1 << QStringList{QStringLiteral("CANCELADA")};
}

// In the last data row the cancelled invoice is the only one dated May, so it must add no month
// row and no chart point, just the count on row 32.
void TestExporterExcel::kpi_sheet()
{
    QFETCH(CfdiList, cfdis);
    QFETCH(QStringList, cells);
    QFETCH(int, month_rows);
    QFETCH(QStringList, cancelled);

    const QString path = _dir.filePath(QStringLiteral("kpis.xlsx"));
    // Uses compute_period_kpis because it accepts the set of cancelled UUIDs. The counts 4, 5 and
    // 6 are those the shared cells expect in B11 to B13.
    export_to_excel(path, cfdis, {},
                    compute_period_kpis(cfdis, 4, 5, 6, QString(),
                                        QSet<QString>(cancelled.cbegin(), cancelled.cend())));
    const XlsxWorkbook book(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const XlsxSheet& sheet = *book.sheet(QStringLiteral("KPIs"));
    expect_cells(sheet, cells);
    // A failure inside expect_cells ends only that helper. Without this return the chart checks
    // would run on a sheet already known to be wrong and bury the first message.
    if (QTest::currentTestFailed())
        return;

    // A chart needs at least one month to refer to, so without months there must be none at all
    // rather than an empty one.
    if (month_rows == 0) {
        QVERIFY(sheet.charts.isEmpty());
        return;
    }
    QCOMPARE(sheet.charts.size(), 1);
    const XlsxChart& chart = sheet.charts.first();
    QCOMPARE(chart.bar_direction, QStringLiteral("col"));
    QCOMPARE(chart.grouping, QStringLiteral("clustered"));
    QCOMPARE(chart.title, QStringLiteral("Totales por mes"));
    QCOMPARE(chart.x_axis_title, QStringLiteral("Mes"));
    QCOMPARE(chart.y_axis_title, QStringLiteral("Monto"));
    QCOMPARE(chart.legend_position, QStringLiteral("b"));
    // Top-left corner at E15, 25 px right and 10 px down (9525 EMU a pixel).
    QCOMPARE(chart.from_column, 4);
    // Anchors count from zero: column 4 is E and row 14 is the fifteenth, level with the header of
    // the month table.
    QCOMPARE(chart.from_row, 14);
    QCOMPARE(chart.column_offset, 25 * 9525);
    QCOMPARE(chart.row_offset, 10 * 9525);

    // Months start on row 16, so three of them end on row 18.
    const QString last = QString::number(15 + month_rows);
    QCOMPARE(chart.series.size(), 2);
    // Name, column and colour of each series in the order they are drawn: income from column B in
    // green, expense from column C in red.
    const std::tuple<const char*, const char*, const char*> expected[] = {
        {"Ingresos", "B", "4CAF50"}, {"Egresos", "C", "F44336"}};
    for (int i = 0; i < 2; ++i) {
        const auto& [name, column, colour] = expected[i];
        const XlsxSeries& series = chart.series[i];
        QCOMPARE(series.name, QString::fromLatin1(name));
        // A single month is a single-cell reference.
        const auto range = [&](const char* col) {
            // For column B and three months this gives KPIs!$B$16:$B$18, and for a single month
            // just KPIs!$B$16. The dollar signs make the reference absolute.
            const QString first = QStringLiteral("KPIs!$%1$16").arg(QLatin1String(col));
            return month_rows == 1
                       ? first
                       : first + QStringLiteral(":$%1$%2").arg(QLatin1String(col), last);
        };
        QCOMPARE(series.categories, range("A"));
        QCOMPARE(series.values, range(column));
        QCOMPARE(series.fill_rgb, QString::fromLatin1(colour));
        // Values are cached in the chart for viewers that do not recalculate.
        QCOMPARE(series.cached_values.size(), month_rows);
    }
}

// Exports through a symbolic link onto an existing file. The link, the permissions and the
// contents of the folder must survive; only the bytes of the target change.
void TestExporterExcel::replaces_previous_file()
{
    const QString folder = _dir.filePath(QStringLiteral("replace"));
    QVERIFY(QDir().mkpath(folder));
    const QString path = write_file(folder, QStringLiteral("libro.xlsx"), "previous");
    // A mode that a newly created file is unlikely to get by default, so an export that replaces
    // the file without carrying over its permissions shows up below.
    QVERIFY(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup));
    const QString link = QDir(folder).filePath(QStringLiteral("enlace.xlsx"));
    // The link holds a relative name, which is resolved from the folder of the link and not from
    // the working directory of the process.
    QVERIFY(QFile::link(QStringLiteral("libro.xlsx"), link));

    export_scan(link, sample_scan());
    // Replacing the link itself by a regular file would leave libro.xlsx with its old content and
    // cut the connection between the two names.
    QVERIFY(QFileInfo(link).isSymLink());
    // Nothing but the two original names may remain, so a temporary file written beside the target
    // has to be gone.
    QCOMPARE(listing(folder),
             (QStringList{QStringLiteral("enlace.xlsx"), QStringLiteral("libro.xlsx")}));
    // Qt reports the rights of the current user beside those of the owner. The User flags are
    // therefore expected although only the Owner ones were set.
    QCOMPARE(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser |
                                           QFile::WriteUser | QFile::ReadGroup);
    const XlsxWorkbook book(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    QCOMPARE(book.sheets.size(), 10);
}

void TestExporterExcel::failures_data()
{
    QTest::addColumn<QString>("target"); // relative to the case's folder
    QTest::addColumn<QString>("setup");  // what the case's folder holds besides keep.xlsx
    QTest::addColumn<QString>("named");  // text the description must name

    QTest::newRow("target is a folder")
        << QStringLiteral("carpeta.xlsx") << QStringLiteral("folder")
        << QStringLiteral("carpeta.xlsx");
    QTest::newRow("path under a regular file")
        << QStringLiteral("archivo/libro.xlsx") << QStringLiteral("file")
        << QStringLiteral("libro.xlsx");
    // The setup is empty, so nothing creates the folder. The message must name the missing folder,
    // which tells the user more than the name of the file.
    QTest::newRow("folder that vanished")
        << QStringLiteral("borrada/libro.xlsx") << QString() << QStringLiteral("borrada");
    QTest::newRow("read-only folder")
        << QStringLiteral("libro.xlsx") << QStringLiteral("read-only folder")
        << QStringLiteral("libro.xlsx");
    // The folder itself stays writable, so the system would allow a rename over this file. The
    // refusal has to come from looking at the file's own permissions.
    QTest::newRow("read-only previous file")
        << QStringLiteral("keep.xlsx") << QStringLiteral("read-only file")
        << QStringLiteral("keep.xlsx");
}

// Whatever the cause, the export must throw ExportError with a full sentence that names the path,
// and leave the folder and the earlier workbook as they were.
void TestExporterExcel::failures()
{
    QFETCH(QString, target);
    QFETCH(QString, setup);
    QFETCH(QString, named);

    // A folder for each data row, so that permissions taken away here do not reach the one the
    // other tests share.
    QTemporaryDir root;
    const QString folder = root.path();
    const QString keep = write_file(folder, QStringLiteral("keep.xlsx"), "previous workbook");
    if (setup == QLatin1String("folder"))
        QVERIFY(QDir(folder).mkdir(QStringLiteral("carpeta.xlsx")));
    if (setup == QLatin1String("file"))
        write_file(folder, QStringLiteral("archivo"), "not a folder");
    const auto read_only = QFile::ReadOwner | QFile::ExeOwner | QFile::ReadUser | QFile::ExeUser;
    if (setup == QLatin1String("read-only folder"))
        QVERIFY(QFile::setPermissions(folder, read_only));
    if (setup == QLatin1String("read-only file"))
        QVERIFY(QFile::setPermissions(keep, QFile::ReadOwner | QFile::ReadUser));
    // Gives the folder its write permission back before the temporary folder is deleted; otherwise
    // its contents could not be removed. It is declared after root and so runs before root's
    // destructor, also when a check or a skip returns early.
    const auto restore = qScopeGuard(
        [&] { QFile::setPermissions(folder, read_only | QFile::WriteOwner | QFile::WriteUser); });
    // Root may write whatever the permission bits say, so the failure could not happen. The bits
    // are tested in practice, after they were set, instead of asking for the user's identity.
    if (setup.startsWith(QLatin1String("read-only")) &&
        QFileInfo(setup == QLatin1String("read-only folder") ? folder : keep).isWritable())
        QSKIP("permissions do not stop this user (root) from writing");

    // Taken after the setup, so that the comparison at the end shows only what the failed export
    // left or removed.
    const QStringList before = listing(folder);
    try {
        export_scan(QDir(folder).filePath(target), sample_scan());
        // Reached only if no exception was thrown. It records the failure and returns; it does not
        // throw, so the handler below never sees it.
        QFAIL("the export should have failed");
    } catch (const ExportError& error) {
        QVERIFY2(error.description().contains(named), qPrintable(error.description()));
        QVERIFY2(error.description().endsWith(u'.'), qPrintable(error.description()));
    }
    QCOMPARE(listing(folder), before);
    QCOMPARE(read_all(keep), QByteArray("previous workbook"));
}

void TestExporterExcel::size_limit_data()
{
    // A limit on the size of any file the process writes stands in for a
    // full disk. It stops either the workbook itself, or only the writer's
    // temporary files, whose loss the writer itself does not notice.
    QTest::addColumn<bool>("incompressible");
    QTest::addColumn<int>("limit_kib");
    QTest::addColumn<QString>("reason");
    // The 120 random texts of 5,000 characters carry about 450 KiB of information, so no
    // compression brings the workbook under 280 KiB. A single sheet holds 40 of them, about 195
    // KiB plus markup, and fits.
    QTest::newRow("workbook larger than the limit")
        << true << 280 << QStringLiteral("supera el tamaño");
    // The reverse case: the markup of 20,000 rows exceeds 900 KiB while it is plain, but
    // compresses well. The finished file would fit and only the intermediate ones do not.
    QTest::newRow("only the temporary files larger")
        << false << 900 << QStringLiteral("archivos temporales");
}

void TestExporterExcel::size_limit()
{
    QFETCH(bool, incompressible);
    QFETCH(int, limit_kib);
    QFETCH(QString, reason);
    QTemporaryDir root;
    const QString folder = root.path();
    const QString keep = write_file(folder, QStringLiteral("libro.xlsx"), "previous workbook");

    // Draws from the 75 characters from "0" to "z". The two angle brackets in that range are
    // swapped for braces, and the ampersand lies outside it, so nothing needs escaping and the
    // length in the file is the length asked for.
    const auto random_text = [](int length) {
        QString text(length, Qt::Uninitialized);
        for (QChar& c : text)
            c = QChar(u'0' + QRandomGenerator::global()->bounded(75)); // no <, >, &
        return text.replace(u'<', u'}').replace(u'>', u'{');
    };
    Scan scan;
    if (incompressible) {
        // Three sheets of long random texts: each part stays under the
        // limit, the compressed workbook does not.
        for (int i = 0; i < 40; ++i) {
            CFDI in = ingreso(QStringLiteral("I%1").arg(i), kClienteA, i, QString());
            in.emisor_nombre = random_text(5000);
            CFDI out = egreso(QStringLiteral("E%1").arg(i), kProveedor, i, QString());
            out.emisor_nombre = random_text(5000);
            scan.cfdis << in << out;
            scan.concepts << concepto(in.uuid, random_text(5000), i);
        }
    } else {
        scan = sample_scan();
        // Many short rows rather than long texts: the repeated markup around each value is what
        // makes the part large and yet easy to compress.
        for (int i = 0; i < 20000; ++i)
            scan.concepts.append(concepto(QStringLiteral("I-1"), random_text(13), i));
    }

    // The limit applies to the whole process and, once the hard value is lowered, an ordinary user
    // cannot raise it again. A child takes it and ends, and the parent can still write.
    const pid_t child = fork();
    QVERIFY(child >= 0);
    if (child == 0) {
        // By default this signal kills a process that writes past the limit. Ignored, it lets the
        // write fail with an error, as on a full disk, which the exporter must then report.
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit = {rlim_t(limit_kib) * 1024, rlim_t(limit_kib) * 1024};
        setrlimit(RLIMIT_FSIZE, &limit);
        // Exit codes tell the outcomes apart: 0 for the expected error, 1 if the export succeeded,
        // 2 for an error with another text and 3 for another exception.
        int code = 1;
        try {
            export_scan(keep, scan);
        } catch (const ExportError& error) {
            code = error.description().contains(QStringLiteral("libro.xlsx")) &&
                           error.description().contains(reason)
                       ? 0
                       : 2;
            if (code != 0)
                std::fprintf(stderr, "%s\n", error.what());
        } catch (...) {
            code = 3;
        }
        // Ends the child at once, without exit handlers or destructors. Returning instead would
        // run the remaining tests twice and delete the temporary folder while the parent still
        // needs it.
        _exit(code);
    }
    int status = 0;
    QCOMPARE(waitpid(child, &status, 0), child);
    // False when a signal ended the child, for instance a crash in the exporter, in which case the
    // exit code would mean nothing.
    QVERIFY(WIFEXITED(status));
    QCOMPARE(WEXITSTATUS(status), 0);
    // The failed export must leave the earlier workbook untouched and no partial file beside it.
    QCOMPARE(listing(folder), QStringList{QStringLiteral("libro.xlsx")});
    QCOMPARE(read_all(keep), QByteArray("previous workbook"));

    // Without the limit the same data is written whole.
    export_scan(keep, scan);
    QVERIFY(check_zip_package(keep).isEmpty());
    // For the random data the finished file must really exceed the limit, or the first case would
    // not test what it says. The compressible case is exempt, since there the finished file is
    // meant to stay small.
    QVERIFY(QFileInfo(keep).size() > qint64(limit_kib) * 1024 || !incompressible);
}

// Damage falls into two groups: a broken archive, and a sound archive whose XML part is
// incomplete. The second needs a check of the content, because the checksum of a cut part still
// matches.
void TestExporterExcel::package_check_data()
{
    QTest::addColumn<QString>("damage");
    QTest::addColumn<QByteArray>("member"); // XML of a one-member package, when given
    QTest::addColumn<bool>("whole");
    // Leaves worksheet and sheetData open on purpose. Each case adds its own ending, and only
    // those that close both are whole.
    const QByteArray head = "<?xml version=\"1.0\"?>\n<worksheet xmlns=\"m\"><sheetData>";
    QTest::newRow("as written") << QString() << QByteArray() << true;
    QTest::newRow("file cut short") << QStringLiteral("truncate") << QByteArray() << false;
    QTest::newRow("flipped byte in compressed data")
        << QStringLiteral("flip") << QByteArray() << false;
    QTest::newRow("not a zip") << QStringLiteral("text") << QByteArray() << false;
    // What a full temporary folder leaves: a sound zip around a cut part.
    QTest::newRow("part cut inside a row")
        << QStringLiteral("member") << head + "<row r=\"1\"><c r=\"A1\"><v>1" << false;
    // Every row is closed here and only the end tags of the outer elements are missing, so
    // checking for a complete last row would not notice the cut.
    QTest::newRow("part cut after a whole row")
        << QStringLiteral("member") << head + "<row r=\"1\"><c r=\"A1\"><v>1</v></c></row>"
        << false;
    QTest::newRow("whole part, blank after the root")
        << QStringLiteral("member") << head + "</sheetData></worksheet>\r\n"
        << true;
    // A root closed in its own tag has no separate end tag, so a check that merely looks for one
    // would refuse a valid part.
    QTest::newRow("self-closed root")
        << QStringLiteral("member") << QByteArray("<?xml version=\"1.0\"?><Types a=\"1\"/>")
        << true;
    // A part whose compressed bytes span several of the slices it is read in.
    QByteArray rows = head;
    // A fixed seed gives the same bytes on every run. The product wraps around at 32 bits, which
    // is defined for unsigned numbers.
    quint32 seed = 20240101;
    for (int row = 1; row <= 40000; ++row) {
        QByteArray value; // six pseudo-random numbers: ~1.1 MB once deflated
        for (int part = 0; part < 6; ++part) {
            // The numbers look random so that they compress badly and the deflated part stays
            // large. The shift drops the lowest bits, which repeat quickly in a generator of this
            // kind.
            seed = seed * 1664525u + 1013904223u;
            value += QByteArray::number(seed >> 3, 36);
        }
        rows += "<row r=\"" + QByteArray::number(row) + "\"><c><v>" + value + "</v></c></row>";
    }
    QTest::newRow("large part, whole")
        << QStringLiteral("member") << rows + "</sheetData></worksheet>" << true;
    // The same rows without the closing tags, so only the very end of a long part reveals the cut.
    QTest::newRow("large part, cut") << QStringLiteral("member") << rows << false;
}

void TestExporterExcel::package_check()
{
    QFETCH(QString, damage);
    QFETCH(QByteArray, member);
    QFETCH(bool, whole);
    const QString path = _dir.filePath(QStringLiteral("check.xlsx"));
    // Removes what the previous data row left. With ZIP_CREATE an existing file would be opened
    // and added to, not replaced.
    QFile::remove(path);
    if (damage == QLatin1String("member")) {
        int error = 0;
        zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_CREATE, &error);
        QVERIFY(archive);
        // The final 0 leaves the buffer in the caller's hands. libzip reads it when the archive is
        // closed, so member has to stay alive and unchanged until then.
        zip_source_t* source = zip_source_buffer(archive, member.constData(),
                                                 static_cast<zip_uint64_t>(member.size()), 0);
        QVERIFY(zip_file_add(archive, "xl/worksheets/sheet1.xml", source, 0) >= 0);
        // The file is written here, not when the part is added, so this is where a write error
        // would appear.
        QCOMPARE(zip_close(archive), 0);
    } else if (damage == QLatin1String("text")) {
        // Begins with the two letters of a zip signature, so a check of the first bytes alone
        // would be misled.
        write_file(_dir.path(), QStringLiteral("check.xlsx"), "PK not really");
    } else {
        // Also covers the undamaged case: with an empty damage text the bytes are written back as
        // they were read.
        export_scan(path, sample_scan());
        QByteArray bytes = read_all(path);
        // The directory of a zip file is at its end, so losing the last third takes away the list
        // of members.
        if (damage == QLatin1String("truncate"))
            bytes.chop(bytes.size() / 3);
        if (damage == QLatin1String("flip")) {
            // Inside the first member's compressed data, past its local header.
            const auto u16 = [&](int at) {
                // Zip headers store numbers with the low byte first. The cast to uchar keeps bytes
                // from 0x80 up from turning negative and spoiling the sum.
                return int(uchar(bytes[at])) | int(uchar(bytes[at + 1])) << 8;
            };
            // A local header has 30 fixed bytes, with the lengths of the name and of the extra
            // field at offsets 26 and 28. With a 19-byte name and no extra field the sixth data
            // byte is at 30 + 19 + 0 + 5 = 54.
            const int data = 30 + u16(26) + u16(28) + 5;
            // XOR with a value other than zero changes the byte whatever it was, so the damage
            // cannot turn out to be no change.
            bytes[data] = static_cast<char>(bytes[data] ^ 0x5A);
        }
        write_file(_dir.path(), QStringLiteral("check.xlsx"), bytes);
    }
    // An empty text means that the package is whole; otherwise it describes the fault, which is
    // printed when the verdict is not the expected one.
    const QString fault = check_zip_package(path);
    QVERIFY2(fault.isEmpty() == whole, qPrintable(fault));
}

// The header takes one of the rows, so a limit of 5 leaves 4 for data. The parts are the data rows
// divided by that, rounded up: 4 rows need no split, 5 need two sheets, 12 fill three and 13 need
// a fourth.
void TestExporterExcel::split_sheets_data()
{
    QTest::addColumn<QString>("rows");   // data rows of each table that has any
    QTest::addColumn<int>("sheet_rows"); // rows a sheet holds, header included
    QTest::addColumn<QString>("split");  // sheets expected split, with their parts

    QTest::newRow("exactly at the limit") << QStringLiteral("Conceptos=4") << 5 << QString();
    QTest::newRow("one row over") << QStringLiteral("Conceptos=5") << 5
                                  << QStringLiteral("Conceptos=2");
    QTest::newRow("several parts, the last one full")
        << QStringLiteral("Conceptos=12") << 5 << QStringLiteral("Conceptos=3");
    QTest::newRow("several parts, the last one short")
        << QStringLiteral("Conceptos=13") << 5 << QStringLiteral("Conceptos=4");
    // The smallest useful limit: a header and one data row on each sheet.
    QTest::newRow("one row a sheet")
        << QStringLiteral("Conceptos=3") << 2 << QStringLiteral("Conceptos=3");
    QTest::newRow("Ingresos") << QStringLiteral("Ingresos=9") << 5 << QStringLiteral("Ingresos=3");
    QTest::newRow("Egresos") << QStringLiteral("Egresos=5") << 5 << QStringLiteral("Egresos=2");
    QTest::newRow("Archivos") << QStringLiteral("Archivos=9") << 5 << QStringLiteral("Archivos=3");
    QTest::newRow("Otros") << QStringLiteral("Otros=5") << 5 << QStringLiteral("Otros=2");
    QTest::newRow("Pagos") << QStringLiteral("Pagos=6") << 5 << QStringLiteral("Pagos=2");
    // Ingresos exactly fills its sheet and must not be split, while 7 and 10 rows give two and
    // three parts. Continuations of one table must not disturb the sheets around it.
    QTest::newRow("two tables, one at the limit")
        << QStringLiteral("Ingresos=4 Egresos=7 Conceptos=10") << 5
        << QStringLiteral("Egresos=2 Conceptos=3");
}

// Exports the same load twice, with the normal limit and with the small one, and uses the unsplit
// workbook as the reference for names, widths, charts and rows.
void TestExporterExcel::split_sheets()
{
    QFETCH(QString, rows);
    QFETCH(int, sheet_rows);
    QFETCH(QString, split);
    const Load load = load_with_rows(rows);
    const QString whole_path = _dir.filePath(QStringLiteral("whole.xlsx"));
    const QString split_path = _dir.filePath(QStringLiteral("split.xlsx"));
    QVERIFY(export_load(whole_path, load).split_sheets.isEmpty());
    const ExcelExport written = export_load(split_path, load, sheet_rows);
    const XlsxWorkbook whole(whole_path);
    const XlsxWorkbook book(split_path);
    QVERIFY2(whole.error.isEmpty(), qPrintable(whole.error));
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));

    // Each continuation right after the sheet it continues.
    QHash<QString, int> parts;
    QStringList said;
    for (const QString& item : split.split(u' ', Qt::SkipEmptyParts)) {
        // From "Conceptos=3" come both the number of parts and the sentence expected in the
        // notice. The split text lists tables in workbook order because the sentences are compared
        // in that order.
        parts.insert(item.section(u'=', 0, 0), item.section(u'=', 1).toInt());
        said.append(QStringLiteral("La hoja «%1» pasaba del límite de %2 filas de Excel y se "
                                   "dividió en %3 hojas.")
                        .arg(item.section(u'=', 0, 0))
                        .arg(sheet_rows)
                        .arg(item.section(u'=', 1)));
    }
    QStringList expected_names;
    for (const XlsxSheet& sheet : whole.sheets) {
        expected_names.append(sheet.name);
        // The first part keeps the plain name and numbering starts at 2, as in "Conceptos (2)". A
        // table that is not listed counts as one part, so the loop adds nothing.
        for (int part = 2; part <= parts.value(sheet.name, 1); ++part)
            expected_names.append(QStringLiteral("%1 (%2)").arg(sheet.name).arg(part));
    }
    QStringList names;
    for (const XlsxSheet& sheet : book.sheets)
        names.append(sheet.name);
    QCOMPARE(names, expected_names);
    QCOMPARE(written.sheet_rows, sheet_rows);
    // Without any split both sides are empty, so the notice must stay silent when nothing
    // happened.
    QCOMPARE(split_sheets_notice(written), said.join(u' '));

    // Every table's rows, in order, none lost or repeated, under the same
    // header and column widths; the other sheets unchanged.
    for (const XlsxSheet& unsplit : whole.sheets) {
        const QMap<int, QStringList> expected = rows_of(unsplit);
        QList<QStringList> joined;
        const int count = parts.value(unsplit.name, 1);
        for (int part = 1; part <= count; ++part) {
            const QString name =
                part == 1 ? unsplit.name : QStringLiteral("%1 (%2)").arg(unsplit.name).arg(part);
            const XlsxSheet* sheet = book.sheet(name);
            QVERIFY2(sheet, qPrintable(name));
            // A continuation must be as readable as the first sheet, so its columns have the same
            // widths.
            QCOMPARE(sheet->widths, unsplit.widths);
            QCOMPARE(sheet->charts.size(), unsplit.charts.size());
            const QMap<int, QStringList> written_rows = rows_of(*sheet);
            // An unsplit sheet is compared complete, row numbers included. Only the parts of a
            // split one need the joining below.
            if (count == 1) {
                QCOMPARE(written_rows, expected);
                continue;
            }
            QCOMPARE(written_rows.value(1), expected.value(1));
            // Full sheets but the last, whose rows follow its header.
            const qsizetype data_rows = written_rows.size() - 1;
            QVERIFY2(part == count ? data_rows >= 1 && data_rows <= sheet_rows - 1
                                   : data_rows == sheet_rows - 1,
                     qPrintable(name));
            // The last row number equals the data rows plus the header, so no blank row lies
            // between them: 4 data rows must end on row 5.
            QCOMPARE(written_rows.lastKey(), int(data_rows) + 1);
            // Skips the header of each part. The map runs through the rows in ascending number, so
            // they are appended in the order of the sheet.
            for (auto it = std::next(written_rows.cbegin()); it != written_rows.cend(); ++it)
                joined.append(it.value());
        }
        // Row numbers are left out on both sides, since they start again on every part. What
        // remains is the sequence of rows, where a lost, repeated or moved one shows.
        if (count > 1)
            QCOMPARE(joined, QList<QStringList>(std::next(expected.cbegin()), expected.cend()));
    }
    QVERIFY(check_zip_package(split_path).isEmpty());
}

// Both owed sheets: one row per owed invoice in load order, then the
// balances by age; a foreign invoice without a rate shows no peso balance.
void TestExporterExcel::owed_sheets()
{
    // Half of 1160 is paid and 580 is owed. From 1 March to 15 April 2024 there are 45 days, so
    // the invoice belongs to the bucket shown as "31–60". These values are set by hand; the
    // exporter is tested without the code that computes them.
    OwedInvoice dated;
    dated.uuid = QStringLiteral("F-1");
    dated.fecha = QDateTime(QDate(2024, 3, 1), QTime(10, 0));
    dated.serie = QStringLiteral("A");
    dated.folio = QStringLiteral("7");
    dated.rfc = kClienteA;
    dated.nombre = QStringLiteral("Cliente «A» & Cía");
    dated.moneda = QStringLiteral("MXN");
    dated.total = 1160.0;
    dated.pagado = 580.0;
    dated.saldo = 580.0;
    dated.saldo_pesos = 580.0;
    dated.dias = 45;
    dated.antiguedad = AgeBucket::UpTo60;
    // Date, days and peso balance are left unset, so B3, L3 and K3 must be empty. The balance in
    // its own currency still shows as 100 in J3.
    OwedInvoice foreign;
    foreign.uuid = QStringLiteral("F-2");
    foreign.moneda = QStringLiteral("USD");
    foreign.total = foreign.saldo = 100.0;
    foreign.antiguedad = AgeBucket::Over90;
    PaymentViews payments;
    payments.as_of = QDate(2024, 4, 15);
    payments.por_cobrar.rows = {dated, foreign};
    // The array is indexed by the bucket's enum value. The sheet lists the buckets in that order
    // from row 6 on, so this one appears in B7.
    payments.por_cobrar.saldo_por_antiguedad[std::size_t(AgeBucket::UpTo60)] = 580.0;
    payments.por_cobrar.saldo_total = 580.0;
    payments.por_cobrar.sin_tipo_cambio = 1;

    const QString path = _dir.filePath(QStringLiteral("por_cobrar.xlsx"));
    export_to_excel(path, {}, {}, compute_kpis({}), {}, {}, payments);
    const XlsxWorkbook book(path);
    QVERIFY2(book.error.isEmpty(), qPrintable(book.error));
    const XlsxSheet& cobrar = *book.sheet(QStringLiteral("Por cobrar"));
    QVERIFY(is_header(cobrar.cells.value(QStringLiteral("A1"))));
    // On this sheet the date is a text with its time, unlike the date cells of the invoice sheets,
    // so it is compared as a string.
    QCOMPARE(cobrar.row_texts(2, 7),
             (QStringList{QStringLiteral("F-1"), QStringLiteral("2024-03-01 10:00:00"),
                          QStringLiteral("A"), QStringLiteral("7"), kClienteA, dated.nombre,
                          QStringLiteral("MXN")}));
    // Rows 2 and 3 hold the invoices, 4 is blank, 5 is the title, 6 to 9 are the four age buckets
    // and 10 is the total. One more invoice would move everything below it down by one.
    expect_cells(cobrar,
                 {QStringLiteral("H2 m 1160"), QStringLiteral("I2 m 580"),
                  QStringLiteral("J2 m 580"), QStringLiteral("K2 m 580"), QStringLiteral("L2 n 45"),
                  QStringLiteral("M2 t 31–60"), QStringLiteral("A3 t F-2"), QStringLiteral("B3 -"),
                  QStringLiteral("J3 m 100"), QStringLiteral("K3 -"), QStringLiteral("L3 -"),
                  QStringLiteral("M3 t más de 90"), QStringLiteral("A4 -"),
                  QStringLiteral("B7 m 580"), QStringLiteral("A9 t más de 90"),
                  QStringLiteral("B10 m 580")});
    QCOMPARE(cobrar.row_texts(5, 1).at(0),
             QStringLiteral("Saldo en pesos por antigüedad (días desde la fecha de la factura al "
                            "2024-04-15)"));
    QVERIFY(is_header(cobrar.cells.value(QStringLiteral("A10"))));
    // The note follows the total and tells how many invoices the peso balances leave out, here the
    // one in dollars.
    QVERIFY(cobrar.row_texts(11, 1).at(0).startsWith(QStringLiteral("1 facturas en moneda")));
    // Nothing owed: the header and the zero balances.
    const XlsxSheet& pagar = *book.sheet(QStringLiteral("Por pagar"));
    QCOMPARE(pagar.row_texts(1, 1).at(0), QStringLiteral("UUID"));
    // Without invoices the block moves up by two rows, which puts its total on row 8 instead of
    // 10, with a written zero and not an empty cell.
    expect_cells(pagar,
                 {QStringLiteral("A2 -"), QStringLiteral("A8 h Total"), QStringLiteral("B8 m 0")});
}

// Supplies a main without creating an application object, which these tests do not need. The class
// is declared in this source file, so the moc output has to be included after it.
QTEST_APPLESS_MAIN(TestExporterExcel)
#include "tst_exporter_excel.moc"
