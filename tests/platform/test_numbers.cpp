// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/numbers.h"

#include <gtest/gtest.h>

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

using namespace forms;

namespace {

// Checks conversions between numbers and text against tables of expected results, in both
// directions. The fixture makes the C locale the default before each test, so a decimal point is
// expected whatever the machine is set to, and puts the previous default back afterwards. Tests
// that expect a comma switch the default themselves and rely on that restore. The writing tests
// use the same fixture under a second name, which gives them a suite of their own.
class CLocale : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A default-constructed QLocale takes the current default, so this has to come before
        // setDefault or the C locale would be saved instead.
        m_saved = QLocale();
        QLocale::setDefault(QLocale::c());
    }
    void TearDown() override { QLocale::setDefault(m_saved); }

private:
    QLocale m_saved;
};

using NumberTexts = CLocale;

TEST_F(NumberTexts, ShortestFormRoundedToOneDecimalAsTheMetersShowIt)
{
    const struct
    {
        double value;
        // 99 is a marker in this table: the value goes to NumText without being rounded first.
        int decimals;
        const char* text;
    } rows[] = {
        {3.75, 1, "3.8"},   // exact half, up to the even digit
        {11.25, 1, "11.2"}, // exact half, down to the even digit
        {1.953125, 1, "2"}, // no decimal part for whole numbers
        {0.25, 1, "0.2"},
        {0.75, 1, "0.8"},
        {2.5, 0, "2"},
        {3.5, 0, "4"},
        {-2.5, 0, "-2"},
        {10.759375, 99, "10.759375"},
        {123456789.0 / 1000000.0, 99, "123.456789"},
        {-0.04, 1, "0"}, // no minus zero
        {1234567890123.0, 99, "1234567890123"},
        {0.1 + 0.2, 99, "0.3"}, // 15 significant digits hide the binary noise
    };
    for (const auto& row : rows) {
        // Rounding and formatting are two steps: 1.953125 first becomes 2.0, and NumText then
        // writes it without a decimal part. A row can therefore fail through either function.
        const double v = row.decimals == 99 ? row.value : RoundHalfEven(row.value, row.decimals);
        EXPECT_EQ(NumText(v), QString::fromLatin1(row.text)) << row.value << " to " << row.decimals;
    }
    // A 64-bit integer argument, not a double; the value is the lowest a signed 32-bit number can
    // hold.
    EXPECT_EQ(NumText(std::int64_t{-2147483648LL}), QStringLiteral("-2147483648"));
}

