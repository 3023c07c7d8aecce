// The month-by-month income and expense sums the dashboard's chart shows.
#pragma once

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

} // namespace kontaro
