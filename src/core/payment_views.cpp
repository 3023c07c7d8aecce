/*
 * Gathers the payment figures for one period and day. Only the receipts to show are cut down to
 * the period; the summary gets the full list plus the period, the owed tables the full list
 * without it.
 */
#include "core/payment_views.h"

#include "core/payments_in_period.h"

namespace kontaro {

PaymentViews build_payment_views(const CfdiList& cfdis, const PaymentList& receipts,
                                 const Period& period, const QDate& as_of,
                                 const QSet<QString>& cancelled, const RecordLabels* labels)
{
    PaymentViews views;
    views.receipts = payments_in_period(receipts, period);
    views.resumen = cash_basis_summary(cfdis, receipts, period, cancelled, labels);
    views.as_of = as_of;
    views.por_cobrar = owed_invoices(cfdis, receipts, kIngresos, as_of, cancelled, labels);
    views.por_pagar = owed_invoices(cfdis, receipts, kEgresos, as_of, cancelled, labels);
    return views;
}

} // namespace kontaro
