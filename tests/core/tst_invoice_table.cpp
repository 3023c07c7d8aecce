/*
 * Checks the table made from a list of parsed invoices: the value and type of its cells, the
 * selection of rows by label, and the sharing of records between a table and its selections. The
 * tests build small fixtures, turn them into a table with cfdis_to_dataframe or the InvoiceTable
 * constructor, and read it back by cell, by record or as a labelled list. A table can carry labels
 * apart from those its records hold, and labelled_records is where the two come together. No test
 * leaves state behind for another.
 */
#include "core/classifier.h"
#include "core/invoice_table.h"

#include "support/test_support.h"

#include <QtTest>

using namespace kontaro;
using kontaro::test::make_cfdi;

namespace {

// Every field set to something distinct, so a cell read from the wrong
// field shows.
CFDI full_record()
{
    // The label and the total passed here come back as "Egresos" under Clasificación and 1160.5
    // under Total. The time is two seconds before midnight, so a conversion that moved it forward
    // would turn the Fecha cell into 2024-03-08.
    CFDI c = make_cfdi(QStringLiteral("6F1C-UUID"), kEgresos, 1160.5,
                       QStringLiteral("2024-03-07T23:59:58"));
    c.tipo = QStringLiteral("I");
    c.serie = QStringLiteral("A");
    c.folio = QStringLiteral("0042");
    c.emisor_rfc = QStringLiteral("EMI010101AAA");
    c.emisor_nombre = QStringLiteral("Proveedora Peña");
    c.emisor_regimen = QStringLiteral("601");
    c.receptor_rfc = QStringLiteral("REC010101BBB");
    c.receptor_nombre = QStringLiteral("Cliente Núñez");
    c.receptor_regimen = QStringLiteral("612");
    c.uso_cfdi = QStringLiteral("G03");
    // The amounts in this record are multiples of 1/8, which a double holds exactly, so the cells
    // can be compared without any rounding.
    c.subtotal = 1000.25;
    c.descuento = 0.5;
    c.moneda = QStringLiteral("USD");
    c.tipo_cambio = 17.125;
    c.forma_pago = QStringLiteral("03");
    c.metodo_pago = QStringLiteral("PUE");
    c.lugar_expedicion = QStringLiteral("06600");
    c.iva_trasladado = 160.0;
    c.isr_retenido = 10.5;
    c.iva_retenido = 16.25;
    c.ieps = 8.75;
    c.num_conceptos = 3;
    c.version = QStringLiteral("3.3");
    // Two entries are needed to show the separator: the Advertencias cell joins them with " | ".
    c.warnings = {
        QStringLiteral("⚠️ CFDI 3.3 detectado: procesado, pero se recomienda CFDI 4.0"),
        QStringLiteral("segunda")};
    return c;
}

// The reader's defaults: no date, no warnings.
CFDI bare_record()
{
    // Fields not set here keep what CFDI gives them by default. The rows marked bare read those
    // back: MXN, "No clasificado", 0.0 and empty texts.
    CFDI c;
    c.uuid = QStringLiteral("bare");
    return c;
}

// Reads the UUID column from the first row to the last, so comparing the result checks which rows
// are present and their order at once.
QStringList uuids(const InvoiceTable& table)
{
    QStringList out;
    for (int row = 0; row < table.row_count(); ++row)
        out.append(table.cell(row, ColUuid).toString());
    return out;
}

} // namespace

// Qt Test runs a slot once for each row added by the slot of the same name ending in _data.
// shares_records has no such partner and runs once.
class TestInvoiceTable : public QObject {
    Q_OBJECT
private slots:
    void cells_data();
    void cells();
    void select_data();
    void select();
    void shares_records();
    void labelled_records_data();
    void labelled_records();
};

