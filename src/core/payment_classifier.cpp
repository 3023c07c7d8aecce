/*
 * Labels payment receipts by comparing the user's RFC with the issuer's, then the receiver's. The
 * list function applies that test to each entry and writes back only the labels that differ.
 */
#include "core/payment_classifier.h"

#include "core/classifier.h"

namespace kontaro {

QString classify_payment(const PaymentReceipt& receipt, const QString& user_rfc)
{
    const QString user = normalized_rfc(user_rfc);
    // An empty user RFC would otherwise match a receipt whose own RFC is empty.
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
    // As with invoices: a shared list already labelled is not copied.
    for (qsizetype i = 0; i < receipts.size(); ++i) {
        QString label = classify_payment(receipts.at(i), user_rfc);
        if (label != receipts.at(i).clasificacion)
            receipts[i].clasificacion = std::move(label);
    }
    return receipts;
}

} // namespace kontaro
