#include "core/package_check.h"

#include <QFile>

#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace kontaro {

namespace {

quint32 read_u16(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 read_u32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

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

struct Member {
    QByteArray name;
    quint32 method = 0;
    quint32 crc = 0;
    quint32 compressed_size = 0;
    quint32 size = 0;
    quint32 local_offset = 0;
};

// Reads `size` bytes at `offset` of `file` into `bytes`; false when the file
// holds fewer.
bool read_at(QFile& file, qint64 offset, qint64 size, QByteArray& bytes)
{
    bytes.resize(size);
    return file.seek(offset) && file.read(bytes.data(), size) == size;
}

// The member's bytes are read from the file a slice at a time: the package
// of a million invoices weighs hundreds of megabytes, and a mapping of it
// would count them all in the process's memory while it is checked.
QString check_member(QFile& file, qint64 file_size, const Member& member, int expected_rows)
{
    const QString name = QString::fromUtf8(member.name);
    const qint64 header = member.local_offset;
    QByteArray bytes;
    if (header + 30 > file_size || !read_at(file, header, 30, bytes))
        return QStringLiteral("%1: bad local header").arg(name);
    const auto* local = reinterpret_cast<const uchar*>(bytes.constData());
    if (read_u32(local) != 0x04034b50)
        return QStringLiteral("%1: bad local header").arg(name);
    const qint64 start = header + 30 + read_u16(local + 26) + read_u16(local + 28);
    if (start + member.compressed_size > file_size)
        return QStringLiteral("%1: data beyond the end of the file").arg(name);
    const bool is_xml = member.name.endsWith(".xml") || member.name.endsWith(".rels");
    XmlEndCheck xml;
    RowSequenceCheck rows(expected_rows);
    uLong crc = crc32(0L, Z_NULL, 0);
    quint64 produced = 0;
    const auto consume = [&](const uchar* data, size_t count) {
        crc = crc32(crc, data, static_cast<uInt>(count));
        produced += count;
        if (is_xml)
            xml.feed(data, count);
        if (expected_rows >= 0)
            rows.feed(data, count);
    };
    static constexpr qint64 kSlice = 1024 * 1024;
    qint64 left = member.compressed_size;
    // The next slice of the member's stored bytes, or an empty one at its end.
    const auto next_slice = [&]() -> bool {
        const qint64 size = std::min(left, kSlice);
        if (!read_at(file, start + (member.compressed_size - left), size, bytes))
            return false;
        left -= size;
        return true;
    };

    if (member.method == 0) {
        while (left > 0) {
            if (!next_slice())
                return QStringLiteral("%1: data beyond the end of the file").arg(name);
            consume(reinterpret_cast<const uchar*>(bytes.constData()), size_t(bytes.size()));
        }
    } else if (member.method == 8) {
        z_stream stream;
        std::memset(&stream, 0, sizeof stream);
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return QStringLiteral("%1: cannot inflate").arg(name);
        static constexpr size_t chunk = 256 * 1024;
        QByteArray buffer(chunk, Qt::Uninitialized);
        int status = Z_OK;
        bool read_failed = false;
        while (status == Z_OK) {
            if (stream.avail_in == 0 && left > 0) {
                if (!next_slice()) {
                    read_failed = true;
                    break;
                }
                stream.next_in = reinterpret_cast<uchar*>(bytes.data());
                stream.avail_in = uInt(bytes.size());
            }
            stream.next_out = reinterpret_cast<uchar*>(buffer.data());
            stream.avail_out = chunk;
            status = inflate(&stream, Z_NO_FLUSH);
            if (status == Z_BUF_ERROR && stream.avail_in == 0 && left == 0)
                break; // the stored bytes ended before the compressed stream did
            if (status != Z_OK && status != Z_STREAM_END)
                break;
            consume(reinterpret_cast<const uchar*>(buffer.constData()), chunk - stream.avail_out);
        }
        inflateEnd(&stream);
        if (read_failed)
            return QStringLiteral("%1: data beyond the end of the file").arg(name);
        if (status != Z_STREAM_END)
            return QStringLiteral("%1: damaged compressed data").arg(name);
    } else {
        return QStringLiteral("%1: unknown compression method %2").arg(name).arg(member.method);
    }

    if (produced != member.size)
        return QStringLiteral("%1: %2 bytes instead of %3")
            .arg(name)
            .arg(produced)
            .arg(member.size);
    if (crc != member.crc)
        return QStringLiteral("%1: checksum mismatch").arg(name);
    if (is_xml && !xml.whole())
        return QStringLiteral("%1: XML cut short").arg(name);
    if (expected_rows >= 0 && !rows.whole())
        return QStringLiteral("%1: rows missing or out of order after row %2 of %3")
            .arg(name)
            .arg(rows.last())
            .arg(expected_rows);
    return QString();
}

} // namespace

QString check_zip_package(const QString& path, const QHash<QString, int>& row_counts)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open the package");
    const qint64 size = file.size();
    if (size < 22)
        return QStringLiteral("too short for a zip package");
    // The end record sits at the end, followed only by a comment.
    const qint64 tail_start = std::max<qint64>(0, size - 22 - 0xFFFF);
    QByteArray tail;
    if (!read_at(file, tail_start, size - tail_start, tail))
        return QStringLiteral("cannot read the package");
    const auto* tail_data = reinterpret_cast<const uchar*>(tail.constData());
    qint64 end = -1;
    for (qint64 pos = size - 22; pos >= tail_start; --pos) {
        const uchar* record = tail_data + (pos - tail_start);
        if (read_u32(record) == 0x06054b50 && pos + 22 + read_u16(record + 20) == size) {
            end = pos;
            break;
        }
    }
    if (end < 0)
        return QStringLiteral("no end of central directory");
    const uchar* end_record = tail_data + (end - tail_start);
    const quint32 entries = read_u16(end_record + 10);
    const quint32 directory_size = read_u32(end_record + 12);
    const quint32 directory_offset = read_u32(end_record + 16);
    if (entries == 0xFFFF || directory_offset == 0xFFFFFFFF)
        return QStringLiteral("zip64 packages are not written here");
    if (qint64(directory_offset) + directory_size > end)
        return QStringLiteral("central directory out of bounds");
    // The directory and the end record after it; `entry(pos)` is the byte at
    // `pos` of the file.
    QByteArray directory;
    if (!read_at(file, directory_offset, end + 22 - directory_offset, directory))
        return QStringLiteral("cannot read the central directory");
    const auto entry = [&directory, directory_offset](qint64 pos) {
        return reinterpret_cast<const uchar*>(directory.constData()) + (pos - directory_offset);
    };

