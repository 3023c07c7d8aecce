// Payment receipts: type "P" documents whose payments complement says which
// invoices were paid, when, and how much. Plain values filled once by the reader.
#pragma once

#include "core/records.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>

#include <optional>

namespace kontaro {

inline const QString kCobro = QStringLiteral("Cobro");
inline const QString kPago = QStringLiteral("Pago");

// One invoice a payment settles (a DoctoRelacionado).
struct RelatedDocument {
    QString id_documento; // the invoice's UUID, as the receipt writes it
    QString serie;
    QString folio;
    QString moneda;
    // Pagos 2.0 states EquivalenciaDR, Pagos 1.0 TipoCambioDR; 0 when absent.
    double equivalencia = 0.0;
    double tipo_cambio = 0.0;
    int num_parcialidad = 0;
    double saldo_anterior = 0.0;
    double importe_pagado = 0.0;
    // Nothing when the receipt does not state it.
    std::optional<double> saldo_insoluto;
};

// One Pago of the complement.
struct Payment {
    std::optional<QDateTime> fecha;
    QString forma_pago;
    QString moneda = QStringLiteral("MXN");
    double tipo_cambio = 0.0;
    double monto = 0.0;
    // Pagos 2.0 only: the payment's own taxes, per tax code.
    TaxMap traslados;
    TaxMap retenciones;
    QList<RelatedDocument> documentos;
};

struct PaymentReceipt {
    QString uuid;
    std::optional<QDateTime> fecha;
    QString serie;
    QString folio;
    QString emisor_rfc;
    QString emisor_nombre;
    QString receptor_rfc;
    QString receptor_nombre;
    // The complement's version: "1.0" or "2.0".
    QString version;
    QList<Payment> pagos;
    // "Cobro", "Pago" or "No clasificado".
    QString clasificacion = kNoClasificado;
};

using PaymentList = QList<PaymentReceipt>;

// Registers the list for queued signals; safe to call more than once.
void register_payment_meta_types();

} // namespace kontaro

Q_DECLARE_TYPEINFO(kontaro::RelatedDocument, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(kontaro::Payment, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(kontaro::PaymentReceipt, Q_RELOCATABLE_TYPE);

Q_DECLARE_METATYPE(kontaro::PaymentReceipt)
Q_DECLARE_METATYPE(kontaro::PaymentList)
