#include "core/zip_package.h"

#include "core/sat_metadata.h"

#include <QLocale>

#include <algorithm>
#include <cstring>
#include <new>

#include <fcntl.h>
#include <libdeflate.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

namespace kontaro {

namespace {

// libzip's own texts are in English: the few that reach a user are said here.
QString zip_error_text(int code)
{
    switch (code) {
    case ZIP_ER_NOZIP:
        return QStringLiteral("(no es un archivo ZIP o está incompleto)");
    case ZIP_ER_INCONS:
        return QStringLiteral("(estructura inconsistente)");
    case ZIP_ER_CRC:
        return QStringLiteral("(suma de comprobación incorrecta)");
    case ZIP_ER_OPEN:
        return QStringLiteral("(no se pudo abrir)");
    case ZIP_ER_READ:
    case ZIP_ER_SEEK:
        return QStringLiteral("(error de lectura)");
    case ZIP_ER_NOENT:
        return QStringLiteral("(ya no está en el paquete)");
    case ZIP_ER_MEMORY:
        return QStringLiteral("(memoria insuficiente)");
    case ZIP_ER_COMPNOTSUPP:
        return QStringLiteral("(método de compresión no soportado)");
    case ZIP_ER_ENCRNOTSUPP:
    case ZIP_ER_NOPASSWD:
    case ZIP_ER_WRONGPASSWD:
        return QStringLiteral("(cifrado)");
    case ZIP_ER_ZLIB:
        return QStringLiteral("(datos comprimidos dañados)");
    default:
        return QStringLiteral("(error %1 de libzip)").arg(code);
    }
}

QString mib_text(qint64 bytes)
{
    return QLocale(QLocale::English).toString(double(bytes) / double(1 << 20), 'f', 1) +
           QStringLiteral(" MiB");
}

bool has_extension(const QString& name, QLatin1String extension)
{
    return name.endsWith(extension, Qt::CaseInsensitive);
}

zip_t* open_archive(const QByteArray& path, int flags, int& error)
{
    error = 0;
    return zip_open(path.constData(), ZIP_RDONLY | flags, &error);
}

// The first bytes of a member, enough for a header line.
QByteArray member_head(zip_t* archive, zip_uint64_t index)
{
    zip_file_t* file = zip_fopen_index(archive, index, 0);
    if (file == nullptr)
        return {};
    QByteArray head(4096, Qt::Uninitialized);
    const zip_int64_t got = zip_fread(file, head.data(), zip_uint64_t(head.size()));
    zip_fclose(file);
    head.resize(got > 0 ? qsizetype(got) : 0);
    return head;
}

quint16 le16(const unsigned char* p)
{
    return quint16(p[0] | (p[1] << 8));
}

quint32 le32(const unsigned char* p)
{
    return quint32(p[0]) | (quint32(p[1]) << 8) | (quint32(p[2]) << 16) | (quint32(p[3]) << 24);
}

bool read_at(int fd, void* data, size_t size, qint64 offset)
{
    auto* bytes = static_cast<char*>(data);
    while (size > 0) {
        const ssize_t got = ::pread(fd, bytes, size, off_t(offset));
        if (got <= 0)
            return false;
        bytes += got;
        size -= size_t(got);
        offset += got;
    }
    return true;
}

// A member as the central directory places it.
struct DirectEntry {
    quint32 local_offset = 0;
    quint32 compressed = 0;
    quint32 size = 0;
    quint32 crc = 0;
    quint16 method = 0;
    quint16 flags = 0;
    quint16 version_needed = 0;
    quint32 modified = 0; // DOS time and date
    QByteArray name;      // kept only when the listing asks for it
};

// True for an extra-field block that is well formed and holds nothing that
// changes an entry's sizes or name (ZIP64, Unicode names, encryption).
bool plain_extra(const unsigned char* p, size_t length)
{
    while (length >= 4) {
        const quint16 id = le16(p);
        const size_t size = le16(p + 2);
        if (size > length - 4 || id == 0x0001 || id == 0x7075 || id == 0x6375 || id == 0x9901)
            return false;
        p += 4 + size;
        length -= 4 + size;
    }
    return length == 0;
}

bool valid_utf8(const QByteArray& name)
{
    return QString::fromUtf8(name).toUtf8() == name;
}

// Local headers as libzip's consistency check wants them: each where the
// directory says, before the directory, naming the same member with the same
// method, time, checksum and sizes.
bool local_headers_agree(int fd, const std::vector<DirectEntry>& entries, quint32 directory_offset)
{
    std::vector<unsigned char> header;
    for (const DirectEntry& entry : entries) {
        if (quint64(entry.local_offset) + 30 + quint64(entry.name.size()) + entry.compressed >
            directory_offset)
            return false;
        header.resize(30 + size_t(entry.name.size()) + 64);
        const ssize_t got = ::pread(fd, header.data(), header.size(), off_t(entry.local_offset));
        if (got < 30 || le32(header.data()) != 0x04034b50)
            return false;
        const unsigned char* p = header.data();
        const size_t name_length = le16(p + 26);
        const size_t extra_length = le16(p + 28);
        if (name_length != size_t(entry.name.size()))
            return false;
        if (size_t(got) < 30 + name_length + extra_length) {
            header.resize(30 + name_length + extra_length);
            if (!read_at(fd, header.data(), header.size(), entry.local_offset))
                return false;
            p = header.data();
        }
        if (le16(p + 4) > entry.version_needed || le16(p + 8) != entry.method ||
            le32(p + 10) != entry.modified ||
            std::memcmp(p + 30, entry.name.constData(), name_length) != 0 ||
            !plain_extra(p + 30 + name_length, extra_length))
            return false;
        const quint32 crc = le32(p + 14);
        const quint32 compressed = le32(p + 18);
        const quint32 size = le32(p + 22);
        const bool trailing = (le16(p + 6) & 0x08) != 0 && crc == 0 && compressed == 0 && size == 0;
        if (!trailing && (crc != entry.crc || compressed != entry.compressed || size != entry.size))
            return false;
    }
    return true;
}

// The central directory of a plain package (one disk, no ZIP64, nothing
// before or after it), in libzip's index order; false for anything else,
// which is then read through libzip alone. For the listing (`strict`) it
// also keeps the names and holds the package to everything libzip checks
// before it would list it the same way: every name valid UTF-8 and told
// once, only stored or deflated members, none encrypted, the local headers
// in agreement.
bool read_plain_directory(int fd, bool strict, std::vector<DirectEntry>& entries)
{
    entries.clear();
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size < 22)
        return false;
    const qint64 file_size = info.st_size;
    // The end record is 22 bytes, followed by a comment of at most 65,535.
    const qint64 tail_size = std::min<qint64>(file_size, 22 + 0xFFFF);
    std::vector<unsigned char> tail(static_cast<size_t>(tail_size));
    if (!read_at(fd, tail.data(), tail.size(), file_size - tail_size))
        return false;
    // The end record must be the only one: a comment that holds another
    // leaves libzip to choose.
    qint64 end = -1;
    for (qint64 at = tail_size - 22; at >= 0; --at) {
        const unsigned char* p = tail.data() + at;
        if (le32(p) != 0x06054b50)
            continue;
        if (end >= 0 || at + 22 + le16(p + 20) != tail_size)
            return false;
        end = at;
    }
    if (end < 0)
        return false;
    const unsigned char* record = tail.data() + end;
    const qint64 end_offset = file_size - tail_size + end;
    const quint16 count = le16(record + 10);
    const quint32 directory_size = le32(record + 12);
    const quint32 directory_offset = le32(record + 16);
    if (le16(record + 4) != 0 || le16(record + 6) != 0 || count != le16(record + 8) ||
        count == 0xFFFF || directory_size == 0xFFFFFFFF || directory_offset == 0xFFFFFFFF ||
        qint64(directory_offset) + directory_size != end_offset)
        return false;
    if (end >= 20 && le32(record - 20) == 0x07064b50)
        return false; // a ZIP64 locator: the record's figures are not the whole story
    std::vector<unsigned char> directory(directory_size);
    if (!read_at(fd, directory.data(), directory.size(), directory_offset))
        return false;
    entries.reserve(count);
    size_t at = 0;
    for (quint16 i = 0; i < count; ++i) {
        if (at + 46 > directory.size())
            return false;
        const unsigned char* p = directory.data() + at;
        if (le32(p) != 0x02014b50)
            return false;
        DirectEntry entry;
        entry.version_needed = le16(p + 6);
        entry.flags = le16(p + 8);
        entry.method = le16(p + 10);
        entry.modified = le32(p + 12);
        entry.crc = le32(p + 16);
        entry.compressed = le32(p + 20);
        entry.size = le32(p + 24);
        entry.local_offset = le32(p + 42);
        if (entry.compressed == 0xFFFFFFFF || entry.size == 0xFFFFFFFF ||
            entry.local_offset == 0xFFFFFFFF || le16(p + 34) != 0)
            return false;
        const size_t name_length = le16(p + 28);
        const size_t extra_length = le16(p + 30);
        const size_t next = at + 46 + name_length + extra_length + le16(p + 32);
        if (next > directory.size())
            return false;
        if (strict) {
            entry.name = QByteArray(reinterpret_cast<const char*>(p + 46), qsizetype(name_length));
            if ((entry.flags & 0x41) != 0 || (entry.method != 0 && entry.method != 8) ||
                entry.name.contains('\0') || !valid_utf8(entry.name) ||
                !plain_extra(p + 46 + name_length, extra_length))
                return false;
        }
        entries.push_back(std::move(entry));
        at = next;
    }
    if (at != directory.size())
        return false;
    if (!strict)
        return true;
    std::vector<QByteArray> names;
    names.reserve(entries.size());
    for (const DirectEntry& entry : entries)
        names.push_back(entry.name);
    std::sort(names.begin(), names.end());
    if (std::adjacent_find(names.begin(), names.end()) != names.end())
        return false;
    return local_headers_agree(fd, entries, directory_offset);
}

} // namespace

