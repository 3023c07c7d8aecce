#include "core/classifier.h"

namespace kontaro {

QString classify_cfdi(const CFDI& cfdi, const QString& user_rfc)
{
    const QString user = user_rfc.trimmed().toUpper();
    if (user.isEmpty())
        return kNoClasificado;
    if (cfdi.tipo.toUpper() != QLatin1String("I"))
        return kNoClasificado;
    if (cfdi.emisor_rfc.trimmed().toUpper() == user)
        return kIngresos;
    if (cfdi.receptor_rfc.trimmed().toUpper() == user)
        return kEgresos;
    return kNoClasificado;
}

CfdiList classify_all(CfdiList cfdis, const QString& user_rfc)
{
    for (CFDI& cfdi : cfdis)
        cfdi.clasificacion = classify_cfdi(cfdi, user_rfc);
    return cfdis;
}

} // namespace kontaro
