// Which records of a load the SAT metadata lists as cancelled, by their
// position in the load: worked out once per load, so that a switch of RFC or
// period asks a flag rather than looking a UUID up for every record.
#pragma once

#include "core/records.h"

#include <QHash>
#include <QString>

#include <vector>

namespace kontaro {

class CancelledRecords {
public:
    CancelledRecords() = default;
    // `cancelled` maps upper-case UUIDs to the cancellation date as written
    // (SatReconciliation::cancelled).
    CancelledRecords(const CfdiList& records, const QHash<QString, QString>& cancelled);

    bool contains(int index) const
    {
        return index >= 0 && size_t(index) < _flags.size() && _flags[size_t(index)];
    }
    // As written in the metadata; empty when not given or not cancelled.
    QString fecha(int index) const { return _fechas.value(index); }
    int count() const { return int(_fechas.size()); }
    bool isEmpty() const { return _fechas.isEmpty(); }

private:
    std::vector<bool> _flags;
    QHash<int, QString> _fechas;
};

} // namespace kontaro