    qint64 pos = directory_offset;
    int counted_members = 0;
    for (quint32 i = 0; i < entries; ++i) {
        if (pos + 46 > end || read_u32(entry(pos)) != 0x02014b50)
            return QStringLiteral("bad central directory entry %1").arg(i);
        Member member;
        member.method = read_u16(entry(pos) + 10);
        member.crc = read_u32(entry(pos) + 16);
        member.compressed_size = read_u32(entry(pos) + 20);
        member.size = read_u32(entry(pos) + 24);
        const quint32 name_length = read_u16(entry(pos) + 28);
        const quint32 extra_length = read_u16(entry(pos) + 30);
        const quint32 comment_length = read_u16(entry(pos) + 32);
        member.local_offset = read_u32(entry(pos) + 42);
        if (pos + 46 + name_length > end)
            return QStringLiteral("bad central directory entry %1").arg(i);
        member.name = QByteArray(reinterpret_cast<const char*>(entry(pos) + 46),
                                 static_cast<qsizetype>(name_length));
        const int expected_rows = row_counts.value(QString::fromUtf8(member.name), -1);
        if (expected_rows >= 0)
            ++counted_members;
        const QString fault = check_member(file, size, member, expected_rows);
        if (!fault.isEmpty())
            return fault;
        pos += 46 + name_length + extra_length + comment_length;
    }
    if (counted_members != row_counts.size())
        return QStringLiteral("a sheet whose rows were to be counted is missing");
    return QString();
}

} // namespace kontaro
