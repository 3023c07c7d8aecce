/*
 * Adds up the counts per reason into totals per result, and lists the reasons that set files
 * aside. Each reason goes to exactly one total, so read, not_read and duplicates together make up
 * found.
 */
#include "core/file_tally.h"

#include <algorithm>

namespace kontaro {

bool is_set_aside(FileResult result)
{
    return result == FileResult::NotRead || result == FileResult::Duplicate;
}

FileTally tally_files(const FileOutcomes& outcomes)
{
    const FileReasonCounts counts = outcomes.counts();
    FileTally tally;
    tally.found = outcomes.size();
    for (int reason = 0; reason < kFileReasonCount; ++reason) {
        const int count = counts[std::size_t(reason)];
        const FileResult result = file_result_of(FileReason(reason));
        if (!is_set_aside(result)) {
            tally.read += count;
            continue;
        }
        (result == FileResult::Duplicate ? tally.duplicates : tally.not_read) += count;
        if (count > 0)
            tally.set_aside.emplace_back(FileReason(reason), count);
    }
    // The reasons were added in enum order and a stable sort keeps it on ties: Empty 2, Malformed
    // 5, NoStamp 2 becomes Malformed, Empty, NoStamp.
    std::stable_sort(tally.set_aside.begin(), tally.set_aside.end(),
                     [](const auto& a, const auto& b) { return a.second > b.second; });
    return tally;
}

} // namespace kontaro
