// The one-page, letter-size PDF report.
#pragma once

#include "core/export_error.h"
#include "core/kpis.h"
#include "core/records.h"

#include <QString>

namespace kontaro {

// Writes the report to `filename`. Throws ExportError with a description for
// the user on any failure; a previous file of that name is left intact.
// The invoice list is accepted and not read. A non-empty `period_label`
// ("2024-05") is named in the subtitle. Needs a QApplication (the offscreen
// platform serves).
void generate_report(const QString& filename, const CfdiList& cfdis, const Kpis& kpis,
                     const QString& user_rfc, const QString& period_label = QString());

} // namespace kontaro
