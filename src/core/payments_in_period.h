#pragma once

#include "core/payment_records.h"
#include "core/period.h"

namespace kontaro {

// The receipts with a Pago dated in `period`, each keeping only those Pagos
// (a receipt may gather payments of several months). "Todo" gives the list
// itself, undated Pagos included.
PaymentList payments_in_period(const PaymentList& receipts, const Period& period);

} // namespace kontaro
