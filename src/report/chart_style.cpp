/*
 * Chooses colours for a theme and applies them to a figure that is already built: first the given
 * axis rects, then titles and legends, then text items. Only objects present at the call are
 * changed, so it must run again after more are added, and the colours show at the next replot.
 */
#include "report/chart_style.h"

#include <QColor>
#include <QPen>

#include <qcustomplot.h>

namespace kontaro {

ChartColours chart_colours(const QString& theme_mode)
{
    // Any mode other than exactly "dark", an empty one included, gets the light colours.
    const bool dark = theme_mode == u"dark";
    ChartColours colours;
    colours.text = dark ? QColor(u"white") : QColor(u"#333333");
    colours.grid = dark ? QColor(u"white") : QColor(u"black");
    colours.grid.setAlphaF(0.15f);
    colours.spine = dark ? QColor(u"white") : QColor(u"#AAAAAA");
    return colours;
}

void apply_chart_theme(QCustomPlot* fig, const QList<QCPAxisRect*>& ax_choices,
                       const QString& theme_mode)
{
    const ChartColours colours = chart_colours(theme_mode);
    QPen grid_pen(colours.grid, 0, Qt::DashLine);

    fig->setBackground(QBrush(Qt::transparent));
    for (QCPAxisRect* rect : ax_choices) {
        rect->setBackground(QBrush(Qt::NoBrush));
        for (QCPAxis* axis : rect->axes()) {
            axis->setBasePen(QPen(colours.spine, 0));
            axis->setTickPen(QPen(colours.text, 0));
            axis->setSubTickPen(QPen(colours.text, 0));
            axis->setTickLabelColor(colours.text);
            axis->setLabelColor(colours.text);
            axis->grid()->setPen(grid_pen);
            // The line at zero has its own pen and would otherwise stand out from the grid.
            axis->grid()->setZeroLinePen(grid_pen);
        }
        // One grid per direction: the framing top and right sides draw none.
        rect->axis(QCPAxis::atBottom)->grid()->setVisible(true);
        rect->axis(QCPAxis::atLeft)->grid()->setVisible(true);
    }

    // Titles and legends are laid out around the chart areas, and the
    // empty-state message sits on one of them.
    for (QCPLayoutElement* element : fig->plotLayout()->elements(true)) {
        // The recursive list reaches legends inset in an axis rect; its null entries for empty
        // cells fail both casts.
        if (auto* title = qobject_cast<QCPTextElement*>(element)) {
            title->setTextColor(colours.text);
        } else if (auto* legend = qobject_cast<QCPLegend*>(element)) {
            legend->setTextColor(colours.text);
            legend->setBrush(QBrush(Qt::NoBrush));
            legend->setBorderPen(QPen(Qt::NoPen));
        }
    }
    for (int i = 0; i < fig->itemCount(); ++i) {
        if (auto* text = qobject_cast<QCPItemText*>(fig->item(i))) {
            // Texts clipped to an axis rect outside `ax_choices` keep their colour, unlike titles
            // and legends, which change across the whole figure.
            if (ax_choices.contains(text->clipAxisRect()))
                text->setColor(colours.text);
        }
    }
}

} // namespace kontaro
