#include "core/exporter_excel.h"

#include "core/atomic_file.h"
#include "core/file_outcomes_csv.h"
#include "core/invoice_table.h"
#include "core/package_check.h"
#include "core/payment_columns.h"
#include "core/side_taxes.h"
#include "core/text_format.h"
#include "core/version.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>

#include <xlsxwriter.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace kontaro {

namespace {

constexpr int kMaxCellText = 32767; // UTF-16 units, as the spreadsheet counts them
const QString kEstadoSat = QStringLiteral("Estado SAT");
static_assert(kExcelSheetRows == LXW_ROW_MAX);

QString native(const QString& path)
{
    return QDir::toNativeSeparators(path);
}

[[noreturn]] void fail(const QString& description)
{
    throw ExportError(description);
}

// What a user can do about a failed file operation, by its errno.
QString reason_for(int error)
{
    switch (error) {
    case EACCES:
    case EPERM:
        return QStringLiteral("no hay permiso de escritura. Elija otra carpeta o pida permiso "
                              "de escritura.");
    case EROFS:
        return QStringLiteral("la unidad es de solo lectura. Elija otra carpeta.");
    case ENOSPC:
#ifdef EDQUOT
    case EDQUOT:
#endif
        return QStringLiteral("no queda espacio en el disco. Libere espacio o elija otra unidad.");
    case EFBIG:
        return QStringLiteral("el archivo supera el tamaño que admite la unidad. Elija otra "
                              "unidad.");
    case ENOENT:
    case ENOTDIR:
        return QStringLiteral("la carpeta ya no existe (¿se movió, se borró o se desconectó la "
                              "unidad?). Elija otra carpeta.");
    case EISDIR:
        return QStringLiteral("ese nombre es una carpeta. Elija otro nombre de archivo.");
    case EBUSY:
    case ETXTBSY:
        return QStringLiteral("el archivo está en uso. Si está abierto en otro programa (por "
                              "ejemplo, Excel), ciérrelo e inténtelo de nuevo.");
    case EIO:
        return QStringLiteral("error de lectura o escritura en la unidad. Compruebe la unidad o "
                              "elija otra.");
    default:
        return QStringLiteral("error del sistema %1 (%2). Compruebe que la carpeta existe, que "
                              "tiene permiso de escritura y que hay espacio libre.")
            .arg(error)
            .arg(QString::fromLocal8Bit(std::strerror(error)));
    }
}

// Names as the writing library opens files: UTF-8 on Windows, the local
// 8-bit encoding elsewhere.
QByteArray library_path(const QString& path)
{
#ifdef Q_OS_WIN
    return path.toUtf8();
#else
    return QFile::encodeName(path);
#endif
}

// --- The workbook -------------------------------------------------------------

bool is_hex_digit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// Excel reads "_xHHHH_" in a cell text as an escaped character; the
// underscore of such a sequence is itself escaped so the text stays as typed.
void escape_escape_sequences(QString& text)
{
    for (qsizetype i = text.indexOf(QLatin1String("_x")); i >= 0 && i + 6 < text.size();
         i = text.indexOf(QLatin1String("_x"), i + 1)) {
        bool hex = text[i + 6] == u'_';
        for (qsizetype k = i + 2; hex && k < i + 6; ++k)
            hex = is_hex_digit(text[k]);
        if (hex) {
            text.insert(i + 1, QLatin1String("x005F_"));
            i += 6;
        }
    }
}

class Workbook {
public:
    Workbook(const QString& path, const QString& target, ExportProgress* progress)
        : _target(target), _path(library_path(path)), _tmpdir(library_path(QDir::tempPath())),
          _progress(progress)
    {
        lxw_workbook_options options = {};
        options.constant_memory = LXW_TRUE;
        options.tmpdir = _tmpdir.data();
        _workbook = workbook_new_opt(_path.constData(), &options);
        if (_workbook == nullptr)
            fail(QStringLiteral("No se pudo preparar «%1»: falta memoria o el nombre no es "
                                "válido.")
                     .arg(native(target)));

        set_properties();

        _header = workbook_add_format(_workbook);
        format_set_bold(_header);
        format_set_bg_color(_header, 0xDDEBF7);
        format_set_border(_header, LXW_BORDER_THIN);
        _money = workbook_add_format(_workbook);
        format_set_num_format(_money, "#,##0.00");
        _date = workbook_add_format(_workbook);
        format_set_num_format(_date, "yyyy-mm-dd");
    }
    ~Workbook()
    {
        if (_workbook != nullptr)
            lxw_workbook_free(_workbook);
    }
    Workbook(const Workbook&) = delete;
    Workbook& operator=(const Workbook&) = delete;