void TestInvoiceTable::cells_data()
{
    QTest::addColumn<bool>("bare");
    QTest::addColumn<QString>("column");
    QTest::addColumn<QVariant>("value"); // its type is the cell's type

    // Wraps the text as a QString, because cells() compares types as well as values. The literals
    // hold accents, hence fromUtf8.
    const auto text = [](const char* s) { return QVariant(QString::fromUtf8(s)); };
    QTest::newRow("UUID") << false << QStringLiteral("UUID") << text("6F1C-UUID");
    QTest::newRow("date without its time")
        << false << QStringLiteral("Fecha") << text("2024-03-07");
    QTest::newRow("Tipo") << false << QStringLiteral("Tipo") << text("I");
    QTest::newRow("Serie") << false << QStringLiteral("Serie") << text("A");
    QTest::newRow("Folio keeps leading zeros") << false << QStringLiteral("Folio") << text("0042");
    QTest::newRow("Emisor RFC") << false << QStringLiteral("Emisor RFC") << text("EMI010101AAA");
    QTest::newRow("Emisor Nombre")
        << false << QStringLiteral("Emisor Nombre") << text("Proveedora Peña");
    QTest::newRow("Emisor Régimen stays text")
        << false << QStringLiteral("Emisor Régimen") << text("601");
    QTest::newRow("Receptor RFC") << false << QStringLiteral("Receptor RFC")
                                  << text("REC010101BBB");
    QTest::newRow("Receptor Nombre")
        << false << QStringLiteral("Receptor Nombre") << text("Cliente Núñez");
    QTest::newRow("Receptor Régimen") << false << QStringLiteral("Receptor Régimen") << text("612");
    QTest::newRow("Uso CFDI") << false << QStringLiteral("Uso CFDI") << text("G03");
    QTest::newRow("SubTotal") << false << QStringLiteral("SubTotal") << QVariant(1000.25);
    QTest::newRow("Descuento") << false << QStringLiteral("Descuento") << QVariant(0.5);
    QTest::newRow("Total") << false << QStringLiteral("Total") << QVariant(1160.5);
    QTest::newRow("Moneda") << false << QStringLiteral("Moneda") << text("USD");
    QTest::newRow("Tipo Cambio") << false << QStringLiteral("Tipo Cambio") << QVariant(17.125);
    QTest::newRow("Forma Pago stays text") << false << QStringLiteral("Forma Pago") << text("03");
    QTest::newRow("Método Pago") << false << QStringLiteral("Método Pago") << text("PUE");
    QTest::newRow("Lugar Expedición")
        << false << QStringLiteral("Lugar Expedición") << text("06600");
    QTest::newRow("IVA Trasladado") << false << QStringLiteral("IVA Trasladado") << QVariant(160.0);
    QTest::newRow("ISR Retenido") << false << QStringLiteral("ISR Retenido") << QVariant(10.5);
    QTest::newRow("IVA Retenido") << false << QStringLiteral("IVA Retenido") << QVariant(16.25);
    QTest::newRow("IEPS") << false << QStringLiteral("IEPS") << QVariant(8.75);
    // QVariant(3) holds an int, so a cell that came back as the double 3.0 would fail the type
    // check.
    QTest::newRow("Número Conceptos is an integer")
        << false << QStringLiteral("Número Conceptos") << QVariant(3);
    QTest::newRow("Versión") << false << QStringLiteral("Versión") << text("3.3");
    QTest::newRow("two warnings in one cell")
        << false << QStringLiteral("Advertencias")
        << text("⚠️ CFDI 3.3 detectado: procesado, pero se recomienda CFDI 4.0 | segunda");
    QTest::newRow("Clasificación") << false << QStringLiteral("Clasificación") << text("Egresos");

    // A variant holding a null QString is still of type QString. The cell must therefore be empty
    // text, not an invalid variant.
    QTest::newRow("undated: empty Fecha") << true << QStringLiteral("Fecha") << QVariant(QString());
    QTest::newRow("no warnings: empty cell")
        << true << QStringLiteral("Advertencias") << QVariant(QString());
    QTest::newRow("default currency") << true << QStringLiteral("Moneda") << text("MXN");
    QTest::newRow("default label")
        << true << QStringLiteral("Clasificación") << text("No clasificado");
    QTest::newRow("absent amount is 0.0") << true << QStringLiteral("Total") << QVariant(0.0);
}

