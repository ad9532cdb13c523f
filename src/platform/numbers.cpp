// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/numbers.h"

#include <QLocale>

#include <algorithm>
#include <cfenv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace forms {
namespace {

// nearbyint follows the current rounding mode; the default is to nearest, ties to even.
double nearestEven(double value)
{
    return std::nearbyint(value);
}

// Space and tab only. A line break therefore makes CDbl throw, while Val drops line breaks by a
// test of its own.
bool isBlank(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Rounds first and checks the range afterwards, so the limits apply to the rounded number: for an
// 8-bit unsigned target 255.4 becomes 255 and fits, while 255.5 goes to the even 256 and throws
// Overflow.
template <typename T> T checkedRange(double value, const char* typeName)
{
    const double rounded = nearestEven(value);
    // NaN compares false with both limits, so it needs the finite test to be caught. The cast
    // below is undefined for a value outside T, so it must stay behind this check.
    if (!std::isfinite(rounded) || rounded < static_cast<double>(std::numeric_limits<T>::min())
        || rounded > static_cast<double>(std::numeric_limits<T>::max()))
        throw Overflow(std::string("overflow converting to ") + typeName);
    return static_cast<T>(rounded);
}

// The same 15 significant digits written out in full: the system's number texts never
// take the exponent form, however small or large the value ("0.000001", not "1E-06").
QString withoutExponent(double value)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.14E", std::fabs(value)); // d.ddddddddddddddE+xx
    // NumText calls this only after finding an 'E' in its own text, so the value is finite and the
    // search succeeds; an infinity prints without an 'E'.
    const char* const e = std::strchr(buffer, 'E');
    const int exponent = std::atoi(e + 1);
    // The sign was taken off by fabs, so the first character is a digit and the second the decimal
    // separator, which is skipped. 0.00001234 prints as 1.23400000000000E-05 and leaves the digits
    // "1234".
    std::string digits(1, buffer[0]);
    digits.append(static_cast<const char*>(buffer) + 2, e);
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    std::string text = value < 0 ? "-" : "";
    if (exponent < 0) {
        text += "0.";
        // With exponent -5 four zeros go between the point and the digits: "0.00001234".
        text.append(static_cast<std::size_t>(-exponent - 1), '0');
        text += digits;
    } else {
        // The count of digits before the decimal point. For 1E+20 it is 21, so the single digit
        // "1" is followed by 20 zeros.
        const auto whole = static_cast<std::size_t>(exponent) + 1;
        if (digits.size() <= whole) {
            text += digits;
            text.append(whole - digits.size(), '0');
        } else {
            text += digits.substr(0, whole);
            text += '.';
            text += digits.substr(whole);
        }
    }
    return QString::fromLatin1(text);
}

} // namespace

double RoundHalfEven(double value, int decimals)
{
    if (decimals <= 0)
        return nearestEven(value);
    // 0.125 to two decimals is scaled to 12.5, rounds to the even 12 and comes back as 0.12.
    const double scale = std::pow(10.0, decimals);
    const double scaled = value * scale;
    // A product too large for a double would turn a finite value into infinity, so the value is
    // returned unrounded.
    if (!std::isfinite(scaled))
        return value;
    return nearestEven(scaled) / scale;
}

QString NumText(double value)
{
    // Negative zero equals 0.0 too, and so never shows as "-0".
    if (value == 0.0 || std::isnan(value))
        return QStringLiteral("0");
    // printf, though std::to_chars is three times as fast: its tables for a precision keep
    // about 190 kB of the C++ library resident, for a few microseconds a second.
    char buffer[64];
    const int length = std::snprintf(buffer, sizeof buffer, "%.15G", value);
    // %G turns to the exponent form below 0.0001 and from 1E+15 up; only those values take the
    // longer way.
    QString text = std::memchr(buffer, 'E', static_cast<std::size_t>(std::max(length, 0))) != nullptr
        ? withoutExponent(value)
        : QString::fromLatin1(buffer, std::clamp(length, 0, static_cast<int>(sizeof buffer) - 1));
    const QString point = QLocale().decimalPoint();
    if (point != u".")
        text.replace(u'.', point);
    return text;
}

