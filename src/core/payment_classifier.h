#pragma once

#include "core/payment_records.h"

namespace kontaro {

// "Cobro" when the user issued the receipt (money in), "Pago" when it was
// issued to the user (money out), "No clasificado" otherwise. RFCs compare
// as they do for invoices; an issuer that is also the receiver counts as
// issuer.
QString classify_payment(const PaymentReceipt& receipt, const QString& user_rfc);
// `receipts` with every label worked out afresh for `user_rfc`.
PaymentList classify_all_payments(PaymentList receipts, const QString& user_rfc);

} // namespace kontaro
