// Styling of the dashboard charts for the light and dark looks.
#pragma once

#include <QColor>
#include <QList>
#include <QString>

class QCustomPlot;
class QCPAxisRect;

namespace kontaro {

// Colours of the chart furniture for an effective theme ("dark" or light).
struct ChartColours {
    QColor text;  // ticks, tick labels, axis labels, titles, legend texts
    QColor grid;  // already at the grid's 0.15 opacity
    QColor spine; // the frame around each chart area
};
ChartColours chart_colours(const QString& theme_mode);

// Transparent figure and chart areas; ticks, labels and title in the text
// colour; spines; a dashed grid at 0.15 opacity; legend texts, no legend frame.
void apply_chart_theme(QCustomPlot* fig, const QList<QCPAxisRect*>& ax_choices,
                       const QString& theme_mode);

} // namespace kontaro
