// libFuzzer entry for the CFDI reader: whatever the bytes, reading them gives
// a record or nothing, never a crash, a hang or a leak, and a record always
// keeps the reader's promises.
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
