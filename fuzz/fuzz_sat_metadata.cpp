// libFuzzer entry for the SAT metadata list reader: whatever the bytes, a
// list is read or refused without a crash, a hang or a leak, and what is
// read keeps the reader's promises: one row per UUID, every row with a UUID
// and every line after the header either a row, a repeated UUID or skipped.
#include "core/sat_metadata.h"

#include <QByteArrayView>
#include <QSet>

#include <cstddef>
#include <cstdint>

namespace {

void check(bool promise)
{
    if (!promise)
        __builtin_trap();
}

// The lines after the first that hold more than blanks.
qsizetype data_lines(QByteArrayView text)
{
    qsizetype count = 0;
    qsizetype start = text.indexOf('\n');
    while (start >= 0 && start < text.size()) {
        ++start;
        const qsizetype end = text.indexOf('\n', start);
        const QByteArrayView line = end < 0 ? text.sliced(start) : text.sliced(start, end - start);
        start = end;
        if (!line.trimmed().isEmpty())
            ++count;
    }
    return count;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const auto* text = reinterpret_cast<const char*>(data);
    const qsizetype length = qsizetype(size);
    const kontaro::SatMetadata metadata = kontaro::parse_sat_metadata(text, length);
    if (!kontaro::is_sat_metadata_header(text, length)) {
        check(metadata.isEmpty());
        check(metadata.skipped == 0);
        return 0;
    }
    QSet<QString> uuids;
    for (const kontaro::SatMetadataRow& row : metadata.rows()) {
        check(!row.uuid.isEmpty());
        check(row.cancelled || row.fecha_cancelacion.isEmpty());
        uuids.insert(row.uuid.toUpper());
    }
    check(uuids.size() == metadata.rows().size());
    check(metadata.rows().size() + metadata.skipped <= data_lines(QByteArrayView(text, length)));
    check(metadata.cancelled_count() <= metadata.rows().size());

    // Reading the same list again adds no row and cancels nothing more.
    kontaro::SatMetadata twice = metadata;
    twice.merge(metadata);
    check(twice.rows().size() == metadata.rows().size());
    check(twice.cancelled_count() == metadata.cancelled_count());

    // With no XML loaded, every row is either missing or cancelled without XML.
    const kontaro::SatReconciliation sat = kontaro::reconcile_sat_metadata(metadata, {});
    check(sat.cancelled.isEmpty() && sat.cancelled_receipts.isEmpty());
    check(sat.missing.size() + sat.cancelled_without_xml == metadata.rows().size());
    return 0;
}