void TestInvoiceTable::cells()
{
    QFETCH(bool, bare);
    QFETCH(QString, column);
    QFETCH(QVariant, value);

    const QStringList& names = InvoiceTable::column_names();
    QCOMPARE(names.size(), 28);
    // indexOf gives -1 for an unknown name. The check below then ends the test before that index
    // reaches cell().
    const int index = static_cast<int>(names.indexOf(column));
    QVERIFY2(index >= 0, qPrintable(column));

    const InvoiceTable table = cfdis_to_dataframe({bare ? bare_record() : full_record()});
    QCOMPARE(table.row_count(), 1);
    QCOMPARE(table.column_count(), 28);
    const QVariant cell = table.cell(0, index);
    // The types are compared first because QVariant's equality converts between numbers: 3 and 3.0
    // would pass the value check alone.
    QCOMPARE(cell.metaType(), value.metaType());
    QCOMPARE(cell, value);
    // A column counts as numeric exactly when its expected value is not text. Folio and Forma Pago
    // hold digits but must not be numeric, or "0042" and "03" could lose their zeros.
    QCOMPARE(InvoiceTable::is_numeric_column(index), value.typeId() != QMetaType::QString);
}

void TestInvoiceTable::select_data()
{
    QTest::addColumn<CfdiList>("records");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QStringList>("expected");

    const auto rec = [](const char* uuid, const QString& label) {
        return make_cfdi(QString::fromLatin1(uuid), label, 1.0);
    };
    // The labels are interleaved: income stands at 0, 3 and 5, expenses at 1 and 4. A selection
    // must gather rows that are not neighbours and keep their order.
    const CfdiList mixed = {rec("i1", kIngresos), rec("e1", kEgresos), rec("n1", kNoClasificado),
                            rec("i2", kIngresos), rec("e2", kEgresos), rec("i3", kIngresos)};

    QTest::newRow("empty list, income") << CfdiList{} << kIngresos << QStringList{};
    QTest::newRow("empty list, expenses") << CfdiList{} << kEgresos << QStringList{};
    QTest::newRow("income in table order")
        << mixed << kIngresos
        << QStringList{QStringLiteral("i1"), QStringLiteral("i2"), QStringLiteral("i3")};
    QTest::newRow("expenses in table order")
        << mixed << kEgresos << QStringList{QStringLiteral("e1"), QStringLiteral("e2")};
    QTest::newRow("no income among the records")
        << CfdiList{rec("e1", kEgresos), rec("n1", kNoClasificado)} << kIngresos << QStringList{};
    // Labels are compared exactly.
    QTest::newRow("label of another case matches nothing")
        << CfdiList{rec("x", QStringLiteral("ingresos"))} << kIngresos << QStringList{};
}

void TestInvoiceTable::select()
{
    QFETCH(CfdiList, records);
    QFETCH(QString, label);
    QFETCH(QStringList, expected);

    // The full table is a temporary that is gone after this statement, so the selection has to
    // keep alive whatever its cells are read from.
    const InvoiceTable selected = cfdis_to_dataframe(records).select(label);
    // The columns stay even when the selection has no rows, as in the two cases with an empty
    // list.
    QCOMPARE(selected.column_count(), 28);
    QCOMPARE(uuids(selected), expected);
    for (int row = 0; row < selected.row_count(); ++row)
        QCOMPARE(selected.cell(row, ColClasificacion).toString(), label);
    // Selecting again from a selection keeps the same rows.
    QCOMPARE(uuids(selected.select(label)), expected);
}

