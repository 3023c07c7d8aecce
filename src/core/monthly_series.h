// The month-by-month income and expense sums the dashboard's chart shows.
#pragma once

#include "core/kpis.h"
#include "core/records.h"

#include <QStringList>
#include <QVector>

namespace kontaro {

// Month-by-month income and expense sums in pesos of dated invoices, months
// ascending; invoices that cannot be converted to pesos are left out.
struct MonthlySeries {
    QStringList months;
    QVector<double> ingresos;
    QVector<double> egresos;
    bool empty() const { return months.isEmpty(); }
};
MonthlySeries build_monthly_series(const CfdiList& ingresos, const CfdiList& egresos);
// The same from a KPI map, whose monthly maps sum the same amounts in the
// same order (their undated key is left out): no second pass over the records.
MonthlySeries monthly_series_of(const Kpis& kpis);

} // namespace kontaro
