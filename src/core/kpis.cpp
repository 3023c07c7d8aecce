/*
 * Folds invoices into the KPI map in a single pass, then writes a finished map out as JSON. Both
 * sources, a plain list and a labelled table, feed the same template, so they differ only in where
 * a label comes from and how cancelled records are skipped. Inside the pass an invoice is counted,
 * converted to pesos and added to one side or treated as a credit note. Net figures, month maps
 * and top lists are derived only once the pass is over, and the period functions fill in the
 * cancelled count last.
 */
#include "core/kpis.h"

#include "core/classifier.h"
#include "core/dates.h"
#include "core/json_text.h"
#include "core/pesos.h"
#include "core/uuid_key.h"

#include <algorithm>
#include <cmath>

namespace kontaro {

namespace {

// `sign` is 1.0 for an invoice and -1.0 for a credit note, so one function both adds taxes to a
// side and takes them back.
void add_taxes(SideTaxes& side, const PesoAmounts& pesos, double sign)
{
    side.iva_trasladado += sign * pesos.iva_trasladado;
    // The withheld part is taken out of the IEPS first: with ieps 80 and ieps_retenido 30 the side
    // gains 50, or loses 50 for a credit note.
    side.ieps_trasladado += sign * (pesos.ieps - pesos.ieps_retenido);
    side.iva_retenido += sign * pesos.iva_retenido;
    side.isr_retenido += sign * pesos.isr_retenido;
}

// `for_each(visit)` calls visit(record, label) for each invoice in order.
template <typename ForEach>
Kpis sum_kpis(ForEach for_each, qint64 invalid_count, qint64 duplicates_count, qint64 cfdi33_count,
              const QString& user_rfc)
{
    const QString user = normalized_rfc(user_rfc);
    Kpis kpis;
    OrderedSums ingresos_por_mes;
    OrderedSums egresos_por_mes;
    OrderedSums clientes;
    OrderedSums proveedores;
    qint64 conteo_ingresos = 0;
    qint64 conteo_egresos = 0;

    qint64 sin_tipo_cambio = 0;

    for_each([&](const CFDI& cfdi, const QString& label) {
        const bool ingreso = label == kIngresos;
        const bool egreso = !ingreso && label == kEgresos;
        // Counted before the conversion, so an invoice without a usable rate is still in
        // conteo_cfdi although it adds to no sum.
        if (ingreso)
            ++conteo_ingresos;
        else if (egreso)
            ++conteo_egresos;
        const std::optional<PesoAmounts> pesos = amounts_in_pesos(cfdi);
        // Leaving here skips the month and RFC sums too, so such an invoice creates no month key
        // and no client or supplier entry.
        if (!pesos) {
            ++sin_tipo_cambio;
            return;
        }
        if (ingreso) {
            kpis.total_ingresos += pesos->total;
            ingresos_por_mes.add(month_key(cfdi.fecha), pesos->total);
            // On a sale the other party is the receiver; on a purchase, below, it is the issuer.
            clientes.add(cfdi.receptor_rfc, pesos->total);
            add_taxes(kpis.impuestos_ventas, *pesos, 1.0);
        } else if (egreso) {
            kpis.total_egresos += pesos->total;
            egresos_por_mes.add(month_key(cfdi.fecha), pesos->total);
            proveedores.add(cfdi.emisor_rfc, pesos->total);
            add_taxes(kpis.impuestos_compras, *pesos, 1.0);
        } else {
            // A credit note gives back part of a sale or a purchase, and with
            // it that part's taxes.
            switch (credit_note_side(cfdi, user)) {
            case CreditNoteSide::Emitida:
                // The amount is kept as a positive total of its own; it leaves total_ingresos
                // untouched and is subtracted only in ingresos_netos.
                kpis.notas_credito_emitidas += pesos->total;
                add_taxes(kpis.impuestos_ventas, *pesos, -1.0);
                break;
            case CreditNoteSide::Recibida:
                kpis.notas_credito_recibidas += pesos->total;
                add_taxes(kpis.impuestos_compras, *pesos, -1.0);
                break;
            // A document on neither side touches no side's figures, yet its taxes still reach the
            // overall sums below.
            case CreditNoteSide::None:
                break;
            }
        }
        // These sums take each converted document with a plus sign, credit notes included. A sale
        // with IVA 160 and an issued credit note with IVA 16 give 176 here, but 144 in
        // impuestos_ventas.
        kpis.iva_trasladado += pesos->iva_trasladado;
        kpis.isr_retenido += pesos->isr_retenido;
        kpis.iva_retenido += pesos->iva_retenido;
        kpis.ieps += pesos->ieps;
    });

    // Credit notes do not enter neto: with income 1000, expenses 400 and issued notes of 100, neto
    // is 600 and ingresos_netos is 900.
    kpis.neto = kpis.total_ingresos - kpis.total_egresos;
    kpis.ingresos_netos = kpis.total_ingresos - kpis.notas_credito_emitidas;
    kpis.egresos_netos = kpis.total_egresos - kpis.notas_credito_recibidas;
    kpis.conteo_cfdi = conteo_ingresos + conteo_egresos;
    kpis.ingresos_por_mes = ingresos_por_mes.sums();
    kpis.egresos_por_mes = egresos_por_mes.sums();
    kpis.top_clientes = clientes.top();
    kpis.top_proveedores = proveedores.top();
    // The values are matched to Calidad's fields by position, so their order must follow the
    // struct. The last field, cancelados, is not given and stays 0 until a period function sets
    // it.
    kpis.calidad = {invalid_count, duplicates_count, cfdi33_count, sin_tipo_cambio};
    return kpis;
}

} // namespace

Kpis compute_kpis(const CfdiList& cfdis, qint64 invalid_count, qint64 duplicates_count,
                  qint64 cfdi33_count, const QString& user_rfc)
{
    return sum_kpis(
        [&cfdis](const auto& visit) {
            // The label is the one stored in the record itself; the table overload takes it from
            // the table instead.
            for (const CFDI& cfdi : cfdis)
                visit(cfdi, cfdi.clasificacion);
        },
        invalid_count, duplicates_count, cfdi33_count, user_rfc);
}

namespace {

// Copies the records that are not cancelled, in their original order. The lookup uses uuid_key, so
// the set must hold keys of that same form or nothing matches.
CfdiList without_cancelled(const CfdiList& cfdis, const QSet<QString>& cancelled)
{
    CfdiList kept;
    kept.reserve(cfdis.size());
    for (const CFDI& cfdi : cfdis) {
        if (!cancelled.contains(uuid_key(cfdi.uuid)))
            kept.append(cfdi);
    }
    return kept;
}

} // namespace

Kpis compute_period_kpis(const CfdiList& shown, qint64 invalid_count, qint64 duplicates_count,
                         qint64 cfdi33_count, const QString& user_rfc,
                         const QSet<QString>& cancelled)
{
    // With nothing cancelled the list is summed as it is, which saves the copy and leaves
    // cancelados at 0.
    if (cancelled.isEmpty())
        return compute_kpis(shown, invalid_count, duplicates_count, cfdi33_count, user_rfc);
    const CfdiList live = without_cancelled(shown, cancelled);
    Kpis kpis = compute_kpis(live, invalid_count, duplicates_count, cfdi33_count, user_rfc);
    // The difference in size is the number of records dropped: 10 shown and 8 live give 2.
    kpis.calidad.cancelados = shown.size() - live.size();
    return kpis;
}

Kpis compute_period_kpis(const InvoiceTable& shown, qint64 invalid_count, qint64 duplicates_count,
                         qint64 cfdi33_count, const QString& user_rfc)
{
    Kpis kpis = sum_kpis(
        [&shown](const auto& visit) {
            // Cancelled rows are skipped during the pass, so no filtered copy of the records is
            // needed.
            for (int row = 0; row < shown.row_count(); ++row) {
                if (!shown.is_cancelled(row))
                    visit(shown.record(row), shown.label(row));
            }
        },
        invalid_count, duplicates_count, cfdi33_count, user_rfc);
    kpis.calidad.cancelados = shown.cancelled_count();
    return kpis;
}

QStringList all_month_keys(const Kpis& kpis)
{
    QStringList keys;
    keys.reserve(kpis.ingresos_por_mes.size() + kpis.egresos_por_mes.size());
    for (const auto& entry : kpis.ingresos_por_mes)
        keys.append(entry.first);
    for (const auto& entry : kpis.egresos_por_mes)
        keys.append(entry.first);
    // The empty key of undated invoices sorts first on its own.
    std::sort(keys.begin(), keys.end());
    // std::unique drops only neighbouring repeats, so the sort has to come first: 2024-01,
    // 2024-02, 2024-01 would otherwise keep both copies of January.
    keys.erase(std::unique(keys.begin(), keys.end()), keys.end());
    return keys;
}

// A linear scan that returns the first match. The 0.0 for an absent key cannot be told apart from
// a stored zero.
double amount_for(const AmountList& amounts, const QString& key)
{
    for (const auto& [k, v] : amounts) {
        if (k == key)
            return v;
    }
    return 0.0;
}

namespace {

// The key is written without escaping, so it must be a literal that needs none; text from invoices
// goes through append_json_string.
void append_key(QByteArray& out, const char* key)
{
    out += '"';
    out += key;
    out += "\":";
}

void append_month_map(QByteArray& out, const AmountList& amounts)
{
    out += '{';
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        if (i > 0)
            out += ',';
        append_json_string(out, amounts[i].first);
        out += ':';
        append_json_real(out, amounts[i].second);
    }
    out += '}';
}

// An array of pairs keeps the ranking, since JSON readers need not preserve the order of an
// object's keys.
void append_pair_list(QByteArray& out, const AmountList& amounts)
{
    out += '[';
    for (qsizetype i = 0; i < amounts.size(); ++i) {
        if (i > 0)
            out += ',';
        out += '[';
        append_json_string(out, amounts[i].first);
        out += ',';
        append_json_real(out, amounts[i].second);
        out += ']';
    }
    out += ']';
}

} // namespace