    // The document's properties, which a file manager and the spreadsheet
    // program's "Properties" show: what it is, who wrote it and when.
    void set_properties()
    {
        static char title[] = "Reporte Financiero CFDI";
        static char author[] = "Kontaro";
        const QByteArray comments =
            QStringLiteral("Generado por Kontaro %1").arg(application_version()).toUtf8();
        lxw_doc_properties properties = {};
        properties.title = title;
        properties.author = author;
        properties.comments = const_cast<char*>(comments.constData());
        properties.created = static_cast<time_t>(QDateTime::currentSecsSinceEpoch());
        // The library copies the texts; only running out of memory fails here.
        if (workbook_set_properties(_workbook, &properties) != LXW_NO_ERROR)
            fail(QStringLiteral("No se pudo preparar «%1»: falta memoria.").arg(native(_target)));
    }

    // Big sheets stream their rows to disk (constant memory); a small sheet
    // is kept in memory so that the chart drawn from it carries its values
    // and shows also in viewers that do not recalculate. The option is read
    // when a sheet is created.
    lxw_worksheet* add_sheet(const char* name, bool streamed)
    {
        _workbook->options.constant_memory = streamed ? LXW_TRUE : LXW_FALSE;
        lxw_worksheet* sheet = workbook_add_worksheet(_workbook, name);
        _workbook->options.constant_memory = LXW_TRUE;
        ++_sheet_count;
        if (sheet == nullptr)
            fail(QStringLiteral("No se pudo crear la hoja «%1» de «%2»: no hay memoria o no se "
                                "pudo crear un archivo temporal en «%3».")
                     .arg(QString::fromUtf8(name), native(_target), native(QDir::tempPath())));
        return sheet;
    }
    // The package part of the sheet added last: the writer numbers them in
    // the order the sheets were created.
    QString last_sheet_part() const
    {
        return QStringLiteral("xl/worksheets/sheet%1.xml").arg(_sheet_count);
    }
    lxw_chart* add_column_chart() { return workbook_add_chart(_workbook, LXW_CHART_COLUMN); }

    void text(lxw_worksheet* sheet, int row, int column, const QString& value,
              lxw_format* format = nullptr)
    {
        if (value.isEmpty())
            return;
        QString fitted = fit_cell_text(value);
        escape_escape_sequences(fitted);
        check(worksheet_write_string(sheet, static_cast<lxw_row_t>(row),
                                     static_cast<lxw_col_t>(column), fitted.toUtf8().constData(),
                                     format));
    }
    void number(lxw_worksheet* sheet, int row, int column, double value,
                lxw_format* format = nullptr)
    {
        // A NaN or an infinity would make the file unreadable as a number;
        // it is kept visible as its text.
        if (!std::isfinite(value)) {
            text(sheet, row, column, format_real(value));
            return;
        }
        check(worksheet_write_number(sheet, static_cast<lxw_row_t>(row),
                                     static_cast<lxw_col_t>(column), value, format));
    }
    // A day, as a date the spreadsheet can sort, filter and add to.
    void date(lxw_worksheet* sheet, int row, int column, const QDate& day)
    {
        lxw_datetime value = {day.year(), day.month(), day.day(), 0, 0, 0.0};
        check(worksheet_write_datetime(sheet, static_cast<lxw_row_t>(row),
                                       static_cast<lxw_col_t>(column), &value, _date));
    }
    void column_width(lxw_worksheet* sheet, int column, double width)
    {
        check(worksheet_set_column(sheet, static_cast<lxw_col_t>(column),
                                   static_cast<lxw_col_t>(column), width, nullptr));
    }
    void headers(lxw_worksheet* sheet, const QStringList& names)
    {
        for (int column = 0; column < names.size(); ++column) {
            text(sheet, 0, column, names[column], _header);
            const double width = std::max<double>(names[column].size(), 12);
            check(worksheet_set_column(sheet, static_cast<lxw_col_t>(column),
                                       static_cast<lxw_col_t>(column), width, nullptr));
        }
    }
    // A streamed sheet's rows sit in a temporary file until the package is
    // assembled, and the writer does not look at the result of writing them:
    // a disk that fills up and frees again would leave rows out unnoticed.
    void check_streamed_rows(lxw_worksheet* sheet) const
    {
        FILE* rows = sheet->optimize_tmpfile;
        if (rows == nullptr)
            return;
        errno = 0;
        const bool failed = std::fflush(rows) != 0 || std::ferror(rows) != 0;
        if (failed)
            fail(QStringLiteral("No se pudo escribir «%1» porque fallaron los archivos "
                                "temporales en «%2»: %3")
                     .arg(native(_target), native(QDir::tempPath()),
                          reason_for(errno != 0 ? errno : ENOSPC)));
    }
    // A data row is complete.
    void row_done()
    {
        if (_progress != nullptr)
            _progress->row_written();
    }
    lxw_format* header_format() const { return _header; }
    lxw_format* money_format() const { return _money; }

