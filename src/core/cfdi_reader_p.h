// The reader's internals, shared with its tests and its fuzzer; not for other
// callers.
#pragma once

namespace kontaro {

class CfdiReader;

// Makes `reader` parse every document through libxml2's own copy of it, as
// it did before documents were read in place: the reference that reading in
// place must match, whatever the bytes.
void _read_through_copy(CfdiReader& reader);

// nullptr (absent) and non-numbers give 0.0; blanks around the number and an
// exponent are accepted. Infinities, NaN and numbers beyond the range of a
// double give 0.0 too: one such amount would poison every sum it enters.
double _safe_float(const char* value);

} // namespace kontaro
