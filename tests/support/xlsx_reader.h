// Reads back what a spreadsheet program would see in an XLSX package: sheet
// order, cells with their styles, column widths and the charts of a sheet.
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

namespace kontaro::test {

struct XlsxStyle {
    int num_fmt_id = 0;
    QString num_fmt_code; // empty for the built-in "General"
    bool bold = false;
    QString fill_rgb;    // "FFDDEBF7" or empty
    QStringList borders; // styles of left, right, top, bottom ("" when none)
    bool has_alignment = false;
};

struct XlsxCell {
    QString type; // "s" shared, "inlineStr", "str" formula text, "" number
    bool is_formula = false;
    QString text; // texts with the format's _xHHHH_ escapes decoded
    double number = 0.0;
    XlsxStyle style;
    bool is_text() const
    {
        return type == QLatin1String("s") || type == QLatin1String("inlineStr");
    }
    bool is_number() const { return type.isEmpty() || type == QLatin1String("n"); }
};

struct XlsxSeries {
    QString name;
    QString categories; // formula, e.g. "KPIs!$A$16:$A$17"
    QString values;
    QString fill_rgb; // "4CAF50"
    QStringList cached_values;
};

struct XlsxChart {
    QString bar_direction; // "col"
    QString grouping;      // "clustered"
    QString title;
    QString x_axis_title;
    QString y_axis_title;
    QString legend_position; // "b"
    QList<XlsxSeries> series;
    // Anchor of the top-left corner: zero-based cell and offsets in EMU.
    int from_column = -1;
    int from_row = -1;
    qint64 column_offset = 0;
    qint64 row_offset = 0;
};

struct XlsxSheet {
    QString name;
    QMap<QString, XlsxCell> cells; // by reference, "A1"
    QMap<int, double> widths;      // zero-based column -> width as stored
    QList<XlsxChart> charts;
    bool has_cell(const QString& ref) const { return cells.contains(ref); }
    // The texts of row `row` (one-based) from column A up to `columns`.
    QStringList row_texts(int row, int columns) const;
};

class XlsxWorkbook {
public:
    // Reads the package; `error` is set when it is not a readable workbook.
    explicit XlsxWorkbook(const QString& path);
    QString error;
    QList<XlsxSheet> sheets;
    const XlsxSheet* sheet(const QString& name) const;
    // Raw part of the package, empty when absent.
    QByteArray part(const QString& name) const;

private:
    QHash<QString, QByteArray> _parts;
};

// "A1" style reference of a zero-based cell.
QString cell_ref(int row, int column);

} // namespace kontaro::test
