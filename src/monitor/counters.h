#pragma once
// The arithmetic of the sampling loop: counter deltas, rates and the byte totals.

#include <QString>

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
QString counterText(std::int32_t value);

// The running total read from the settings, as whole bytes; nothing when the text is no
// number or out of range.
std::optional<std::int64_t> parseTotal(const QString& text);

// "123.456789MB" for 123456789 bytes.
QString megabytesText(std::int64_t bytes);

} // namespace monitor
