// What the tables, the workbook and the JSON show of a load's payment
// receipts for one RFC and one period.
#pragma once

#include "core/cash_basis.h"
#include "core/owed_invoices.h"
#include "core/payment_records.h"
#include "core/period.h"
#include "core/records.h"

#include <QDate>
#include <QSet>
#include <QString>

namespace kontaro {

struct PaymentViews {
    PaymentList receipts; // those with a Pago in the period, only those Pagos
    CashSummary resumen;  // the months of the period
    // As of `as_of`, whatever the period: every loaded receipt counts.
    OwedTable por_cobrar;
    OwedTable por_pagar;
    QDate as_of;
};

// `cfdis` and `receipts` are the whole load, labelled for the same RFC
// (the invoices by `labels`, in their order, when given: a load's records
// need not be copied to be labelled for another RFC).
// Those whose upper-case UUID is in `cancelled` (SatReconciliation::
// cancelled_uuids) count in no figure; the receipts keep their rows.
PaymentViews build_payment_views(const CfdiList& cfdis, const PaymentList& receipts,
                                 const Period& period, const QDate& as_of,
                                 const QSet<QString>& cancelled = QSet<QString>(),
                                 const RecordLabels* labels = nullptr);

} // namespace kontaro
