#include "core/text_format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace kontaro {

QString group_thousands(QString digits)
{
    const qsizetype first_digit = digits.startsWith(u'-') ? 1 : 0;
    for (qsizetype i = digits.size() - 3; i > first_digit; i -= 3)
        digits.insert(i, u',');
    return digits;
}

namespace {

QString format_fixed_grouped(double value, int decimals)
{
    if (!std::isfinite(value))
        return QString::number(value);

    // Sums of amounts carry binary noise (2.675 is stored as 2.67499999...).
    // Taking the amount at 15 significant digits, as a spreadsheet does, gives
    // back the decimal amount; its half cents then round away from zero, so a
    // card, the PDF and the workbook show the same cents.
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.14e", std::fabs(value));
    std::string significant(1, buffer[0]);
    significant.append(buffer + 2, 14);
    const int exponent = std::atoi(std::strchr(buffer, 'e') + 1);

    // The amount in units of 10^-decimals: its first `kept` significant digits.
    const int kept = exponent + 1 + decimals;
    std::string scaled;
    if (kept >= 0) {
        scaled = significant.substr(0, static_cast<size_t>(std::min(kept, 15)));
        if (kept < 15 && significant[static_cast<size_t>(kept)] >= '5') {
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
    if (scaled.size() <= static_cast<size_t>(decimals))
        scaled.insert(0, static_cast<size_t>(decimals) + 1 - scaled.size(), '0');
    const auto split = scaled.size() - static_cast<size_t>(decimals);
    const size_t first = std::min(scaled.find_first_not_of('0'), split - 1);

    QString text = group_thousands(
        QString::fromLatin1(scaled.c_str() + first, static_cast<qsizetype>(split - first)));
    if (decimals > 0)
        text += u'.' + QString::fromLatin1(scaled.c_str() + split);
    // A negative amount keeps its sign also when it rounds to zero ("-0.00").
    return std::signbit(value) ? u'-' + text : text;
}

} // namespace

namespace {

// "$" after the sign: "-$1,234.50".
QString with_peso_sign(const QString& amount)
{
    if (amount.startsWith(u'-'))
        return QStringLiteral("-$") + QStringView(amount).mid(1);
    return u'$' + amount;
}

// Whole numbers below this are exact in a double, with room to spare for
// the binary error of a product by 100.
constexpr double kFastMoneyLimit = 1e9;

} // namespace

int write_money(double value, char (&out)[kMoneyTextCapacity])
{
    // Most amounts are plain: their cents, rounded, are far from a half cent,
    // and come out as format_fixed_grouped would give them without its
    // decimal detour. A table of a million invoices formats millions.
    const double cents = value * 100.0;
    const double whole = std::floor(std::fabs(cents));
    const double fraction = std::fabs(cents) - whole;
    if (std::isfinite(value) && std::fabs(value) < kFastMoneyLimit &&
        std::fabs(fraction - 0.5) > 1e-3) {
        const long long rounded = (long long)whole + (fraction > 0.5 ? 1 : 0);
        char digits[24];
        const int count = std::snprintf(digits, sizeof digits, "%03lld", rounded);
        int length = 0;
        if (std::signbit(value))
            out[length++] = '-';
        out[length++] = '$';
        const int integer_digits = count - 2;
        for (int i = 0; i < integer_digits; ++i) {
            if (i > 0 && (integer_digits - i) % 3 == 0)
                out[length++] = ',';
            out[length++] = digits[i];
        }
        out[length++] = '.';
        out[length++] = digits[count - 2];
        out[length++] = digits[count - 1];
        return length;
    }
    const QByteArray text = with_peso_sign(format_fixed_grouped(value, 2)).toLatin1();
    const int length = int(std::min<qsizetype>(text.size(), kMoneyTextCapacity));
    std::memcpy(out, text.constData(), size_t(length));
    return length;
}

QString format_money(double value)
{
    char text[kMoneyTextCapacity];
    return QString::fromLatin1(text, write_money(value, text));
}

QString format_currency_axis(double value, double /*position*/)
{
    return with_peso_sign(format_fixed_grouped(value, 0));
}

QString truncate_label(const QString& text, int length)
{
    const QList<uint> code_points = text.toUcs4();
    if (code_points.size() <= length)
        return text;
    return QString::fromUcs4(reinterpret_cast<const char32_t*>(code_points.constData()), length) +
           QStringLiteral("...");
}

int write_real(double value, char (&out)[kRealTextCapacity])
{
    const auto literal = [&out](const char* text) {
        const int length = int(std::strlen(text));
        std::memcpy(out, text, size_t(length));
        return length;
    };
    if (std::isnan(value))
        return literal("nan");
    if (std::isinf(value))
        return literal(value < 0 ? "-inf" : "inf");

    // Shortest round-trip digits, then laid out the way a repr would; in
    // fixed buffers, since a large load formats millions of them.
    char sci[40];
    const auto result =
        std::to_chars(sci, sci + sizeof sci - 1, value, std::chars_format::scientific);
    *result.ptr = '\0';
    const char* body = sci[0] == '-' ? sci + 1 : sci;
    char digits[32];
    int digit_count = 0;
    const char* e = body;
    for (; *e != 'e'; ++e) {
        if (*e != '.')
            digits[digit_count++] = *e;
    }
    const int exponent = std::atoi(e + 1);
    const int point = exponent + 1; // digits before the decimal point

    int length = 0;
    const auto put = [&out, &length](const char* from, int count) {
        std::memcpy(out + length, from, size_t(count));
        length += count;
    };
    const auto zeros = [&out, &length](int count) {
        std::memset(out + length, '0', size_t(count));
        length += count;
    };
    if (sci[0] == '-')
        out[length++] = '-';
    if (value != 0.0 && (point <= -4 || point > 16)) {
        put(digits, 1);
        if (digit_count > 1) {
            out[length++] = '.';
            put(digits + 1, digit_count - 1);
        }
        length += std::snprintf(out + length, size_t(kRealTextCapacity - length), "e%c%02d",
                                exponent < 0 ? '-' : '+', std::abs(exponent));
    } else if (point <= 0) {
        put("0.", 2);
        zeros(-point);
        put(digits, digit_count);
    } else if (point >= digit_count) {
        put(digits, digit_count);
        zeros(point - digit_count);
        put(".0", 2);
    } else {
        put(digits, point);
        out[length++] = '.';
        put(digits + point, digit_count - point);
    }
    return length;
}

QString format_real(double value)
{
    char text[kRealTextCapacity];
    return QString::fromLatin1(text, write_real(value, text));
}

QString display_text(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::UnknownType:
        return QString();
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

} // namespace kontaro
