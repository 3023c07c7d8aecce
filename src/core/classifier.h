#pragma once

#include "core/records.h"

namespace kontaro {

// "Ingresos" when the user issued a type-I invoice, "Egresos" when it was
// issued to the user, "No clasificado" otherwise. RFCs compare trimmed and
// upper-cased.
QString classify_cfdi(const CFDI& cfdi, const QString& user_rfc);

// `cfdis` with every label worked out afresh for `user_rfc`.
CfdiList classify_all(CfdiList cfdis, const QString& user_rfc);

} // namespace kontaro
