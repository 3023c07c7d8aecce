#include "core/package_check.h"

#include <QFile>

#include <zip.h>

#include <algorithm>
#include <cstring>

namespace kontaro {

namespace {

// Keeps the first and last bytes of an XML member to see whether it ends
// with the closing tag of its root element. A part cut short by a full disk
// ends anywhere else; this costs next to nothing beside the inflating.
class XmlEndCheck {
public:
    void feed(const uchar* data, size_t size)
    {
        _total += size;
        if (_head.size() < kKeep)
            _head.append(reinterpret_cast<const char*>(data),
                         static_cast<qsizetype>(std::min(size, size_t(kKeep - _head.size()))));
        if (size >= size_t(kKeep)) {
            _tail = QByteArray(reinterpret_cast<const char*>(data + size - kKeep), kKeep);
        } else {
            _tail.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
            if (_tail.size() > kKeep)
                _tail.remove(0, _tail.size() - kKeep);
        }
    }
    bool whole() const
    {
        // The root is the first element after the declaration and comments.
        qsizetype start = -1;
        do {
            start = _head.indexOf('<', start + 1);
            if (start < 0 || start + 1 >= _head.size())
                return false;
        } while (_head.at(start + 1) == '?' || _head.at(start + 1) == '!');
        qsizetype name_end = start + 1;
        while (name_end < _head.size() && !std::strchr(" \t\r\n/>", _head.at(name_end)))
            ++name_end;
        const QByteArray root = _head.mid(start + 1, name_end - start - 1);
        const qsizetype root_close = _head.indexOf('>', name_end);
        if (root.isEmpty() || root_close < 0)
            return false;
        // A root without content closes itself, and nothing may follow it.
        if (_head.at(root_close - 1) == '/')
            return _total <= quint64(kKeep) && _head.mid(root_close + 1).trimmed().isEmpty();
        return _tail.trimmed().endsWith(QByteArray("</" + root + '>'));
    }

private:
    static constexpr qsizetype kKeep = 1024;
    QByteArray _head;
    QByteArray _tail;
    quint64 _total = 0;
};

// Follows the row numbers of a sheet through its inflated chunks: a stretch
// lost from the middle of a sheet takes whole rows with it.
class RowSequenceCheck {
public:
    explicit RowSequenceCheck(int expected) : _expected(expected) {}

    void feed(const uchar* data, size_t size)
    {
        if (_broken)
            return;
        // A marker or its number may straddle two chunks: the unsettled end
        // is carried over to the next one.
        _pending.append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        static const QByteArray marker = QByteArrayLiteral("<row r=\"");
        qsizetype keep_from = std::max<qsizetype>(0, _pending.size() - (marker.size() - 1));
        for (qsizetype at = _pending.indexOf(marker); at >= 0;
             at = _pending.indexOf(marker, at + marker.size())) {
            const qsizetype digits = at + marker.size();
            const qsizetype quote = _pending.indexOf('"', digits);
            if (quote < 0) {
                if (_pending.size() - digits > 16) {
                    _broken = true; // no row number is that long
                    return;
                }
                keep_from = at;
                break;
            }
            bool ok = false;
            const int row = _pending.mid(digits, quote - digits).toInt(&ok);
            if (!ok || row != _last + 1) {
                _broken = true;
                return;
            }
            _last = row;
            keep_from = std::max(keep_from, quote + 1);
        }
        _pending.remove(0, keep_from);
    }
    bool whole() const { return !_broken && _last == _expected; }
    int last() const { return _last; }

private:
    int _expected;
    int _last = 0;
    bool _broken = false;
    QByteArray _pending;
};

// Inflates one member through the library, a chunk at a time, into the
// checks; the library itself answers for the member's size and checksum.
QString check_member(zip_t* archive, zip_uint64_t index, const QByteArray& name, int expected_rows)
{
    const QString shown = QString::fromUtf8(name);
    zip_file_t* member = zip_fopen_index(archive, index, 0);
    if (member == nullptr)
        return QStringLiteral("%1: %2").arg(shown, QString::fromUtf8(zip_strerror(archive)));
    const bool is_xml = name.endsWith(".xml") || name.endsWith(".rels");
    XmlEndCheck xml;
    RowSequenceCheck rows(expected_rows);
    static constexpr zip_uint64_t kChunk = 256 * 1024;
    QByteArray buffer(qsizetype(kChunk), Qt::Uninitialized);
    zip_int64_t got = 0;
    while ((got = zip_fread(member, buffer.data(), kChunk)) > 0) {
        const auto* data = reinterpret_cast<const uchar*>(buffer.constData());
        if (is_xml)
            xml.feed(data, size_t(got));
        if (expected_rows >= 0)
            rows.feed(data, size_t(got));
    }
    const QString failure = got < 0 ? QString::fromUtf8(zip_file_strerror(member)) : QString();
    zip_fclose(member);
    if (!failure.isEmpty())
        return QStringLiteral("%1: %2").arg(shown, failure);
    if (is_xml && !xml.whole())
        return QStringLiteral("%1: XML cut short").arg(shown);
    if (expected_rows >= 0 && !rows.whole())
        return QStringLiteral("%1: rows missing or out of order after row %2 of %3")
            .arg(shown)
            .arg(rows.last())
            .arg(expected_rows);
    return QString();
}

} // namespace

QString check_zip_package(const QString& path, const QHash<QString, int>& row_counts)
{
    int error = 0;
    zip_t* archive =
        zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &error);
    if (archive == nullptr) {
        zip_error_t reason;
        zip_error_init_with_code(&reason, error);
        const QString text = QString::fromUtf8(zip_error_strerror(&reason));
        zip_error_fini(&reason);
        return QStringLiteral("not a sound zip package: %1").arg(text);
    }
    QString fault;
    int counted_members = 0;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries && fault.isEmpty(); ++i) {
        const char* raw_name = zip_get_name(archive, zip_uint64_t(i), ZIP_FL_ENC_RAW);
        const QByteArray name(raw_name != nullptr ? raw_name : "");
        const int expected_rows = row_counts.value(QString::fromUtf8(name), -1);
        if (expected_rows >= 0)
            ++counted_members;
        fault = check_member(archive, zip_uint64_t(i), name, expected_rows);
    }
    zip_discard(archive);
    if (fault.isEmpty() && counted_members != row_counts.size())
        fault = QStringLiteral("a sheet whose rows were to be counted is missing");
    return fault;
}

} // namespace kontaro
