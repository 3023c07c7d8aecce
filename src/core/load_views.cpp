#include "core/load_views.h"

#include "core/classifier.h"

namespace kontaro {

LoadViews build_load_views(const CfdiList& records, const QString& rfc, const ScanCounts& counts)
{
    LoadViews views;
    views.rfc = rfc;
    views.cfdis = classify_all(records, rfc);
    for (const CFDI& cfdi : std::as_const(views.cfdis)) {
        if (cfdi.clasificacion == kIngresos)
            views.ingresos.append(cfdi);
        else if (cfdi.clasificacion == kEgresos)
            views.egresos.append(cfdi);
    }
    const InvoiceTable table = cfdis_to_dataframe(views.cfdis);
    views.ingresos_table = table.select(kIngresos);
    views.egresos_table = table.select(kEgresos);
    views.ingresos_texts = build_cell_texts(views.ingresos_table);
    views.egresos_texts = build_cell_texts(views.egresos_table);
    views.kpis = compute_kpis(views.cfdis, counts.invalid, counts.duplicates, counts.cfdi33, rfc);
    return views;
}

} // namespace kontaro
