// Who the loaded invoices name: per RFC, how many invoices it issued or
// received and the name it goes by.
#pragma once

#include "core/records.h"

#include <QHash>
#include <QString>

#include <optional>

namespace kontaro {

struct RfcCount {
    QString rfc;
    qint64 invoices = 0;
};

class TaxpayerCensus {
public:
    TaxpayerCensus() = default;
    // RFCs and names count trimmed, RFCs upper-cased; empty ones not at all.
    // An invoice issued by and to the same RFC counts once for it.
    explicit TaxpayerCensus(const CfdiList& cfdis);

    // The RFC named by the most invoices; on a tie the one first in
    // alphabetical (code-unit) order, so that the same invoices always give
    // the same answer. Nothing when no invoice names an RFC.
    std::optional<RfcCount> most_frequent() const;
    // The invoices that name `rfc` (compared trimmed and upper-cased).
    qint64 invoices(const QString& rfc) const;
    // The name `rfc` goes by most often on those invoices (ties: the first in
    // code-unit order); empty when none gives it a name.
    QString name(const QString& rfc) const;

private:
    QHash<QString, qint64> _invoices;
    QHash<QString, QHash<QString, qint64>> _names;
};

} // namespace kontaro