    // Writes the package to the path given at construction.
    void close()
    {
        errno = 0;
        const lxw_error error = workbook_close(_workbook);
        const int system_error = errno;
        _workbook = nullptr;
        switch (error) {
        case LXW_NO_ERROR:
            return;
        case LXW_ERROR_CREATING_TMPFILE:
        case LXW_ERROR_READING_TMPFILE:
            fail(QStringLiteral("No se pudo escribir «%1» porque fallaron los archivos "
                                "temporales en «%2»: %3")
                     .arg(native(_target), native(QDir::tempPath()),
                          reason_for(system_error != 0 ? system_error : ENOSPC)));
        case LXW_ERROR_MEMORY_MALLOC_FAILED:
            fail(QStringLiteral("No hay memoria suficiente para escribir «%1». Cierre otros "
                                "programas e inténtelo de nuevo.")
                     .arg(native(_target)));
        default:
            fail(QStringLiteral("No se pudo escribir «%1»: %2")
                     .arg(native(_target),
                          system_error != 0
                              ? reason_for(system_error)
                              : QStringLiteral("compruebe que hay espacio libre en el disco y "
                                               "permiso de escritura en la carpeta.")));
        }
    }

private:
    void check(lxw_error error) const
    {
        if (error == LXW_NO_ERROR)
            return;
        if (error == LXW_ERROR_MEMORY_MALLOC_FAILED)
            fail(QStringLiteral("No hay memoria suficiente para escribir «%1». Cierre otros "
                                "programas e inténtelo de nuevo.")
                     .arg(native(_target)));
        fail(QStringLiteral("No se pudo escribir «%1»: %2 (%3).")
                 .arg(native(_target), QStringLiteral("la biblioteca de Excel rechazó una celda"),
                      QString::fromUtf8(lxw_strerror(error))));
    }

    QString _target;
    QByteArray _path;
    QByteArray _tmpdir;
    lxw_workbook* _workbook = nullptr;
    lxw_format* _header = nullptr;
    lxw_format* _money = nullptr;
    lxw_format* _date = nullptr;
    ExportProgress* _progress = nullptr;
    int _sheet_count = 0;
};

// Writes the table sheets. A table with more rows than a sheet holds goes on
// in further sheets rather than failing or losing rows, named as the
// spreadsheet names its own copies of a sheet, each with the same header and
// layout. Nothing in the workbook refers to these sheets by name, so
// the continuations need no other change.
class TableSheets {
public:
    TableSheets(Workbook& book, int sheet_rows)
        : _book(book), _rows_per_part(std::clamp(sheet_rows, 2, kExcelSheetRows) - 1)
    {
        _written.sheet_rows = _rows_per_part + 1;
    }

    // Calls `layout(sheet)` once for each sheet of the table, then
    // `write_row(sheet, sheet_row, index)` for the table's rows in order.
    // Every sheet is streamed, so memory stays the same however many
    // there are.
    template <typename Layout, typename WriteRow>
    void write(const char* name, qsizetype rows, const Layout& layout, const WriteRow& write_row)
    {
        const qsizetype parts =
            std::max<qsizetype>(1, (rows + _rows_per_part - 1) / _rows_per_part);
        for (qsizetype part = 0; part < parts; ++part) {
            const QByteArray sheet_name =
                part == 0 ? QByteArray(name)
                          : QByteArray(name) + " (" + QByteArray::number(part + 1) + ')';
            lxw_worksheet* sheet = _book.add_sheet(sheet_name.constData(), true);
            layout(sheet);
            const qsizetype first = part * _rows_per_part;
            const qsizetype end = std::min(rows, first + _rows_per_part);
            for (qsizetype index = first; index < end; ++index)
                write_row(sheet, int(index - first) + 1, index);
            _book.check_streamed_rows(sheet);
            _row_counts.insert(_book.last_sheet_part(), int(end - first) + 1);
        }
        if (parts > 1)
            _written.split_sheets.append({QString::fromUtf8(name), int(parts)});
    }