bool has_zip_extension(const QString& name)
{
    return has_extension(name, QLatin1String(".zip"));
}

QString zip_member_path(const QString& archive, const QString& member)
{
    return archive + QStringLiteral("!/") + member;
}

namespace {

// One member as either directory reader reports it.
struct ListedEntry {
    zip_uint64_t index = 0;
    QString name;
    qint64 size = 0;
    qint64 compressed = 0;
    bool encrypted = false;
    bool supported = true; // the compression method
};

// The members of a plain package, read by us: libzip's opening costs more
// than the rest of the listing, most of it in its consistency check, which
// reads every local header through its own layers.
bool list_plain(const QByteArray& path, std::vector<ListedEntry>& listed)
{
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    std::vector<DirectEntry> entries;
    const bool plain = read_plain_directory(fd, true, entries);
    ::close(fd);
    if (!plain)
        return false;
    listed.reserve(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) {
        ListedEntry entry;
        entry.index = i;
        entry.name = QString::fromUtf8(entries[i].name);
        entry.size = entries[i].size;
        entry.compressed = entries[i].compressed;
        listed.push_back(std::move(entry));
    }
    return true;
}

// The members as libzip lists them, or the package's reason when it cannot.
FileReason list_with_libzip(const QByteArray& path, std::vector<ListedEntry>& listed,
                            QString& detail)
{
    int error = 0;
    // The consistency check compares every local header with the directory:
    // a damaged package is refused whole here rather than member by member.
    zip_t* archive = open_archive(path, ZIP_CHECKCONS, error);
    if (archive == nullptr) {
        detail = zip_error_text(error);
        return FileReason::ArchiveDamaged;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > ZipLimits::kArchiveMembers) {
        zip_discard(archive);
        detail = QStringLiteral("(%1 archivos; límite %2)")
                     .arg(QLocale(QLocale::English).toString(count),
                          QLocale(QLocale::English).toString(ZipLimits::kArchiveMembers));
        return FileReason::ArchiveTooLarge;
    }
    listed.reserve(size_t(std::max<zip_int64_t>(count, 0)));
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &info) != 0)
            continue;
        ListedEntry entry;
        entry.index = zip_uint64_t(i);
        entry.name = QString::fromUtf8(info.name != nullptr ? info.name : "");
        entry.size = (info.valid & ZIP_STAT_SIZE) ? qint64(info.size) : 0;
        entry.compressed = (info.valid & ZIP_STAT_COMP_SIZE) ? qint64(info.comp_size) : 0;
        entry.encrypted =
            (info.valid & ZIP_STAT_ENCRYPTION_METHOD) && info.encryption_method != ZIP_EM_NONE;
        entry.supported = !(info.valid & ZIP_STAT_COMP_METHOD) ||
                          zip_compression_method_supported(info.comp_method, 0);
        listed.push_back(std::move(entry));
    }
    zip_discard(archive);
    return FileReason::None;
}

} // namespace

