#include "core/zip_package.h"

#include "core/sat_metadata.h"

#include <QFile>
#include <QLocale>

#include <algorithm>
#include <new>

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

zip_t* open_archive(const QString& path, int flags, int& error)
{
    error = 0;
    return zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | flags, &error);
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

} // namespace

bool has_zip_extension(const QString& name)
{
    return has_extension(name, QLatin1String(".zip"));
}

QString zip_member_path(const QString& archive, const QString& member)
{
    return archive + QStringLiteral("!/") + member;
}

ZipListing list_zip_package(const QString& path)
{
    ZipListing listing;
    int error = 0;
    // The consistency check compares every local header with the directory:
    // a damaged package is refused whole here rather than member by member.
    zip_t* archive = open_archive(path, ZIP_CHECKCONS, error);
    if (archive == nullptr) {
        listing.reason = FileReason::ArchiveDamaged;
        listing.detail = zip_error_text(error);
        return listing;
    }
    const zip_int64_t count = zip_get_num_entries(archive, 0);
    if (count > ZipLimits::kArchiveMembers) {
        zip_discard(archive);
        listing.reason = FileReason::ArchiveTooLarge;
        listing.detail = QStringLiteral("(%1 archivos; límite %2)")
                             .arg(QLocale(QLocale::English).toString(count),
                                  QLocale(QLocale::English).toString(ZipLimits::kArchiveMembers));
        return listing;
    }
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        zip_stat_t info;
        zip_stat_init(&info);
        if (zip_stat_index(archive, zip_uint64_t(i), 0, &info) != 0)
            continue;
        const QString name = QString::fromUtf8(info.name != nullptr ? info.name : "");
        if (name.isEmpty() || name.endsWith(u'/'))
            continue; // folders hold nothing of their own
        ZipMember member;
        member.index = zip_uint64_t(i);
        member.name = name;
        const bool xml = has_extension(name, QLatin1String(".xml"));
        const bool text = has_extension(name, QLatin1String(".txt"));
        const bool nested = has_zip_extension(name);
        if (!xml && !text && !nested)
            continue;
        const qint64 size = (info.valid & ZIP_STAT_SIZE) ? qint64(info.size) : 0;
        const qint64 compressed = (info.valid & ZIP_STAT_COMP_SIZE) ? qint64(info.comp_size) : 0;
        total += std::min(size, ZipLimits::kArchiveBytes + 1);
        if (nested) {
            member.kind = ZipMember::Kind::Refused;
            member.reason = FileReason::NestedArchive;
        } else if ((info.valid & ZIP_STAT_ENCRYPTION_METHOD) &&
                   info.encryption_method != ZIP_EM_NONE) {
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
        } else if ((info.valid & ZIP_STAT_COMP_METHOD) &&
                   !zip_compression_method_supported(info.comp_method, 0)) {
            member.kind = ZipMember::Kind::Refused;
            member.reason = FileReason::MemberDamaged;
            member.detail = zip_error_text(ZIP_ER_COMPNOTSUPP);
        } else if (text) {
            const QByteArray head = member_head(archive, member.index);
            if (!is_sat_metadata_header(head.constData(), head.size()))
                continue;
            member.kind = ZipMember::Kind::Metadata;
        }
        listing.members.push_back(std::move(member));
    }
    zip_discard(archive);
    if (total > ZipLimits::kArchiveBytes) {
        listing.members.clear();
        listing.reason = FileReason::ArchiveTooLarge;
        listing.detail = QStringLiteral("(más de %1 descomprimido; límite %2)")
                             .arg(mib_text(total), mib_text(ZipLimits::kArchiveBytes));
    }
    return listing;
}

struct ZipMemberReader::State {
    zip_t* archive = nullptr;
    QString path;
    std::unique_ptr<char[]> buffer;
    size_t capacity = 0;
    size_t size = 0;

    ~State() { close(); }

    void close()
    {
        if (archive != nullptr)
            zip_discard(archive);
        archive = nullptr;
        path.clear();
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

FileReason ZipMemberReader::read(const QString& path, quint64 index, QString& detail)
{
    State& state = *_state;
    state.size = 0;
    if (state.capacity > (size_t(16) << 20)) {
        // A rare large member is not kept in memory for every later one.
        state.buffer.reset();
        state.capacity = 0;
    }
    if (state.archive == nullptr || state.path != path) {
        state.close();
        int error = 0;
        state.archive = open_archive(path, 0, error);
        if (state.archive == nullptr) {
            detail = zip_error_text(error);
            return FileReason::ArchiveDamaged;
        }
        state.path = path;
    }
    zip_stat_t info;
    zip_stat_init(&info);
    if (zip_stat_index(state.archive, index, 0, &info) != 0 || !(info.valid & ZIP_STAT_SIZE)) {
        detail = zip_error_text(zip_error_code_zip(zip_get_error(state.archive)));
        return FileReason::MemberDamaged;
    }
    // The package may have changed since it was listed: the limits are
    // checked again on what is about to be inflated.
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
    // One byte past the declared size shows a member that inflates to more
    // than it says, without ever holding more than the limit allows.
    const size_t wanted = size_t(info.size) + 1;
    if (wanted > state.capacity) {
        state.buffer.reset(new (std::nothrow) char[wanted]);
        state.capacity = state.buffer ? wanted : 0;
        if (!state.buffer) {
            zip_fclose(file);
            return FileReason::OutOfMemory;
        }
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
