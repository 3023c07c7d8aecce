#include "gui/dashboard_charts.h"

#include "core/pesos.h"
#include "core/text_format.h"

#include <QMouseEvent>
#include <QToolTip>

#include <qcustomplot.h>

#include <algorithm>
#include <cmath>

namespace kontaro {

namespace {

// Totals summed by the name `name` gives, or by the RFC `rfc` gives when
// the name is empty.
AmountList top_by_name(const InvoiceTable& table, QString CFDI::*name, QString CFDI::*rfc,
                       int count)
{
    OrderedSums sums;
    for (int row = 0; row < table.row_count(); ++row) {
        if (table.is_cancelled(row))
            continue;
        const CFDI& cfdi = table.record(row);
        if (const auto pesos = amounts_in_pesos(cfdi))
            sums.add((cfdi.*name).isEmpty() ? cfdi.*rfc : cfdi.*name, pesos->total);
    }
    return sums.top(count);
}

// Value-axis ticks as whole dollars. Steps below one would repeat a label
// ("$0", "$0", "$1"), so they are raised to one. Along a horizontal axis
// "$25,000,000" is wide: the step grows until the labels fit side by side.
class CurrencyTicker : public QCPAxisTicker {
public:
    explicit CurrencyTicker(const QCPAxis* axis) : _axis(axis) {}

protected:
    double getTickStep(const QCPRange& range) override
    {
        double step = std::max(1.0, QCPAxisTicker::getTickStep(range));
        if (_axis->orientation() != Qt::Horizontal)
            return step;
        const double length = _axis->axisRect()->width();
        const double largest = std::max(std::abs(range.lower), std::abs(range.upper));
        const QString widest = format_currency_axis(range.lower < 0.0 ? -largest : largest);
        const double slot = QFontMetricsF(_axis->tickLabelFont()).horizontalAdvance(widest) + 12.0;
        for (int grown = 0; length > 0.0 && grown < 12 && (range.size() / step) * slot > length;
             ++grown)
            step = next_round_step(step);
        return step;
    }
    QString getTickLabel(double tick, const QLocale&, QChar, int) override
    {
        return format_currency_axis(tick);
    }

private:
    // 1, 2, 2.5, 5, 10, 20, 25, 50, ...
    static double next_round_step(double step)
    {
        const double magnitude = std::pow(10.0, std::floor(std::log10(step)));
        const double mantissa = step / magnitude;
        for (double next : {2.0, 2.5, 5.0, 10.0}) {
            if (mantissa < next - 1e-9)
                return next * magnitude;
        }
        return 20.0 * magnitude;
    }

