/*
 * Sums amounts in a list kept in first-seen order, while a hash maps each key to its position
 * there; ranking sorts a copy, so later additions still find their positions.
 */
#include "core/top_five.h"

#include <algorithm>
#include <cmath>

namespace kontaro {

void OrderedSums::add(const QString& key, double amount)
{
    const auto found = _index.constFind(key);
    if (found != _index.cend()) {
        _sums[*found].second += amount;
        return;
    }
    _index.insert(key, _sums.size());
    _sums.append({key, amount});
}

AmountList OrderedSums::top(int count) const
{
    AmountList sums = _sums;
    const auto sort_key = [](double value) { return std::isnan(value) ? -INFINITY : value; };
    std::stable_sort(sums.begin(), sums.end(), [&](const auto& a, const auto& b) {
        return sort_key(a.second) > sort_key(b.second);
    });
    // A negative count gives an empty list.
    if (sums.size() > count)
        sums.resize(std::max(count, 0));
    return sums;
}

} // namespace kontaro
