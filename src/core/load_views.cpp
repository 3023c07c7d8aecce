#include "core/load_views.h"

#include "core/classifier.h"

#include <future>

namespace kontaro {

CellTexts build_record_texts(const CfdiList& records)
{
    return build_cell_texts(cfdis_to_dataframe(records));
}

LoadViews build_load_views(const CfdiList& records, const CellTexts& record_texts,
                           const QString& rfc, const ScanCounts& counts, const Period& period)
{
    LoadViews views;
    views.rfc = rfc;
    views.period = period;
    views.cfdis = classify_all(records, rfc);
    views.shown = invoices_in_period(views.cfdis, period);
    // The KPI map only reads the labelled records: it is summed on a thread
    // of its own while the pages' lists and texts are built.
    std::future<Kpis> kpis = std::async(std::launch::async, [&views, &counts, &rfc] {
        return compute_period_kpis(views.cfdis, views.shown, counts.invalid, counts.duplicates,
                                   counts.cfdi33, rfc);
    });
    for (const CFDI& cfdi : std::as_const(views.shown)) {
        if (cfdi.clasificacion == kIngresos)
            views.ingresos.append(cfdi);
        else if (cfdi.clasificacion == kEgresos)
            views.egresos.append(cfdi);
        else
            views.otros.append(cfdi);
    }
    const InvoiceTable table = cfdis_to_dataframe(views.cfdis);
    views.ingresos_table = table.select(kIngresos, period);
    views.egresos_table = table.select(kEgresos, period);
    views.otros_table = table.select(kNoClasificado, period);
    views.ingresos_texts = select_cell_texts(record_texts, views.ingresos_table);
    views.egresos_texts = select_cell_texts(record_texts, views.egresos_table);
    views.otros_texts = select_cell_texts(record_texts, views.otros_table);
    views.kpis = kpis.get();
    return views;
}

} // namespace kontaro
