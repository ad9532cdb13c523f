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

// The running total read from the settings, as whole bytes (blanks, leading zeros, digit
// grouping and whole exponent forms included; above the range it stops at the top);
// nothing when the text is no number of bytes.
std::optional<std::int64_t> parseTotal(const QString& text);

// "123.456789MB" for 123456789 bytes.
inline QString megabytesText(std::int64_t bytes)
{
    constexpr double BytesPerMB = 1000000;
    return forms::NumText(static_cast<double>(bytes) / BytesPerMB) + QStringLiteral("MB");
}

} // namespace monitor
