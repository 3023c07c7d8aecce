// libFuzzer entry for the ZIP package reader: the bytes are written as a
// package file, listed and read member by member through the scan's own
// readers, limits included, then handed to the CFDI or metadata reader as
// the scan does. Whatever the bytes: no crash, hang or leak, no member past
// the limits is ever held, and every member listed ends read or with a reason.
#include "core/cfdi_reader.h"
#include "core/sat_metadata.h"
#include "core/zip_package.h"

#include <QByteArray>
#include <QDir>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace {

void check(bool promise)
{
    if (!promise)
        __builtin_trap();
}

// One package file per fuzzing process, rewritten for every input and
// removed when the process ends.
QByteArray g_package_path;

void remove_package()
{
    ::unlink(g_package_path.constData());
}

const QByteArray& package_path()
{
    if (g_package_path.isEmpty()) {
        std::string name = QDir::tempPath().toStdString() + "/kontaro-fuzz-XXXXXX.zip";
        const int fd = ::mkstemps(name.data(), 4);
        check(fd >= 0);
        ::close(fd);
        g_package_path = QByteArray::fromStdString(name);
        check(std::atexit(remove_package) == 0);
    }
    return g_package_path;
}

void write_package(const QByteArray& path, const uint8_t* data, size_t size)
{
    const int fd = ::open(path.constData(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    check(fd >= 0);
    size_t written = 0;
    while (written < size) {
        const ssize_t got = ::write(fd, data + written, size - written);
        check(got > 0);
        written += size_t(got);
    }
    ::close(fd);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray& path = package_path();
    write_package(path, data, size);

    const kontaro::ZipListing listing = kontaro::list_zip_package(path);
    if (listing.reason != kontaro::FileReason::None)
        return 0;
    // A reader of its own per package: the scan's reader keeps the last
    // package open by its path, and this path holds a new package each time.
    kontaro::ZipMemberReader members;
    static kontaro::CfdiReader reader;
    for (const kontaro::ZipMember& member : listing.members) {
        if (member.kind == kontaro::ZipMember::Kind::Refused) {
            check(member.reason != kontaro::FileReason::None);
            continue;
        }
        check(member.reason == kontaro::FileReason::None);
        QString detail;
        const kontaro::FileReason reason = members.read(path, member.index, detail);
        if (reason != kontaro::FileReason::None) {
            check(members.size() == 0);
            continue;
        }
        check(members.size() > 0 && members.data() != nullptr);
        check(members.size() <= kontaro::ZipLimits::kMemberBytes);
        if (member.kind == kontaro::ZipMember::Kind::Metadata) {
            kontaro::parse_sat_metadata(members.data(), members.size());
        } else {
            const kontaro::ParsedCfdi parsed = reader.read_bytes(members.data(), members.size());
            check(parsed.cfdi.has_value() || parsed.payment.has_value() ||
                  parsed.reason != kontaro::FileReason::None);
        }
    }
    return 0;
}
