/*
 * Lists the PPD invoices of one side that still have a balance, and totals those balances by age.
 * A first pass over the payment receipts gathers, per invoice UUID, what was paid and the latest
 * reported balance. A second pass over the invoices looks up that entry, drops settled ones and
 * builds the rows. Both passes key by uuid_key, which is what joins a payment to its invoice.
 */
#include "core/owed_invoices.h"

#include "core/pesos.h"
#include "core/uuid_key.h"

#include <QHash>

#include <cmath>

namespace kontaro {

namespace {

// Below a cent a balance is settled: sums of decimal amounts leave crumbs.
constexpr double kSettled = 0.005;

struct PaidSoFar {
    double pagado = 0.0;
    int parcialidad = 0;
    std::optional<double> saldo_insoluto;
};

// Upper limits are inclusive: 30 days is UpTo30 and 31 is UpTo60. An invoice without a date falls
// in the oldest bucket.
AgeBucket bucket_of(const std::optional<qint64>& dias)
{
    if (!dias)
        return AgeBucket::Over90;
    if (*dias <= 30)
        return AgeBucket::UpTo30;
    if (*dias <= 60)
        return AgeBucket::UpTo60;
    if (*dias <= 90)
        return AgeBucket::UpTo90;
    return AgeBucket::Over90;
}

} // namespace

QString age_bucket_label(AgeBucket bucket)
{
    switch (bucket) {
    case AgeBucket::UpTo30:
        return QStringLiteral("0–30");
    case AgeBucket::UpTo60:
        return QStringLiteral("31–60");
    case AgeBucket::UpTo90:
        return QStringLiteral("61–90");
    case AgeBucket::Over90:
        break;
    }
    return QStringLiteral("más de 90");
}

OwedTable owed_invoices(const CfdiList& cfdis, const PaymentList& payments, const QString& side,
                        const QDate& as_of, const QSet<QString>& cancelled,
                        const RecordLabels* labels)
{
    QHash<QString, PaidSoFar> paid;
    for (const PaymentReceipt& receipt : payments) {
        if (!cancelled.isEmpty() && cancelled.contains(uuid_key(receipt.uuid)))
            continue;
        for (const Payment& payment : receipt.pagos) {
            for (const RelatedDocument& document : payment.documentos) {
                PaidSoFar& so_far = paid[uuid_key(document.id_documento)];
                so_far.pagado += document.importe_pagado;
                // The balance with the highest instalment number wins, whatever order the receipts
                // come in: 600 after instalment 1 and 250 after instalment 2 give 250. On equal
                // numbers the first one read stays.
                if (document.saldo_insoluto &&
                    (!so_far.saldo_insoluto || document.num_parcialidad > so_far.parcialidad)) {
                    so_far.saldo_insoluto = document.saldo_insoluto;
                    so_far.parcialidad = document.num_parcialidad;
                }
            }
        }
    }
    OwedTable table;
    for (qsizetype i = 0; i < cfdis.size(); ++i) {
        const CFDI& cfdi = cfdis.at(i);
        // `labels`, when given, must run parallel to `cfdis`, as it is read by the same index.
        if ((labels ? (*labels)[size_t(i)] : cfdi.clasificacion) != side ||
            QStringView(cfdi.metodo_pago).trimmed().compare(u"PPD", Qt::CaseInsensitive) != 0)
            continue;
        if (!cancelled.isEmpty() && cancelled.contains(uuid_key(cfdi.uuid)))
            continue;
        const PaidSoFar so_far = paid.value(uuid_key(cfdi.uuid));
        // A reported balance takes precedence over total less payments. An invoice with no
        // payments gets a default entry, so its whole total is owed.
        const double saldo = so_far.saldo_insoluto.value_or(cfdi.total - so_far.pagado);
        // Written as a negation so that a NaN balance is dropped as well.
        if (!(saldo >= kSettled))
            continue;
        OwedInvoice row;
        row.uuid = cfdi.uuid;
        row.fecha = cfdi.fecha;
        row.serie = cfdi.serie;
        row.folio = cfdi.folio;
        const bool por_cobrar = side == kIngresos;
        row.rfc = por_cobrar ? cfdi.receptor_rfc : cfdi.emisor_rfc;
        row.nombre = por_cobrar ? cfdi.receptor_nombre : cfdi.emisor_nombre;
        row.moneda = cfdi.moneda;
        row.total = cfdi.total;
        row.pagado = so_far.pagado;
        row.saldo = saldo;
        // The invoice's own rate turns its balance into pesos.
        const std::optional<PesoAmounts> pesos = amounts_in_pesos(cfdi);
        // For a total of 100 worth 1800 pesos, a balance of 50 becomes 900. A zero total would
        // divide by zero, so the balance is then taken unchanged.
        if (pesos)
            row.saldo_pesos = cfdi.total != 0.0 ? saldo * (pesos->total / cfdi.total) : saldo;
        // An invoice dated after `as_of` counts as 0 days old.
        if (cfdi.fecha)
            row.dias = std::max<qint64>(0, cfdi.fecha->date().daysTo(as_of));
        row.antiguedad = bucket_of(row.dias);
        if (row.saldo_pesos) {
            table.saldo_por_antiguedad[std::size_t(row.antiguedad)] += *row.saldo_pesos;
            table.saldo_total += *row.saldo_pesos;
        } else {
            // The row is still listed, but its balance is in neither the total nor the age sums.
            ++table.sin_tipo_cambio;
        }
        table.rows.push_back(std::move(row));
    }
    return table;
}

} // namespace kontaro
