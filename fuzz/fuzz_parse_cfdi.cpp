// libFuzzer entry for the CFDI reader: whatever the bytes, reading them gives
// a record or nothing, never a crash, a hang or a leak, a record always keeps
// the reader's promises, and reading in place gives what the copying parser gives.
#include "core/cfdi_reader.h"
#include "core/cfdi_reader_p.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace {

void check(bool promise)
{
    if (!promise)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // One reader for the whole run, as on a scan thread: what one document
    // leaves behind in it must not disturb the next.
    static kontaro::CfdiReader reader;
    const kontaro::ParsedCfdi parsed =
        reader.read_bytes(reinterpret_cast<const char*>(data), qsizetype(size));

    // Reading in place gives what libxml2's own copy of the document gives.
    static kontaro::CfdiReader copying;
    static const bool copying_set = (kontaro::_read_through_copy(copying), true);
    check(copying_set);
    const kontaro::ParsedCfdi expected =
        copying.read_bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    check(parsed.reason == expected.reason);
    check(parsed.detail == expected.detail);
    check(parsed.cfdi.has_value() == expected.cfdi.has_value());
    check(parsed.payment.has_value() == expected.payment.has_value());
    if (parsed.cfdi && expected.cfdi) {
        check(parsed.cfdi->uuid == expected.cfdi->uuid);
        check(parsed.cfdi->emisor_rfc == expected.cfdi->emisor_rfc);
        check(parsed.cfdi->total == expected.cfdi->total);
        check(parsed.concepts.size() == expected.concepts.size());
    }
    if (!parsed.cfdi) {
        check(parsed.concepts.isEmpty());
    } else {
        const kontaro::CFDI& cfdi = *parsed.cfdi;
        check(!cfdi.uuid.isEmpty());
        check(cfdi.tipo != u"P");
        check(!cfdi.moneda.isEmpty());
        check(cfdi.num_conceptos == parsed.concepts.size());
        check(cfdi.warnings.size() == (cfdi.version.startsWith(u"3.3") ? 1 : 0));
        for (const kontaro::Concepto& concepto : parsed.concepts)
            check(concepto.uuid == cfdi.uuid);
    }

    // The number reader sees the same bytes as a text.
    char text[64];
    const size_t length = size < sizeof text - 1 ? size : sizeof text - 1;
    std::memcpy(text, data, length);
    text[length] = 0;
    check(std::isfinite(kontaro::_safe_float(text)));
    return 0;
}
