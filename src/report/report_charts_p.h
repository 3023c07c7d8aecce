// The report's internals, shared with its tests: its two chart figures,
// rendered to PNG bytes in memory. The drawing library stays out of this
// header.
#pragma once

#include "core/kpis.h"

#include <QByteArray>
#include <QImage>
#include <QString>
#include <QStringList>
#include <QVector>

namespace kontaro {

// Resolution of the chart images: the 6 × 3 inch monthly figure becomes
// 1500 × 750 pixels, which still prints at about 300 dpi once it is drawn
// 3.5 × 2.5 inches on the page.
inline constexpr int report_chart_dpi = 250;

// The box every chart image is stretched to on the page, in inches,
// whatever the proportions of its figure.
inline constexpr double report_chart_drawn_width = 3.5;
inline constexpr double report_chart_drawn_height = 2.5;

// The monthly chart's bars: one per month while every month's label fits,
// else one per year, so that no bar goes without its label; undated
// invoices make a bar of their own, "Sin fecha".
struct ReportPeriodBars {
    QString title; // "Totales por mes" or "Totales por año"
    QStringList labels;
    QVector<double> ingresos;
    QVector<double> egresos;
};
ReportPeriodBars _report_period_bars(const Kpis& kpis);

// Income and expenses side by side for every month key, ascending; always
// produced, also when there are no months. Needs a QApplication.
QByteArray _create_chart_totales_mes(const Kpis& kpis);

// One horizontal bar per (RFC, amount) entry, the first at the top; empty
// bytes when the list is empty. Needs a QApplication.
QByteArray _create_chart_top_list(const AmountList& top_list, const QString& title);

// The same figures as images (null for an empty list): drawing them needs
// the application's thread, encoding them does not.
QImage _draw_chart_totales_mes(const Kpis& kpis);
QImage _draw_chart_top_list(const AmountList& top_list, const QString& title);

} // namespace kontaro