QByteArray kpis_to_json(const Kpis& kpis)
{
    QByteArray out;
    out += '{';
    const std::pair<const char*, double> totals[] = {
        {"total_ingresos", kpis.total_ingresos},
        {"total_egresos", kpis.total_egresos},
        {"neto", kpis.neto},
        {"iva_trasladado", kpis.iva_trasladado},
        {"isr_retenido", kpis.isr_retenido},
        {"iva_retenido", kpis.iva_retenido},
        {"ieps", kpis.ieps},
    };
    for (const auto& [key, value] : totals) {
        append_key(out, key);
        append_json_real(out, value);
        // The comma can follow every entry because conteo_cfdi always comes next; the loops below
        // rely on a following key in the same way.
        out += ',';
    }
    append_key(out, "conteo_cfdi");
    out += QByteArray::number(kpis.conteo_cfdi);
    out += ',';
    const std::pair<const char*, double> credit_notes[] = {
        {"notas_credito_emitidas", kpis.notas_credito_emitidas},
        {"notas_credito_recibidas", kpis.notas_credito_recibidas},
        {"ingresos_netos", kpis.ingresos_netos},
        {"egresos_netos", kpis.egresos_netos},
    };
    for (const auto& [key, value] : credit_notes) {
        append_key(out, key);
        append_json_real(out, value);
        out += ',';
    }
    const std::pair<const char*, const SideTaxes*> sides[] = {
        {"impuestos_ventas", &kpis.impuestos_ventas},
        {"impuestos_compras", &kpis.impuestos_compras},
    };
    for (const auto& [key, side] : sides) {
        append_key(out, key);
        const std::pair<const char*, double> taxes[] = {
            {"iva_trasladado", side->iva_trasladado},
            {"ieps_trasladado", side->ieps_trasladado},
            {"iva_retenido", side->iva_retenido},
            {"isr_retenido", side->isr_retenido},
        };
        out += '{';
        for (const auto& [tax, value] : taxes) {
            // Compares pointers, not text: only the first entry holds the same pointer as
            // taxes[0], so a comma goes before each of the other three.
            if (tax != taxes[0].first)
                out += ',';
            append_key(out, tax);
            append_json_real(out, value);
        }
        out += "},";
    }
    append_key(out, "ingresos_por_mes");
    append_month_map(out, kpis.ingresos_por_mes);
    out += ',';
    append_key(out, "egresos_por_mes");
    append_month_map(out, kpis.egresos_por_mes);
    out += ',';
    append_key(out, "top_clientes");
    append_pair_list(out, kpis.top_clientes);
    out += ',';
    append_key(out, "top_proveedores");
    append_pair_list(out, kpis.top_proveedores);
    out += ',';
    append_key(out, "calidad");
    // These are integers, so they are written directly and need no null case as the reals do.
    out += "{\"invalidos\":" + QByteArray::number(kpis.calidad.invalidos) +
           ",\"duplicados\":" + QByteArray::number(kpis.calidad.duplicados) +
           ",\"cfdi33\":" + QByteArray::number(kpis.calidad.cfdi33) +
           ",\"sin_tipo_cambio\":" + QByteArray::number(kpis.calidad.sin_tipo_cambio) +
           ",\"cancelados\":" + QByteArray::number(kpis.calidad.cancelados) + '}';
    out += '}';
    return out;
}

} // namespace kontaro
