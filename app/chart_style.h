// Styling of the dashboard charts for the light and dark looks.
#pragma once

#include <QList>
#include <QString>

class QCustomPlot;
class QCPAxisRect;

namespace kontaro {

// Transparent figure and chart areas; ticks, labels and title in the text
// colour; spines; a dashed grid at 0.15 opacity; legend texts, no legend frame.
void apply_chart_theme(QCustomPlot* fig, const QList<QCPAxisRect*>& ax_choices,
                       const QString& theme_mode);

}  // namespace kontaro
