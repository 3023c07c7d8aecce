// Reading the dates invoices carry, and the month an invoice counts in.
#pragma once

#include <QDateTime>
#include <QString>
#include <QStringView>

#include <optional>

namespace kontaro {

// ISO-8601 date or date-time; a trailing "Z", fractional seconds and a UTC
// offset are accepted and dropped. The result keeps the written date and
// time (Qt::UTC stands for "no zone"). Anything unreadable gives nothing.
std::optional<QDateTime> parse_iso_datetime(QStringView text);

// "YYYY-MM", or the empty text for an invoice without date.
QString month_key(const std::optional<QDateTime>& date);

} // namespace kontaro
