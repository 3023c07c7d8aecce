/*
 * Reads ISO date texts with small readers that share one position, and turns dates into month
 * keys. parse_iso_datetime strips a final Z and the fraction, then runs the date, time and offset
 * readers in that order, each going on where the one before stopped. A text counts only when the
 * position ends exactly at its end.
 */
#include "core/dates.h"

namespace kontaro {

namespace {

// Reads exactly `count` ASCII digits at `pos`, advancing it.
bool read_digits(QStringView text, qsizetype& pos, int count, int& value)
{
    if (pos + count > text.size())
        return false;
    value = 0;
    for (int i = 0; i < count; ++i) {
        const QChar c = text[pos + i];
        if (c < u'0' || c > u'9')
            return false;
        value = value * 10 + (c.unicode() - u'0');
    }
    // Moved only on success; after a failure the position is unchanged, but value may hold the
    // digits read so far.
    pos += count;
    return true;
}

bool at(QStringView text, qsizetype pos, char16_t c)
{
    return pos < text.size() && text[pos] == c;
}

bool is_digit_at(QStringView text, qsizetype pos)
{
    return pos < text.size() && text[pos] >= u'0' && text[pos] <= u'9';
}

// Date part: "YYYY-MM-DD" or "YYYYMMDD".
bool read_date(QStringView text, qsizetype& pos, QDate& date)
{
    int year = 0, month = 0, day = 0;
    if (!read_digits(text, pos, 4, year))
        return false;
    // The first dash settles the form for the whole date, so mixed ones such as "2024-0501" and
    // "202405-01" are refused.
    const bool extended = at(text, pos, u'-');
    if (extended)
        ++pos;
    if (!read_digits(text, pos, 2, month))
        return false;
    if (extended) {
        if (!at(text, pos, u'-'))
            return false;
        ++pos;
    }
    if (!read_digits(text, pos, 2, day))
        return false;
    if (year < 1)
        return false;
    date = QDate(year, month, day);
    return date.isValid();
}

// Time part: "HH", "HH:MM", "HH:MM:SS" or the compact "HHMM", "HHMMSS".
bool read_time(QStringView text, qsizetype& pos, QTime& time)
{
    int hour = 0, minute = 0, second = 0;
    if (!read_digits(text, pos, 2, hour))
        return false;
    if (at(text, pos, u':')) {
        ++pos;
        if (!read_digits(text, pos, 2, minute))
            return false;
        if (at(text, pos, u':')) {
            ++pos;
            if (!read_digits(text, pos, 2, second))
                return false;
        }
    } else if (is_digit_at(text, pos)) {
        if (!read_digits(text, pos, 2, minute))
            return false;
        // Seconds may be missing, but a lone fifth digit is an error: "10304" fails here, while
        // "1030" passes.
        if (is_digit_at(text, pos) && !read_digits(text, pos, 2, second))
            return false;
    }
    // The ranges are left to QTime, which finds hour 24 and second 60 invalid.
    time = QTime(hour, minute, second);
    return time.isValid();
}

// UTC offset: "Z", "+HH", "+HH:MM", "+HHMM" (and "-"); read and dropped.
bool read_offset(QStringView text, qsizetype& pos)
{
    if (at(text, pos, u'Z')) {
        ++pos;
        return true;
    }
    if (!at(text, pos, u'+') && !at(text, pos, u'-'))
        return false;
    ++pos;
    int hours = 0, minutes = 0;
    if (!read_digits(text, pos, 2, hours))
        return false;
    if (at(text, pos, u':'))
        ++pos;
    if (is_digit_at(text, pos) && !read_digits(text, pos, 2, minutes))
        return false;
    return hours < 24 && minutes < 60;
}

} // namespace

std::optional<QDateTime> parse_iso_datetime(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (text.endsWith(u'Z'))
        text.chop(1);
    // Cutting at the dot also drops an offset written after the fraction: "10:30:00.123-06:00"
    // becomes "10:30:00".
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0)
        text = text.left(dot);

    qsizetype pos = 0;
    QDate date;
    if (!read_date(text, pos, date))
        return std::nullopt;
    QTime time(0, 0, 0);
    if (pos < text.size()) {
        // A separator with nothing after it fails in read_time, so "2024-05-01T" gives no date.
        ++pos; // "T" or any other single separator
        if (!read_time(text, pos, time))
            return std::nullopt;
        if (pos < text.size() && !read_offset(text, pos))
            return std::nullopt;
    }
    if (pos != text.size())
        return std::nullopt;
    return QDateTime(date, time, Qt::UTC);
}

QString month_key(const std::optional<QDateTime>& date)
{
    if (!date)
        return QString();
    const QDate d = date->date();
    int year = d.year();
    // The seven-character key below has room for four year digits only; other years are formatted
    // at whatever length they need.
    if (year < 0 || year > 9999)
        return QStringLiteral("%1-%2")
            .arg(d.year(), 4, 10, QLatin1Char('0'))
            .arg(d.month(), 2, 10, QLatin1Char('0'));
    // Written digit by digit: the KPI map and the monthly chart ask for the
    // key of every invoice on every switch of RFC or period.
    QString key(7, u'-');
    QChar* out = key.data();
    // Fills the year from its last digit back: 2024 puts 4 at index 3 and ends with 2 at index 0.
    // Index 4 keeps the dash from the fill, and month 5 becomes "05".
    for (int i = 3; i >= 0; --i, year /= 10)
        out[i] = QChar(u'0' + year % 10);
    out[5] = QChar(u'0' + d.month() / 10);
    out[6] = QChar(u'0' + d.month() % 10);
    return key;
}

} // namespace kontaro
