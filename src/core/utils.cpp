/*
 * Checks and converts small values: RFC texts, dates, month sums and number texts. Date parsing
 * passes one position through the date, time and offset readers in turn; each moves it past what
 * it has read, and the text is accepted only when it ends exactly there. Money texts are built
 * from decimal digit strings, so rounding and carrying work on the digits themselves. Plain reals
 * take a separate path that keeps enough digits to read the same double back.
 */
#include "core/utils.h"

#include <QMap>
#include <QRegularExpression>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kontaro {

bool validate_rfc(const QString& rfc)
{
    if (rfc.isEmpty())
        return false;
    // Only the shape is tested: the six digits need not form a real date.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(
        QStringLiteral("[A-Z&Ñ]{3,4}[0-9]{6}[A-Z0-9]{2,3}")));
    return pattern.match(rfc.trimmed().toUpper()).hasMatch();
}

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
    // The position moves only after a full read, so a failed call leaves it at the start of the
    // field.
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
    // The first dash settles the form: with it the second dash is required, without it none is
    // allowed, so "2024-0105" fails.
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
        // Seconds are optional here, but a lone leftover digit fails: "10305" reads 10 and 30,
        // then finds only one digit.
        if (is_digit_at(text, pos) && !read_digits(text, pos, 2, second))
            return false;
    }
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

}  // namespace

std::optional<QDateTime> parse_iso_datetime(QStringView text)
{
    if (text.isEmpty())
        return std::nullopt;
    if (text.endsWith(u'Z'))
        text.chop(1);
    // Cutting at the dot also drops whatever follows the fraction, so an offset there never
    // reaches read_offset: "10:00:00.5-06:00" is read as 10:00:00.
    const qsizetype dot = text.indexOf(u'.');
    if (dot >= 0)
        text = text.left(dot);

    qsizetype pos = 0;
    QDate date;
    if (!read_date(text, pos, date))
        return std::nullopt;
    QTime time(0, 0, 0);
    if (pos < text.size()) {
        ++pos;  // "T" or any other single separator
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
    // The zero padding is what makes the texts sort by date: unpadded, "2024-10" would come before
    // "2024-9".
    return QStringLiteral("%1-%2")
        .arg(d.year(), 4, 10, QLatin1Char('0'))
        .arg(d.month(), 2, 10, QLatin1Char('0'));
}

MonthlySeries build_monthly_series(const CfdiList& ingresos, const CfdiList& egresos)
{
    // Month texts sort chronologically, so an ordered map gives the row order.
    QMap<QString, std::pair<double, double>> sums;
    // A month is created with both sums at zero, so one seen on a single side still fills all
    // three lists. Undated invoices would otherwise gather under the empty key.
    for (const CFDI& cfdi : ingresos) {
        if (cfdi.fecha)
            sums[month_key(cfdi.fecha)].first += cfdi.total;
    }
    for (const CFDI& cfdi : egresos) {
        if (cfdi.fecha)
            sums[month_key(cfdi.fecha)].second += cfdi.total;
    }
    MonthlySeries series;
    for (auto it = sums.cbegin(); it != sums.cend(); ++it) {
        series.months.append(it.key());
        series.ingresos.append(it.value().first);
        series.egresos.append(it.value().second);
    }
    return series;
}

namespace {

// Inserts "," every three digits of a run of integer digits.
QString group_thousands(const std::string& digits)
{
    QString text = QString::fromLatin1(digits.c_str());
    // Going from the right, each insertion shifts only text already grouped: "1234567" becomes
    // "1234,567", then "1,234,567". Stopping above zero keeps a comma from leading "123".
    for (qsizetype i = text.size() - 3; i > 0; i -= 3)
        text.insert(i, u',');
    return text;
}

QString format_fixed_grouped(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);

    // Sums of amounts carry binary noise (2.675 is stored as 2.67499999...).
    // Taking the amount at 15 significant digits, as a spreadsheet does, gives
    // back the decimal amount; its half cents then round away from zero, so a
    // card, the PDF and the workbook show the same cents.
    char buffer[32];
    // One digit, a separator and fourteen more digits, then the exponent: 2.675 prints as
    // "2.67500000000000e+00". The fixed layout lets the next lines pick the digits by position.
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string significant(1, buffer[0]);
    significant.append(buffer + 2, 14);
    const int exponent = std::atoi(std::strchr(buffer, 'e') + 1);

    // The amount in units of 10^-decimals: its first `kept` significant digits.
    const int kept = exponent + 1 + decimals;
    std::string scaled;
    // For 2.675 with two decimals `kept` is 3: "267" is taken and the next digit, 5, raises it to
    // "268". At 0, as for 0.005, nothing is taken but the first digit can still round up to one
    // unit. Below 0 the amount is under a tenth of a unit and rounds to zero.
    if (kept >= 0) {
        scaled = significant.substr(0, static_cast<size_t>(std::min(kept, 15)));
        if (kept < 15 && significant[static_cast<size_t>(kept)] >= '5') {
            // Carries over trailing nines: 9.995 takes "999", turns it into "000" and then puts a
            // 1 in front, giving 10.00. An empty string gets its 1 the same way.
            int i = static_cast<int>(scaled.size()) - 1;
            for (; i >= 0 && scaled[static_cast<size_t>(i)] == '9'; --i)
                scaled[static_cast<size_t>(i)] = '0';
            if (i >= 0)
                ++scaled[static_cast<size_t>(i)];
            else
                scaled.insert(scaled.begin(), '1');
        }
        if (kept > 15)
            scaled.append(static_cast<size_t>(kept - 15), '0');
    }
    // Guarantees a digit before the point: one cent is "1" here and becomes "001", so "0.01".
    if (scaled.size() <= static_cast<size_t>(decimals))
        scaled.insert(0, static_cast<size_t>(decimals) + 1 - scaled.size(), '0');
    const auto split = scaled.size() - static_cast<size_t>(decimals);
    const size_t first = std::min(scaled.find_first_not_of('0'), split - 1);

    QString text = group_thousands(scaled.substr(first, split - first));
    if (decimals > 0)
        text += u'.' + QString::fromLatin1(scaled.c_str() + split);
    // A negative amount keeps its sign also when it rounds to zero ("-0.00").
    return std::signbit(value) ? u'-' + text : text;
}

}  // namespace

