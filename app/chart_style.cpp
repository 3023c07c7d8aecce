#include "chart_style.h"

#include <qcustomplot.h>

namespace kontaro {

void apply_chart_theme(QCustomPlot* /*fig*/, const QList<QCPAxisRect*>& /*ax_choices*/,
                       const QString& /*theme_mode*/)
{
}

}  // namespace kontaro
