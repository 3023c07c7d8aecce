/*
 * Flattens receipts, their payments and the documents each payment names into one list of rows,
 * and supplies the header texts of the payment, cash and owed tables. The header lists are
 * function-local statics, built on the first call and returned by reference, so callers share one
 * copy.
 */
#include "core/payment_columns.h"

namespace kontaro {

std::vector<PaymentRow> payment_rows(const PaymentList& receipts)
{
    std::vector<PaymentRow> rows;
    for (const PaymentReceipt& receipt : receipts) {
        for (const Payment& payment : receipt.pagos) {
            // The cells common to the payment's rows are filled once here and copied for each
            // document. A payment of 900 naming three documents gives three rows that each show
            // 900, so adding up monto over the rows would give 2700.
            PaymentRow row;
            row.fecha_pago = payment.fecha;
            row.uuid_pago = receipt.uuid;
            row.emisor = receipt.emisor_rfc;
            row.receptor = receipt.receptor_rfc;
            row.forma_pago = payment.forma_pago;
            row.moneda = payment.moneda;
            row.monto = payment.monto;
            row.clasificacion = receipt.clasificacion;
            // Without this branch a payment that names no document would get no row, since the
            // loop below would not run.
            if (payment.documentos.isEmpty()) {
                rows.push_back(row);
                continue;
            }
            for (const RelatedDocument& document : payment.documentos) {
                // The reference serves only this pass: the next emplace_back may move the rows
                // elsewhere in memory.
                PaymentRow& line = rows.emplace_back(row);
                line.uuid_factura = document.id_documento;
                // The plain numbers fill their cells even when they are 0; saldo_insoluto stays
                // empty if the receipt states none.
                line.parcialidad = document.num_parcialidad;
                line.saldo_anterior = document.saldo_anterior;
                line.importe_pagado = document.importe_pagado;
                line.saldo_insoluto = document.saldo_insoluto;
            }
        }
    }
    return rows;
}

const QStringList& payment_column_names()
{
    // In the order of PaymentRow's fields.
    static const QStringList names = {
        QStringLiteral("Fecha de pago"),  QStringLiteral("UUID del pago"),
        QStringLiteral("Emisor"),         QStringLiteral("Receptor"),
        QStringLiteral("Forma de pago"),  QStringLiteral("Moneda"),
        QStringLiteral("Monto"),          QStringLiteral("UUID de la factura"),
        QStringLiteral("Parcialidad"),    QStringLiteral("Saldo anterior"),
        QStringLiteral("Importe pagado"), QStringLiteral("Saldo insoluto"),
        QStringLiteral("Clasificación"),
    };
    return names;
}

const QStringList& cash_column_names()
{
    static const QStringList names = {
        QStringLiteral("Mes"),
        QStringLiteral("Ingresos cobrados"),
        QStringLiteral("IVA trasladado cobrado"),
        QStringLiteral("IVA retenido por clientes"),
        QStringLiteral("ISR retenido por clientes"),
        QStringLiteral("Egresos pagados"),
        QStringLiteral("IVA acreditable pagado"),
        QStringLiteral("IVA retenido a proveedores"),
        QStringLiteral("ISR retenido a proveedores"),
        QStringLiteral("IVA estimado del mes"),
        QStringLiteral("Pagos sin factura relacionada"),
        QStringLiteral("Pagos sin tipo de cambio"),
    };
    return names;
}

const QStringList& owed_column_names()
{
    // In the order of OwedInvoice's fields.
    static const QStringList names = {
        QStringLiteral("UUID"),
        QStringLiteral("Fecha"),
        QStringLiteral("Serie"),
        QStringLiteral("Folio"),
        QStringLiteral("RFC"),
        QStringLiteral("Nombre"),
        QStringLiteral("Moneda"),
        QStringLiteral("Total"),
        QStringLiteral("Pagado"),
        QStringLiteral("Saldo"),
        QStringLiteral("Saldo en pesos"),
        QStringLiteral("Días"),
        QStringLiteral("Antigüedad"),
    };
    return names;
}

} // namespace kontaro
