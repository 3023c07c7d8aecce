// What became of every collected file of one load, in collection order.
#pragma once

#include "core/file_reason.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QStringList>

namespace kontaro {

// A compact list: a load of 100,000 files keeps every path and outcome for
// a few megabytes. Paths are stored as their folder (shared by the folder's
// files) and their name in UTF-8; only files not read carry a detail. All
// members are implicitly shared, so copies and queued signals copy nothing.
//
// The files read as invoices are those of the load's records, in the same
// order: the k-th file whose reason is FileReason::None or
// FileReason::Cancelled gave the k-th record.
// Files read as payment receipts (FileReason::PaymentRead) keep their UUID.
class FileOutcomes {
public:
    // Adds a collected file; it counts as read until set otherwise.
    void append(const QString& path);
    // The same for a file named `name` (UTF-8, as the system gives it) in
    // `folder` (its path as text, ending in "/", or empty).
    void append(const QString& folder, QByteArrayView name);
    void reserve(qsizetype files);

    // Marks file `index` as not read for `reason`, with an optional detail.
    void set_not_read(qsizetype index, FileReason reason, const QString& detail = {});
    // Marks file `index` as a duplicate of `uuid` (as this file writes it),
    // which file `original` gave first.
    void set_duplicate(qsizetype index, const QString& uuid, qsizetype original);

    // Marks file `index` as read into the payment receipt `uuid`.
    void set_payment(qsizetype index, const QString& uuid);

    // Marks file `index`, read, as holding an invoice cancelled per the SAT
    // metadata; it stays among the files read.
    void set_cancelled(qsizetype index, const QString& detail)
    {
        set_not_read(index, FileReason::Cancelled, detail);
    }

    qsizetype size() const { return _entries.size(); }
    bool isEmpty() const { return _entries.isEmpty(); }

    QString path(qsizetype index) const;
    FileReason reason(qsizetype index) const { return _entries.at(index).reason; }
    FileResult result(qsizetype index) const { return file_result_of(reason(index)); }
    // The full text of the reason (fixed part, then detail); empty when read.
    QString reason_text(qsizetype index) const;
    // The UUID of a duplicate; empty for other files.
    QString duplicate_uuid(qsizetype index) const;
    // The UUID of a payment receipt; empty for other files.
    QString payment_uuid(qsizetype index) const;

    // Files per reason; FileReason::None counts the files read.
    FileReasonCounts counts() const;

private:
    struct Entry {
        quint32 folder;   // in _folders
        quint32 name_end; // in _names; the name starts where the previous one ended
        qint32 detail;    // in _details, or -1
        FileReason reason;
    };
    struct Detail {
        QString text;            // the detail; the UUID for a duplicate or a receipt
        qsizetype original = -1; // for a duplicate, the file read first
    };

    qsizetype _name_start(qsizetype index) const;

    QList<Entry> _entries;
    QStringList _folders; // each with its trailing "/"
    QByteArray _names;
    QList<Detail> _details;
};

} // namespace kontaro

Q_DECLARE_METATYPE(kontaro::FileOutcomes)
