// What is still owed: the instalment ("PPD") invoices whose balance the
// loaded payment receipts do not settle, as of a given day.
#pragma once

#include "core/classifier.h"
#include "core/payment_records.h"
#include "core/records.h"

#include <QDate>
#include <QSet>
#include <QString>

#include <array>
#include <optional>
#include <vector>

namespace kontaro {

// Ageing buckets, by days since the invoice date.
enum class AgeBucket { UpTo30, UpTo60, UpTo90, Over90 };
inline constexpr int kAgeBucketCount = 4;

// "0–30", "31–60", "61–90", "más de 90".
QString age_bucket_label(AgeBucket bucket);

struct OwedInvoice {
    QString uuid;
    std::optional<QDateTime> fecha;
    QString serie;
    QString folio;
    // The other party: the client for "Por cobrar", the supplier for "Por pagar".
    QString rfc;
    QString nombre;
    QString moneda;
    // In the invoice's currency.
    double total = 0.0;
    double pagado = 0.0;
    double saldo = 0.0;
    // The balance in pesos; nothing for a foreign invoice without a usable rate.
    std::optional<double> saldo_pesos;
    // Nothing for an undated invoice, which is counted as "más de 90".
    std::optional<qint64> dias;
    AgeBucket antiguedad = AgeBucket::UpTo30;
};

struct OwedTable {
    std::vector<OwedInvoice> rows; // in load order
    // Balances in pesos per bucket, and their sum.
    std::array<double, kAgeBucketCount> saldo_por_antiguedad{};
    double saldo_total = 0.0;
    // Rows left out of the peso sums for want of an exchange rate.
    qint64 sin_tipo_cambio = 0;
};

// The PPD invoices labelled `side` (kIngresos for "Por cobrar", kEgresos for
// "Por pagar") with a balance left. Paid is the sum of ImpPagado of every
// loaded receipt naming the invoice (UUIDs compared without regard to case);
// the balance is the ImpSaldoInsoluto of the receipt with the highest
// NumParcialidad that states one (the first met on a tie), else total − paid.
// Every loaded receipt counts, whatever its date: the table is "as of now".
// Invoices and receipts whose upper-case UUID is in `cancelled` (the SAT
// metadata's) are void: neither owed nor paid. `labels`, when given, are the
// invoices' labels in their order, read in place of each record's own.
OwedTable owed_invoices(const CfdiList& cfdis, const PaymentList& payments, const QString& side,
                        const QDate& as_of, const QSet<QString>& cancelled = QSet<QString>(),
                        const RecordLabels* labels = nullptr);

} // namespace kontaro
