/*
 * Registers the receipt list with Qt's meta-type system by name.
 */
#include "core/payment_records.h"

namespace kontaro {

void register_payment_meta_types()
{
    qRegisterMetaType<PaymentList>("kontaro::PaymentList");
}

} // namespace kontaro
