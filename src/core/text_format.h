// The text forms of numbers and labels that several screens and files share,
// so that a card, the report, the workbook and the command agree.
#pragma once

#include <QString>
#include <QVariant>

namespace kontaro {

// Inserts "," between every three digits of an integer's text, after an
// optional "-" ("-1234567" -> "-1,234,567"). The only thousands grouping:
// money texts, counts and sizes all go through it.
QString group_thousands(QString digits);
inline QString group_thousands(qint64 value)
{
    return group_thousands(QString::number(value));
}

// "$1,234.50", "-$1,234.50"; an amount that rounds to zero keeps its sign ("-$0.00").
// Half cents of the amount as written round away from zero (2.675 -> "$2.68").
QString format_money(double value);
// The same text into `out`, without allocating; gives its length.
inline constexpr int kMoneyTextCapacity = 64;
int write_money(double value, char (&out)[kMoneyTextCapacity]);

// Value-axis ticks of the dashboard charts: "$12,000", "-$12,000". The
// position is unused.
QString format_currency_axis(double value, double position = 0.0);

// The first `length` characters and "..." when the text is longer; lengths
// count characters (code points), not bytes.
QString truncate_label(const QString& text, int length = 18);

// Shortest decimal text that reads back to the same double, always with a
// digit after the point ("12.0"); exponent form from 1e+16 and below 1e-04.
QString format_real(double value);
// The same text into `out`, without allocating; gives its length.
inline constexpr int kRealTextCapacity = 64;
int write_real(double value, char (&out)[kRealTextCapacity]);

// Text of one invoice-table cell: texts unchanged, integers in plain decimal,
// reals through format_real, an absent value as empty text.
QString display_text(const QVariant& value);

} // namespace kontaro