    // The rows each table sheet holds, header included, by package part.
    const QHash<QString, int>& row_counts() const { return _row_counts; }
    const ExcelExport& written() const { return _written; }

private:
    Workbook& _book;
    qsizetype _rows_per_part;
    QHash<QString, int> _row_counts;
    ExcelExport _written;
};

// Wide enough for what the column holds, not only for its header: a UUID
// whole, a name mostly, an amount in the millions.
double invoice_column_width(int column)
{
    double content = 0.0;
    switch (column) {
    case ColUuid:
        content = 38;
        break;
    case ColEmisorNombre:
    case ColReceptorNombre:
    case ColAdvertencias:
        content = 36;
        break;
    case ColEmisorRfc:
    case ColReceptorRfc:
        content = 15;
        break;
    default:
        content = InvoiceTable::is_money_column(column) ? 15 : 11;
    }
    return std::max<double>(content, InvoiceTable::column_names().at(column).size() + 2);
}

// The invoice columns, then "Estado SAT": a cancelled invoice keeps its row,
// and the column says so, so that a sheet's sum without those rows is the
// figure the cards show.
void write_invoice_sheet(Workbook& book, TableSheets& sheets, const char* name,
                         const InvoiceTable& table)
{
    const QStringList names = InvoiceTable::column_names() + QStringList{kEstadoSat};
    sheets.write(
        name, table.row_count(),
        [&](lxw_worksheet* sheet) {
            book.headers(sheet, names);
            for (int column = 0; column < InvoiceColumnCount; ++column)
                book.column_width(sheet, column, invoice_column_width(column));
            book.column_width(sheet, InvoiceColumnCount, 24);
        },
        [&](lxw_worksheet* sheet, int row, qsizetype index) {
            const CFDI& record = table.record(int(index));
            for (int column = 0; column < InvoiceColumnCount; ++column) {
                if (column == ColFecha) {
                    if (record.fecha && record.fecha->date().isValid())
                        book.date(sheet, row, column, record.fecha->date());
                } else if (column == ColTipoCambio) {
                    // Not stated (pesos, mostly): an empty cell, not a rate of zero.
                    if (record.tipo_cambio != 0.0)
                        book.number(sheet, row, column, record.tipo_cambio);
                } else if (InvoiceTable::is_numeric_column(column)) {
                    book.number(sheet, row, column, table.cell(int(index), column).toDouble(),
                                InvoiceTable::is_money_column(column) ? book.money_format()
                                                                      : nullptr);
                } else {
                    book.text(sheet, row, column, table.cell(int(index), column).toString());
                }
            }
            if (table.is_cancelled(int(index))) {
                const QString fecha = table.cancellation_date(int(index)).left(10);
                book.text(sheet, row, InvoiceColumnCount,
                          fecha.isEmpty() ? QStringLiteral("Cancelado")
                                          : QStringLiteral("Cancelado ") + fecha);
            }
            book.row_done();
        });
}

QString capitalized(const QString& key)
{
    return key.left(1).toUpper() + key.mid(1).toLower();
}

void write_top_block(Workbook& book, lxw_worksheet* sheet, int& row, const QString& title,
                     const AmountList& entries)
{
    book.text(sheet, row++, 0, title, book.header_format());
    book.text(sheet, row, 0, QStringLiteral("RFC"), book.header_format());
    book.text(sheet, row++, 1, QStringLiteral("Total"), book.header_format());
    for (const auto& [rfc, total] : entries) {
        book.text(sheet, row, 0, rfc);
        book.number(sheet, row++, 1, total, book.money_format());
    }
}

void write_kpi_sheet(Workbook& book, const Kpis& kpis)
{
    lxw_worksheet* sheet = book.add_sheet("KPIs", false);
    lxw_format* header = book.header_format();
    lxw_format* money = book.money_format();

    // Room for the longest label and for amounts in the millions.
    book.column_width(sheet, 0, 36);
    book.column_width(sheet, 1, 18);
    book.column_width(sheet, 2, 20);
    book.text(sheet, 0, 0, QStringLiteral("Indicador"), header);
    book.text(sheet, 0, 1, QStringLiteral("Valor"), header);
    const std::pair<QString, double> totals[] = {
        {QStringLiteral("Total Ingresos"), kpis.total_ingresos},
        {QStringLiteral("Total Egresos"), kpis.total_egresos},
        {QStringLiteral("Neto"), kpis.neto},
    };
    int row = 1;
    for (const auto& [label, value] : totals) {
        book.text(sheet, row, 0, label);
        book.number(sheet, row++, 1, value, money);
    }

    // The user's own taxes: one row per tax, one column per side, so that
    // what was charged and what was paid are never read as one figure.
    const std::array<SideTaxBlock, 2> sides = side_tax_blocks(kpis);
    book.text(sheet, row, 0, QStringLiteral("Impuestos (menos notas de crédito)"), header);
    book.text(sheet, row, 1, QStringLiteral("Ventas (emitidas)"), header);
    book.text(sheet, row++, 2, QStringLiteral("Compras (recibidas)"), header);
    const QString tax_names[] = {QStringLiteral("IVA trasladado"),
                                 QStringLiteral("IEPS trasladado"), QStringLiteral("IVA retenido"),
                                 QStringLiteral("ISR retenido")};
    for (std::size_t tax = 0; tax < std::size(tax_names); ++tax) {
        book.text(sheet, row, 0, tax_names[tax]);
        book.number(sheet, row, 1, sides[0].figures[tax].value, money);
        book.number(sheet, row++, 2, sides[1].figures[tax].value, money);
    }

    // The file counts are the whole load's; the invoices left out of the
    // sums are counted, like the sums, over the period.
    book.text(sheet, 9, 0, QStringLiteral("Calidad de datos"), header);
    book.text(sheet, 9, 2, QStringLiteral("Alcance"), header);
    const std::pair<QString, qint64> calidad[] = {
        {QStringLiteral("invalidos"), kpis.calidad.invalidos},
        {QStringLiteral("duplicados"), kpis.calidad.duplicados},
        {QStringLiteral("cfdi33"), kpis.calidad.cfdi33},
    };
    row = 10;
    for (const auto& [key, count] : calidad) {
        book.text(sheet, row, 0, capitalized(key));
        book.number(sheet, row, 1, static_cast<double>(count));
        book.text(sheet, row++, 2, QStringLiteral("Toda la carga"));
    }
    // The row below the other counts was free, so the month block keeps its place.
    if (kpis.calidad.sin_tipo_cambio != 0) {
        book.text(sheet, row, 0, QStringLiteral("Sin tipo de cambio"));
        book.number(sheet, row, 1, static_cast<double>(kpis.calidad.sin_tipo_cambio));
        book.text(sheet, row, 2, QStringLiteral("Periodo"));
    }

    constexpr int month_header_row = 14;
    book.text(sheet, month_header_row, 0, QStringLiteral("Mes"), header);
    book.text(sheet, month_header_row, 1, QStringLiteral("Ingresos"), header);
    book.text(sheet, month_header_row, 2, QStringLiteral("Egresos"), header);
    const QStringList months = all_month_keys(kpis);
    row = month_header_row + 1;
    for (const QString& month : months) {
        book.text(sheet, row, 0, month);
        book.number(sheet, row, 1, amount_for(kpis.ingresos_por_mes, month), money);
        book.number(sheet, row++, 2, amount_for(kpis.egresos_por_mes, month), money);
    }

    row += 2;
    write_top_block(book, sheet, row, QStringLiteral("Top 5 Clientes"), kpis.top_clientes);
    ++row;
    write_top_block(book, sheet, row, QStringLiteral("Top 5 Proveedores"), kpis.top_proveedores);

    // Added after every earlier block so that cells other sheets or macros
    // point at keep their places.
    ++row;
    book.text(sheet, row++, 0, QStringLiteral("Notas de crédito"), header);
    const std::pair<QString, double> credit_notes[] = {
        {QStringLiteral("NC Emitidas"), kpis.notas_credito_emitidas},
        {QStringLiteral("NC Recibidas"), kpis.notas_credito_recibidas},
        {QStringLiteral("Ingresos netos"), kpis.ingresos_netos},
        {QStringLiteral("Egresos netos"), kpis.egresos_netos},
    };
    for (const auto& [label, value] : credit_notes) {
        book.text(sheet, row, 0, label);
        book.number(sheet, row++, 1, value, money);
    }
    // A quality count, but the free row under the others may hold "Sin tipo
    // de cambio": it goes last, for the same reason as the credit notes.
    if (kpis.calidad.cancelados != 0) {
        book.text(sheet, ++row, 0, QStringLiteral("Cancelados"));
        book.number(sheet, row, 1, static_cast<double>(kpis.calidad.cancelados));
        book.text(sheet, row++, 2, QStringLiteral("Periodo"));
    }

    // Without a month row the series would cover no cells, which spreadsheet
    // programs reject; the chart is left out and the month block shows why.
    if (months.isEmpty())
        return;
    lxw_chart* chart = book.add_column_chart();
    const auto first = static_cast<lxw_row_t>(month_header_row + 1);
    const auto last = static_cast<lxw_row_t>(month_header_row + months.size());
    const std::tuple<const char*, lxw_col_t, lxw_color_t> series_specs[] = {
        {"Ingresos", 1, 0x4CAF50},
        {"Egresos", 2, 0xF44336},
    };
    for (const auto& [series_name, column, colour] : series_specs) {
        lxw_chart_series* series = chart_add_series(chart, nullptr, nullptr);
        chart_series_set_categories(series, "KPIs", first, 0, last, 0);
        chart_series_set_values(series, "KPIs", first, column, last, column);
        chart_series_set_name(series, series_name);
        lxw_chart_fill fill = {};
        fill.color = colour;
        chart_series_set_fill(series, &fill);
    }
    chart_title_set_name(chart, "Totales por mes");
    chart_axis_set_name(chart->x_axis, "Mes");
    chart_axis_set_name(chart->y_axis, "Monto");
    // Thousands separated, so that millions read at a glance.
    chart_axis_set_num_format(chart->y_axis, "#,##0");
    chart_legend_set_position(chart, LXW_CHART_LEGEND_BOTTOM);

    lxw_chart_options placement = {};
    placement.x_offset = 25;
    placement.y_offset = 10;
    // Wider for long periods, so that a year or more of months stays legible.
    placement.x_scale = std::clamp(static_cast<double>(months.size()) / 12.0, 1.0, 3.0);
    placement.y_scale = 1.0;
    if (worksheet_insert_chart_opt(sheet, month_header_row, 4, chart, &placement) != LXW_NO_ERROR)
        fail(QStringLiteral("No se pudo añadir la gráfica a la hoja «KPIs»."));
}

void write_concept_sheet(Workbook& book, TableSheets& sheets, const ConceptoList& concepts)
{
    const auto layout = [&](lxw_worksheet* sheet) { book.headers(sheet, concept_column_names()); };
    sheets.write("Conceptos", concepts.size(), layout,
                 [&](lxw_worksheet* sheet, int row, qsizetype index) {
                     const Concepto& c = concepts.at(index);
                     book.text(sheet, row, 0, c.uuid);
                     book.text(sheet, row, 1, c.clave_prod_serv);
                     book.number(sheet, row, 2, c.cantidad);
                     book.text(sheet, row, 3, c.clave_unidad);
                     book.text(sheet, row, 4, c.unidad);
                     book.text(sheet, row, 5, c.descripcion);
                     book.number(sheet, row, 6, c.valor_unitario);
                     book.number(sheet, row, 7, c.importe);
                     book.number(sheet, row, 8, c.descuento);
                     book.number(sheet, row, 9, c.impuestos_traslado.value(kTaxIva, 0.0));
                     book.number(sheet, row, 10, c.impuestos_traslado.value(kTaxIeps, 0.0));
                     book.number(sheet, row, 11, c.impuestos_retencion.value(kTaxIsr, 0.0));
                     book.number(sheet, row, 12, c.impuestos_retencion.value(kTaxIva, 0.0));
                     book.number(sheet, row, 13, c.impuestos_retencion.value(kTaxIeps, 0.0));
                     book.row_done();
                 });
}

// Every collected file of the load, in collection order.
void write_file_sheet(Workbook& book, TableSheets& sheets, const FileOutcomes& outcomes,
                      const CfdiList& cfdis)
{
    const auto layout = [&](lxw_worksheet* sheet) {
        book.headers(sheet, file_list_header());
        // Paths and reasons are long; the columns open wide enough to read them.
        worksheet_set_column(sheet, 0, 0, 70, nullptr);
        worksheet_set_column(sheet, 2, 2, 60, nullptr);
        worksheet_set_column(sheet, 3, 3, 38, nullptr);
    };
    qsizetype next_record = 0;
    sheets.write("Archivos", outcomes.size(), layout,
                 [&](lxw_worksheet* sheet, int row, qsizetype index) {
                     const QStringList cells = file_list_row(outcomes, index, cfdis, next_record);
                     for (int column = 0; column < cells.size(); ++column)
                         book.text(sheet, row, column, cells.at(column));
                     book.row_done();
                 });
}

QString date_text(const std::optional<QDateTime>& fecha)
{
    return fecha ? fecha->toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) : QString();
}

