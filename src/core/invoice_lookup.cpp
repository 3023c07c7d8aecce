/*
 * Maps the key of each UUID to the position of its first invoice, and searches with a key made the
 * same way.
 */
#include "core/invoice_lookup.h"
#include "core/uuid_key.h"

namespace kontaro {

InvoiceLookup::InvoiceLookup(const CfdiList& cfdis) : _cfdis(cfdis)
{
    _index.reserve(cfdis.size());
    for (qsizetype i = 0; i < cfdis.size(); ++i) {
        QString key = uuid_key(cfdis.at(i).uuid);
        // insert() would replace the earlier position, so a key already held is skipped.
        if (!_index.contains(key))
            _index.insert(std::move(key), i);
    }
}

const CFDI* InvoiceLookup::find(const QString& uuid) const
{
    const auto found = _index.constFind(uuid_key(uuid));
    // The pointer leads into this object's own list, so it must not outlive the lookup.
    return found == _index.cend() ? nullptr : &_cfdis.at(*found);
}

} // namespace kontaro
