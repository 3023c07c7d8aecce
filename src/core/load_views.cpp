/*
 * Derives every view of a load from its records and one RFC: label all records, narrow them to the
 * period, then split that part into pages while a second thread sums the KPI map.
 */
#include "core/load_views.h"

#include "core/classifier.h"

#include <future>

namespace kontaro {

CellTexts build_record_texts(const CfdiList& records)
{
    return build_cell_texts(cfdis_to_dataframe(records));
}

LoadViews build_load_views(const CfdiList& records, std::shared_ptr<const CellTexts> record_texts,
                           const QString& rfc, const ScanCounts& counts, const Period& period,
                           std::shared_ptr<const CancelledRecords> cancelled)
{
    LoadViews views;
    views.rfc = rfc;
    views.period = period;
    views.record_texts = std::move(record_texts);
    views.cfdis =
        InvoiceTable(records, std::make_shared<const RecordLabels>(label_all(records, rfc)),
                     std::move(cancelled));
    views.shown = views.cfdis.select(period);
    // The KPI map only reads the labelled records: it is summed on a thread
    // of its own while the pages' rows are picked.
    std::future<Kpis> kpis = std::async(std::launch::async, [&views, &counts, &rfc] {
        // The task reads views.shown by reference, so `shown` must be set before it starts and
        // left alone until get() returns; meanwhile this thread writes only other members.
        return compute_period_kpis(views.shown, counts.invalid, counts.duplicates, counts.cfdi33,
                                   rfc);
    });
    views.ingresos = views.shown.select(kIngresos);
    views.egresos = views.shown.select(kEgresos);
    views.otros = views.shown.select(kNoClasificado);
    views.kpis = kpis.get();
    // Needs the finished map, so it comes after get().
    views.monthly = monthly_series_of(views.kpis);
    return views;
}

} // namespace kontaro
