#include "core/monthly_series.h"

#include "core/dates.h"
#include "core/pesos.h"

#include <QMap>

#include <utility>

namespace kontaro {

MonthlySeries build_monthly_series(const CfdiList& ingresos, const CfdiList& egresos)
{
    // Month texts sort chronologically, so an ordered map gives the row order.
    QMap<QString, std::pair<double, double>> sums;
    for (const CFDI& cfdi : ingresos) {
        if (const auto pesos = amounts_in_pesos(cfdi); pesos && cfdi.fecha)
            sums[month_key(cfdi.fecha)].first += pesos->total;
    }
    for (const CFDI& cfdi : egresos) {
        if (const auto pesos = amounts_in_pesos(cfdi); pesos && cfdi.fecha)
            sums[month_key(cfdi.fecha)].second += pesos->total;
    }
    MonthlySeries series;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        series.months.append(it.key());
        series.ingresos.append(it.value().first);
        series.egresos.append(it.value().second);
    }
    return series;
}

} // namespace kontaro
