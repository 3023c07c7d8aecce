// The user's own taxes as every output names them: two blocks, sales and
// purchases, of four figures each, so the cards, the report, the sheet and
// the command line say the same thing in the same words.
#pragma once

#include "core/kpis.h"

#include <QString>

#include <array>

namespace kontaro {

struct SideTaxFigure {
    // "ventas_iva_trasladado", …: the dashboard's card key.
    QString key;
    // "IVA trasladado", …: the figure's own name within its block.
    QString label;
    double value = 0.0;
};

struct SideTaxBlock {
    // "Ventas" or "Compras".
    QString side;
    // What the block adds up, said once above its figures.
    QString title;
    std::array<SideTaxFigure, 4> figures;
};

// Sales first, then purchases.
std::array<SideTaxBlock, 2> side_tax_blocks(const Kpis& kpis);

} // namespace kontaro
