/*
 * Matches every record's normalised UUID against the cancelled map and stores a flag and a date
 * under the record's index.
 */
#include "core/cancelled_records.h"
#include "core/uuid_key.h"

namespace kontaro {

CancelledRecords::CancelledRecords(const CfdiList& records,
                                   const QHash<QString, QString>& cancelled)
{
    // contains() then answers false through its size check.
    if (cancelled.isEmpty())
        return;
    _flags.assign(size_t(records.size()), false);
    for (int i = 0; i < records.size(); ++i) {
        const auto found = cancelled.constFind(uuid_key(records.at(i).uuid));
        if (found == cancelled.cend())
            continue;
        _flags[size_t(i)] = true;
        _fechas.insert(i, found.value());
    }
}

} // namespace kontaro
