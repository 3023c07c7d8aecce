// Pure analytics over the accepted invoices: the KPI map. Every amount in it
// is in pesos (see amounts_in_pesos).
#pragma once

#include "core/invoice_table.h"
#include "core/records.h"
#include "core/top_five.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVector>

#include <utility>

namespace kontaro {

struct Calidad {
    qint64 invalidos = 0;
    qint64 duplicados = 0;
    qint64 cfdi33 = 0;
    // Accepted invoices in a foreign currency without a usable TipoCambio:
    // counted, and left out of every money sum.
    qint64 sin_tipo_cambio = 0;
    // Loaded invoices the SAT metadata lists as cancelled: void, so left out
    // of every sum and count of the map, and counted here.
    qint64 cancelados = 0;
};

// The taxes of one side of the user's own business, in pesos: those of the
// side's invoices ("Ingresos" for sales, "Egresos" for purchases) less those
// of its credit notes. Documents between third parties, payroll and
// cancelled documents never count.
struct SideTaxes {
    // The IVA and IEPS the invoices transfer: charged to clients on the sales
    // side, charged by suppliers on the purchases side.
    double iva_trasladado = 0.0;
    double ieps_trasladado = 0.0;
    // What the receiver withheld: clients from the user, the user from
    // suppliers.
    double iva_retenido = 0.0;
    double isr_retenido = 0.0;
};

// The KPI map; fields in the order of its keys.
struct Kpis {
    double total_ingresos = 0.0;
    double total_egresos = 0.0;
    double neto = 0.0;
    // Every counted document's taxes, whatever its side: kept for the
    // scripts that read them. The figures of the user's own taxes are
    // impuestos_ventas and impuestos_compras.
    double iva_trasladado = 0.0;
    double isr_retenido = 0.0;
    double iva_retenido = 0.0;
    double ieps = 0.0;
    qint64 conteo_cfdi = 0;
    // Credit notes (type "E") the user issued and received, and the totals
    // once they are taken off.
    double notas_credito_emitidas = 0.0;
    double notas_credito_recibidas = 0.0;
    double ingresos_netos = 0.0;
    double egresos_netos = 0.0;
    SideTaxes impuestos_ventas;
    SideTaxes impuestos_compras;
    AmountList ingresos_por_mes;
    AmountList egresos_por_mes;
    AmountList top_clientes;
    AmountList top_proveedores;
    Calidad calidad;
};

// The counts are the load's; the credit notes need the user's RFC (without
// it they stay at zero).
Kpis compute_kpis(const CfdiList& cfdis, qint64 invalid_count = 0, qint64 duplicates_count = 0,
                  qint64 cfdi33_count = 0, const QString& user_rfc = QString());

// The KPI map of `shown`, the part of a load a period keeps: the sums and
// the counts of invoices left out (without an exchange rate, cancelled) are
// the part's, the file counts the whole load's. Invoices whose upper-case
// UUID is in `cancelled` count only as "Cancelados".
Kpis compute_period_kpis(const CfdiList& shown, qint64 invalid_count, qint64 duplicates_count,
                         qint64 cfdi33_count, const QString& user_rfc,
                         const QSet<QString>& cancelled = QSet<QString>());

// The same over a labelled table: its rows, each with its table's label; the
// rows the table marks as cancelled count only as "Cancelados".
Kpis compute_period_kpis(const InvoiceTable& shown, qint64 invalid_count, qint64 duplicates_count,
                         qint64 cfdi33_count, const QString& user_rfc);

// The keys of ingresos_por_mes and egresos_por_mes together, without repeats,
// in ascending text order (the empty key of undated invoices first).
QStringList all_month_keys(const Kpis& kpis);
// The amount under `key`, 0.0 when absent.
double amount_for(const AmountList& amounts, const QString& key);

// The KPI map as a compact JSON object (UTF-8), keys in the map's order:
// month maps as objects in their order, top lists as arrays of [RFC, total]
// pairs, calidad as an object. Reals read back to the same double; a sum
// that is not finite is written as null.
QByteArray kpis_to_json(const Kpis& kpis);

} // namespace kontaro