void write_payment_sheet(Workbook& book, TableSheets& sheets, const PaymentList& receipts)
{
    lxw_format* money = book.money_format();
    const auto lines = payment_rows(receipts);
    const auto layout = [&](lxw_worksheet* sheet) { book.headers(sheet, payment_column_names()); };
    sheets.write(
        "Pagos", qsizetype(lines.size()), layout,
        [&](lxw_worksheet* sheet, int row, qsizetype index) {
            const PaymentRow& line = lines.at(std::size_t(index));
            book.text(sheet, row, 0, date_text(line.fecha_pago));
            book.text(sheet, row, 1, line.uuid_pago);
            book.text(sheet, row, 2, line.emisor);
            book.text(sheet, row, 3, line.receptor);
            book.text(sheet, row, 4, line.forma_pago);
            book.text(sheet, row, 5, line.moneda);
            book.number(sheet, row, 6, line.monto, money);
            book.text(sheet, row, 7, line.uuid_factura);
            if (line.parcialidad)
                book.number(sheet, row, 8, *line.parcialidad);
            const std::pair<int, const std::optional<double>*> amounts[] = {
                {9, &line.saldo_anterior}, {10, &line.importe_pagado}, {11, &line.saldo_insoluto}};
            for (const auto& [column, amount] : amounts) {
                if (*amount)
                    book.number(sheet, row, column, **amount, money);
            }
            book.text(sheet, row, 12, line.clasificacion);
        });
}

