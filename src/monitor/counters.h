#pragma once
// The arithmetic of the sampling loop: counter deltas, rates and the byte totals.

#include "platform/numbers.h"

#include <QString>

#include <cmath>
#include <cstdint>
#include <optional>

namespace monitor {

// Bytes that passed between two readings of a 32-bit octet counter that the statistics
// hand out as signed: the unsigned difference is right across the wrap at 2^32 and across
// the sign change at 2^31 alike, and never negative.
inline std::uint32_t counterDelta(std::int32_t now, std::int32_t last)
{
    return static_cast<std::uint32_t>(now) - static_cast<std::uint32_t>(last);
}

// kB/s over one 500 ms tick.
inline double rateOf(std::uint32_t delta)
{
    return static_cast<double>(delta) / 1024 * 2;
}

// A 32-bit platform counter as the unsigned number it is.
inline QString counterText(std::int32_t value)
{
    return forms::NumText(static_cast<std::int64_t>(static_cast<std::uint32_t>(value)));
}

// The running total read from the settings, as whole bytes; nothing when the text is no
// number or out of range.
inline std::optional<std::int64_t> parseTotal(const QString& text)
{
    // Whole bytes exactly, beyond the 15 digits a double keeps.
    bool whole = false;
    const qlonglong bytes = text.trimmed().toLongLong(&whole);
    if (whole)
        return bytes >= 0 ? std::optional<std::int64_t>(bytes) : std::nullopt;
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
    if (!std::isfinite(value) || value >= Limit || value < 0)
        return std::nullopt;
    return static_cast<std::int64_t>(value);
}

// "123.456789MB" for 123456789 bytes.
inline QString megabytesText(std::int64_t bytes)
{
    constexpr double BytesPerMB = 1000000;
    return forms::NumText(static_cast<double>(bytes) / BytesPerMB) + QStringLiteral("MB");
}

} // namespace monitor