ZipListing list_zip_package(const QByteArray& path)
{
    ZipListing listing;
    std::vector<ListedEntry> listed;
    if (!list_plain(path, listed)) {
        listed.clear();
        listing.reason = list_with_libzip(path, listed, listing.detail);
        if (listing.reason != FileReason::None)
            return listing;
    }
    zip_t* archive = nullptr; // opened for the first text member only
    qint64 total = 0;
    for (ListedEntry& entry : listed) {
        const QString& name = entry.name;
        if (name.isEmpty() || name.endsWith(u'/'))
            continue; // folders hold nothing of their own
        ZipMember member;
        member.index = entry.index;
        member.name = std::move(entry.name);
        const bool xml = has_extension(member.name, QLatin1String(".xml"));
        const bool text = has_extension(member.name, QLatin1String(".txt"));
        const bool nested = has_zip_extension(member.name);
        if (!xml && !text && !nested)
            continue;
        const qint64 size = entry.size;
        const qint64 compressed = entry.compressed;
        total += std::min(size, ZipLimits::kArchiveBytes + 1);
        if (nested) {
            member.kind = ZipMember::Kind::Refused;
            member.reason = FileReason::NestedArchive;
        } else if (entry.encrypted) {
            member.kind = ZipMember::Kind::Refused;
            member.reason = FileReason::MemberEncrypted;
        } else if (size > ZipLimits::kMemberBytes) {
            member.kind = ZipMember::Kind::Refused;
            member.reason = FileReason::MemberTooLarge;
            member.detail = QStringLiteral("(%1)").arg(mib_text(size));
        } else if (size > ZipLimits::kRatioFloorBytes &&
                   size > ZipLimits::kMaxRatio * std::max<qint64>(compressed, 1)) {
            member.kind = ZipMember::Kind::Refused;
            member.reason = FileReason::ZipBomb;
            member.detail = QStringLiteral("(%1 a partir de %2 bytes; límite 1000:1)")
                                .arg(mib_text(size))
                                .arg(compressed);
        } else if (!entry.supported) {
            member.kind = ZipMember::Kind::Refused;
            member.reason = FileReason::MemberDamaged;
            member.detail = zip_error_text(ZIP_ER_COMPNOTSUPP);
        } else if (text) {
            int error = 0;
            if (archive == nullptr)
                archive = open_archive(path, 0, error);
            const QByteArray head = archive ? member_head(archive, member.index) : QByteArray();
            if (!is_sat_metadata_header(head.constData(), head.size()))
                continue;
            member.kind = ZipMember::Kind::Metadata;
        }
        listing.members.push_back(std::move(member));
    }
    if (archive != nullptr)
        zip_discard(archive);
    if (total > ZipLimits::kArchiveBytes) {
        listing.members.clear();
        listing.reason = FileReason::ArchiveTooLarge;
        listing.detail = QStringLiteral("(más de %1 descomprimido; límite %2)")
                             .arg(mib_text(total), mib_text(ZipLimits::kArchiveBytes));
    }
    return listing;
}

