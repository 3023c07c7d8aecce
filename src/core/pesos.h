// A record's amounts in Mexican pesos, the only currency the sums speak.
#pragma once

#include "core/records.h"

#include <QStringView>

#include <optional>

namespace kontaro {

// The amounts every money sum adds up.
struct PesoAmounts {
    double total = 0.0;
    double iva_trasladado = 0.0;
    double isr_retenido = 0.0;
    double iva_retenido = 0.0;
    double ieps = 0.0;
    double ieps_retenido = 0.0;
};

// Whether `moneda` names the Mexican peso: "MXN"; "XXX", which documents
// without a currency (such as payment receipts) write; an empty Moneda; and
// the names written before the currency catalogue ("Pesos", "MXP", "M.N.",
// "MN", "Moneda Nacional"). In any case, blanks around allowed. Every sum and
// every comparison of currencies asks this one question.
bool is_pesos(QStringView moneda);

// The record's total and tax amounts in pesos. An amount in pesos (see
// is_pesos) is taken as it is; any other currency is multiplied by its TipoCambio. A
// foreign amount without a usable TipoCambio (absent, zero, negative, not a
// number) cannot be converted and gives nothing: adding it as if it were
// pesos would be wrong by the whole exchange rate.
std::optional<PesoAmounts> amounts_in_pesos(const CFDI& cfdi);

} // namespace kontaro
