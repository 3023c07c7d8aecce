// What was actually collected and paid, month by month ("flujo de efectivo"):
// an invoice paid in one go ("PUE") counts in the month of its date, one paid
// in instalments ("PPD") in the months of the payments its receipts state.
#pragma once

#include "core/classifier.h"
#include "core/payment_records.h"
#include "core/period.h"
#include "core/records.h"

#include <QSet>
#include <QString>

#include <vector>

namespace kontaro {

struct CashFigures {
    // Money in: the user's PUE income invoices and "Cobro" receipts.
    double ingresos_cobrados = 0.0;
    double iva_trasladado_cobrado = 0.0;
    double iva_retenido_clientes = 0.0;
    double isr_retenido_clientes = 0.0;
    // Money out: PUE invoices received and "Pago" receipts.
    double egresos_pagados = 0.0;
    double iva_acreditable_pagado = 0.0;
    double iva_retenido_proveedores = 0.0;
    double isr_retenido_proveedores = 0.0;
    // Related documents whose invoice is not loaded, one per document.
    qint64 pagos_sin_factura = 0;
    // Payments in a foreign currency without a usable TipoCambioP, left out.
    qint64 sin_tipo_cambio = 0;

    // An estimate only: it knows nothing of balances in favour, other
    // withholdings or what the accountant adjusts.
    double iva_estimado() const
    {
        return iva_trasladado_cobrado - iva_retenido_clientes - iva_acreditable_pagado;
    }
    CashFigures& operator+=(const CashFigures& other);
};

struct CashMonth {
    int year = 0;
    int month = 0;
    CashFigures figures;
    // "2024-05".
    QString key() const;
};

struct CashSummary {
    // Every month with an entry, oldest first.
    std::vector<CashMonth> months;
    CashFigures total;
};

// The months of `period`. `cfdis` and `payments` are the whole load,
// labelled for the user's RFC: the PUE invoices and the payments dated in
// the period count, and the invoices a payment names are looked up among all
// of `cfdis`. Undated entries belong to no month and are left out. Invoices
// and receipts whose upper-case UUID is in `cancelled` (the SAT metadata's)
// are void: no money moved. `labels`, when given, are the invoices' labels
// in their order, read in place of each record's own.
CashSummary cash_basis_summary(const CfdiList& cfdis, const PaymentList& payments,
                               const Period& period = Period(),
                               const QSet<QString>& cancelled = QSet<QString>(),
                               const RecordLabels* labels = nullptr);

} // namespace kontaro
