// SPDX-License-Identifier: GPL-3.0-or-later
// Reading a running total as a person may have edited it.

#include "monitor/counters.h"

#include "platform/numbers.h"

#include <QStringList>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

namespace monitor {

namespace {

constexpr std::int64_t LargestTotal = std::numeric_limits<std::int64_t>::max();

bool isGroupMark(QChar c)
{
    return c == QLatin1Char(',') || c == QLatin1Char('.') || c == QLatin1Char('\'') || c == QLatin1Char(' ');
}

// French-locale tools group with a no-break space or a narrow no-break space; they read
// as the blank they stand for.
constexpr char16_t NoBreakSpace = 0x00A0;
constexpr char16_t NarrowNoBreakSpace = 0x202F;

// The total as a person may have typed it: digits grouped by "," "." "'" or a blank
// ("7,777,777,777", "7 777 777 777"), one decimal mark that differs from the grouping
// ("1.234.567,0"), an exponent ("7.777777777e9"). A byte count has no fraction worth
// typing, so a lone "." or "," before exactly three digits groups, whichever it is
// ("7.777" and "7,777" are both 7777); before an exponent it is the decimal point. Worked out on the decimal digits, so a
// total of 19 digits stays exact; a fraction goes to the nearest whole byte, a half to
// the even one; above the range it stops at the top. Nothing when the text is no such
// number.
std::optional<std::int64_t> wholeBytesOf(QString text)
{
    text.replace(QChar(NoBreakSpace), QLatin1Char(' '));
    text.replace(QChar(NarrowNoBreakSpace), QLatin1Char(' '));
    if (text.startsWith(QLatin1Char('+')))
        text.remove(0, 1);
    long long exponent = 0;
    const qsizetype e = std::max(text.lastIndexOf(QLatin1Char('e')), text.lastIndexOf(QLatin1Char('E')));
    if (e >= 0) {
        bool ok = false;
        const QString power = text.mid(e + 1);
        exponent = power.toLongLong(&ok);
        if (!ok || power.isEmpty() || power.front().isSpace() || std::llabs(exponent) > 100000)
            return std::nullopt;
        text.truncate(e);
    }
    // Runs of digits and the single marks between them.
    QStringList runs;
    QString marks;
    QString run;
    for (const QChar c : std::as_const(text)) {
        if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) {
            run.append(c);
        } else if (isGroupMark(c) && !run.isEmpty()) {
            runs.append(run);
            marks.append(c);
            run.clear();
        } else {
            return std::nullopt;
        }
    }
    if (run.isEmpty())
        return std::nullopt;
    runs.append(run);

    // Which mark, if any, is the decimal one: the last, when it is "." or "," and unlike
    // the others, or a lone one before other than three digits or before an exponent.
    qsizetype groups = marks.size();
    if (!marks.isEmpty()) {
        const QChar last = marks.back();
        const bool othersAlike
            = std::all_of(marks.begin(), marks.end() - 1, [&](QChar c) { return c == marks.front(); });
        const bool canBeDecimal = last == QLatin1Char('.') || last == QLatin1Char(',');
        const bool allAlike = othersAlike && last == marks.front();
        if (allAlike && (marks.size() > 1 || (runs.back().size() == 3 && (e < 0 || !canBeDecimal))))
            groups = marks.size();
        else if (canBeDecimal && (marks.size() == 1 || (othersAlike && last != marks.front())))
            groups = marks.size() - 1;
        else
            return std::nullopt;
    }
    if (groups > 0) {
        // "1234,567" is no grouping; leading zeros may pad the first group.
        const QString padding = runs.front().chopped(std::min<qsizetype>(3, runs.front().size()));
        if (padding.count(QLatin1Char('0')) != padding.size())
            return std::nullopt;
        for (qsizetype i = 1; i <= groups; ++i) {
            if (runs[i].size() != 3)
                return std::nullopt;
        }
    }
    QString digits;
    for (qsizetype i = 0; i <= groups; ++i)
        digits += runs[i];
    const QString fraction = groups < runs.size() - 1 ? runs.back() : QString();

    // Move the point by the exponent, on the digits themselves.
    QString all = digits + fraction;
    long long point = static_cast<long long>(digits.size()) + exponent;
    if (point < 0) {
        all.prepend(QString(static_cast<qsizetype>(-point), QLatin1Char('0')));
        point = 0;
    }
    if (point > static_cast<long long>(all.size()))
        all.append(QString(static_cast<qsizetype>(point - all.size()), QLatin1Char('0')));
    QString whole = all.left(static_cast<qsizetype>(point));
    const QString rest = all.mid(static_cast<qsizetype>(point));
    while (whole.size() > 1 && whole.front() == QLatin1Char('0'))
        whole.remove(0, 1);
    if (whole.isEmpty())
        whole = QStringLiteral("0");
    constexpr qsizetype LargestDigits = 19;
    bool ok = whole.size() <= LargestDigits;
    std::uint64_t value = ok ? whole.toULongLong(&ok) : 0;
    if (!ok || value > static_cast<std::uint64_t>(LargestTotal))
        return LargestTotal;
    // Half-even on what lies behind the point.
    if (!rest.isEmpty() && rest.front() >= QLatin1Char('5')) {
        const bool exactHalf = rest.front() == QLatin1Char('5')
            && std::all_of(rest.begin() + 1, rest.end(), [](QChar c) { return c == QLatin1Char('0'); });
        if (!exactHalf || value % 2 == 1)
            ++value;
    }
    return static_cast<std::int64_t>(std::min(value, static_cast<std::uint64_t>(LargestTotal)));
}

} // namespace

std::optional<std::int64_t> parseTotal(const QString& text)
{
    const QString trimmed = text.trimmed();
    // Whole bytes exactly, beyond the 15 digits a double keeps.
    bool whole = false;
    const qlonglong bytes = trimmed.toLongLong(&whole);
    if (whole)
        return bytes >= 0 ? std::optional<std::int64_t>(bytes) : std::nullopt;
    if (const std::optional<std::int64_t> typed = wholeBytesOf(trimmed))
        return typed;
    double value = 0;
    try {
        value = forms::CDbl(text);
    } catch (const forms::TypeMismatch&) {
        return std::nullopt;
    } catch (const forms::Overflow&) {
        return std::nullopt;
    }
    value = forms::RoundHalfEven(value);
    // 2^63 itself is the first double outside the range.
    constexpr double Limit = 9223372036854775808.0;
    if (std::isnan(value) || value < 0)
        return std::nullopt;
    return value >= Limit ? LargestTotal : static_cast<std::int64_t>(value);
}

} // namespace monitor
