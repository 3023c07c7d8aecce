// The CFDI reader: one XML file in, one invoice record and its concepts out.
#pragma once

#include "core/file_reason.h"
#include "core/payment_records.h"
#include "core/records.h"

#include <QString>

#include <memory>
#include <optional>

namespace kontaro {

struct ParsedCfdi {
    std::optional<CFDI> cfdi; // nothing when the file is not a usable invoice
    ConceptoList concepts;    // empty whenever cfdi is nothing
    // A stamped payment receipt with a readable complement; cfdi is then nothing.
    std::optional<PaymentReceipt> payment;
    // Why there is no record (FileReason::None when there is one), and the
    // detail that goes after the reason's fixed text.
    FileReason reason = FileReason::None;
    QString detail;
};

// Prepares the XML library for use from several threads. Call it once on the
// main thread before starting readers elsewhere; further calls do nothing.
void init_cfdi_reader();

// A reader that keeps its parser and file buffer between files, so reading
// thousands of invoices allocates them once. One reader per thread: several
// readers may work at the same time, one reader may not be shared.
class CfdiReader {
public:
    CfdiReader();
    ~CfdiReader();
    CfdiReader(const CfdiReader&) = delete;
    CfdiReader& operator=(const CfdiReader&) = delete;

    // Never throws: every problem with the file gives a result without record.
    ParsedCfdi read(const QString& xml_path);
    // The file `name` in `folder` (its path ending in "/", or empty), both
    // as the system gives them, so that any name the system lists opens.
    ParsedCfdi read(const QByteArray& folder, const char* name);
    ParsedCfdi read_bytes(const char* data, qsizetype size);

private:
    friend void _read_through_copy(CfdiReader& reader);
    struct State;
    std::unique_ptr<State> _state;
};

// One-off reading through a reader kept by the calling thread.
ParsedCfdi parse_cfdi(const QString& xml_path);

// Same reading over a document already in memory (used by the fuzzer and
// by callers that read the file themselves).
ParsedCfdi parse_cfdi_bytes(const char* data, qsizetype size);

} // namespace kontaro