void write_cash_row(Workbook& book, lxw_worksheet* sheet, int row, const QString& label,
                    const CashFigures& figures, lxw_format* label_format)
{
    lxw_format* money = book.money_format();
    book.text(sheet, row, 0, label, label_format);
    const double amounts[] = {figures.ingresos_cobrados,
                              figures.iva_trasladado_cobrado,
                              figures.iva_retenido_clientes,
                              figures.isr_retenido_clientes,
                              figures.egresos_pagados,
                              figures.iva_acreditable_pagado,
                              figures.iva_retenido_proveedores,
                              figures.isr_retenido_proveedores,
                              figures.iva_estimado()};
    int column = 1;
    for (const double amount : amounts)
        book.number(sheet, row, column++, amount, money);
    book.number(sheet, row, column++, double(figures.pagos_sin_factura));
    book.number(sheet, row, column, double(figures.sin_tipo_cambio));
}

void write_cash_sheet(Workbook& book, const CashSummary& summary)
{
    lxw_worksheet* sheet = book.add_sheet("Resumen fiscal", false);
    book.headers(sheet, cash_column_names());
    int row = 1;
    for (const CashMonth& month : summary.months)
        write_cash_row(book, sheet, row++, month.key(), month.figures, nullptr);
    write_cash_row(book, sheet, row++, QStringLiteral("Total"), summary.total,
                   book.header_format());
    ++row;
    book.text(sheet, row, 0,
              QStringLiteral("Flujo de efectivo: las facturas PUE cuentan en el mes de su fecha "
                             "y los pagos en el de su FechaPago. El IVA estimado del mes es una "
                             "estimación (IVA trasladado cobrado − IVA retenido por clientes − "
                             "IVA acreditable pagado), no una declaración."));
}

