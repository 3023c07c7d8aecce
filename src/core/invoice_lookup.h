// Finding the loaded invoice a payment receipt names.
#pragma once

#include "core/records.h"

#include <QHash>
#include <QString>

namespace kontaro {

// The invoices of `cfdis` by UUID, compared without regard to case or the
// blanks around it; the first invoice wins when two share one.
class InvoiceLookup {
public:
    explicit InvoiceLookup(const CfdiList& cfdis);
    // Nothing when no loaded invoice has `uuid`.
    const CFDI* find(const QString& uuid) const;

private:
    QHash<QString, qsizetype> _index;
    CfdiList _cfdis;
};

} // namespace kontaro
