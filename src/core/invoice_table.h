// The invoice table: the accepted invoices as the 28 columns the pages, the
// workbook and the search show.
#pragma once

#include "core/cancelled_records.h"
#include "core/classifier.h"
#include "core/period.h"
#include "core/records.h"

#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>

#include <memory>

namespace kontaro {

// Columns of the invoice table, in order.
enum InvoiceColumn {
    ColUuid,
    ColFecha,
    ColTipo,
    ColSerie,
    ColFolio,
    ColEmisorRfc,
    ColEmisorNombre,
    ColEmisorRegimen,
    ColReceptorRfc,
    ColReceptorNombre,
    ColReceptorRegimen,
    ColUsoCfdi,
    ColSubTotal,
    ColDescuento,
    ColTotal,
    ColMoneda,
    ColTipoCambio,
    ColFormaPago,
    ColMetodoPago,
    ColLugarExpedicion,
    ColIvaTrasladado,
    ColIsrRetenido,
    ColIvaRetenido,
    ColIeps,
    ColNumConceptos,
    ColVersion,
    ColAdvertencias,
    ColClasificacion,
    InvoiceColumnCount
};

// The 28-column invoice table. It shares the (implicitly shared) record list
// and keeps only row indices, so selecting rows copies no cell. Its
// "Clasificación" is the records' own, or one of a shared label list.
class InvoiceTable {
public:
    static const QStringList& column_names();
    // Columns whose cells are numbers (reals or the integer concept count).
    static bool is_numeric_column(int column);
    // Those of them that are amounts of money, shown as money ("$1,160.00").
    static bool is_money_column(int column);

    InvoiceTable() = default;
    explicit InvoiceTable(const CfdiList& records);
    // Every record of `records`, labelled by `labels` (one per record)
    // instead of by its own "Clasificación".
    InvoiceTable(const CfdiList& records, std::shared_ptr<const RecordLabels> labels);
    // The same, with the records the SAT metadata lists as cancelled: their
    // rows stay in the table, marked, and count in no figure.
    InvoiceTable(const CfdiList& records, std::shared_ptr<const RecordLabels> labels,
                 std::shared_ptr<const CancelledRecords> cancelled);

    int row_count() const { return static_cast<int>(_rows.size()); }
    int column_count() const { return InvoiceColumnCount; }
    // QString, double or int, as the column's type.
    QVariant cell(int row, int column) const;
    // The text a text column's cell holds as the record holds it, without a
    // copy; null for the other columns (dates, numbers, joined warnings).
    const QString* text_cell(int row, int column) const;
    // The record as read; its "Clasificación" is label(row).
    const CFDI& record(int row) const { return _records.at(_rows.at(row)); }
    const QString& label(int row) const { return _label_of(_rows.at(row)); }
    // The position of the row's record in the list the table was made from.
    int record_index(int row) const { return _rows.at(row); }
    // Whether the row's invoice is cancelled, and its cancellation date as
    // the metadata writes it (empty when not given).
    bool is_cancelled(int row) const { return _cancelled && _cancelled->contains(_rows.at(row)); }
    QString cancellation_date(int row) const
    {
        return _cancelled ? _cancelled->fecha(_rows.at(row)) : QString();
    }
    // How many of the rows are cancelled.
    int cancelled_count() const;
    // The rows whose "Clasificación" equals `label`, in table order.
    InvoiceTable select(const QString& label) const;
    // Those of them dated in `period`.
    InvoiceTable select(const QString& label, const Period& period) const;
    // The rows dated in `period`, whatever their label.
    InvoiceTable select(const Period& period) const;
    // The rows' records, each carrying its label: a list of their own, made
    // for the exports.
    CfdiList labelled_records() const;

private:
    // "YYYY-MM-DD", or empty text for a record without date.
    static QString _fecha_text(const CFDI& cfdi);
    // The record's warnings joined by " | ".
    static QString _advertencias_text(const CFDI& cfdi);

    // The rows of this table whose record index `keep` accepts, over the
    // same records, labels and cancellations.
    template <typename Keep> InvoiceTable _select_where(Keep keep) const;

    const QString& _label_of(int index) const
    {
        return _labels ? (*_labels)[size_t(index)] : _records.at(index).clasificacion;
    }

    CfdiList _records;
    QVector<int> _rows;
    std::shared_ptr<const RecordLabels> _labels;
    std::shared_ptr<const CancelledRecords> _cancelled;
};

InvoiceTable cfdis_to_dataframe(const CfdiList& cfdis);

} // namespace kontaro
