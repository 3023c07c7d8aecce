// Small shared functions: RFC check, dates and month keys, the monthly
// series, and the text forms of numbers that several screens and files share.
#pragma once

#include "core/records.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <QVariant>
#include <QVector>

#include <optional>

namespace kontaro {

// True when the trimmed, upper-cased text is a well-formed RFC
// (3–4 letters from A–Z, "&", "Ñ"; six digits; 2–3 letters or digits).
bool validate_rfc(const QString& rfc);

// ISO-8601 date or date-time; a trailing "Z", fractional seconds and a UTC
// offset are accepted and dropped. The result keeps the written date and
// time (Qt::UTC stands for "no zone"). Anything unreadable gives nothing.
std::optional<QDateTime> parse_iso_datetime(QStringView text);

// "YYYY-MM", or the empty text for an invoice without date.
QString month_key(const std::optional<QDateTime>& date);

// Month-by-month income and expense sums of dated invoices, months ascending.
struct MonthlySeries {
    QStringList months;
    QVector<double> ingresos;
    QVector<double> egresos;
    bool empty() const { return months.isEmpty(); }
};
MonthlySeries build_monthly_series(const CfdiList& ingresos, const CfdiList& egresos);

// "$1,234.50", "$-1,234.50"; an amount that rounds to zero keeps its sign ("$-0.00").
// Half cents of the amount as written round away from zero (2.675 -> "$2.68").
QString format_money(double value);

// Value-axis ticks of the dashboard charts: "$12,000". The position is unused.
QString format_currency_axis(double value, double position = 0.0);

// The first `length` characters and "..." when the text is longer; lengths
// count characters (code points), not bytes.
QString truncate_label(const QString& text, int length = 18);

// Shortest decimal text that reads back to the same double, always with a
// digit after the point ("12.0"); exponent form from 1e+16 and below 1e-04.
QString format_real(double value);

// Text of one invoice-table cell: texts unchanged, integers in plain decimal,
// reals through format_real, an absent value as empty text.
QString display_text(const QVariant& value);

}  // namespace kontaro
