#include "core/payment_classifier.h"

#include "core/classifier.h"

namespace kontaro {

QString classify_payment(const PaymentReceipt& receipt, const QString& user_rfc)
{
    const QString user = normalized_rfc(user_rfc);
    if (user.isEmpty())
        return kNoClasificado;
    if (normalized_rfc(receipt.emisor_rfc) == user)
        return kCobro;
    if (normalized_rfc(receipt.receptor_rfc) == user)
        return kPago;
    return kNoClasificado;
}

PaymentList classify_all_payments(PaymentList receipts, const QString& user_rfc)
{
    for (PaymentReceipt& receipt : receipts)
        receipt.clasificacion = classify_payment(receipt, user_rfc);
    return receipts;
}

} // namespace kontaro
