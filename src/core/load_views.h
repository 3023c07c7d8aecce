// What the window shows of one load for one RFC. A load keeps its accepted
// records as read; which of them are income or expense depends on the RFC
// the user has chosen, so every view is derived here from (records, RFC)
// and switching the RFC reads no file again. A switch copies no record and
// no text either: the views select rows of the load's records, labelled by a
// list of their own, and share the display texts worked out once per load.
#pragma once

#include "core/invoice_table.h"
#include "core/invoice_table_model.h"
#include "core/kpis.h"
#include "core/monthly_series.h"
#include "core/period.h"
#include "core/records.h"

#include <QString>

#include <memory>

namespace kontaro {

// The counts of a finished scan that the KPI map reports as data quality.
struct ScanCounts {
    qint64 invalid = 0;
    qint64 duplicates = 0;
    qint64 cfdi33 = 0;
};

struct LoadViews {
    QString rfc;
    Period period;
    // Every accepted record, labelled for `rfc`, in scan order.
    InvoiceTable cfdis;
    // Those of them in `period`: what the figures and the exports are about.
    InvoiceTable shown;
    // Those of `shown` labelled "Ingresos", "Egresos" and "No clasificado",
    // in scan order: the three pages.
    InvoiceTable ingresos;
    InvoiceTable egresos;
    InvoiceTable otros;
    // The display texts of every record of the load (build_record_texts).
    std::shared_ptr<const CellTexts> record_texts;
    Kpis kpis;
    // The dashboard's monthly chart.
    MonthlySeries monthly;
};

// The display texts of every record of a load, whatever its label: worked
// out once per load, they serve every RFC and period (build_load_views).
CellTexts build_record_texts(const CfdiList& records);

// Pure and costly with many records: meant for a worker thread.
// `record_texts` must be build_record_texts(records). The pages, their lists
// and the KPI map hold the records in `period`; the counts are the load's.
// `cancelled`, when given, marks the records the SAT metadata lists as
// cancelled: they keep their rows and count in no figure.
LoadViews build_load_views(const CfdiList& records, std::shared_ptr<const CellTexts> record_texts,
                           const QString& rfc, const ScanCounts& counts,
                           const Period& period = Period(),
                           std::shared_ptr<const CancelledRecords> cancelled = nullptr);

} // namespace kontaro
