#include "core/monthly_series.h"

#include "core/dates.h"
#include "core/pesos.h"

#include <QMap>

#include <utility>

namespace kontaro {

namespace {

// Income and expenses per month key, in ascending key order.
using MonthSums = QMap<QString, std::pair<double, double>>;

MonthlySeries series_of(const MonthSums& sums)
{
    MonthlySeries series;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        series.months.append(it.key());
        series.ingresos.append(it.value().first);
        series.egresos.append(it.value().second);
    }
    return series;
}

} // namespace

MonthlySeries build_monthly_series(const CfdiList& ingresos, const CfdiList& egresos)
{
    // Month texts sort chronologically, so an ordered map gives the row order.
    MonthSums sums;
    for (const CFDI& cfdi : ingresos) {
        if (const auto pesos = amounts_in_pesos(cfdi); pesos && cfdi.fecha)
            sums[month_key(cfdi.fecha)].first += pesos->total;
    }
    for (const CFDI& cfdi : egresos) {
        if (const auto pesos = amounts_in_pesos(cfdi); pesos && cfdi.fecha)
            sums[month_key(cfdi.fecha)].second += pesos->total;
    }
    return series_of(sums);
}

MonthlySeries monthly_series_of(const Kpis& kpis)
{
    MonthSums sums;
    // The map's first sum of a month starts from the amount itself: adding
    // it to zero, as build_monthly_series does, gives the same sign of zero.
    for (const auto& [month, amount] : kpis.ingresos_por_mes) {
        if (!month.isEmpty())
            sums[month].first = 0.0 + amount;
    }
    for (const auto& [month, amount] : kpis.egresos_por_mes) {
        if (!month.isEmpty())
            sums[month].second = 0.0 + amount;
    }
    return series_of(sums);
}

} // namespace kontaro
