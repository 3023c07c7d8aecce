/*
 * Maps a zip file into memory, finds its end record by searching backwards, then walks the central
 * directory it points to. Each entry becomes a Member whose bytes check_member streams through a
 * checksum, a byte count and, for XML names, a push parser. The first fault ends the walk and its
 * text is returned; a null string means none was found. Offsets are added as 64-bit values and
 * compared with the file size or the end record before the bytes behind them are read.
 */
#include "package_check.h"

#include <QFile>

#include <libxml/parser.h>
#include <zlib.h>

#include <cstring>

namespace kontaro {

namespace {

// Zip integers are stored low byte first; building them byte by byte works at unaligned offsets
// and on any host. Bytes 50 4b give 0x4b50. Callers check bounds first.
quint32 read_u16(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8;
}

quint32 read_u32(const uchar* p)
{
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

void ignore_xml_error(void*, xmlErrorPtr) {}

// Checks well-formedness chunk by chunk without building a tree.
class XmlStreamCheck {
public:
    XmlStreamCheck()
    {
        xmlSAXHandler sax;
        std::memset(&sax, 0, sizeof sax);
        // The magic value makes libxml2 honour the serror slot. The content callbacks stay null,
        // so nothing builds a tree.
        sax.initialized = XML_SAX2_MAGIC;
        sax.serror = ignore_xml_error;
        _context = xmlCreatePushParserCtxt(&sax, nullptr, nullptr, 0, nullptr);
        if (_context != nullptr)
            xmlCtxtUseOptions(_context, XML_PARSE_NONET | XML_PARSE_HUGE);
    }
    ~XmlStreamCheck()
    {
        if (_context != nullptr)
            xmlFreeParserCtxt(_context);
    }
    // A copy would free the same parser context twice.
    XmlStreamCheck(const XmlStreamCheck&) = delete;
    XmlStreamCheck& operator=(const XmlStreamCheck&) = delete;

    void feed(const uchar* data, size_t size)
    {
        // Chunks stay far below INT_MAX: the inflate buffer bounds them.
        if (_context != nullptr && size > 0)
            xmlParseChunk(_context, reinterpret_cast<const char*>(data), static_cast<int>(size),
                          0);
    }
    bool finish()
    {
        if (_context == nullptr)
            return false;
        // The terminating call lets the parser notice a document that stops early; without it, an
        // unclosed element could go unreported.
        xmlParseChunk(_context, nullptr, 0, 1);
        return _context->wellFormed != 0;
    }

private:
    xmlParserCtxtPtr _context = nullptr;
};

// What the central directory states about one entry; check_member holds the actual data against
// it.
struct Member {
    QByteArray name;
    quint32 method = 0;
    quint32 crc = 0;
    quint32 compressed_size = 0;
    quint32 size = 0;
    quint32 local_offset = 0;
};

QString check_member(const uchar* data, qint64 file_size, const Member& member)
{
    const QString name = QString::fromUtf8(member.name);
    const qint64 header = member.local_offset;
    if (header + 30 > file_size || read_u32(data + header) != 0x04034b50)
        return QStringLiteral("%1: bad local header").arg(name);
    // The name and extra lengths come from the local header, since its extra field may differ from
    // the directory's. With a header at 100, a 19-byte name and no extra field, data starts at
    // 149.
    const qint64 start = header + 30 + read_u16(data + header + 26) + read_u16(data + header + 28);
    if (start + member.compressed_size > file_size)
        return QStringLiteral("%1: data beyond the end of the file").arg(name);

    const bool is_xml = member.name.endsWith(".xml") || member.name.endsWith(".rels");
    XmlStreamCheck xml;
    uLong crc = crc32(0L, Z_NULL, 0);
    quint64 produced = 0;
    // Stored and inflated bytes both pass through here, so checksum and size always refer to
    // uncompressed content.
    const auto consume = [&](const uchar* bytes, size_t count) {
        crc = crc32(crc, bytes, static_cast<uInt>(count));
        produced += count;
        if (is_xml)
            xml.feed(bytes, count);
    };

    if (member.method == 0) {
        consume(data + start, member.compressed_size);
    } else if (member.method == 8) {
        z_stream stream;
        std::memset(&stream, 0, sizeof stream);
        // Negative window bits select raw deflate: zip members carry no zlib header or trailer.
        if (inflateInit2(&stream, -MAX_WBITS) != Z_OK)
            return QStringLiteral("%1: cannot inflate").arg(name);
        stream.next_in = const_cast<uchar*>(data + start);
        stream.avail_in = member.compressed_size;
        static constexpr size_t chunk = 256 * 1024;
        QByteArray buffer(chunk, Qt::Uninitialized);
        int status = Z_OK;
        // Each pass refills the same buffer, so memory use does not grow with the member: 600 KiB
        // arrives as 256, 256 and 88. Input that runs out early ends in an error status instead of
        // Z_STREAM_END.
        while (status == Z_OK) {
            stream.next_out = reinterpret_cast<uchar*>(buffer.data());
            stream.avail_out = chunk;
            status = inflate(&stream, Z_NO_FLUSH);
            if (status != Z_OK && status != Z_STREAM_END)
                break;
            consume(reinterpret_cast<const uchar*>(buffer.constData()), chunk - stream.avail_out);
        }
        // Comes before the status test so that the failure return also releases zlib's state.
        inflateEnd(&stream);
        if (status != Z_STREAM_END)
            return QStringLiteral("%1: damaged compressed data").arg(name);
    } else {
        return QStringLiteral("%1: unknown compression method %2").arg(name).arg(member.method);
    }

    if (produced != member.size)
        return QStringLiteral("%1: %2 bytes instead of %3").arg(name).arg(produced).arg(member.size);
    if (crc != member.crc)
        return QStringLiteral("%1: checksum mismatch").arg(name);
    // finish() is asked only for XML members; the parser of any other member was fed nothing and
    // would report failure.
    if (is_xml && !xml.finish())
        return QStringLiteral("%1: XML cut short or not well-formed").arg(name);
    return QString();
}

}  // namespace

QString check_zip_package(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("cannot open the package");
    const qint64 size = file.size();
    // 22 bytes is an end record without a comment, so the search below starts at zero or later.
    if (size < 22)
        return QStringLiteral("too short for a zip package");
    const uchar* data = file.map(0, size);
    if (data == nullptr)
        return QStringLiteral("cannot map the package");

    // The end record sits at the end, followed only by a comment.
    qint64 end = -1;
    // A comment holds at most 0xFFFF bytes, which bounds the search. Its stated length must also
    // reach the file's end exactly, so a chance signature is passed over. In a 1000-byte file
    // without a comment, the match is at 978.
    for (qint64 pos = size - 22; pos >= 0 && pos >= size - 22 - 0xFFFF; --pos) {
        if (read_u32(data + pos) == 0x06054b50 && pos + 22 + read_u16(data + pos + 20) == size) {
            end = pos;
            break;
        }
    }
    if (end < 0)
        return QStringLiteral("no end of central directory");
    const quint32 entries = read_u16(data + end + 10);
    const quint32 directory_size = read_u32(data + end + 12);
    const quint32 directory_offset = read_u32(data + end + 16);
    // These all-ones values mean that the real number is in a zip64 record.
    if (entries == 0xFFFF || directory_offset == 0xFFFFFFFF)
        return QStringLiteral("zip64 packages are not written here");
    if (qint64(directory_offset) + directory_size > end)
        return QStringLiteral("central directory out of bounds");

    qint64 pos = directory_offset;
    for (quint32 i = 0; i < entries; ++i) {
        // 46 bytes is the fixed part of an entry; the variable-length name after it gets its own
        // bounds check once its length is known.
        if (pos + 46 > end || read_u32(data + pos) != 0x02014b50)
            return QStringLiteral("bad central directory entry %1").arg(i);
        Member member;
        member.method = read_u16(data + pos + 10);
        member.crc = read_u32(data + pos + 16);
        member.compressed_size = read_u32(data + pos + 20);
        member.size = read_u32(data + pos + 24);
        const quint32 name_length = read_u16(data + pos + 28);
        const quint32 extra_length = read_u16(data + pos + 30);
        const quint32 comment_length = read_u16(data + pos + 32);
        member.local_offset = read_u32(data + pos + 42);
        if (pos + 46 + name_length > end)
            return QStringLiteral("bad central directory entry %1").arg(i);
        member.name = QByteArray(reinterpret_cast<const char*>(data + pos + 46),
                                 static_cast<qsizetype>(name_length));
        const QString fault = check_member(data, size, member);
        if (!fault.isEmpty())
            return fault;
        // Steps over all three variable fields: an 11-byte name alone advances 57. A length that
        // overshoots is caught by the next entry's bounds check.
        pos += 46 + name_length + extra_length + comment_length;
    }
    return QString();
}

}  // namespace kontaro