void write_owed_sheet(Workbook& book, const char* name, const OwedTable& table, const QDate& as_of)
{
    // Streamed: without payments every PPD invoice is owed, hundreds of
    // thousands of rows in a big load, which a sheet kept in memory would
    // hold cell by cell (some 370 MB for a million files).
    lxw_worksheet* sheet = book.add_sheet(name, true);
    book.headers(sheet, owed_column_names());
    lxw_format* money = book.money_format();
    int row = 1;
    for (const OwedInvoice& owed : table.rows) {
        book.text(sheet, row, 0, owed.uuid);
        book.text(sheet, row, 1, date_text(owed.fecha));
        book.text(sheet, row, 2, owed.serie);
        book.text(sheet, row, 3, owed.folio);
        book.text(sheet, row, 4, owed.rfc);
        book.text(sheet, row, 5, owed.nombre);
        book.text(sheet, row, 6, owed.moneda);
        book.number(sheet, row, 7, owed.total, money);
        book.number(sheet, row, 8, owed.pagado, money);
        book.number(sheet, row, 9, owed.saldo, money);
        if (owed.saldo_pesos)
            book.number(sheet, row, 10, *owed.saldo_pesos, money);
        if (owed.dias)
            book.number(sheet, row, 11, double(*owed.dias));
        book.text(sheet, row, 12, age_bucket_label(owed.antiguedad));
        ++row;
    }
    ++row;
    book.text(sheet, row, 0,
              QStringLiteral("Saldo en pesos por antigüedad (días desde la fecha de la factura "
                             "al %1)")
                  .arg(as_of.toString(Qt::ISODate)),
              book.header_format());
    ++row;
    for (int bucket = 0; bucket < kAgeBucketCount; ++bucket) {
        book.text(sheet, row, 0, age_bucket_label(AgeBucket(bucket)));
        book.number(sheet, row++, 1, table.saldo_por_antiguedad[std::size_t(bucket)], money);
    }
    book.text(sheet, row, 0, QStringLiteral("Total"), book.header_format());
    book.number(sheet, row++, 1, table.saldo_total, money);
    if (table.sin_tipo_cambio > 0)
        book.text(sheet, row, 0,
                  QStringLiteral("%1 facturas en moneda extranjera sin tipo de cambio quedan "
                                 "fuera de los saldos en pesos.")
                      .arg(table.sin_tipo_cambio));
    book.check_streamed_rows(sheet);
}

} // namespace

const QStringList& concept_column_names()
{
    static const QStringList names = {
        QStringLiteral("UUID"),
        QStringLiteral("ClaveProdServ"),
        QStringLiteral("Cantidad"),
        QStringLiteral("ClaveUnidad"),
        QStringLiteral("Unidad"),
        QStringLiteral("Descripción"),
        QStringLiteral("ValorUnitario"),
        QStringLiteral("Importe"),
        QStringLiteral("Descuento"),
        QStringLiteral("IVA Trasladado"),
        QStringLiteral("IEPS Trasladado"),
        QStringLiteral("ISR Retenido"),
        QStringLiteral("IVA Retenido"),
        QStringLiteral("IEPS Retenido"),
    };
    return names;
}

QString fit_cell_text(const QString& text)
{
    if (text.size() <= kMaxCellText)
        return text;
    const QString marker =
        QStringLiteral("… [texto recortado: el original tiene %1 caracteres y una celda de "
                       "Excel admite %2]")
            .arg(group_thousands(text.size()), group_thousands(kMaxCellText));
    qsizetype keep = kMaxCellText - marker.size();
    if (text[keep - 1].isHighSurrogate())
        --keep; // never split a character in two
    return text.left(keep) + marker;
}

