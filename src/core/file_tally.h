// How the files of a load add up, as every front end and file says it: the
// files read (invoices, payment receipts, cancelled invoices and the SAT
// metadata lists used), those not read and the duplicates, and why the last
// two were set aside.
#pragma once

#include "core/file_outcomes.h"

#include <utility>
#include <vector>

namespace kontaro {

// Whether a file with this result was set aside: not read, or a duplicate.
// A metadata list was read, like an invoice: its statuses are in the figures.
bool is_set_aside(FileResult result);

struct FileTally {
    qsizetype found = 0;
    qsizetype read = 0;
    qsizetype not_read = 0;
    qsizetype duplicates = 0;
    // Each reason a file was set aside for, with its count: most frequent
    // first, the catalogue's order on ties.
    std::vector<std::pair<FileReason, int>> set_aside;
};

FileTally tally_files(const FileOutcomes& outcomes);

} // namespace kontaro
