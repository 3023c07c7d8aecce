#include "report/report_pdf.h"

#include "core/atomic_file.h"
#include "core/side_taxes.h"
#include "core/text_format.h"
#include "report/report_charts_p.h"

#include <QBuffer>
#include <QColor>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QStringList>
#include <QTextLayout>
#include <QTextOption>

#include <algorithm>

namespace kontaro {
namespace {

// Page geometry in points (1/72 inch).
constexpr double kInch = 72.0;
constexpr double kPageWidth = 8.5 * kInch;
constexpr double kPageMargin = 30.0;
constexpr double kFrameWidth = kPageWidth - 2 * kPageMargin;

constexpr double kCardColumnWidth = 1.8 * kInch;
constexpr double kCardPaddingVertical = 8.0;
constexpr double kCardPaddingHorizontal = 6.0;
constexpr double kChartColumnWidth = 3.8 * kInch;
constexpr double kChartWidth = report_chart_drawn_width * kInch;
constexpr double kChartHeight = report_chart_drawn_height * kInch;
constexpr double kChartCellPadding = 3.0;
// Lines are spaced 1.2 font sizes apart.
constexpr double kLeadingRatio = 1.2;
// A card value that would overflow its cell is set smaller, never below this.
constexpr double kSmallestValueSize = 6.0;

const QColor kGray(0x80, 0x80, 0x80);
const QColor kLightGrey(0xD3, 0xD3, 0xD3);
const QColor kWhiteSmoke(0xF5, 0xF5, 0xF5);
const QColor kBlack(0x00, 0x00, 0x00);
const QColor kGreen(0x00, 0x80, 0x00);
const QColor kRed(0xFF, 0x00, 0x00);
const QColor kBlue(0x00, 0x00, 0xFF);
const QColor kDarkGray(0xA9, 0xA9, 0xA9);

QFont helvetica(double points, bool bold = false)
{
    // Nimbus Sans stands in for Helvetica where fontconfig maps it; the
    // other names keep Helvetica's metrics on systems without it.
    QFont font;
    font.setFamilies({QStringLiteral("Helvetica"), QStringLiteral("Nimbus Sans"),
                      QStringLiteral("Liberation Sans"), QStringLiteral("Arial")});
    font.setPointSizeF(points);
    font.setBold(bold);
    return font;
}

struct CardCell {
    QString label;
    QString value;
    QColor value_colour = kBlack;
};

// Draws the report top to bottom. Positions are kept in points and turned
// into device units only when painting, so the layout reads like the page.
class ReportCanvas {
public:
    ReportCanvas(QPainter& painter, double units_per_point)
        : _painter(painter), _unit(units_per_point)
    {
    }

    void spacer(double height) { _y += height; }

    void paragraph(const QString& text, const QFont& font, const QColor& colour,
                   double space_after = 0.0)
    {
        QTextLayout layout(text, font, _painter.device());
        QTextOption option(Qt::AlignHCenter);
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        // Lines are 1.2 font sizes apart, or as tall as the face needs when
        // that is more, each line's glyphs centred in its slot.
        const double pitch = std::max(units(font.pointSizeF() * kLeadingRatio),
                                      QFontMetricsF(font, _painter.device()).height());
        double height = 0.0;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(units(kFrameWidth));
            line.setPosition(QPointF(0.0, height + (pitch - line.height()) / 2));
            height += pitch;
        }
        layout.endLayout();
        _painter.setPen(colour);
        layout.draw(&_painter, QPointF(units(kPageMargin), units(_y)));
        _y += std::max(height, pitch) / _unit + space_after;
    }

    // Two rows by four columns: labels on a whitesmoke row above bold values,
    // everything centred, one light grey box around the whole table.
    void card_table(const QList<CardCell>& cells)
    {
        const double width = kCardColumnWidth * cells.size();
        const double left = kPageMargin + (kFrameWidth - width) / 2;
        const QFont label_font = helvetica(10);
        const QFont value_font = helvetica(12, true);
        const double label_height = 10 * kLeadingRatio + 2 * kCardPaddingVertical;
        const double value_height = 12 * kLeadingRatio + 2 * kCardPaddingVertical;

        _painter.fillRect(rect(left, _y, width, label_height), kWhiteSmoke);
        for (int column = 0; column < cells.size(); ++column) {
            const double x = left + column * kCardColumnWidth;
            const CardCell& cell = cells.at(column);
            cell_text(cell.label, label_font, kBlack, x, _y, label_height);
            cell_text(cell.value, value_font, cell.value_colour, x, _y + label_height,
                      value_height);
        }

        _painter.setPen(QPen(kLightGrey, units(1.0)));
        _painter.setBrush(Qt::NoBrush);
        _painter.drawRect(rect(left, _y, width, label_height + value_height));
        _y += label_height + value_height;
    }

