/*
 * Shows a load's records as rows and columns. _rows holds the indices of the records shown, in
 * display order; labels and cancelled marks are looked up by that record index, not by the row. A
 * selection is a new table that shares the records, labels and marks and keeps only some of the
 * indices. Cells that are stored strings come from text_cell(), and cell() adds the numbers and
 * the texts made on demand.
 */
#include "core/invoice_table.h"

#include <cstdio>

namespace kontaro {

const QStringList& InvoiceTable::column_names()
{
    // Built at the first call; later calls return the same list.
    static const QStringList names = {
        QStringLiteral("UUID"),
        QStringLiteral("Fecha"),
        QStringLiteral("Tipo"),
        QStringLiteral("Serie"),
        QStringLiteral("Folio"),
        QStringLiteral("Emisor RFC"),
        QStringLiteral("Emisor Nombre"),
        QStringLiteral("Emisor Régimen"),
        QStringLiteral("Receptor RFC"),
        QStringLiteral("Receptor Nombre"),
        QStringLiteral("Receptor Régimen"),
        QStringLiteral("Uso CFDI"),
        QStringLiteral("SubTotal"),
        QStringLiteral("Descuento"),
        QStringLiteral("Total"),
        QStringLiteral("Moneda"),
        QStringLiteral("Tipo Cambio"),
        QStringLiteral("Forma Pago"),
        QStringLiteral("Método Pago"),
        QStringLiteral("Lugar Expedición"),
        QStringLiteral("IVA Trasladado"),
        QStringLiteral("ISR Retenido"),
        QStringLiteral("IVA Retenido"),
        QStringLiteral("IEPS"),
        QStringLiteral("Número Conceptos"),
        QStringLiteral("Versión"),
        QStringLiteral("Advertencias"),
        QStringLiteral("Clasificación"),
    };
    return names;
}

bool InvoiceTable::is_numeric_column(int column)
{
    switch (column) {
    case ColSubTotal:
    case ColDescuento:
    case ColTotal:
    case ColTipoCambio:
    case ColIvaTrasladado:
    case ColIsrRetenido:
    case ColIvaRetenido:
    case ColIeps:
    case ColNumConceptos:
        return true;
    default:
        return false;
    }
}

bool InvoiceTable::is_money_column(int column)
{
    // The exchange rate and the number of concepts are numbers but not amounts of money.
    return is_numeric_column(column) && column != ColTipoCambio && column != ColNumConceptos;
}

InvoiceTable::InvoiceTable(const CfdiList& records) : _records(records)
{
    // At first row i shows record i; labelled_records() looks for this order before it shares the
    // records.
    _rows.resize(_records.size());
    for (int i = 0; i < _rows.size(); ++i)
        _rows[i] = i;
}

InvoiceTable::InvoiceTable(const CfdiList& records, std::shared_ptr<const RecordLabels> labels)
    : InvoiceTable(records)
{
    // Labels are indexed by record, so there must be one for each record of the load, even where a
    // selection shows fewer rows. The check runs only in builds where Q_ASSERT is active.
    Q_ASSERT(labels && labels->size() == size_t(records.size()));
    _labels = std::move(labels);
}

InvoiceTable::InvoiceTable(const CfdiList& records, std::shared_ptr<const RecordLabels> labels,
                           std::shared_ptr<const CancelledRecords> cancelled)
    : InvoiceTable(records, std::move(labels))
{
    // An empty set is dropped, so a table without cancelled records holds a null pointer, which is
    // what cancelled_count() tests first.
    if (cancelled && !cancelled->isEmpty())
        _cancelled = std::move(cancelled);
}

int InvoiceTable::cancelled_count() const
{
    if (!_cancelled)
        return 0;
    // Goes through the rows and not the whole set, so a selection counts only the cancelled
    // records it shows.
    int count = 0;
    for (const int index : _rows)
        count += _cancelled->contains(index) ? 1 : 0;
    return count;
}

QString InvoiceTable::_fecha_text(const CFDI& cfdi)
{
    // An invoice without a date gets an empty cell.
    if (!cfdi.fecha)
        return QString();
    const QDate date = cfdi.fecha->date();
    // Once per invoice of a load: written directly rather than through arg().
    char text[24];
    // Month and day are padded with zeros, so 5 March 2024 gives "2024-03-05". The returned
    // length, 10 here, spares a search for the end of the text.
    const int length =
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", date.year(), date.month(), date.day());
    return QString::fromLatin1(text, length);
}

QString InvoiceTable::_advertencias_text(const CFDI& cfdi)
{
    return cfdi.warnings.join(QStringLiteral(" | "));
}

const QString* InvoiceTable::text_cell(int row, int column) const
{
    const CFDI& c = record(row);
    // The address is that of the string in the shared record or label, so reading it copies
    // nothing, but it must not be used once that storage is gone. Null means that the column has
    // no stored string: a number, or the date and the warnings, whose text cell() makes anew each
    // time.
    switch (static_cast<InvoiceColumn>(column)) {
    case ColUuid:
        return &c.uuid;
    case ColTipo:
        return &c.tipo;
    case ColSerie:
        return &c.serie;
    case ColFolio:
        return &c.folio;
    case ColEmisorRfc:
        return &c.emisor_rfc;
    case ColEmisorNombre:
        return &c.emisor_nombre;
    case ColEmisorRegimen:
        return &c.emisor_regimen;
    case ColReceptorRfc:
        return &c.receptor_rfc;
    case ColReceptorNombre:
        return &c.receptor_nombre;
    case ColReceptorRegimen:
        return &c.receptor_regimen;
    case ColUsoCfdi:
        return &c.uso_cfdi;
    case ColMoneda:
        return &c.moneda;
    case ColFormaPago:
        return &c.forma_pago;
    case ColMetodoPago:
        return &c.metodo_pago;
    case ColLugarExpedicion:
        return &c.lugar_expedicion;
    case ColVersion:
        return &c.version;
    case ColClasificacion:
        return &label(row);
    default:
        return nullptr;
    }
}

QVariant InvoiceTable::cell(int row, int column) const
{
    // Stored strings are answered here, so the switch below names only the columns for which
    // text_cell() returns null.
    if (const QString* text = text_cell(row, column))
        return *text;
    const CFDI& c = record(row);
    switch (static_cast<InvoiceColumn>(column)) {
    case ColFecha:
        return _fecha_text(c);
    case ColSubTotal:
        return c.subtotal;
    case ColDescuento:
        return c.descuento;
    case ColTotal:
        return c.total;
    case ColTipoCambio:
        return c.tipo_cambio;
    case ColIvaTrasladado:
        return c.iva_trasladado;
    case ColIsrRetenido:
        return c.isr_retenido;
    case ColIvaRetenido:
        return c.iva_retenido;
    case ColIeps:
        return c.ieps;
    case ColNumConceptos:
        return c.num_conceptos;
    case ColAdvertencias:
        return _advertencias_text(c);
    // An unknown column gives an invalid QVariant rather than an error.
    default:
        return {};
    }
}

template <typename Keep> InvoiceTable InvoiceTable::_select_where(Keep keep) const
{
    InvoiceTable selected;
    selected._records = _records;
    selected._labels = _labels;
    selected._cancelled = _cancelled;
    // Walks the rows of this table and not all the records, so selecting from a selection narrows
    // it further and keeps its order. The test receives the record index: rows {2, 5, 7} with 5
    // refused become {2, 7}.
    for (const int index : _rows) {
        if (keep(index))
            selected._rows.append(index);
    }
    return selected;
}

InvoiceTable InvoiceTable::select(const QString& label) const
{
    return _select_where([&](int index) { return _label_of(index) == label; });
}

InvoiceTable InvoiceTable::select(const QString& label, const Period& period) const
{
    // With no limit on the period only the label is left to test, and the dates are not looked at.
    if (period.is_all())
        return select(label);
    return _select_where([&](int index) {
        return _label_of(index) == label && period.contains(_records.at(index).fecha);
    });
}

InvoiceTable InvoiceTable::select(const Period& period) const
{
    // No row would drop out, so the result is a copy of this table with its rows, labels and
    // marks.
    if (period.is_all())
        return *this;
    return _select_where([&](int index) { return period.contains(_records.at(index).fecha); });
}

CfdiList InvoiceTable::labelled_records() const
{
    // A table of every record in order, each already carrying its label (a
    // load's, for the RFC it was read for), hands the records over shared:
    // a copy of a million records would weigh half a gigabyte.
    if (_rows.size() == _records.size()) {
        // Equal size alone is not enough: each row must hold its own index and each record its
        // label. The loop stops at the first mismatch, and the copy below is made instead.
        bool as_held = true;
        for (qsizetype i = 0; i < _rows.size() && as_held; ++i)
            as_held = _rows.at(i) == i && _label_of(int(i)) == _records.at(i).clasificacion;
        if (as_held)
            return _records;
    }
    CfdiList labelled;
    labelled.reserve(_rows.size());
    for (const int index : _rows) {
        labelled.append(_records.at(index));
        // The label is written into the copy just appended, so the records shared with other
        // tables keep the value they had.
        labelled.last().clasificacion = _label_of(index);
    }
    return labelled;
}

InvoiceTable cfdis_to_dataframe(const CfdiList& cfdis)
{
    // The table starts with neither labels nor cancelled marks and shows every record in the order
    // given.
    return InvoiceTable(cfdis);
}

} // namespace kontaro