// Doesn't pass through double, which would lose digits beyond 2^53.
QString NumText(std::int64_t value)
{
    return QString::number(value);
}

double CDbl(const QString& text)
{
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n && isBlank(text[i]))
        ++i;
    qsizetype end = n;
    while (end > i && isBlank(text[end - 1]))
        --end;
    const QString body = text.mid(i, end - i);
    if (body.isEmpty())
        throw TypeMismatch("type mismatch: empty text");

    // Sign, digits, at most one decimal point (the locale's or '.'), at least one digit.
    qsizetype pos = 0;
    QString normalised;
    if (body[pos] == u'+' || body[pos] == u'-')
        normalised += body[pos++];
    bool digits = false;
    bool point = false;
    const QString localePoint = QLocale().decimalPoint();
    for (; pos < body.size(); ++pos) {
        const QChar c = body[pos];
        // QChar::isDigit also accepts the digits of other scripts, so the code is held to ASCII.
        if (c.isDigit() && c.unicode() < 128) {
            digits = true;
            normalised += c;
        } else if (!point && (c == u'.' || QString(c) == localePoint)) {
            point = true;
            normalised += u'.';
        } else {
            // A second point, a grouping mark, an inner blank or an exponent ends here: "1e3"
            // throws, though Val reads it as 1000.
            throw TypeMismatch("type mismatch: not a number");
        }
    }
    if (!digits)
        throw TypeMismatch("type mismatch: not a number");
    bool ok = false;
    const double value = normalised.toDouble(&ok);
    if (!ok)
        throw TypeMismatch("type mismatch: not a number");
    return value;
}

// The text is parsed before the range is checked, so "abc" throws TypeMismatch and "300" throws
// Overflow.
std::uint8_t CByte(const QString& text)
{
    return CByte(CDbl(text));
}

std::int16_t CInt(const QString& text)
{
    return CInt(CDbl(text));
}

std::int32_t CLng(const QString& text)
{
    return CLng(CDbl(text));
}

std::uint8_t CByte(double value)
{
    return checkedRange<std::uint8_t>(value, "an 8-bit unsigned integer");
}

std::int16_t CInt(double value)
{
    return checkedRange<std::int16_t>(value, "a 16-bit integer");
}

std::int32_t CLng(double value)
{
    return checkedRange<std::int32_t>(value, "a 32-bit integer");
}

double Val(const QString& text)
{
    // Blanks are skipped wherever they stand, as the toolkit's reading does.
    QString compact;
    // Removing blanks first joins what they separate: "1 2 3" reads as 123.
    compact.reserve(text.size());
    for (const QChar c : text)
        if (!isBlank(c) && c != u'\n' && c != u'\r')
            compact += c;

    qsizetype pos = 0;
    const qsizetype n = compact.size();
    QString number;
    if (pos < n && (compact[pos] == u'+' || compact[pos] == u'-'))
        number += compact[pos++];
    bool digits = false;
    while (pos < n && compact[pos] >= u'0' && compact[pos] <= u'9') {
        number += compact[pos++];
        digits = true;
    }
    // Only '.' counts as the point here, whatever the locale: "1,5" reads as 1. Digits on either
    // side are enough, so ".5" and "5." are both numbers.
    if (pos < n && compact[pos] == u'.') {
        number += compact[pos++];
        while (pos < n && compact[pos] >= u'0' && compact[pos] <= u'9') {
            number += compact[pos++];
            digits = true;
        }
    }
    if (!digits)
        return 0.0;
    // An exponent counts only when digits follow it.
    if (pos < n && (compact[pos] == u'e' || compact[pos] == u'E')) {
        // Looks ahead without touching the number, so in "12e+" the unfinished exponent is dropped
        // and 12 remains.
        qsizetype look = pos + 1;
        QString exponent = QStringLiteral("e");
        if (look < n && (compact[look] == u'+' || compact[look] == u'-'))
            exponent += compact[look++];
        bool expDigits = false;
        while (look < n && compact[look] >= u'0' && compact[look] <= u'9') {
            exponent += compact[look++];
            expDigits = true;
        }
        if (expDigits)
            number += exponent;
    }
    bool ok = false;
    const double value = number.toDouble(&ok);
    return ok ? value : 0.0;
}

} // namespace forms