    // One row of chart images, each stretched to exactly 3.5 × 2.5 inches and
    // centred in a 3.8-inch column; no lines.
    void charts_row(const QList<QImage>& images)
    {
        const double width = kChartColumnWidth * images.size();
        const double left = kPageMargin + (kFrameWidth - width) / 2;
        const double height = kChartHeight + 2 * kChartCellPadding;
        for (int column = 0; column < images.size(); ++column) {
            const double x =
                left + column * kChartColumnWidth + (kChartColumnWidth - kChartWidth) / 2;
            _painter.drawImage(rect(x, _y + kChartCellPadding, kChartWidth, kChartHeight),
                               images.at(column));
        }
        _y += height;
    }

private:
    double units(double points) const { return points * _unit; }
    QRectF rect(double x, double y, double width, double height) const
    {
        return QRectF(units(x), units(y), units(width), units(height));
    }

    // One line centred both ways in its cell; a text wider than the cell is
    // set smaller rather than spilling into its neighbours.
    void cell_text(const QString& text, QFont font, const QColor& colour, double x, double y,
                   double height)
    {
        const double room = units(kCardColumnWidth - 2 * kCardPaddingHorizontal);
        double width = QFontMetricsF(font, _painter.device()).horizontalAdvance(text);
        if (width > room) {
            font.setPointSizeF(std::max(kSmallestValueSize, font.pointSizeF() * room / width));
            width = QFontMetricsF(font, _painter.device()).horizontalAdvance(text);
        }
        const QFontMetricsF metrics(font, _painter.device());
        const double baseline = units(y + height / 2) + (metrics.ascent() - metrics.descent()) / 2;
        _painter.setFont(font);
        _painter.setPen(colour);
        _painter.drawText(QPointF(units(x + kCardColumnWidth / 2) - width / 2, baseline), text);
    }

    QPainter& _painter;
    double _unit;
    double _y = kPageMargin;
};

QString shown(const QString& path)
{
    return u'«' + QDir::toNativeSeparators(QFileInfo(path).absoluteFilePath()) + u'»';
}

// The nearest existing folder or file above `path`'s folder; empty when none.
QString nearest_existing(const QString& path)
{
    QFileInfo info(QFileInfo(path).absolutePath());
    while (!info.exists()) {
        const QString parent = info.absolutePath();
        if (parent == info.absoluteFilePath())
            return {};
        info = QFileInfo(parent);
    }
    return info.absoluteFilePath();
}

// Why `filename` cannot be created, and what the user can do about it.
QString describe_open_failure(const QString& filename, const QString& system_reason)
{
    const QFileInfo target(filename);
    const QFileInfo folder(target.absolutePath());
    if (target.isDir()) {
        return shown(filename) +
               QStringLiteral(" es una carpeta. Escriba un nombre de archivo para el reporte, "
                              "por ejemplo CFDI_report.pdf.");
    }
    if (!folder.exists()) {
        const QString existing = nearest_existing(filename);
        if (!existing.isEmpty() && !QFileInfo(existing).isDir()) {
            return QStringLiteral("no se puede crear ") + shown(filename) +
                   QStringLiteral(" porque ") + shown(existing) +
                   QStringLiteral(" es un archivo, no una carpeta. Elija otra ubicación.");
        }
        return QStringLiteral("la carpeta de ") + shown(filename) +
               QStringLiteral(" no existe. Elija una carpeta existente.");
    }
    if (!folder.isDir()) {
        return QStringLiteral("no se puede crear ") + shown(filename) + QStringLiteral(" porque ") +
               shown(folder.absoluteFilePath()) +
               QStringLiteral(" es un archivo, no una carpeta. Elija otra ubicación.");
    }
    if (target.exists() && !target.isWritable()) {
        return shown(filename) +
               QStringLiteral(" es de solo lectura. Quite la protección contra escritura o "
                              "guarde el reporte con otro nombre.");
    }
    if (!folder.isWritable()) {
        return QStringLiteral("no hay permiso para escribir en la carpeta de ") + shown(filename) +
               QStringLiteral(". Elija otra carpeta, por ejemplo la de sus documentos.");
    }
    return QStringLiteral("no se puede crear ") + shown(filename) + QStringLiteral(" (") +
           system_reason + QStringLiteral("). Elija otra ubicación.");
}

QString describe_write_failure(const QString& filename)
{
    return QStringLiteral("no se pudo terminar de escribir ") + shown(filename) +
           QStringLiteral("; puede que el disco esté lleno o que la carpeta ya no esté "
                          "disponible. Libere espacio o elija otra ubicación. Si ya había un "
                          "archivo con ese nombre, quedó como estaba.");
}

QString describe_drawing_failure(const QString& filename)
{
    return QStringLiteral("no se pudo dibujar el reporte ") + shown(filename) +
           QStringLiteral(
               ". Cierre otras aplicaciones para liberar memoria y vuelva a intentarlo.");
}

void draw_report(QPainter& painter, double units_per_point, const Kpis& kpis,
                 const QString& user_rfc, const QString& period_label, const QList<QImage>& charts)
{
    ReportCanvas page(painter, units_per_point);

    page.paragraph(QStringLiteral("Reporte Financiero CFDI"), helvetica(20, true), kBlack, 10.0);
    const QString now = QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    QString subtitle = QStringLiteral("RFC: ") + user_rfc;
    if (!period_label.isEmpty())
        subtitle += QStringLiteral(" | Periodo: ") + period_label;
    page.paragraph(subtitle + QStringLiteral(" | Generado: ") + now, helvetica(12), kGray);
    page.spacer(0.3 * kInch);

    page.card_table({
        {QStringLiteral("Total Ingresos"), format_money(kpis.total_ingresos), kGreen},
        {QStringLiteral("Total Egresos"), format_money(kpis.total_egresos), kRed},
        {QStringLiteral("Neto (I-E)"), format_money(kpis.neto), kBlue},
        {QStringLiteral("CFDIs Clasificados"), QString::number(kpis.conteo_cfdi), kBlack},
    });
    for (const SideTaxBlock& block : side_tax_blocks(kpis)) {
        page.spacer(0.12 * kInch);
        page.paragraph(block.title, helvetica(9, true), kGray, 3.0);
        QList<CardCell> cells;
        for (const SideTaxFigure& figure : block.figures)
            cells.append({figure.label, format_money(figure.value), kBlack});
        page.card_table(cells);
    }
    page.spacer(0.3 * kInch);

    page.charts_row(charts);
    page.spacer(0.3 * kInch);

    const Calidad& calidad = kpis.calidad;
    // The file counts are the whole load's; those of invoices left out of the
    // sums, like the sums, are the period's.
    QString quality =
        QStringLiteral("Control de Calidad%1: %2 archivos inválidos | %3 duplicados "
                       "omitidos | %4 CFDI Versión 3.3")
            .arg(period_label.isEmpty() ? QString()
                                        : QStringLiteral(" (archivos de toda la carga)"))
            .arg(calidad.invalidos)
            .arg(calidad.duplicados)
            .arg(calidad.cfdi33);
    if (calidad.sin_tipo_cambio != 0)
        quality += QStringLiteral(" | %1 sin tipo de cambio (fuera de los montos)")
                       .arg(calidad.sin_tipo_cambio);
    if (calidad.cancelados != 0)
        quality += QStringLiteral(" | %1 cancelados (metadatos SAT, fuera de los montos)")
                       .arg(calidad.cancelados);
    page.paragraph(quality, helvetica(9), kDarkGray);
}

} // namespace

