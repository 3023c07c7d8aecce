/*
 * Cuts a receipt list down to the payments dated in a period, working on copies so the input stays
 * as it was.
 */
#include "core/payments_in_period.h"

namespace kontaro {

PaymentList payments_in_period(const PaymentList& receipts, const Period& period)
{
    if (period.is_all())
        return receipts;
    PaymentList shown;
    for (const PaymentReceipt& receipt : receipts) {
        QList<Payment> pagos;
        for (const Payment& payment : receipt.pagos) {
            if (period.contains(payment.fecha))
                pagos.append(payment);
        }
        // This also drops a receipt that has no payments at all.
        if (pagos.isEmpty())
            continue;
        PaymentReceipt& kept = shown.emplace_back(receipt);
        kept.pagos = std::move(pagos);
    }
    return shown;
}

} // namespace kontaro