TEST_F(NumberTexts, NeverTakeTheExponentForm)
{
    // The fifteen digits count from the first one that is not zero, so a third of 1e-7 keeps
    // fifteen threes after its leading zeros. 123456789012345.6 has sixteen digits and so rounds
    // to a whole number.
    const struct
    {
        double value;
        const char* text;
    } rows[] = {
        {1e-6, "0.000001"}, // a running total of one byte, in MB
        {4.2e-5, "0.000042"},
        {-4.2e-5, "-0.000042"},
        {0.0001, "0.0001"}, // the last value the short form wrote without one
        {1.0 / 3.0 * 1e-7, "0.0000000333333333333333"},
        {1e15, "1000000000000000"},
        {123456789012345678.0, "123456789012346000"}, // still 15 significant digits
        {-2.5e20, "-250000000000000000000"},
        {1.5e15, "1500000000000000"},
        {123456789012345.6, "123456789012346"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(NumText(row.value), QString::fromLatin1(row.text)) << row.value;

    // Switched after the loop, because the table expects points. The small value shows that the
    // comma is also used where the short form would have taken an exponent.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(NumText(1e-6), QStringLiteral("0,000001"));
}

// The digits are the C library's "%.15G" wherever that takes no exponent.
TEST_F(NumberTexts, WriteWhatPrintfWritesWithFifteenDigits)
{
    // 999999999999999 is the largest whole number that fits in fifteen digits.
    std::vector<double> values = {0.1, 0.5, 1.0, 2.5, 7.8, 12.25, 99.95, 1e14, 999999999999999.0, 0.001, -3.75};
    // Rates and totals as the meters write them: tenths, and megabytes to six places.
    for (int i = 1; i < 4000; ++i) {
        values.push_back(i / 10.0);
        values.push_back(i * 1234.5678 / 1048576.0);
        values.push_back(-i * 0.0007);
    }
    for (const double value : values) {
        char buffer[64];
        // snprintf follows the C library's own locale, which QLocale::setDefault does not change.
        std::snprintf(buffer, sizeof buffer, "%.15G", value);
        // %G turns to an exponent below 0.0001 and once rounding to fifteen digits reaches 1e15.
        // Such values have no plain form to compare with and are passed over.
        if (std::strchr(buffer, 'E') == nullptr) {
            EXPECT_EQ(NumText(value), QString::fromLatin1(buffer)) << buffer;
        }
    }
}

TEST_F(NumberTexts, UseTheLocaleDecimalSeparator)
{
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    EXPECT_EQ(NumText(3.8), QStringLiteral("3,8"));
    // No grouping either: German custom would otherwise give 1.234.567.
    EXPECT_EQ(NumText(1234567.0), QStringLiteral("1234567"));
}

TEST_F(CLocale, StrictConversionsAcceptNumbersWithBlanksAndRoundHalfToEven)
{
    EXPECT_EQ(CInt(QStringLiteral(" 12 ")), 12);
    EXPECT_EQ(CInt(QStringLiteral("612.5")), 612);
    EXPECT_EQ(CInt(QStringLiteral("613.5")), 614);
    EXPECT_EQ(CInt(QStringLiteral("-32768")), -32768);
    EXPECT_EQ(CByte(QStringLiteral("255")), 255);
    EXPECT_EQ(CByte(QStringLiteral("0")), 0);
    EXPECT_EQ(CLng(QStringLiteral("2147483647")), 2147483647);
    EXPECT_EQ(CLng(QStringLiteral("+15")), 15);
    EXPECT_DOUBLE_EQ(CDbl(QStringLiteral("123456789")), 123456789.0);
}

TEST_F(CLocale, StrictConversionsRefuseWhatIsNotANumberOrDoesNotFit)
{
    // Blanks are accepted around a number but not inside it, and neither hexadecimal nor exponent
    // forms count as numbers here. Val below is looser and reads "1 2 3" and "1e3".
    for (const char* text : {"?", "", "   ", "12abc", "1 2", "1..2", "-", ".", "0x10", "1e3"})
        EXPECT_THROW(CLng(QString::fromLatin1(text)), TypeMismatch) << text;
    // The range applies to the rounded value: 255.5 goes to the even 256 and no longer fits, while
    // 254.5 goes to 254 and does.
    for (const char* text : {"-1", "256", "255.5"})
        EXPECT_THROW(CByte(QString::fromLatin1(text)), Overflow) << text;
    EXPECT_EQ(CByte(QStringLiteral("254.5")), 254);
    EXPECT_THROW(CInt(QStringLiteral("32768")), Overflow);
    EXPECT_THROW(CInt(QStringLiteral("-32769")), Overflow);
    EXPECT_THROW(CLng(QStringLiteral("2147483648")), Overflow);
    // NaN comes in as a double, not as text, and counts as out of range instead of a type
    // mismatch.
    EXPECT_THROW(CLng(std::nan("")), Overflow);
}

TEST_F(CLocale, LeadingNumberReading)
{
    // Reading stops where the text no longer continues a number, and gives 0 if none has begun.
    // Blanks between digits are skipped, so "1 2 3" is 123. An exponent sign without digits is
    // dropped, so "1e" is 1.
    const struct
    {
        const char* text;
        double value;
    } rows[] = {
        {"12abc", 12},
        {" 12 ", 12},
        {"12.5", 12.5},
        {"abc", 0},
        {"", 0},
        {"-3.5kB", -3.5},
        {"1 2 3", 123},
        {"1e3", 1000},
        {"1e", 1},
        {".5", 0.5},
        {"2147483648", 2147483648.0},
        {"+7", 7},
        {"--1", 0},
    };
    for (const auto& row : rows)
        EXPECT_DOUBLE_EQ(Val(QString::fromLatin1(row.text)), row.value) << row.text;
}

} // namespace
