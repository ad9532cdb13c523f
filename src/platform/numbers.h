// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Number texts and conversions as the forms toolkit gives them: shortest decimal
// texts, rounding with an exact half to the even neighbour, strict conversions of a
// text to an integer type, and the forgiving leading-number reading.

#include <QString>

#include <cstdint>
#include <stdexcept>

namespace forms {

// A text that is not a number where one is needed.
class TypeMismatch final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A number that does not fit the type it is converted to.
class Overflow final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// A division by zero inside an operation (a full scale of 0, for one).
class DivisionByZero final : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// Nearest value with the given number of decimals, an exact half to the even neighbour.
double RoundHalfEven(double value, int decimals = 0);

// Shortest decimal form: no grouping, at most 15 significant digits, no decimal part
// for whole numbers, the locale's decimal separator, a leading minus, never an exponent.
QString NumText(double value);
QString NumText(std::int64_t value);
inline QString NumText(int value)
{
    return NumText(static_cast<std::int64_t>(value));
}
inline QString NumText(unsigned value)
{
    return NumText(static_cast<std::int64_t>(value));
}

// Strict conversions: blanks around the number allowed, a fraction rounded half to
// even; anything else throws TypeMismatch, a value out of range throws Overflow.
double CDbl(const QString& text);
std::uint8_t CByte(const QString& text);
std::int16_t CInt(const QString& text);
std::int32_t CLng(const QString& text);
// The same range checks for a number already in hand.
std::uint8_t CByte(double value);
std::int16_t CInt(double value);
std::int32_t CLng(double value);

// The leading number of a text: blanks skipped, reading stops at the first character
// that cannot continue the number, 0 when the text does not begin with one.
double Val(const QString& text);

} // namespace forms
