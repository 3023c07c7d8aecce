// The CFDI reader: one XML file in, one invoice record and its concepts out.
#pragma once

#include "models.h"

#include <QString>

#include <optional>
#include <utility>

namespace kontaro {

struct ParsedCfdi {
    std::optional<CFDI> cfdi;  // nothing when the file is not a usable invoice
    ConceptoList concepts;     // empty whenever cfdi is nothing
};

// Never throws: every problem with the file gives a result without record.
ParsedCfdi parse_cfdi(const QString& xml_path);

// Same reading over a document already in memory (used by the fuzzer and
// by callers that read the file themselves).
ParsedCfdi parse_cfdi_bytes(const char* data, int size);

// nullptr (absent) and non-numbers give 0.0; blanks around the number and an
// exponent are accepted.
double _safe_float(const char* value);

}  // namespace kontaro
