/*
 * Counts invoices and name spellings per RFC in one pass at construction; the queries then only
 * read those two tables. Lookups go through normalized_rfc, as the counting did, so any spelling
 * it brings to the same key finds the same entry.
 */
#include "core/taxpayer_census.h"

#include "core/classifier.h"

namespace kontaro {

TaxpayerCensus::TaxpayerCensus(const CfdiList& cfdis)
{
    for (const CFDI& cfdi : cfdis) {
        const QString emisor = normalized_rfc(cfdi.emisor_rfc);
        const QString receptor = normalized_rfc(cfdi.receptor_rfc);
        const std::pair<const QString*, const QString*> parties[] = {
            {&emisor, &cfdi.emisor_nombre}, {&receptor, &cfdi.receptor_nombre}};
        for (const auto& [rfc, nombre] : parties) {
            if (rfc->isEmpty())
                continue;
            // The first test compares addresses and so asks whether this is the receiver's turn.
            // When both parties share an RFC, only the issuer's turn counts, and the receiver's
            // name is left out too.
            if (rfc == &receptor && receptor == emisor)
                continue;
            ++_invoices[*rfc];
            const QString name = nombre->trimmed();
            if (!name.isEmpty())
                ++_names[*rfc][name];
        }
    }
}

std::optional<RfcCount> TaxpayerCensus::most_frequent() const
{
    std::optional<RfcCount> best;
    for (auto it = _invoices.cbegin(); it != _invoices.cend(); ++it) {
        // A QHash has no fixed order, so the tie rule is what makes the answer repeatable: with
        // "B" at 3 and "A" at 3, "A" wins whichever comes first.
        if (!best || it.value() > best->invoices ||
            (it.value() == best->invoices && it.key() < best->rfc))
            best = RfcCount{it.key(), it.value()};
    }
    return best;
}

qint64 TaxpayerCensus::invoices(const QString& rfc) const
{
    return _invoices.value(normalized_rfc(rfc), 0);
}

QString TaxpayerCensus::name(const QString& rfc) const
{
    const auto names = _names.constFind(normalized_rfc(rfc));
    if (names == _names.cend())
        return {};
    QString best;
    qint64 best_count = 0;
    for (auto it = names->cbegin(); it != names->cend(); ++it) {
        // Stored counts start at 1, so the first name seen always replaces the empty start value.
        if (it.value() > best_count || (it.value() == best_count && it.key() < best)) {
            best = it.key();
            best_count = it.value();
        }
    }
    return best;
}

} // namespace kontaro