QString format_money(double value)
{
    return u'$' + format_fixed_grouped(value, 2);
}

QString format_currency_axis(double value, double /*position*/)
{
    return u'$' + format_fixed_grouped(value, 0);
}

QString truncate_label(const QString& text, int length)
{
    // Cutting the UTF-16 text directly could split a character stored as two units. The dots come
    // on top of `length`.
    const QList<uint> code_points = text.toUcs4();
    if (code_points.size() <= length)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()), length)
        + QStringLiteral("...");
}

QString format_real(double value)
{
    if (std::isnan(value))
        return QStringLiteral("nan");
    if (std::isinf(value))
        return value < 0 ? QStringLiteral("-inf") : QStringLiteral("inf");

    // Shortest round-trip digits, then laid out the way a repr would.
    char buffer[64];
    // Without a precision, to_chars writes the fewest digits that restore the value, and the
    // scientific form always has the "e" searched for below.
    const auto result = std::to_chars(buffer, buffer + sizeof buffer, value,
                                      std::chars_format::scientific);
    const std::string sci(buffer, result.ptr);
    const bool negative = sci[0] == '-';
    const std::string body = negative ? sci.substr(1) : sci;
    const auto e = body.find('e');
    std::string digits = body.substr(0, e);
    digits.erase(std::remove(digits.begin(), digits.end(), '.'), digits.end());
    const int exponent = std::atoi(body.c_str() + e + 1);
    // The digits stay the same and only `point` places them: 12.0 is "12" with point 2, 1234.5 is
    // "12345" with 4, 0.05 is "5" with -1.
    const int point = exponent + 1;  // digits before the decimal point

    std::string out;
    // Point 17 is 1e+16 and point -4 is 1e-05, the first powers of ten on each side written with
    // an exponent; 0.0001 has point -3 and stays positional.
    if (value != 0.0 && (point <= -4 || point > 16)) {
        out = digits.substr(0, 1);
        if (digits.size() > 1)
            out += '.' + digits.substr(1);
        char exp_text[16];
        std::snprintf(exp_text, sizeof exp_text, "e%c%02d", exponent < 0 ? '-' : '+',
                      std::abs(exponent));
        out += exp_text;
    } else if (point <= 0) {
        out = "0." + std::string(static_cast<size_t>(-point), '0') + digits;
    } else if (static_cast<size_t>(point) >= digits.size()) {
        out = digits + std::string(static_cast<size_t>(point) - digits.size(), '0') + ".0";
    } else {
        out = digits.substr(0, static_cast<size_t>(point)) + '.'
            + digits.substr(static_cast<size_t>(point));
    }
    if (negative)
        out.insert(out.begin(), '-');
    return QString::fromLatin1(out.c_str());
}

QString display_text(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
    // Reals go through format_real because the plain conversion would write 12.0 as "12".
    case QMetaType::Double:
    case QMetaType::Float:
        return format_real(value.toDouble());
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::UInt:
    case QMetaType::ULongLong:
        return QString::number(value.toLongLong());
    default:
        return value.toString();
    }
}

}  // namespace kontaro
