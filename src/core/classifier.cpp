#include "core/classifier.h"

namespace kontaro {

QString normalized_rfc(const QString& rfc)
{
    return rfc.trimmed().toUpper();
}

QString classify_cfdi(const CFDI& cfdi, const QString& user_rfc)
{
    const QString user = normalized_rfc(user_rfc);
    if (user.isEmpty())
        return kNoClasificado;
    if (cfdi.tipo.toUpper() != QLatin1String("I"))
        return kNoClasificado;
    if (normalized_rfc(cfdi.emisor_rfc) == user)
        return kIngresos;
    if (normalized_rfc(cfdi.receptor_rfc) == user)
        return kEgresos;
    return kNoClasificado;
}

CfdiList classify_all(CfdiList cfdis, const QString& user_rfc)
{
    for (CFDI& cfdi : cfdis)
        cfdi.clasificacion = classify_cfdi(cfdi, user_rfc);
    return cfdis;
}

CreditNoteSide credit_note_side(const CFDI& cfdi, const QString& normalized_user_rfc)
{
    if (normalized_user_rfc.isEmpty() || cfdi.tipo.toUpper() != QLatin1String("E"))
        return CreditNoteSide::None;
    if (normalized_rfc(cfdi.emisor_rfc) == normalized_user_rfc)
        return CreditNoteSide::Emitida;
    if (normalized_rfc(cfdi.receptor_rfc) == normalized_user_rfc)
        return CreditNoteSide::Recibida;
    return CreditNoteSide::None;
}

} // namespace kontaro
