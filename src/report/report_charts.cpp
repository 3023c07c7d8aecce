#include "report/report_charts_p.h"

#include "core/text_format.h"

#include <QBuffer>
#include <QColor>
#include <QFont>
#include <QFontMetricsF>
#include <QImage>
#include <QLocale>
#include <QPixmap>
#include <QSharedPointer>
#include <QVector>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace kontaro {
namespace {

const QColor kIngresosColour(0x4C, 0xAF, 0x50); // #4CAF50
const QColor kEgresosColour(0xF4, 0x43, 0x36);  // #F44336
const QColor kClientesColour(0x21, 0x96, 0xF3); // #2196F3
const QColor kTextColour(0x33, 0x33, 0x33);
const QColor kSpineColour(0x55, 0x55, 0x55);
const QColor kLegendFrameColour(0xCC, 0xCC, 0xCC);
const QColor kNoDataColour(0x80, 0x80, 0x80);

// Longest RFC tick label; a real RFC has at most 13 characters, so only
// malformed documents are shortened.
constexpr int kRfcLabelLength = 18;

double finite_or_zero(double value)
{
    return std::isfinite(value) ? value : 0.0;
}

// Decimals that the tick step needs to be written exactly (2.5 → 1).
int decimals_for(double step)
{
    int decimals = 0;
    double scaled = std::abs(step);
    while (decimals < 6 && std::abs(scaled - std::round(scaled)) > 1e-9 * std::max(1.0, scaled)) {
        scaled *= 10.0;
        ++decimals;
    }
    return decimals;
}

// Value-axis ticks as plain numbers: no currency sign, comma thousands
// separators, and only the decimals the tick step needs, so that large
// totals never fall into exponent notation.
class PlainNumberTicker : public QCPAxisTicker {
public:
    static QString plain_number(double value, int decimals)
    {
        return QLocale(QLocale::English, QLocale::UnitedStates).toString(value, 'f', decimals);
    }

protected:
    double getTickStep(const QCPRange& range) override
    {
        _step = QCPAxisTicker::getTickStep(range);
        _decimals = decimals_for(_step);
        return _step;
    }

    QString getTickLabel(double tick, const QLocale& /*locale*/, QChar /*format_char*/,
                         int /*precision*/) override
    {
        if (std::abs(tick) < std::abs(_step) * 1e-6)
            tick = 0.0; // never "-0"
        return plain_number(tick, _decimals);
    }

private:
    double _step = 1.0;
    int _decimals = 0;
};

// A chart figure of a given size in inches, never shown on screen. Lengths
// are given in points and fonts in point sizes, as on paper; the figure is
// laid out at the screen's logical resolution, which the text metrics of
// the plotting library use, and rendered at report_chart_dpi.
//
// The page stretches every figure to the same box, squeezing a wide figure
// more across than down. Font sizes are given as they should read on paper,
// and texts are widened beforehand by the ratio of the two squeezes, so that
// both charts' texts come out the same size and in natural proportions.
class ReportFigure {
public:
    explicit ReportFigure(QSizeF inches)
        : _inches(inches), _dpi(_plot.logicalDpiY()),
          _paper_scale(report_chart_drawn_height / inches.height()),
          _squeeze((report_chart_drawn_width / inches.width()) / _paper_scale)
    {
        _plot.setBackground(QBrush(Qt::white));
        _plot.setAntialiasedElements(QCP::aeAll);
        _plot.plotLayout()->setAutoMargins(QCP::msNone);
        _plot.plotLayout()->setMargins(margins(6, 4, 10, 4));
        _plot.legend->setVisible(false);
        style_axis(_plot.xAxis);
        style_axis(_plot.yAxis);
    }

    QCustomPlot& plot() { return _plot; }
    QCPAxisRect* area() { return _plot.axisRect(); }

    double px(double points) const { return points * _dpi / 72.0; }
    int whole_px(double points) const { return qRound(px(points)); }
    QMargins margins(double left, double top, double right, double bottom) const
    {
        return QMargins(whole_px(left), whole_px(top), whole_px(right), whole_px(bottom));
    }

    // A font that reads `points` high on paper, in natural proportions, for
    // text whose baseline is turned `degrees` from the horizontal.
    QFont font(double points, bool bold = false, double degrees = 0.0) const
    {
        return figure_font(points / (_paper_scale * squeeze_across(degrees + 90.0)), bold, degrees);
    }

    // A font of `points` in the figure, widened along its baseline to make
    // up for the page squeezing the figure more across than down.
    QFont figure_font(double points, bool bold, double degrees) const
    {
        QFont font(QStringLiteral("Helvetica"));
        font.setPointSizeF(points);
        font.setBold(bold);
        font.setStretch(qRound(100.0 * squeeze_across(degrees + 90.0) / squeeze_across(degrees)));
        return font;
    }

    void set_title(const QString& title)
    {
        _plot.plotLayout()->insertRow(0);
        auto* element = new QCPTextElement(&_plot, title, font(11, true));
        element->setTextColor(kTextColour);
        element->setMargins(margins(0, 0, 0, 6));
        _plot.plotLayout()->addElement(0, 0, element);
    }

