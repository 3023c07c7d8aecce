#include "core/invoice_lookup.h"

namespace kontaro {

InvoiceLookup::InvoiceLookup(const CfdiList& cfdis) : _cfdis(cfdis)
{
    _index.reserve(cfdis.size());
    for (qsizetype i = 0; i < cfdis.size(); ++i) {
        QString key = cfdis.at(i).uuid.trimmed().toUpper();
        if (!_index.contains(key))
            _index.insert(std::move(key), i);
    }
}

const CFDI* InvoiceLookup::find(const QString& uuid) const
{
    const auto found = _index.constFind(uuid.trimmed().toUpper());
    return found == _index.cend() ? nullptr : &_cfdis.at(*found);
}

} // namespace kontaro
