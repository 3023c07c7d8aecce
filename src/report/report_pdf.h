// The one-page, letter-size PDF report.
#pragma once

#include "core/export_error.h"
#include "core/kpis.h"
#include "core/records.h"

#include <QImage>
#include <QList>
#include <QString>

namespace kontaro {

// Writes the report to `filename`. Throws ExportError with a description for
// the user on any failure; a previous file of that name is left intact.
// The invoice list is accepted and not read. A non-empty `period_label`
// ("2024-05") is named in the subtitle. Needs a QApplication (the offscreen
// platform serves).
void generate_report(const QString& filename, const CfdiList& cfdis, const Kpis& kpis,
                     const QString& user_rfc, const QString& period_label = QString());

// The report in two steps, so that a window draws only the charts itself.
// The charts come from the chart library's widgets: only on the thread of the
// QApplication. A chart that could not be drawn is a null image.
struct ReportCharts {
    QList<QImage> images;
};
ReportCharts draw_report_charts(const Kpis& kpis);
// Lays the page out around charts already drawn and writes it; safe on any
// thread. Throws ExportError as generate_report does.
void write_report(const QString& filename, const Kpis& kpis, const QString& user_rfc,
                  const QString& period_label, const ReportCharts& charts);

} // namespace kontaro
