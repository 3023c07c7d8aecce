// ZIP packages as the SAT's mass download delivers them: listed, then read
// member by member straight from the archive, never unpacked to disk. Hostile
// archives are refused by limits checked before anything is inflated and
// again while inflating, so a bomb never fills memory.
#pragma once

#include "core/file_reason.h"

#include <QByteArray>
#include <QString>

#include <memory>
#include <vector>

namespace kontaro {

// The limits, stated in the README.
struct ZipLimits {
    // One member, uncompressed.
    static constexpr qint64 kMemberBytes = qint64(100) << 20;
    // Uncompressed to compressed, for members past kRatioFloorBytes: an
    // invoice never compresses this much, a bomb always does.
    static constexpr qint64 kMaxRatio = 1000;
    static constexpr qint64 kRatioFloorBytes = qint64(1) << 20;
    // All members of one archive together, uncompressed.
    static constexpr qint64 kArchiveBytes = qint64(4) << 30;
    static constexpr qint64 kArchiveMembers = 1000000;
};

// What a package holds, as its central directory tells it.
struct ZipMember {
    enum class Kind : unsigned char {
        Xml,      // an invoice candidate
        Metadata, // a text member whose first line is a SAT metadata header
        Refused,  // listed with `reason`, never read
    };
    Kind kind = Kind::Xml;
    quint64 index = 0;
    QString name; // as stored, folders included
    FileReason reason = FileReason::None;
    QString detail;
};

struct ZipListing {
    // None when the package can be read; then `members` lists the XML,
    // metadata and refused members in archive order (other members are
    // left out: they are not ours).
    FileReason reason = FileReason::None;
    QString detail;
    std::vector<ZipMember> members;
};

// True for names ending in ".zip" in any case.
bool has_zip_extension(const QString& name);

// Lists the package at `path` (as the system gives it). A text member is
// opened only for its first line, to tell a metadata list from any other text.
ZipListing list_zip_package(const QByteArray& path);

// Reads members of packages into memory; keeps the last package open and one
// buffer between members. One per thread.
class ZipMemberReader {
public:
    ZipMemberReader();
    ~ZipMemberReader();
    ZipMemberReader(const ZipMemberReader&) = delete;
    ZipMemberReader& operator=(const ZipMemberReader&) = delete;

    // Inflates member `index` of the package at `path` (as the system gives
    // it); FileReason::None once read, and then data()/size() hold it until
    // the next call.
    FileReason read(const QByteArray& path, quint64 index, QString& detail);
    const char* data() const;
    qsizetype size() const;

private:
    struct State;
    std::unique_ptr<State> _state;
};

// The reader's name in every list: "paquete.zip!/carpeta/UUID.xml".
QString zip_member_path(const QString& archive, const QString& member);

} // namespace kontaro
