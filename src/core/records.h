// Invoice and concept records: plain values filled once by the reader.
#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QMetaType>
#include <QString>
#include <QStringList>

#include <optional>

namespace kontaro {

inline const QString kIngresos = QStringLiteral("Ingresos");
inline const QString kEgresos = QStringLiteral("Egresos");
inline const QString kNoClasificado = QStringLiteral("No clasificado");

// Tax codes of the CFDI catalogue.
inline const QString kTaxIsr = QStringLiteral("001");
inline const QString kTaxIva = QStringLiteral("002");
inline const QString kTaxIeps = QStringLiteral("003");

// Tax-code text -> summed amount.
using TaxMap = QMap<QString, double>;

struct CFDI {
    QString uuid;
    // The written date and time, held without a zone (Qt::UTC stands for "no zone").
    std::optional<QDateTime> fecha;
    QString tipo;
    QString serie;
    QString folio;
    QString emisor_rfc;
    QString emisor_nombre;
    QString emisor_regimen;
    QString receptor_rfc;
    QString receptor_nombre;
    QString receptor_regimen;
    QString uso_cfdi;
    double subtotal = 0.0;
    double descuento = 0.0;
    double total = 0.0;
    QString moneda = QStringLiteral("MXN");
    double tipo_cambio = 0.0;
    QString forma_pago;
    QString metodo_pago;
    QString lugar_expedicion;
    double iva_trasladado = 0.0;
    double isr_retenido = 0.0;
    double iva_retenido = 0.0;
    // Transferred and withheld IEPS together, as the "IEPS" column has always
    // shown it; the withheld part alone below.
    double ieps = 0.0;
    double ieps_retenido = 0.0;
    int num_conceptos = 0;
    QString version;
    QStringList warnings;
    QString clasificacion = kNoClasificado;
};

struct Concepto {
    QString uuid;
    QString clave_prod_serv;
    double cantidad = 0.0;
    QString clave_unidad;
    QString unidad;
    QString descripcion;
    double valor_unitario = 0.0;
    double importe = 0.0;
    double descuento = 0.0;
    TaxMap impuestos_traslado;
    TaxMap impuestos_retencion;
};

// Implicitly shared lists: handing them through a queued signal copies nothing.
using CfdiList = QList<CFDI>;
using ConceptoList = QList<Concepto>;

// Registers the record lists for queued signals; safe to call more than once.
void register_meta_types();

} // namespace kontaro

// Both records hold only implicitly shared Qt values, numbers and an
// optional date, none of which points into itself: a list may move them with
// realloc(), so a list of 100,000 records grows without a second copy.
Q_DECLARE_TYPEINFO(kontaro::CFDI, Q_RELOCATABLE_TYPE);
Q_DECLARE_TYPEINFO(kontaro::Concepto, Q_RELOCATABLE_TYPE);

Q_DECLARE_METATYPE(kontaro::CfdiList)
Q_DECLARE_METATYPE(kontaro::ConceptoList)
