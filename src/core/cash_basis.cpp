/*
 * Adds up money moved per month from two sources, both converted to pesos. PUE invoices go through
 * add_invoice() on their own date; receipts go payment by payment through add_payment(), which
 * takes the taxes from payment_taxes(). Both write into one map keyed by month number, which
 * cash_basis_summary() finally turns into ordered months and a total. Entries that cannot be
 * converted are left out rather than guessed.
 */
#include "core/cash_basis.h"

#include "core/invoice_lookup.h"
#include "core/pesos.h"
#include "core/uuid_key.h"

#include <cmath>
#include <map>
#include <optional>

namespace kontaro {

namespace {

bool same_currency(const QString& a, const QString& b)
{
    // Two different spellings that is_pesos() accepts count as one currency, and a peso never
    // matches a foreign one.
    if (is_pesos(a) || is_pesos(b))
        return is_pesos(a) && is_pesos(b);
    return QStringView(a).trimmed().compare(QStringView(b).trimmed(), Qt::CaseInsensitive) == 0;
}

bool usable_rate(double rate)
{
    // NaN fails the first test and infinity the second, so neither can spread into the sums.
    return rate > 0.0 && std::isfinite(rate);
}

// Pesos per unit of the payment's currency; nothing when it has none usable.
std::optional<double> payment_rate(const Payment& payment)
{
    if (is_pesos(payment.moneda))
        return 1.0;
    if (!usable_rate(payment.tipo_cambio))
        return std::nullopt;
    return payment.tipo_cambio;
}

int month_number(const QDate& date)
{
    // Consecutive months get consecutive integers: May 2024 is 2024 * 12 + 5 - 1 = 24292.
    // cash_basis_summary() undoes this, so the two must change together.
    return date.year() * 12 + date.month() - 1;
}

// A PUE invoice's side of the figures.
void add_invoice(CashFigures& figures, bool income, const PesoAmounts& pesos)
{
    // The same transferred IVA is tax collected on income but creditable tax on an expense.
    if (income) {
        figures.ingresos_cobrados += pesos.total;
        figures.iva_trasladado_cobrado += pesos.iva_trasladado;
        figures.iva_retenido_clientes += pesos.iva_retenido;
        figures.isr_retenido_clientes += pesos.isr_retenido;
    } else {
        figures.egresos_pagados += pesos.total;
        figures.iva_acreditable_pagado += pesos.iva_trasladado;
        figures.iva_retenido_proveedores += pesos.iva_retenido;
        figures.isr_retenido_proveedores += pesos.isr_retenido;
    }
}

struct TaxesInPesos {
    double iva_trasladado = 0.0;
    double iva_retenido = 0.0;
    double isr_retenido = 0.0;
};

// One payment's taxes. Pagos 2.0 states them; Pagos 1.0 does not, so they
// are the paid share of each related invoice's taxes, brought to the
// payment's currency and then to pesos.
TaxesInPesos payment_taxes(const PaymentReceipt& receipt, const Payment& payment, double rate,
                           const InvoiceLookup& invoices)
{
    TaxesInPesos taxes;
    // Any version not starting with "1.", an empty one included, takes the stated taxes; a tax the
    // payment does not state adds zero.
    if (!receipt.version.startsWith(u"1.")) {
        taxes.iva_trasladado = payment.traslados.value(kTaxIva) * rate;
        taxes.iva_retenido = payment.retenciones.value(kTaxIva) * rate;
        taxes.isr_retenido = payment.retenciones.value(kTaxIsr) * rate;
        return taxes;
    }
    for (const RelatedDocument& document : payment.documentos) {
        const CFDI* invoice = invoices.find(document.id_documento);
        // Written as a negated comparison so that a NaN total is skipped along with zero and
        // negative ones, before the division below.
        if (invoice == nullptr || !(invoice->total > 0.0))
            continue;
        // Paying 580 of an invoice of 1160 gives 0.5, so 80 of its 160 IVA.
        double share = document.importe_pagado / invoice->total;
        const QString& invoice_currency =
            document.moneda.trimmed().isEmpty() ? invoice->moneda : document.moneda;
        if (!same_currency(payment.moneda, invoice_currency)) {
            // Without the rate between the two currencies the share cannot
            // be stated in the payment's currency: it is left out.
            if (!usable_rate(document.tipo_cambio))
                continue;
            // From here the share also carries the exchange. With a dollar invoice paid in pesos
            // at 0.05, 0.5 becomes 10, and 160 dollars of IVA yield 1600 pesos.
            share /= document.tipo_cambio;
        }
        taxes.iva_trasladado += invoice->iva_trasladado * share * rate;
        taxes.iva_retenido += invoice->iva_retenido * share * rate;
        taxes.isr_retenido += invoice->isr_retenido * share * rate;
    }
    return taxes;
}

void add_payment(CashFigures& figures, const PaymentReceipt& receipt, const Payment& payment,
                 const InvoiceLookup& invoices)
{
    // Counted before the rate is checked, so a payment left out below still reports its missing
    // invoices.
    for (const RelatedDocument& document : payment.documentos) {
        if (invoices.find(document.id_documento) == nullptr)
            ++figures.pagos_sin_factura;
    }
    const std::optional<double> rate = payment_rate(payment);
    if (!rate) {
        ++figures.sin_tipo_cambio;
        return;
    }
    const double monto = payment.monto * *rate;
    const TaxesInPesos taxes = payment_taxes(receipt, payment, *rate, invoices);
    // The caller lets only kCobro and kPago through, so the other branch means kPago.
    if (receipt.clasificacion == kCobro) {
        figures.ingresos_cobrados += monto;
        figures.iva_trasladado_cobrado += taxes.iva_trasladado;
        figures.iva_retenido_clientes += taxes.iva_retenido;
        figures.isr_retenido_clientes += taxes.isr_retenido;
    } else {
        figures.egresos_pagados += monto;
        figures.iva_acreditable_pagado += taxes.iva_trasladado;
        figures.iva_retenido_proveedores += taxes.iva_retenido;
        figures.isr_retenido_proveedores += taxes.isr_retenido;
    }
}

} // namespace

CashFigures& CashFigures::operator+=(const CashFigures& other)
{
    // A figure added to the struct needs its line here too, or the summary's total will lack it.
    ingresos_cobrados += other.ingresos_cobrados;
    iva_trasladado_cobrado += other.iva_trasladado_cobrado;
    iva_retenido_clientes += other.iva_retenido_clientes;
    isr_retenido_clientes += other.isr_retenido_clientes;
    egresos_pagados += other.egresos_pagados;
    iva_acreditable_pagado += other.iva_acreditable_pagado;
    iva_retenido_proveedores += other.iva_retenido_proveedores;
    isr_retenido_proveedores += other.isr_retenido_proveedores;
    pagos_sin_factura += other.pagos_sin_factura;
    sin_tipo_cambio += other.sin_tipo_cambio;
    return *this;
}

QString CashMonth::key() const
{
    return QStringLiteral("%1-%2")
        .arg(year, 4, 10, QLatin1Char('0'))
        .arg(month, 2, 10, QLatin1Char('0'));
}

CashSummary cash_basis_summary(const CfdiList& cfdis, const PaymentList& payments,
                               const Period& period, const QSet<QString>& cancelled,
                               const RecordLabels* labels)
{
    const auto is_cancelled = [&cancelled](const QString& uuid) {
        // The empty test comes first to spare building a key for every record when nothing is
        // cancelled.
        return !cancelled.isEmpty() && cancelled.contains(uuid_key(uuid));
    };
    std::map<int, CashFigures> months;
    for (qsizetype i = 0; i < cfdis.size(); ++i) {
        const CFDI& cfdi = cfdis.at(i);
        // The index is not checked: `labels` must hold at least as many entries as `cfdis`.
        const QString& label = labels ? (*labels)[size_t(i)] : cfdi.clasificacion;
        if (label != kIngresos && label != kEgresos)
            continue;
        // Other methods are skipped because their money enters through the receipts; adding the
        // invoice as well would count it twice.
        if (QStringView(cfdi.metodo_pago).trimmed().compare(u"PUE", Qt::CaseInsensitive) != 0)
            continue;
        if (!cfdi.fecha || !period.contains(cfdi.fecha) || is_cancelled(cfdi.uuid))
            continue;
        // A foreign invoice without a rate is already counted by the KPIs.
        const std::optional<PesoAmounts> pesos = amounts_in_pesos(cfdi);
        // The month is created only once there are amounts, so an unconvertible invoice leaves no
        // empty month behind.
        if (pesos)
            add_invoice(months[month_number(cfdi.fecha->date())], label == kIngresos, *pesos);
    }
    std::optional<InvoiceLookup> invoices;
    for (const PaymentReceipt& receipt : payments) {
        if ((receipt.clasificacion != kCobro && receipt.clasificacion != kPago) ||
            is_cancelled(receipt.uuid))
            continue;
        // The payment's own date decides, not the receipt's: a June receipt stating a May payment
        // counts in May.
        for (const Payment& payment : receipt.pagos) {
            if (!payment.fecha || !period.contains(payment.fecha))
                continue;
            // Built at the first payment that needs it and then reused, over all invoices, since a
            // payment may settle one dated outside the period.
            if (!invoices)
                invoices.emplace(cfdis);
            // Unlike an invoice, a payment without a usable rate still creates its month, which
            // then carries the count of what was left out.
            add_payment(months[month_number(payment.fecha->date())], receipt, payment, *invoices);
        }
    }
    CashSummary summary;
    summary.months.reserve(months.size());
    // std::map iterates by ascending key, which gives the oldest month first without sorting.
    for (const auto& [number, figures] : months) {
        // 24292 gives back year 2024 and, from remainder 4, month 5.
        summary.months.push_back(CashMonth{number / 12, number % 12 + 1, figures});
        summary.total += figures;
    }
    return summary;
}

} // namespace kontaro