    void show_legend()
    {
        QCPLegend* legend = _plot.legend;
        legend->setVisible(true);
        legend->setFont(font(8));
        legend->setTextColor(kTextColour);
        legend->setBorderPen(QPen(kLegendFrameColour, px(0.8)));
        legend->setBrush(QColor(255, 255, 255, 235));
        legend->setIconSize(whole_px(16), whole_px(9));
        legend->setIconTextPadding(whole_px(5));
        legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
        legend->setColumnSpacing(whole_px(10));
        legend->setMargins(margins(6, 4, 6, 4));
        area()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignRight);
        area()->insetLayout()->setMargins(margins(0, 4, 6, 0));
    }

    void show_no_data_note(const QString& text)
    {
        auto* note = new QCPItemText(&_plot);
        note->position->setType(QCPItemPosition::ptAxisRectRatio);
        note->position->setCoords(0.5, 0.5);
        note->setPositionAlignment(Qt::AlignCenter);
        note->setFont(font(10));
        note->setColor(kNoDataColour);
        note->setText(text);
    }

    QImage to_image()
    {
        const int width = qRound(_inches.width() * _dpi);
        const int height = qRound(_inches.height() * _dpi);
        QImage image = _plot.toPixmap(width, height, report_chart_dpi / _dpi)
                           .toImage()
                           .convertToFormat(QImage::Format_RGB32); // opaque: one image in the PDF
        const int dots_per_metre = qRound(report_chart_dpi / 0.0254);
        image.setDotsPerMeterX(dots_per_metre);
        image.setDotsPerMeterY(dots_per_metre);
        return image;
    }

private:
    // How much the page shortens a line turned `degrees` from the horizontal,
    // relative to a vertical one.
    double squeeze_across(double degrees) const
    {
        const double radians = degrees * M_PI / 180.0;
        return std::hypot(_squeeze * std::cos(radians), std::sin(radians));
    }

    void style_axis(QCPAxis* axis)
    {
        const QPen pen(kSpineColour, px(0.8));
        axis->setBasePen(pen);
        axis->setTickPen(pen);
        axis->setSubTicks(false);
        axis->setTickLengthIn(0);
        axis->setTickLengthOut(whole_px(3.5));
        axis->setTickLabelPadding(whole_px(3));
        axis->setTickLabelFont(font(8));
        axis->setTickLabelColor(kTextColour);
        // Only the vertical axis title runs upright.
        axis->setLabelFont(font(9, false, axis->orientation() == Qt::Vertical ? 90.0 : 0.0));
        axis->setLabelColor(kTextColour);
        axis->setLabelPadding(whole_px(4));
        axis->grid()->setVisible(false);
    }

    QCustomPlot _plot;
    QSizeF _inches;
    double _dpi;
    double _paper_scale;
    double _squeeze;
};

// [low, high] covering zero and every value, with `head_room` of the span
// beyond the bars; [0, 1] when everything is zero.
QCPRange value_range(const QVector<double>& values, double head_room = 0.05)
{
    double low = 0.0;
    double high = 0.0;
    for (double value : values) {
        low = std::min(low, value);
        high = std::max(high, value);
    }
    if (low == high)
        return QCPRange(0.0, 1.0);
    const double margin = (high - low) * head_room;
    return QCPRange(low < 0.0 ? low - margin : 0.0, high > 0.0 ? high + margin : 0.0);
}

// How many value ticks fit side by side on a horizontal axis about
// `axis_points` long without their labels touching.
int value_tick_count(const QCPRange& range, double axis_points)
{
    const double widest = std::max(std::abs(range.lower), std::abs(range.upper));
    const int digits = static_cast<int>(std::floor(std::log10(std::max(widest, 1.0)))) + 1;
    const int characters = digits + (digits - 1) / 3 + (range.lower < 0 ? 1 : 0);
    const double label_points = characters * 5.5 + 14.0; // 9-point digits and a gap
    return std::clamp(static_cast<int>(axis_points / label_points), 2, 5);
}

QCPBars* add_bars(QCPAxis* key_axis, QCPAxis* value_axis, const QVector<double>& keys,
                  const QVector<double>& values, double width, const QColor& colour)
{
    auto* bars = new QCPBars(key_axis, value_axis);
    bars->setData(keys, values, true);
    bars->setWidth(width);
    bars->setPen(Qt::NoPen);
    bars->setBrush(colour);
    return bars;
}

// Month labels are turned 45 degrees; their font shrinks when many months
// share the axis, down to the smallest readable size. Sizes are figure points.
constexpr double kAxisPoints = 370.0; // about, on the 6-inch figure
constexpr double kLargestLabel = 9.6;
constexpr double kSmallestLabel = 6.0;

// The font size at which `count` turned labels share the axis: a turned
// label needs about 1.2 font sizes across, measured square to its baseline.
double fitting_label_points(int count)
{
    return count <= 0 ? kLargestLabel : kAxisPoints / count * std::sin(M_PI / 4.0) / 1.2;
}

} // namespace

