// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The arithmetic of the sampling loop: counter deltas, rates and the byte totals.

#include "platform/numbers.h"

#include <QString>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

namespace monitor {

// Bytes that passed between two readings of a 64-bit octet counter. Such a counter does not
// wrap in the life of a machine, so one that fell was reset (by its driver, or an interface
// made again under the same index), and what it reads now is what passed since.
inline std::uint64_t counterDelta(std::uint64_t now, std::uint64_t last)
{
    return now >= last ? now - last : now;
}

// kB/s of `delta` bytes over the time that passed; over exactly 500 ms this is
// delta / 1024 * 2, digit for digit.
inline double rateOf(std::uint64_t delta, std::chrono::nanoseconds elapsed)
{
    constexpr double NanosecondsPerSecond = 1e9;
    return static_cast<double>(delta) / 1024 * (NanosecondsPerSecond / static_cast<double>(elapsed.count()));
}

// The byte count a (never negative) plus b, stopping at the top of the range instead of
// wrapping.
inline std::int64_t saturatingAdd(std::int64_t a, std::uint64_t b)
{
    constexpr std::int64_t Top = std::numeric_limits<std::int64_t>::max();
    return b > static_cast<std::uint64_t>(Top - a) ? Top : a + static_cast<std::int64_t>(b);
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