void generate_report(const QString& filename, const CfdiList& /*cfdis*/, const Kpis& kpis,
                     const QString& user_rfc, const QString& period_label)
{
    write_report(filename, kpis, user_rfc, period_label, draw_report_charts(kpis));
}

ReportCharts draw_report_charts(const Kpis& kpis)
{
    ReportCharts charts;
    charts.images << _draw_chart_totales_mes(kpis);
    if (!kpis.top_clientes.isEmpty())
        charts.images << _draw_chart_top_list(kpis.top_clientes, QStringLiteral("Top 5 Clientes"));
    return charts;
}

void write_report(const QString& filename, const Kpis& kpis, const QString& user_rfc,
                  const QString& period_label, const ReportCharts& drawn)
{
    if (QFileInfo(filename).isDir())
        throw ExportError(describe_open_failure(filename, QString()));
    const QList<QImage>& charts = drawn.images;
    for (const QImage& chart : charts) {
        if (chart.isNull())
            throw ExportError(describe_drawing_failure(filename));
    }

    // The page is drawn in memory and then written whole to a temporary file
    // beside the target, which replaces the target only once complete: a
    // failure never leaves a partial report nor damages an earlier one. The
    // PDF writer stops writing silently after a short write, so the length
    // of the one write is what tells a full disk apart.
    QByteArray pdf;
    {
        QBuffer buffer(&pdf);
        buffer.open(QIODevice::WriteOnly);
        QPdfWriter writer(&buffer);
        writer.setTitle(QStringLiteral("Reporte Financiero CFDI"));
        writer.setCreator(QStringLiteral("Kontaro"));
        // The canvas keeps the 30-point margins itself, in page coordinates.
        writer.setPageLayout(QPageLayout(QPageSize(QPageSize::Letter), QPageLayout::Portrait,
                                         QMarginsF(0, 0, 0, 0), QPageLayout::Point));
        QPainter painter;
        if (!painter.begin(&writer))
            throw ExportError(describe_drawing_failure(filename));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setRenderHint(QPainter::LosslessImageRendering); // charts stay crisp, no JPEG
        draw_report(painter, writer.resolution() / kInch, kpis, user_rfc, period_label, charts);
        if (!painter.end())
            throw ExportError(describe_drawing_failure(filename));
    }

    AtomicFile file(filename);
    if (!file.open())
        throw ExportError(describe_open_failure(filename, file.error_string()));
    if (!file.write(pdf) || !file.commit())
        throw ExportError(describe_write_failure(filename));
}

} // namespace kontaro