ReportPeriodBars _report_period_bars(const Kpis& kpis)
{
    const QStringList months = all_month_keys(kpis);
    const bool by_year = fitting_label_points(int(months.size())) < kSmallestLabel;
    ReportPeriodBars bars;
    bars.title = by_year ? QStringLiteral("Totales por año") : QStringLiteral("Totales por mes");
    for (const QString& month : months) {
        const QString label = month.isEmpty() ? QStringLiteral("Sin fecha")
                              : by_year       ? month.left(4)
                                              : month;
        if (bars.labels.isEmpty() || bars.labels.constLast() != label) {
            bars.labels.append(label);
            bars.ingresos.append(0.0);
            bars.egresos.append(0.0);
        }
        bars.ingresos.last() += finite_or_zero(amount_for(kpis.ingresos_por_mes, month));
        bars.egresos.last() += finite_or_zero(amount_for(kpis.egresos_por_mes, month));
    }
    return bars;
}

QByteArray png_of(const QImage& image)
{
    if (image.isNull())
        return {};
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    if (!image.save(&buffer, "PNG"))
        return {};
    return png;
}

QImage _draw_chart_totales_mes(const Kpis& kpis)
{
    const ReportPeriodBars bars = _report_period_bars(kpis);
    const int count = static_cast<int>(bars.labels.size());

    ReportFigure figure(QSizeF(6.0, 3.0));
    QCustomPlot& plot = figure.plot();
    figure.set_title(bars.title);

    QVector<double> ingresos_keys, egresos_keys;
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    const double label_points =
        std::clamp(fitting_label_points(count), kSmallestLabel, kLargestLabel);
    for (int i = 0; i < count; ++i) {
        ingresos_keys << i - 0.2;
        egresos_keys << i + 0.2;
        ticker->addTick(i, bars.labels.at(i));
    }
    const QVector<double>& ingresos = bars.ingresos;
    const QVector<double>& egresos = bars.egresos;

    add_bars(plot.xAxis, plot.yAxis, ingresos_keys, ingresos, 0.4, kIngresosColour)
        ->setName(QStringLiteral("Ingresos"));
    add_bars(plot.xAxis, plot.yAxis, egresos_keys, egresos, 0.4, kEgresosColour)
        ->setName(QStringLiteral("Egresos"));

    plot.xAxis->setTicker(ticker);
    plot.xAxis->setTickLabelRotation(-45.0);
    plot.xAxis->setTickLabelFont(figure.figure_font(label_points, false, 45.0));
    plot.xAxis->setRange(-0.5, std::max(count, 1) - 0.5);

    plot.yAxis->setTicker(QSharedPointer<PlainNumberTicker>::create());
    plot.yAxis->setLabel(QStringLiteral("Monto"));
    // Room above the tallest bar for the legend, so it never hides one.
    plot.yAxis->setRange(value_range(ingresos + egresos, 0.4));

    figure.show_legend();
    if (count == 0)
        figure.show_no_data_note(QStringLiteral("Sin datos para mostrar"));
    return figure.to_image();
}

QImage _draw_chart_top_list(const AmountList& top_list, const QString& title)
{
    if (top_list.isEmpty())
        return {};

    ReportFigure figure(QSizeF(4.0, 2.5));
    QCustomPlot& plot = figure.plot();
    figure.set_title(title);

    QVector<double> positions, amounts;
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (int i = 0; i < top_list.size(); ++i) {
        positions << i;
        amounts << finite_or_zero(top_list.at(i).second);
        ticker->addTick(i, truncate_label(top_list.at(i).first, kRfcLabelLength));
    }
    add_bars(plot.yAxis, plot.xAxis, positions, amounts, 0.6, kClientesColour);

    plot.yAxis->setTicker(ticker);
    plot.yAxis->setRangeReversed(true); // the first (largest) entry on top
    plot.yAxis->setRange(-0.5, top_list.size() - 0.5);

    const QCPRange range = value_range(amounts);
    auto values = QSharedPointer<PlainNumberTicker>::create();
    values->setTickCount(value_tick_count(range, 190.0));
    plot.xAxis->setTicker(values);
    plot.xAxis->setLabel(QStringLiteral("Monto"));
    plot.xAxis->setRange(range);
    // The last value label is centred on the axis end: leave room for its
    // right half.
    const QString widest = PlainNumberTicker::plain_number(range.upper, 0);
    const double half_label =
        QFontMetricsF(plot.xAxis->tickLabelFont()).horizontalAdvance(widest) / 2;
    figure.area()->setMinimumMargins(QMargins(0, 0, qCeil(half_label), 0));
    return figure.to_image();
}

QByteArray _create_chart_totales_mes(const Kpis& kpis)
{
    return png_of(_draw_chart_totales_mes(kpis));
}

QByteArray _create_chart_top_list(const AmountList& top_list, const QString& title)
{
    return png_of(_draw_chart_top_list(top_list, title));
}

} // namespace kontaro
