// The SAT's metadata lists: one line per invoice the SAT knows of, with its
// status. They tell which loaded invoices were cancelled after the fact and
// which current ones have no XML among the loaded files.
#pragma once

#include "core/payment_records.h"
#include "core/records.h"

#include <QHash>
#include <QList>
#include <QMetaType>
#include <QSet>
#include <QString>
#include <QStringList>

namespace kontaro {

struct SatMetadataRow {
    QString uuid; // as written
    bool cancelled = false;
    QString fecha_cancelacion; // as written; empty when not given
};

// The rows of one or more lists, one per UUID.
class SatMetadata {
public:
    // Adds or updates a row. A cancellation is final: a later "current" row
    // for a cancelled UUID (an older list read after a newer one) does not
    // bring it back.
    void add(const SatMetadataRow& row);
    void merge(const SatMetadata& other);

    const QList<SatMetadataRow>& rows() const { return _rows; }
    bool isEmpty() const { return _rows.isEmpty(); }
    int cancelled_count() const;
    // Rows skipped for want of a UUID or a known Estatus.
    int skipped = 0;

private:
    QList<SatMetadataRow> _rows;
    QHash<QString, qsizetype> _index; // upper-case UUID -> row
};

// True when the first line of `data` is a metadata header: names separated by
// "~", among them Uuid and Estatus (in any case).
bool is_sat_metadata_header(const char* data, qsizetype size);

// Reads a list: the first line names the columns, which are found by name
// (Uuid, Estatus and FechaCancelacion are used; the others and any extra ones
// are not); lines may end in CRLF; a UTF-8 byte order mark is allowed. Estatus
// 0 is cancelled, 1 current. Gives an empty list when the header is not one.
SatMetadata parse_sat_metadata(const char* data, qsizetype size);

// What the metadata says about a load.
struct SatReconciliation {
    // Loaded invoices the SAT lists as cancelled: upper-case UUID -> the
    // cancellation date as written.
    QHash<QString, QString> cancelled;
    // Current UUIDs without XML among the loaded ones, sorted: the list the
    // user downloads again.
    QStringList missing;
    // Cancelled UUIDs without XML: counted only, never summed.
    int cancelled_without_xml = 0;
    // Loaded payment receipts the SAT lists as cancelled: upper-case UUIDs.
    QSet<QString> cancelled_receipts;

    // The keys of `cancelled`, as compute_period_kpis takes them.
    QSet<QString> cancelled_uuids() const;
    // Those and `cancelled_receipts`, as build_payment_views takes them.
    QSet<QString> void_uuids() const;
};

// `receipts`, the payment receipts read, have their XML too: a listed
// receipt is never missing, and a cancelled one is only kept apart in
// `cancelled_receipts`.
SatReconciliation reconcile_sat_metadata(const SatMetadata& metadata, const CfdiList& loaded,
                                         const PaymentList& receipts = PaymentList());

// "(metadatos SAT, <fecha>)", the detail of a cancelled file's reason.
QString cancelled_detail(const QString& fecha_cancelacion);

} // namespace kontaro

Q_DECLARE_METATYPE(kontaro::SatMetadata)