QString split_sheets_notice(const ExcelExport& written)
{
    QStringList sentences;
    for (const SplitSheet& split : written.split_sheets)
        sentences.append(QStringLiteral("La hoja «%1» pasaba del límite de %2 filas de Excel y se "
                                        "dividió en %3 hojas.")
                             .arg(split.name, group_thousands(written.sheet_rows))
                             .arg(split.parts));
    return sentences.join(u' ');
}

ExcelExport export_to_excel(const QString& filename, const CfdiList& cfdis,
                            const ConceptoList& concepts, const Kpis& kpis,
                            const FileOutcomes& outcomes, const CfdiList& loaded,
                            const PaymentViews& payments, const QHash<QString, QString>& cancelled,
                            ExportProgress* progress, int sheet_rows)
{
    if (filename.isEmpty())
        fail(QStringLiteral("No se indicó un nombre de archivo."));
    AtomicFile pending(filename);
    const QString& target = pending.target();
    const QFileInfo target_info(target);
    if (target_info.isDir())
        fail(QStringLiteral("No se pudo guardar «%1»: ese nombre es una carpeta. Elija otro "
                            "nombre de archivo.")
                 .arg(native(target)));
    // Replacing would succeed even so; a file marked read-only is respected.
    if (target_info.exists() && !target_info.isWritable())
        fail(QStringLiteral("No se pudo guardar «%1»: el archivo es de solo lectura. Quite esa "
                            "marca o elija otro nombre de archivo.")
                 .arg(native(target)));

    InvoiceTable table = cfdis_to_dataframe(cfdis);
    if (!cancelled.isEmpty()) {
        auto labels = std::make_shared<RecordLabels>();
        labels->reserve(size_t(cfdis.size()));
        for (const CFDI& cfdi : cfdis)
            labels->push_back(cfdi.clasificacion);
        table = InvoiceTable(cfdis, std::move(labels),
                             std::make_shared<const CancelledRecords>(cfdis, cancelled));
    }
    const InvoiceTable ingresos = table.select(kIngresos);
    const InvoiceTable egresos = table.select(kEgresos);
    const InvoiceTable otros = table.select(kNoClasificado);

    if (!pending.open())
        fail(QStringLiteral("No se puede crear el archivo «%1» en la carpeta «%2»: %3")
                 .arg(target_info.fileName(), native(target_info.absolutePath()),
                      reason_for(pending.error())));
    // The writing library opens the temporary file by its name.
    pending.close();
    if (progress != nullptr)
        progress->set_rows(qint64(ingresos.row_count()) + egresos.row_count() + concepts.size() +
                           outcomes.size() + otros.row_count());
    ExcelExport written;
    QHash<QString, int> row_counts;
    {
        Workbook book(pending.temporary_path(), target, progress);
        TableSheets sheets(book, sheet_rows);
        write_invoice_sheet(book, sheets, "Ingresos", ingresos);
        write_invoice_sheet(book, sheets, "Egresos", egresos);
        write_kpi_sheet(book, kpis);
        write_concept_sheet(book, sheets, concepts);
        write_file_sheet(book, sheets, outcomes, loaded.isEmpty() ? cfdis : loaded);
        // Credit notes, payroll, transfers, payments and invoices between
        // other taxpayers: accepted, so every one of them is somewhere.
        write_invoice_sheet(book, sheets, "Otros", otros);
        write_payment_sheet(book, sheets, payments.receipts);
        write_cash_sheet(book, payments.resumen);
        write_owed_sheet(book, "Por cobrar", payments.por_cobrar, payments.as_of);
        write_owed_sheet(book, "Por pagar", payments.por_pagar, payments.as_of);
        if (progress != nullptr)
            progress->start_packing();
        book.close();
        written = sheets.written();
        row_counts = sheets.row_counts();
    }
    if (!pending.sync())
        fail(QStringLiteral("No se pudo terminar de escribir «%1»: %2")
                 .arg(native(target), reason_for(pending.error())));
    // Read back before replacing anything: a temporary folder that filled up
    // leaves parts cut short that the writer itself does not notice. Every
    // row of the table sheets holds at least one cell.
    if (!check_zip_package(pending.temporary_path(), row_counts).isEmpty())
        fail(QStringLiteral("No se pudo terminar de escribir «%1»: el libro quedó incompleto, "
                            "probablemente por falta de espacio en el disco (en la carpeta de "
                            "destino o en la carpeta temporal «%2»). Libere espacio e inténtelo "
                            "de nuevo; el archivo anterior, si lo había, no se modificó.")
                 .arg(native(target), native(QDir::tempPath())));
    // Packing cannot be interrupted; a stop asked for meanwhile still leaves
    // the earlier file as it was.
    if (progress != nullptr)
        progress->check_cancelled();
    if (!pending.commit())
        fail(QStringLiteral("No se pudo guardar «%1»: %2")
                 .arg(native(target), reason_for(pending.error())));
    return written;
}

} // namespace kontaro
