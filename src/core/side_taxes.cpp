/*
 * Turns the two tax sums of the KPIs into labelled blocks ready for display. side_tax_blocks
 * supplies the wording and the key prefix of each side, and block() joins them with the amounts by
 * position. Values pass through unchanged, with no rounding or sign change.
 */
#include "core/side_taxes.h"

namespace kontaro {

namespace {

SideTaxBlock block(const QString& side, const QString& title, const QString& key_prefix,
                   const SideTaxes& taxes, const std::array<QString, 4>& labels)
{
    // This order must match the labels given by both callers, as only the index ties them
    // together. At i = 2 with prefix "ventas_", the key is "ventas_iva_retenido", the label "IVA
    // retenido por clientes" and the value taxes.iva_retenido. A swap here alone would put a right
    // amount under a wrong name.
    const std::array<std::pair<const char*, double>, 4> figures = {{
        {"iva_trasladado", taxes.iva_trasladado},
        {"ieps_trasladado", taxes.ieps_trasladado},
        {"iva_retenido", taxes.iva_retenido},
        {"isr_retenido", taxes.isr_retenido},
    }};
    SideTaxBlock made{side, title, {}};
    for (std::size_t i = 0; i < figures.size(); ++i)
        made.figures[i] = {key_prefix + QLatin1String(figures[i].first), labels[i],
                           figures[i].second};
    return made;
}

} // namespace

std::array<SideTaxBlock, 2> side_tax_blocks(const Kpis& kpis)
{
    return {
        block(QStringLiteral("Ventas"),
              QStringLiteral("Impuestos de ventas (facturas emitidas, menos notas de crédito)"),
              QStringLiteral("ventas_"), kpis.impuestos_ventas,
              {QStringLiteral("IVA trasladado"), QStringLiteral("IEPS trasladado"),
               QStringLiteral("IVA retenido por clientes"),
               QStringLiteral("ISR retenido por clientes")}),
        block(QStringLiteral("Compras"),
              QStringLiteral("Impuestos de compras (facturas recibidas, menos notas de crédito)"),
              QStringLiteral("compras_"), kpis.impuestos_compras,
              {QStringLiteral("IVA de compras"), QStringLiteral("IEPS de compras"),
               QStringLiteral("IVA retenido a proveedores"),
               QStringLiteral("ISR retenido a proveedores")}),
    };
}

} // namespace kontaro