    const QCPAxis* _axis;
};

QFont scaled_font(const QFont& base, qreal extra_points, bool bold)
{
    QFont font = base;
    if (font.pointSizeF() > 0)
        font.setPointSizeF(font.pointSizeF() + extra_points);
    font.setBold(bold);
    return font;
}

// Clears everything the figure held and gives it one fresh chart area with
// all four sides framed, ticks pointing outwards and no minor ticks.
QCPAxisRect* reset_figure(QCustomPlot* fig)
{
    fig->clearItems();
    fig->clearPlottables();
    fig->plotLayout()->clear(); // deletes the previous area, title and legend
    auto* rect = new QCPAxisRect(fig, true);
    fig->plotLayout()->addElement(0, 0, rect);
    fig->xAxis = rect->axis(QCPAxis::atBottom);
    fig->yAxis = rect->axis(QCPAxis::atLeft);
    fig->xAxis2 = rect->axis(QCPAxis::atTop);
    fig->yAxis2 = rect->axis(QCPAxis::atRight);
    for (QCPAxis* axis : rect->axes()) {
        axis->setTickLength(0, 4);
        axis->setSubTicks(false);
        axis->grid()->setSubGridVisible(false);
    }
    for (QCPAxis* side : {fig->xAxis2, fig->yAxis2}) {
        side->setVisible(true);
        side->setTicks(false);
        side->setTickLabels(false);
        side->grid()->setVisible(false);
    }
    fig->xAxis->grid()->setVisible(true);
    fig->yAxis->grid()->setVisible(true);
    return rect;
}

void add_title(QCustomPlot* fig, const QString& title)
{
    fig->plotLayout()->insertRow(0);
    auto* element = new QCPTextElement(fig, title, scaled_font(fig->font(), 2, true));
    fig->plotLayout()->addElement(0, 0, element);
    fig->plotLayout()->setRowStretchFactor(0, 0.001);
}

// The legend gets a row of its own under the title, its entries side by side
// and centred, so it never covers a bar.
QCPLegend* add_legend_row(QCustomPlot* fig, int row)
{
    fig->plotLayout()->insertRow(row);
    auto* strip = new QCPLayoutGrid;
    fig->plotLayout()->addElement(row, 0, strip);
    fig->plotLayout()->setRowStretchFactor(row, 0.001);
    auto* legend = new QCPLegend;
    strip->addElement(0, 0, new QCPLayoutElement(fig));
    strip->addElement(0, 1, legend);
    strip->addElement(0, 2, new QCPLayoutElement(fig));
    strip->setColumnStretchFactors({1.0, 0.01, 1.0});
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setLayer(QStringLiteral("legend"));
    legend->setIconSize(14, 10);
    legend->setColumnSpacing(16);
    legend->setMargins(QMargins(4, 0, 4, 0));
    legend->setVisible(true);
    fig->legend = legend;
    return legend;
}

void fit_legend(QCPLegend* legend)
{
    legend->setSizeConstraintRect(QCPLayoutElement::scrOuterRect);
    legend->setMaximumSize(legend->minimumOuterSizeHint());
}

// Bars stand on zero; the far end gets 5 % of the data range as air.
QCPRange value_range(const QVector<double>& values)
{
    double low = 0.0;
    double high = 0.0;
    for (double v : values) {
        low = std::min(low, v);
        high = std::max(high, v);
    }
    const double span = high - low;
    if (span <= 0.0 || !std::isfinite(span))
        return QCPRange(0.0, 1.0);
    return QCPRange(low < 0.0 ? low - 0.05 * span : low, high > 0.0 ? high + 0.05 * span : high);
}

QCPBars* add_bars(QCPAxis* key_axis, QCPAxis* value_axis, const QVector<double>& keys,
                  const QVector<double>& values, double width, const QColor& colour)
{
    auto* bars = new QCPBars(key_axis, value_axis);
    bars->setWidth(width);
    bars->setData(keys, values, true);
    bars->setPen(Qt::NoPen);
    bars->setBrush(colour);
    return bars;
}

} // namespace

AmountList top_clientes_by_name(const CfdiList& ingresos, int count)
{
    return top_clientes_by_name(InvoiceTable(ingresos), count);
}

AmountList top_clientes_by_name(const InvoiceTable& ingresos, int count)
{
    return top_by_name(ingresos, &CFDI::receptor_nombre, &CFDI::receptor_rfc, count);
}

AmountList top_proveedores_by_name(const CfdiList& egresos, int count)
{
    return top_proveedores_by_name(InvoiceTable(egresos), count);
}

AmountList top_proveedores_by_name(const InvoiceTable& egresos, int count)
{
    return top_by_name(egresos, &CFDI::emisor_nombre, &CFDI::emisor_rfc, count);
}

void show_bar_tooltips(QCustomPlot* fig)
{
    fig->setMouseTracking(true);
    QObject::connect(fig, &QCustomPlot::mouseMove, fig, [fig](QMouseEvent* event) {
        int index = -1;
        const QCPAbstractPlottable* bars = fig->plottableAt(event->position(), false, &index);
        const QStringList tips =
            bars ? bars->property(kBarTipsProperty).toStringList() : QStringList();
        if (index < 0 || index >= tips.size()) {
            QToolTip::hideText();
            return;
        }
        // The text colour is chosen against the tooltip's own background, so
        // the tip stays readable whatever the palette gives tooltips.
        const bool dark_tip = QToolTip::palette().color(QPalette::ToolTipBase).lightnessF() < 0.5;
        const QString html =
            QStringLiteral("<span style=\"color: %1;\">%2</span>")
                .arg(dark_tip ? QStringLiteral("#FFFFFF") : QStringLiteral("#202124"),
                     tips.at(index).toHtmlEscaped().replace(u'\n', QStringLiteral("<br>")));
        QToolTip::showText(event->globalPosition().toPoint(), html, fig);
    });
}

QCPAxisRect* draw_empty_chart(QCustomPlot* fig, const QString& text)
{
    QCPAxisRect* rect = reset_figure(fig);
    fig->xAxis->setRange(0.0, 1.0);
    fig->yAxis->setRange(0.0, 1.0);
    auto* label = new QCPItemText(fig);
    label->setClipAxisRect(rect);
    label->position->setType(QCPItemPosition::ptAxisRectRatio);
    label->position->setAxisRect(rect);
    label->position->setCoords(0.5, 0.5);
    label->setPositionAlignment(Qt::AlignCenter);
    label->setFont(scaled_font(fig->font(), 2, false));
    label->setText(text);
    return rect;
}

QCPAxisRect* draw_monthly_chart(QCustomPlot* fig, const MonthlySeries& series)
{
    if (series.empty())
        return draw_empty_chart(fig, QStringLiteral("Sin datos para mostrar"));

    QCPAxisRect* rect = reset_figure(fig);
    QCPAxis* x = fig->xAxis;
    QCPAxis* y = fig->yAxis;
    const qsizetype n = series.months.size();

    QVector<double> income_keys, expense_keys;
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (qsizetype i = 0; i < n; ++i) {
        income_keys.append(double(i) - 0.2);
        expense_keys.append(double(i) + 0.2);
        ticker->addTick(double(i), series.months.at(i));
    }
    QCPBars* income = add_bars(x, y, income_keys, series.ingresos, 0.4, QColor(u"#4CAF50"));
    income->setName(QStringLiteral("Ingresos"));
    QCPBars* expenses = add_bars(x, y, expense_keys, series.egresos, 0.4, QColor(u"#F44336"));
    expenses->setName(QStringLiteral("Egresos"));
    QStringList income_tips, expense_tips;
    for (qsizetype i = 0; i < n; ++i) {
        income_tips.append(QStringLiteral("Ingresos %1\n%2")
                               .arg(series.months.at(i), format_money(series.ingresos.at(i))));
        expense_tips.append(QStringLiteral("Egresos %1\n%2")
                                .arg(series.months.at(i), format_money(series.egresos.at(i))));
    }
    income->setProperty(kBarTipsProperty, income_tips);
    expenses->setProperty(kBarTipsProperty, expense_tips);

    x->setTicker(ticker);
    // Counter-clockwise, so each label ends under its own tick.
    x->setTickLabelRotation(-35);
    x->setLabel(QStringLiteral("Mes"));
    // A month or two would otherwise stretch each bar across half the chart.
    const double edge = std::max(0.4 + 0.05 * (double(n) - 0.2), (4.0 - double(n - 1)) / 2.0);
    x->setRange(-edge, double(n - 1) + edge);

    y->setTicker(QSharedPointer<CurrencyTicker>::create(y));
    y->setLabel(QStringLiteral("Monto"));
    y->setRange(value_range(series.ingresos + series.egresos));

    add_title(fig, QStringLiteral("Totales por mes"));
    QCPLegend* legend = add_legend_row(fig, 1);
    income->addToLegend(legend);
    expenses->addToLegend(legend);
    fit_legend(legend);
    return rect;
}

QCPAxisRect* draw_top_five_chart(QCustomPlot* fig, const AmountList& entries,
                                 const TopFiveLook& look)
{
    if (entries.isEmpty())
        return draw_empty_chart(fig, look.empty_text);

    QCPAxisRect* rect = reset_figure(fig);
    QCPAxis* rows = fig->yAxis;
    QCPAxis* amounts = fig->xAxis;

    // One row per entry, even when two names shorten to the same label.
    QVector<double> keys, values;
    QStringList tips;
    auto ticker = QSharedPointer<QCPAxisTickerText>::create();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const auto& [name, amount] = entries.at(i);
        keys.append(double(i));
        values.append(amount);
        ticker->addTick(double(i), truncate_label(name));
        tips.append(name + u'\n' + format_money(amount));
    }
    add_bars(rows, amounts, keys, values, 0.6, look.colour)->setProperty(kBarTipsProperty, tips);

    rows->setTicker(ticker);
    rows->setRange(-0.6, double(entries.size()) - 0.4);
    rows->setRangeReversed(true); // the largest, row 0, at the top
    amounts->setTicker(QSharedPointer<CurrencyTicker>::create(amounts));
    amounts->setRange(value_range(values));
    // The last dollar label is centred on its tick near the right edge; QCustomPlot
    // drops a label the widget border would cut, so keep room for half of it.
    const QString widest = format_currency_axis(amounts->range().upper);
    rect->setMinimumMargins(QMargins(
        0, 0, QFontMetrics(amounts->tickLabelFont()).horizontalAdvance(widest) / 2 + 6, 0));

    add_title(fig, look.title);
    return rect;
}

} // namespace kontaro
