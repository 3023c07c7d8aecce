/*
 * Passes the scan's quality counts into a Kpis, looks amounts up by key and wraps invoice records
 * in an InvoiceTable.
 */
#include "kpis.h"

namespace kontaro {

Kpis compute_kpis(const CfdiList& /*cfdis*/, qint64 invalid_count, qint64 duplicates_count,
                  qint64 cfdi33_count)
{
    Kpis kpis;
    kpis.calidad = {invalid_count, duplicates_count, cfdi33_count};
    return kpis;
}

QStringList all_month_keys(const Kpis& /*kpis*/)
{
    return {};
}

double amount_for(const AmountList& amounts, const QString& key)
{
    // Linear search where the first match wins: with ("a", 5) and ("a", 7), "a" gives 5. A missing
    // key gives 0.0, which a caller cannot tell from a stored zero.
    for (const auto& [k, v] : amounts) {
        if (k == key)
            return v;
    }
    return 0.0;
}

QByteArray kpis_to_json(const Kpis& /*kpis*/)
{
    return QByteArrayLiteral("{}");
}

const QStringList& InvoiceTable::column_names()
{
    // Static, because the function returns a reference that must outlive the call.
    static const QStringList names;
    return names;
}

bool InvoiceTable::is_numeric_column(int /*column*/)
{
    return false;
}

InvoiceTable::InvoiceTable(const CfdiList& records) : _records(records) {}

QVariant InvoiceTable::cell(int /*row*/, int /*column*/) const
{
    return {};
}

InvoiceTable InvoiceTable::select(const QString& /*label*/) const
{
    return {};
}

InvoiceTable cfdis_to_dataframe(const CfdiList& cfdis)
{
    return InvoiceTable(cfdis);
}

}  // namespace kontaro
