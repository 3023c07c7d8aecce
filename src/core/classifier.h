#pragma once

#include "core/records.h"

#include <vector>

namespace kontaro {

// "Ingresos" when the user issued a type-I invoice, "Egresos" when it was
// issued to the user, "No clasificado" otherwise. RFCs compare trimmed and
// upper-cased.
QString classify_cfdi(const CFDI& cfdi, const QString& user_rfc);

// `cfdis` with every label worked out afresh for `user_rfc`.
CfdiList classify_all(CfdiList cfdis, const QString& user_rfc);

// One label per record, standing in for the records' own "Clasificación":
// a load keeps its records as read, and each RFC labels them without
// copying them.
using RecordLabels = std::vector<QString>;

// The label classify_cfdi gives each record of `cfdis`, in their order.
RecordLabels label_all(const CfdiList& cfdis, const QString& user_rfc);

// The RFC as the classification compares it: trimmed and upper-cased.
QString normalized_rfc(const QString& rfc);

// Which side of a credit note (type "E") the user is on, RFCs compared as
// classify_cfdi compares them; an issuer that is also the receiver counts as
// issuer, as it does for invoices.
enum class CreditNoteSide { None, Emitida, Recibida };
CreditNoteSide credit_note_side(const CFDI& cfdi, const QString& normalized_user_rfc);

} // namespace kontaro
