/*
 * Reads "~"-separated status lists into one row per UUID and matches them with the loaded records.
 * Parsing first asks is_sat_metadata_header, then finds its columns by name and hands each usable
 * line to add, which settles repeated UUIDs through _index; merge sends another list's rows the
 * same way. reconcile_sat_metadata then gives each row at most one outcome, and the UUID sets are
 * drawn from that result. Keys on both sides must come from uuid_key, or the lookups miss.
 */
#include "core/sat_metadata.h"
#include "core/uuid_key.h"

#include <QByteArrayView>

#include <algorithm>
#include <cstring>

namespace kontaro {

namespace {

QByteArrayView first_line(const char* data, qsizetype size)
{
    // The byte order mark goes first: left in place it would stick to the first column name, and
    // column() would not find it. Text without a newline is one line as a whole.
    QByteArrayView text(data, size);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    const qsizetype end = text.indexOf('\n');
    QByteArrayView line = end < 0 ? text : text.first(end);
    if (line.endsWith('\r'))
        line.chop(1);
    return line;
}

QList<QByteArrayView> split_fields(QByteArrayView line)
{
    // The fields are trimmed views into the caller's buffer, which must outlive them. Empty fields
    // are kept, since columns are found by position: "a~~b" gives three fields, "a~" two and an
    // empty line one.
    QList<QByteArrayView> fields;
    qsizetype start = 0;
    for (;;) {
        const qsizetype tilde = line.indexOf('~', start);
        fields.append(
            (tilde < 0 ? line.sliced(start) : line.sliced(start, tilde - start)).trimmed());
        if (tilde < 0)
            return fields;
        start = tilde + 1;
    }
}

// Gives the position of the first match, or -1, which must be ruled out before it is used as an
// index.
qsizetype column(const QList<QByteArrayView>& names, const char* wanted)
{
    for (qsizetype i = 0; i < names.size(); ++i) {
        if (names[i].compare(QByteArrayView(wanted), Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

} // namespace

void SatMetadata::add(const SatMetadataRow& row)
{
    const QString key = uuid_key(row.uuid);
    const auto found = _index.constFind(key);
    if (found == _index.cend()) {
        // The size before the append is the new row's position, so the insert comes first.
        // Positions stay valid when the list grows and moves its rows.
        _index.insert(key, _rows.size());
        _rows.append(row);
        return;
    }
    SatMetadataRow& kept = _rows[found.value()];
    // A repeated cancellation may still supply a date the kept row lacks, but never replaces one:
    // cancelled without a date, then with date A, then with date B leaves A.
    if (row.cancelled && (!kept.cancelled || kept.fecha_cancelacion.isEmpty())) {
        kept.cancelled = true;
        kept.fecha_cancelacion = row.fecha_cancelacion;
    }
}

void SatMetadata::merge(const SatMetadata& other)
{
    for (const SatMetadataRow& row : other._rows)
        add(row);
    skipped += other.skipped;
}

int SatMetadata::cancelled_count() const
{
    return int(std::count_if(_rows.cbegin(), _rows.cend(),
                             [](const SatMetadataRow& row) { return row.cancelled; }));
}

bool is_sat_metadata_header(const char* data, qsizetype size)
{
    if (data == nullptr || size <= 0)
        return false;
    const QList<QByteArrayView> names = split_fields(first_line(data, size));
    return names.size() > 1 && column(names, "Uuid") >= 0 && column(names, "Estatus") >= 0;
}

SatMetadata parse_sat_metadata(const char* data, qsizetype size)
{
    SatMetadata metadata;
    if (!is_sat_metadata_header(data, size))
        return metadata;
    QByteArrayView text(data, size);
    if (text.startsWith("\xEF\xBB\xBF"))
        text = text.sliced(3);
    const QList<QByteArrayView> names = split_fields(first_line(text.data(), text.size()));
    const qsizetype uuid_column = column(names, "Uuid");
    const qsizetype status_column = column(names, "Estatus");
    // May be -1, unlike the two above, which the header check guarantees; cancellations then keep
    // an empty date.
    const qsizetype date_column = column(names, "FechaCancelacion");
    qsizetype start = text.indexOf('\n');
    // Here start is the newline before the line to read, so the first pass steps over the header.
    // On the last line end is -1, which stops the loop. A final newline yields one more empty
    // line, passed over without counting as skipped.
    while (start >= 0 && start < text.size()) {
        ++start;
        const qsizetype end = text.indexOf('\n', start);
        QByteArrayView line = end < 0 ? text.sliced(start) : text.sliced(start, end - start);
        start = end;
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.trimmed().isEmpty())
            continue;
        const QList<QByteArrayView> fields = split_fields(line);
        // A line with fewer fields than the header reads as empty here instead of indexing past
        // the end.
        const QByteArrayView uuid =
            uuid_column < fields.size() ? fields[uuid_column] : QByteArrayView();
        const QByteArrayView status =
            status_column < fields.size() ? fields[status_column] : QByteArrayView();
        SatMetadataRow row;
        // An unknown status leaves the UUID empty, so the one check below skips and counts both
        // cases.
        if (status == "0" || status == "1")
            row.uuid = QString::fromUtf8(uuid);
        // Checked once decoded: a field holding only a byte order mark
        // decodes to nothing, and would list an empty UUID as missing.
        if (row.uuid.isEmpty()) {
            ++metadata.skipped;
            continue;
        }
        row.cancelled = status == "0";
        if (row.cancelled && date_column >= 0 && date_column < fields.size())
            row.fecha_cancelacion = QString::fromUtf8(fields[date_column]);
        metadata.add(row);
    }
    return metadata;
}

QSet<QString> SatReconciliation::cancelled_uuids() const
{
    QSet<QString> uuids;
    uuids.reserve(cancelled.size());
    for (auto it = cancelled.cbegin(); it != cancelled.cend(); ++it)
        uuids.insert(it.key());
    return uuids;
}

QSet<QString> SatReconciliation::void_uuids() const
{
    QSet<QString> uuids = cancelled_uuids();
    uuids.unite(cancelled_receipts);
    return uuids;
}

SatReconciliation reconcile_sat_metadata(const SatMetadata& metadata, const CfdiList& loaded,
                                         const PaymentList& receipts)
{
    SatReconciliation result;
    if (metadata.isEmpty())
        return result;
    QSet<QString> loaded_uuids;
    loaded_uuids.reserve(loaded.size());
    for (const CFDI& cfdi : loaded)
        loaded_uuids.insert(uuid_key(cfdi.uuid));
    QSet<QString> receipt_uuids;
    receipt_uuids.reserve(receipts.size());
    for (const PaymentReceipt& receipt : receipts)
        receipt_uuids.insert(uuid_key(receipt.uuid));
    for (const SatMetadataRow& row : metadata.rows()) {
        QString key = uuid_key(row.uuid);
        const bool has_xml = loaded_uuids.contains(key);
        // The order of the branches matters. A loaded invoice is tried before a receipt, and the
        // receipt branch also catches current receipts, doing nothing with them, so that they do
        // not fall through to missing.
        if (row.cancelled && has_xml)
            result.cancelled.insert(std::move(key), row.fecha_cancelacion);
        else if (receipt_uuids.contains(key)) {
            if (row.cancelled)
                result.cancelled_receipts.insert(std::move(key));
        } else if (row.cancelled)
            ++result.cancelled_without_xml;
        else if (!has_xml)
            result.missing.append(row.uuid);
    }
    // Compares the UUIDs as written, by code unit, so an upper-case letter sorts before a
    // lower-case one.
    std::sort(result.missing.begin(), result.missing.end());
    return result;
}

QString cancelled_detail(const QString& fecha_cancelacion)
{
    if (fecha_cancelacion.isEmpty())
        return QStringLiteral("(metadatos SAT)");
    return QStringLiteral("(metadatos SAT, %1)").arg(fecha_cancelacion);
}

} // namespace kontaro
