// The dashboard's three charts, each drawn afresh into its figure, and the
// name-based top-five grouping the detail charts show.
#pragma once

#include "core/invoice_table.h"
#include "core/monthly_series.h"
#include "core/records.h"
#include "core/top_five.h"

#include <QColor>
#include <QList>
#include <QString>

#include <utility>

class QCustomPlot;
class QCPAxisRect;

namespace kontaro {

// Sums `total` in pesos by `receptor_nombre` (the RFC when the name is empty;
// invoices that cannot be converted are left out), largest first, equal sums in order of first
// appearance, at most `count` kept.
AmountList top_clientes_by_name(const CfdiList& ingresos, int count = 5);
// The same over `emisor_nombre` / `emisor_rfc`.
AmountList top_proveedores_by_name(const CfdiList& egresos, int count = 5);
// The same over the rows of a table.
AmountList top_clientes_by_name(const InvoiceTable& ingresos, int count = 5);
AmountList top_proveedores_by_name(const InvoiceTable& egresos, int count = 5);

// Each draw function clears `fig`, gives it exactly one chart area and
// returns that area; the caller styles it and schedules the repaint.

// Income and expense bars side by side for each month; an empty series
// draws the empty chart with "Sin datos para mostrar".
QCPAxisRect* draw_monthly_chart(QCustomPlot* fig, const MonthlySeries& series);

// One horizontal bar per entry, the largest at the top, labelled with the
// shortened name; no entries draws the empty chart with `empty_text`.
struct TopFiveLook {
    QString title;
    QColor colour;
    QString empty_text;
};
QCPAxisRect* draw_top_five_chart(QCustomPlot* fig, const AmountList& entries,
                                 const TopFiveLook& look);

// Hovering a bar shows its tooltip: the full name or month and the amount.
// The texts travel with the bars, one per data point, in this property.
inline constexpr char kBarTipsProperty[] = "bar_tips";
void show_bar_tooltips(QCustomPlot* fig);

// A bare chart area (frame, grid, plain numeric ticks) with `text` centred.
QCPAxisRect* draw_empty_chart(QCustomPlot* fig, const QString& text);

} // namespace kontaro
