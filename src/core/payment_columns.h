// The columns the payment tables share between the window and the workbook.
#pragma once

#include "core/payment_records.h"

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

namespace kontaro {

// One row per related document of each Pago (a Pago that names none gives
// one row with the document's cells empty). The Pago's amount repeats on
// each of its rows.
struct PaymentRow {
    std::optional<QDateTime> fecha_pago;
    QString uuid_pago;
    QString emisor;
    QString receptor;
    QString forma_pago;
    QString moneda;
    double monto = 0.0;
    QString uuid_factura;
    std::optional<int> parcialidad;
    std::optional<double> saldo_anterior;
    std::optional<double> importe_pagado;
    std::optional<double> saldo_insoluto;
    QString clasificacion;
};

std::vector<PaymentRow> payment_rows(const PaymentList& receipts);

// "Fecha de pago", "UUID del pago", ... "Clasificación".
const QStringList& payment_column_names();
// "Mes", "Ingresos cobrados", ... "Pagos sin tipo de cambio".
const QStringList& cash_column_names();
// "UUID", "Fecha", ... "Antigüedad".
const QStringList& owed_column_names();

} // namespace kontaro
