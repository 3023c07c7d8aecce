/*
 * Recognises the currency texts that mean pesos and converts an invoice's amounts with one rate: a
 * total of 100 at 17.5 becomes 1750. For pesos the rate is 1 and tipo_cambio is not read.
 */
#include "core/pesos.h"

#include <cmath>

namespace kontaro {

bool is_pesos(QStringView moneda)
{
    static constexpr QStringView kNames[] = {u"MXN",  u"XXX", u"Pesos",          u"MXP",
                                             u"M.N.", u"MN",  u"Moneda Nacional"};
    const QStringView code = moneda.trimmed();
    // A blank currency counts as pesos.
    if (code.isEmpty())
        return true;
    for (const QStringView name : kNames) {
        if (code.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

std::optional<PesoAmounts> amounts_in_pesos(const CFDI& cfdi)
{
    double rate = 1.0;
    if (!is_pesos(cfdi.moneda)) {
        rate = cfdi.tipo_cambio;
        // Negating the comparison also refuses NaN, which compares false with everything; isfinite
        // then stops infinity.
        if (!(rate > 0.0) || !std::isfinite(rate))
            return std::nullopt;
    }
    if (rate == 1.0)
        return PesoAmounts{cfdi.total,        cfdi.iva_trasladado, cfdi.isr_retenido,
                           cfdi.iva_retenido, cfdi.ieps,           cfdi.ieps_retenido};
    return PesoAmounts{cfdi.total * rate,        cfdi.iva_trasladado * rate,
                       cfdi.isr_retenido * rate, cfdi.iva_retenido * rate,
                       cfdi.ieps * rate,         cfdi.ieps_retenido * rate};
}

} // namespace kontaro
