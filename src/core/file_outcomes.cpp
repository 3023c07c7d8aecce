/*
 * Stores the outcome of each file as a small entry of indices into three side lists: the folders,
 * the file names joined in one byte array, and the details. Files are appended first; the setters
 * then change an entry by its index, and a setter that brings a text appends it to the details and
 * points the entry at it. Paths and reason texts are not kept whole but put together again when
 * asked for.
 */
#include "core/file_outcomes.h"

namespace kontaro {

void FileOutcomes::reserve(qsizetype files)
{
    _entries.reserve(files);
}

void FileOutcomes::append(const QString& path)
{
    // Without a slash lastIndexOf() gives -1, so the folder is empty and the whole path is the
    // name; "a/b.xml" gives "a/" and "b.xml".
    const qsizetype slash = path.lastIndexOf(u'/');
    const QStringView folder = QStringView(path).left(slash + 1);
    // Files come folder by folder: the last folder is almost always the one.
    const QString shared = !_folders.isEmpty() && _folders.constLast() == folder
                               ? _folders.constLast()
                               : folder.toString();
    append(shared, QStringView(path).mid(slash + 1).toUtf8());
}

void FileOutcomes::append(const QString& folder, QByteArrayView name)
{
    // Only the last folder is compared. A folder met again after another one is stored twice,
    // which costs room but keeps the paths right, as each entry holds its own folder index.
    if (_folders.isEmpty() || _folders.constLast() != folder)
        _folders.append(folder);
    // The name goes in before the entry is made, because name_end is the size after it: "a.xml"
    // and then "bc.xml" end at 5 and 11.
    _names.append(name);
    _entries.append(
        Entry{quint32(_folders.size() - 1), quint32(_names.size()), -1, FileReason::None});
}

void FileOutcomes::set_not_read(qsizetype index, FileReason reason, const QString& detail)
{
    Entry& entry = _entries[index];
    entry.reason = reason;
    if (!detail.isEmpty()) {
        entry.detail = qint32(_details.size());
        _details.append(Detail{detail, -1});
    }
}

void FileOutcomes::set_duplicate(qsizetype index, const QString& uuid, qsizetype original)
{
    Entry& entry = _entries[index];
    entry.reason = FileReason::Duplicate;
    entry.detail = qint32(_details.size());
    _details.append(Detail{uuid, original});
}

void FileOutcomes::set_payment(qsizetype index, const QString& uuid)
{
    Entry& entry = _entries[index];
    entry.reason = FileReason::PaymentRead;
    entry.detail = qint32(_details.size());
    _details.append(Detail{uuid, -1});
}

qsizetype FileOutcomes::_name_start(qsizetype index) const
{
    return index == 0 ? 0 : qsizetype(_entries.at(index - 1).name_end);
}

QString FileOutcomes::path(qsizetype index) const
{
    const Entry& entry = _entries.at(index);
    // With ends 5 and 11, file 1 starts at byte 5 and is 6 bytes long.
    const qsizetype start = _name_start(index);
    return _folders.at(entry.folder) +
           QString::fromUtf8(_names.constData() + start, qsizetype(entry.name_end) - start);
}

QString FileOutcomes::reason_text(qsizetype index) const
{
    const Entry& entry = _entries.at(index);
    // A payment's detail is its UUID, which payment_uuid() gives; its text is the label alone.
    if (entry.detail < 0 || entry.reason == FileReason::PaymentRead)
        return file_reason_label(entry.reason);
    const Detail& detail = _details.at(entry.detail);
    if (entry.reason == FileReason::Duplicate) {
        // The original is kept as an index and its path built only here; an index out of range
        // leaves the name empty.
        const QString first =
            detail.original >= 0 && detail.original < size() ? path(detail.original) : QString();
        return QStringLiteral("Duplicado de %1 (leído de %2)").arg(detail.text, first);
    }
    return file_reason_text(entry.reason, detail.text);
}

QString FileOutcomes::duplicate_uuid(qsizetype index) const
{
    const Entry& entry = _entries.at(index);
    if (entry.reason != FileReason::Duplicate || entry.detail < 0)
        return {};
    return _details.at(entry.detail).text;
}

QString FileOutcomes::payment_uuid(qsizetype index) const
{
    const Entry& entry = _entries.at(index);
    if (entry.reason != FileReason::PaymentRead || entry.detail < 0)
        return {};
    return _details.at(entry.detail).text;
}

FileReasonCounts FileOutcomes::counts() const
{
    FileReasonCounts counts{};
    for (const Entry& entry : _entries)
        ++counts[std::size_t(entry.reason)];
    return counts;
}

} // namespace kontaro