// Members are read two ways. The direct way reads a member's local header and
// compressed bytes with one pread from a descriptor kept open, inflates them
// with libdeflate into a buffer no larger than the declared size
// allows and checks the CRC-32: for thousands of small invoices, libzip's
// per-member stat, source layers and fresh inflate state cost as much as the
// inflating. Anything the direct way does not expect (encryption, another
// method, ZIP64, a damaged member) goes through libzip, which says why.
struct ZipMemberReader::State {
    zip_t* archive = nullptr;
    QByteArray path;
    int fd = -1;
    std::vector<DirectEntry> entries;
    libdeflate_decompressor* inflater = nullptr;
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    size_t size = 0;
    std::vector<char> compressed;

    ~State()
    {
        close();
        if (inflater != nullptr)
            libdeflate_free_decompressor(inflater);
    }

    void close()
    {
        if (archive != nullptr)
            zip_discard(archive);
        archive = nullptr;
        if (fd >= 0)
            ::close(fd);
        fd = -1;
        entries.clear();
        path.clear();
    }

    // Room for `wanted` bytes in the buffer; false when memory runs out.
    bool reserve(size_t wanted)
    {
        if (wanted <= capacity)
            return true;
        buffer.reset(new (std::nothrow) char[wanted]);
        capacity = buffer ? wanted : 0;
        return bool(buffer);
    }

