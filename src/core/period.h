// The span of months the figures and exports are about: everything, a year,
// a month or a range of months.
#pragma once

#include "core/records.h"

#include <QDateTime>
#include <QString>

#include <optional>
#include <vector>

namespace kontaro {

class Period {
public:
    // "Todo": every invoice, dated or not.
    Period() = default;
    static Period year(int year);
    static Period month(int year, int month);
    // From the first month to the last, both included; nothing when the
    // last comes before the first or a month is out of range.
    static std::optional<Period> range(int first_year, int first_month, int last_year,
                                       int last_month);

    bool is_all() const { return _all; }
    // Invoices without a date belong only to "Todo".
    bool contains(const std::optional<QDateTime>& fecha) const;
    bool contains_month(int year, int month) const;
    // "Todo", "2024", "2024-05" or "2024-01 a 2024-05".
    QString label() const;

    bool operator==(const Period& other) const
    {
        return _all == other._all && (_all || (_first == other._first && _last == other._last));
    }

private:
    Period(int first, int last) : _all(false), _first(first), _last(last) {}

    bool _all = true;
    // Months counted as year * 12 + (month - 1).
    int _first = 0;
    int _last = 0;
};

// "AAAA" (a whole year) or "AAAA-MM" (one month); nothing for any other text.
std::optional<Period> parse_period(const QString& text);

// A month written "AAAA-MM", as {year, month}; nothing for any other text.
std::optional<std::pair<int, int>> parse_month(const QString& text);

// A month some invoices of a load are dated in.
struct MonthCount {
    int year = 0;
    int month = 0;
    qint64 invoices = 0;
    // "2024-05".
    QString key() const;
};

// The months the invoices are dated in, oldest first; undated invoices count
// in none.
std::vector<MonthCount> months_present(const CfdiList& cfdis);

// The invoices in `period`, in their order. "Todo" gives the list itself
// (shared, not copied).
CfdiList invoices_in_period(const CfdiList& cfdis, const Period& period);

// The concepts of `invoices` (matched by UUID), in their order.
ConceptoList concepts_of(const ConceptoList& concepts, const CfdiList& invoices);

// The concepts of `shown`, the invoices invoices_in_period() keeps for
// `period`; "Todo" gives the list itself (shared, not copied).
ConceptoList concepts_in_period(const ConceptoList& concepts, const CfdiList& shown,
                                const Period& period);

} // namespace kontaro
