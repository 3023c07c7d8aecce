// Amounts summed under text keys, and the top-five lists made of them. The
// KPI map keys its lists by RFC, the dashboard's detail charts by name; both
// rank through OrderedSums::top.
#pragma once

#include <QHash>
#include <QList>
#include <QString>

#include <utility>

namespace kontaro {

// Ordered (key, amount) pairs: month maps in order of first appearance,
// top lists largest first.
using AmountList = QList<std::pair<QString, double>>;

// Sums amounts under text keys, keeping the keys in order of first appearance.
class OrderedSums {
public:
    void add(const QString& key, double amount);
    const AmountList& sums() const { return _sums; }

    // The `count` largest sums, largest first; equal sums keep their order of
    // first appearance. A NaN sum counts as the smallest, so the ordering
    // stays strict and weak whatever the amounts hold.
    AmountList top(int count = 5) const;

private:
    QHash<QString, qsizetype> _index;
    AmountList _sums;
};

} // namespace kontaro