    // True once member `index` is in the buffer, read the direct way.
    bool read_direct(quint64 index)
    {
        if (fd < 0 || index >= entries.size())
            return false;
        const DirectEntry& entry = entries[size_t(index)];
        // Encrypted members, and data that trails its sizes, go through libzip.
        if ((entry.flags & 0x41) != 0 || (entry.method != 0 && entry.method != 8))
            return false;
        if (entry.method == 0 && entry.compressed != entry.size)
            return false;
        // The local header is 30 bytes, then its name and extra field: the
        // directory's lengths are a good guess, corrected when they differ.
        constexpr size_t kHeader = 30;
        constexpr size_t kNamesGuess = 512;
        size_t wanted = kHeader + kNamesGuess + entry.compressed;
        if (compressed.size() < wanted)
            compressed.resize(wanted);
        const ssize_t got = ::pread(fd, compressed.data(), wanted, off_t(entry.local_offset));
        if (got < ssize_t(kHeader))
            return false;
        const auto* header = reinterpret_cast<const unsigned char*>(compressed.data());
        if (le32(header) != 0x04034b50)
            return false;
        const size_t data_offset = kHeader + le16(header + 26) + le16(header + 28);
        if (data_offset + entry.compressed > size_t(got)) {
            if (data_offset <= kHeader + kNamesGuess)
                return false; // the file ends inside the member
            wanted = data_offset + entry.compressed;
            compressed.resize(wanted);
            if (!read_at(fd, compressed.data(), wanted, entry.local_offset))
                return false;
        }
        const char* data = compressed.data() + data_offset;
        // One byte past the declared size shows a member that inflates to
        // more than it says, without ever holding more than that.
        if (!reserve(size_t(entry.size) + 1))
            return false;
        if (entry.method == 0) {
            std::memcpy(buffer.get(), data, entry.size);
        } else {
            if (inflater == nullptr)
                inflater = libdeflate_alloc_decompressor();
            size_t inflated = 0;
            if (inflater == nullptr ||
                libdeflate_deflate_decompress(inflater, data, entry.compressed, buffer.get(),
                                              size_t(entry.size) + 1,
                                              &inflated) != LIBDEFLATE_SUCCESS ||
                inflated != entry.size)
                return false;
        }
        if (libdeflate_crc32(0, buffer.get(), entry.size) != entry.crc)
            return false;
        size = entry.size;
        return true;
    }
};

