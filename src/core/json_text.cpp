#include "core/json_text.h"

#include "core/text_format.h"

#include <cmath>

namespace kontaro {

namespace {

void append_hex4(QByteArray& out, char16_t unit)
{
    static const char digits[] = "0123456789abcdef";
    out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        out += digits[(unit >> shift) & 0xF];
}

} // namespace

void append_json_string(QByteArray& out, const QString& text)
{
    out += '"';
    const qsizetype size = text.size();
    qsizetype run_start = 0;
    const auto flush_run = [&](qsizetype end) {
        if (end > run_start)
            out += QStringView(text).mid(run_start, end - run_start).toUtf8();
    };
    for (qsizetype i = 0; i < size; ++i) {
        const char16_t c = text[i].unicode();
        const char* escape = nullptr;
        switch (c) {
        case u'"':
            escape = "\\\"";
            break;
        case u'\\':
            escape = "\\\\";
            break;
        case u'\n':
            escape = "\\n";
            break;
        case u'\r':
            escape = "\\r";
            break;
        case u'\t':
            escape = "\\t";
            break;
        case u'\b':
            escape = "\\b";
            break;
        case u'\f':
            escape = "\\f";
            break;
        default:
            break;
        }
        bool lone_surrogate = false;
        if (QChar::isHighSurrogate(c)) {
            if (i + 1 < size && QChar::isLowSurrogate(text[i + 1].unicode())) {
                ++i; // a proper pair passes through as UTF-8
                continue;
            }
            lone_surrogate = true;
        } else if (QChar::isLowSurrogate(c)) {
            lone_surrogate = true;
        }
        // U+2028 and U+2029 are escaped too, for readers that treat JSON as script.
        if (escape == nullptr && c >= 0x20 && !lone_surrogate && c != 0x2028 && c != 0x2029)
            continue;
        flush_run(i);
        if (escape != nullptr)
            out += escape;
        else
            append_hex4(out, c);
        run_start = i + 1;
    }
    flush_run(size);
    out += '"';
}

// JSON has no NaN or infinity; such a sum is written as null rather than
// as a token no reader accepts.
void append_json_real(QByteArray& out, double value)
{
    if (!std::isfinite(value)) {
        out += "null";
        return;
    }
    out += format_real(value).toLatin1();
}

} // namespace kontaro