// A big scan's table must not copy its records: the tabs and the workbook
// all read the window's list.
void TestInvoiceTable::shares_records()
{
    // Every third record, starting with 0, is an expense: 0, 3, up to 99999, which makes 33334.
    // The total equals the index, so row 1 of the expenses is record 3 with a total of 3.0.
    CfdiList records;
    records.reserve(100000);
    for (int i = 0; i < 100000; ++i)
        records.append(make_cfdi(QString::number(i), i % 3 == 0 ? kEgresos : kIngresos, i));

    const InvoiceTable table = cfdis_to_dataframe(records);
    const InvoiceTable egresos = table.select(kEgresos);
    QCOMPARE(table.row_count(), 100000);
    QCOMPARE(egresos.row_count(), 33334);
    // Equal addresses prove that it is the same element, not an equal copy. at() is needed on the
    // list: the non-const operator[] would detach the shared data and the addresses would differ.
    QCOMPARE(&table.record(99999), &records.at(99999));
    QCOMPARE(&egresos.record(1), &records.at(3));
    QCOMPARE(egresos.cell(1, ColTotal).toDouble(), 3.0);
    // The workbook's lists: the whole table, labelled as its records are,
    // is the records themselves; a selection is a list of its own.
    QCOMPARE(table.labelled_records().constData(), records.constData());
    QCOMPARE(egresos.labelled_records().size(), 33334);
}

void TestInvoiceTable::labelled_records_data()
{
    QTest::addColumn<QString>("rfc");
    QTest::addColumn<QStringList>("labels");

    // The records were labelled for AAA010101AAA when they were read.
    QTest::newRow("labels as held")
        << "AAA010101AAA" << QStringList{kIngresos, kEgresos, kNoClasificado};
    // Only record a names BBB020202BBB, as its receptor, so its income becomes an expense. Record
    // b, an expense until now, and record c name other parties and come out unclassified.
    QTest::newRow("labels for the counterpart")
        << "BBB020202BBB" << QStringList{kEgresos, kNoClasificado, kNoClasificado};
    QTest::newRow("no RFC") << "" << QStringList{kNoClasificado, kNoClasificado, kNoClasificado};
}

void TestInvoiceTable::labelled_records()
{
    QFETCH(QString, rfc);
    QFETCH(QStringList, labels);

    const auto invoice = [](const char* uuid, const char* emisor, const char* receptor,
                            const QString& label) {
        CFDI cfdi = make_cfdi(QString::fromLatin1(uuid), label, 1.0);
        cfdi.emisor_rfc = QString::fromLatin1(emisor);
        cfdi.receptor_rfc = QString::fromLatin1(receptor);
        return cfdi;
    };
    // Seen from AAA010101AAA, the three records cover the three outcomes: it is the emisor of a,
    // the receptor of b and no party to c.
    const CfdiList records = {invoice("a", "AAA010101AAA", "BBB020202BBB", kIngresos),
                              invoice("b", "CCC030303CCC", "AAA010101AAA", kEgresos),
                              invoice("c", "CCC030303CCC", "DDD040404DDD", kNoClasificado)};
    // The labels travel beside the records, one for each in the same order, so the same records
    // can be shown for another RFC without being changed.
    const InvoiceTable table(records,
                             std::make_shared<const RecordLabels>(label_all(records, rfc)));
    const CfdiList labelled = table.labelled_records();
    QStringList got;
    for (const CFDI& cfdi : labelled)
        got << cfdi.clasificacion;
    QCOMPARE(got, labels);
    // The records themselves keep the labels they were read with.
    QCOMPARE(records.at(0).clasificacion, kIngresos);
}

// No application object is created, as these tests need neither an event loop nor a window. The
// moc output is included below because the Q_OBJECT class is defined in a .cpp file.
QTEST_APPLESS_MAIN(TestInvoiceTable)
#include "tst_invoice_table.moc"