ZipMemberReader::ZipMemberReader() : _state(std::make_unique<State>()) {}

ZipMemberReader::~ZipMemberReader() = default;

const char* ZipMemberReader::data() const
{
    return _state->buffer.get();
}

qsizetype ZipMemberReader::size() const
{
    return qsizetype(_state->size);
}

FileReason ZipMemberReader::read(const QByteArray& path, quint64 index, QString& detail)
{
    State& state = *_state;
    state.size = 0;
    if (state.capacity > (size_t(16) << 20)) {
        // A rare large member is not kept in memory for every later one.
        state.buffer.reset();
        state.capacity = 0;
    }
    if (state.compressed.size() > (size_t(16) << 20))
        std::vector<char>().swap(state.compressed);
    if (state.path != path) {
        state.close();
        state.path = path;
        state.fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC);
        if (state.fd >= 0 && !read_plain_directory(state.fd, false, state.entries))
            state.entries.clear();
    }
    // The package may have changed since it was listed: the limits are
    // checked again on what is about to be inflated.
    if (index < state.entries.size() &&
        qint64(state.entries[size_t(index)].size) > ZipLimits::kMemberBytes) {
        detail = QStringLiteral("(%1)").arg(mib_text(qint64(state.entries[size_t(index)].size)));
        return FileReason::MemberTooLarge;
    }
    if (state.read_direct(index))
        return state.size == 0 ? FileReason::Empty : FileReason::None;
    if (state.archive == nullptr) {
        int error = 0;
        state.archive = open_archive(path, 0, error);
        if (state.archive == nullptr) {
            detail = zip_error_text(error);
            return FileReason::ArchiveDamaged;
        }
    }
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(state.archive, index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE)) {
        detail = zip_error_text(zip_error_code_zip(zip_get_error(state.archive)));
        return FileReason::MemberDamaged;
    }
    if (qint64(info.size) > ZipLimits::kMemberBytes) {
        detail = QStringLiteral("(%1)").arg(mib_text(qint64(info.size)));
        return FileReason::MemberTooLarge;
    }
    zip_file_t* file = zip_fopen_index(state.archive, index, 0);
    if (file == nullptr) {
        const int code = zip_error_code_zip(zip_get_error(state.archive));
        if (code == ZIP_ER_NOPASSWD || code == ZIP_ER_ENCRNOTSUPP || code == ZIP_ER_WRONGPASSWD)
            return FileReason::MemberEncrypted;
        detail = zip_error_text(code);
        return FileReason::MemberDamaged;
    }
    const size_t wanted = size_t(info.size) + 1;
    if (!state.reserve(wanted)) {
        zip_fclose(file);
        return FileReason::OutOfMemory;
    }
    size_t size = 0;
    while (size < wanted) {
        const zip_int64_t got = zip_fread(file, state.buffer.get() + size, wanted - size);
        if (got < 0) {
            detail = zip_error_text(zip_error_code_zip(zip_file_get_error(file)));
            zip_fclose(file);
            return FileReason::MemberDamaged;
        }
        if (got == 0)
            break;
        size += size_t(got);
    }
    zip_fclose(file);
    if (size != size_t(info.size)) {
        detail = QStringLiteral("(tamaño distinto del declarado)");
        return FileReason::MemberDamaged;
    }
    state.size = size;
    if (size == 0)
        return FileReason::Empty;
    return FileReason::None;
}

} // namespace kontaro
