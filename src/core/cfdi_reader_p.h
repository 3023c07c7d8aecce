// The reader's internals, shared with its tests and its fuzzer; not for other
// callers.
#pragma once

namespace kontaro {

// nullptr (absent) and non-numbers give 0.0; blanks around the number and an
// exponent are accepted. Infinities, NaN and numbers beyond the range of a
// double give 0.0 too: one such amount would poison every sum it enters.
double _safe_float(const char* value);

} // namespace kontaro
