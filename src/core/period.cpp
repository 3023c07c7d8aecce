/*
 * Turns years, months and typed text into spans of months, and filters invoices and concepts by
 * them. Each month becomes one integer, so a bounded span is two inclusive limits and membership
 * takes two comparisons, across year ends too. Invoices are matched by their date, concepts by the
 * UUID of an invoice already kept.
 */
#include "core/period.h"

#include <QSet>

#include <map>

namespace kontaro {

namespace {

constexpr int kFirstYear = 1;
constexpr int kLastYear = 9999;

// Neighbouring months differ by 1 even across a year end: 2024-12 gives 24299 and 2025-01 gives
// 24300.
int month_index(int year, int month)
{
    return year * 12 + (month - 1);
}

// Undoes month_index: 24292 / 12 is 2024 and 24292 % 12 + 1 is 5, hence "2024-05".
QString month_text(int index)
{
    return QStringLiteral("%1-%2")
        .arg(index / 12, 4, 10, QLatin1Char('0'))
        .arg(index % 12 + 1, 2, 10, QLatin1Char('0'));
}

// Exactly `count` ASCII digits.
std::optional<int> digits(QStringView text, qsizetype count)
{
    if (text.size() != count)
        return std::nullopt;
    int value = 0;
    for (const QChar c : text) {
        // Compared with the ASCII range because QChar::isDigit also accepts digits of other
        // scripts; signs and inner spaces fail here too.
        if (c < u'0' || c > u'9')
            return std::nullopt;
        value = value * 10 + (c.unicode() - u'0');
    }
    return value;
}

} // namespace

Period Period::year(int year)
{
    return Period(month_index(year, 1), month_index(year, 12));
}

Period Period::month(int year, int month)
{
    return Period(month_index(year, month), month_index(year, month));
}

std::optional<Period> Period::range(int first_year, int first_month, int last_year, int last_month)
{
    // Checked before the conversion, which would turn month 13 into January of the next year.
    if (first_month < 1 || first_month > 12 || last_month < 1 || last_month > 12)
        return std::nullopt;
    const int first = month_index(first_year, first_month);
    const int last = month_index(last_year, last_month);
    if (last < first)
        return std::nullopt;
    return Period(first, last);
}

bool Period::contains(const std::optional<QDateTime>& fecha) const
{
    if (_all)
        return true;
    if (!fecha)
        return false;
    const QDate date = fecha->date();
    const int index = month_index(date.year(), date.month());
    return index >= _first && index <= _last;
}

bool Period::contains_month(int year, int month) const
{
    const int index = month_index(year, month);
    return _all || (index >= _first && index <= _last);
}

QString Period::label() const
{
    if (_all)
        return QStringLiteral("Todo");
    if (_first == _last)
        return month_text(_first);
    // A calendar year starts at a multiple of 12 and ends 11 later: 24288 to 24299 reads "2024",
    // even when built by range(). Twelve months from February to January are written as a range.
    if (_first % 12 == 0 && _last == _first + 11)
        return QString::number(_first / 12).rightJustified(4, u'0');
    return month_text(_first) + QStringLiteral(" a ") + month_text(_last);
}

std::optional<std::pair<int, int>> parse_month(const QString& text)
{
    const QStringView view = QStringView(text).trimmed();
    if (view.size() != 7 || view[4] != u'-')
        return std::nullopt;
    const auto year = digits(view.first(4), 4);
    const auto month = digits(view.sliced(5), 2);
    if (!year || !month || *year < kFirstYear || *year > kLastYear || *month < 1 || *month > 12)
        return std::nullopt;
    return std::pair{*year, *month};
}

std::optional<Period> parse_period(const QString& text)
{
    const QStringView view = QStringView(text).trimmed();
    // A month text has seven characters, so it fails this count and goes on to parse_month. "0000"
    // is refused below; four digits cannot exceed kLastYear, so no upper check is needed.
    if (const auto year = digits(view, 4)) {
        if (*year < kFirstYear)
            return std::nullopt;
        return Period::year(*year);
    }
    if (const auto month = parse_month(text))
        return Period::month(month->first, month->second);
    return std::nullopt;
}

CfdiList invoices_in_period(const CfdiList& cfdis, const Period& period)
{
    if (period.is_all())
        return cfdis;
    CfdiList kept;
    for (const CFDI& cfdi : cfdis) {
        if (period.contains(cfdi.fecha))
            kept.append(cfdi);
    }
    return kept;
}

ConceptoList concepts_in_period(const ConceptoList& concepts, const CfdiList& shown,
                                const Period& period)
{
    return period.is_all() ? concepts : concepts_of(concepts, shown);
}

ConceptoList concepts_of(const ConceptoList& concepts, const CfdiList& invoices)
{
    // The set replaces a scan of the invoices for each concept. UUIDs must match exactly, letter
    // case included, and a repeated invoice does not repeat its concepts.
    QSet<QString> uuids;
    uuids.reserve(invoices.size());
    for (const CFDI& cfdi : invoices)
        uuids.insert(cfdi.uuid);
    ConceptoList kept;
    for (const Concepto& concepto : concepts) {
        if (uuids.contains(concepto.uuid))
            kept.append(concepto);
    }
    return kept;
}

QString MonthCount::key() const
{
    return month_text(month_index(year, month));
}

std::vector<MonthCount> months_present(const CfdiList& cfdis)
{
    // The map's key order puts the oldest month first, and a new key starts counting from 0.
    std::map<int, qint64> counts;
    for (const CFDI& cfdi : cfdis) {
        if (!cfdi.fecha)
            continue;
        const QDate date = cfdi.fecha->date();
        ++counts[month_index(date.year(), date.month())];
    }
    std::vector<MonthCount> months;
    months.reserve(counts.size());
    for (const auto& [index, invoices] : counts)
        months.push_back({index / 12, index % 12 + 1, invoices});
    return months;
}

} // namespace kontaro
