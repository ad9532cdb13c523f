// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms.h"
#include "support/local_zone.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

// Checks the pixel conversion, the time text and the current directory helper of forms against
// values worked out beforehand. The tests share no fixture, and the last one changes the process's
// current directory and has to put it back itself.
TEST(FormsTwips, FifteenToThePixelRoundedToTheNearest)
{
    // 8 / 15 is 0.53 and gives 1, 5 / 15 is 0.33 and gives 0, 850 / 15 is 56.67 and gives 57.
    const struct
    {
        double twips;
        int pixels;
    } rows[] = {{0, 0}, {15, 1}, {1815, 121}, {1770, 118}, {4700, 313}, {850, 57}, {5, 0}, {8, 1}, {-30, -2}};
    for (const auto& row : rows)
        EXPECT_EQ(forms::TwipsToPixels(row.twips), row.pixels) << row.twips;
    EXPECT_DOUBLE_EQ(forms::PixelsToTwips(40.5), 607.5);
}

TEST(FormsServices, TimeOfDayInTheSystemFormatWithoutAZone)
{
    const QString text = forms::TimeText(QTime(13, 5, 9));
    EXPECT_TRUE(text.contains(QStringLiteral("05"))) << qPrintable(text);
    EXPECT_TRUE(text.contains(QStringLiteral("09"))) << qPrintable(text);
    EXPECT_FALSE(text.contains(QStringLiteral("UTC"))) << qPrintable(text);
    EXPECT_EQ(text, text.trimmed());
}

TEST(FormsServices, TimeOfAMomentIsInTheZoneTheSystemHasWhenAsked)
{
    testsupport::LocalZone zone;
    if (!zone.whyNot().isEmpty())
        GTEST_SKIP() << qPrintable(zone.whyNot());
    // 2027-01-09 12:34:56 UTC
    const std::chrono::system_clock::time_point moment{std::chrono::seconds(1799498096)};
    ASSERT_TRUE(zone.set(0));
    EXPECT_EQ(forms::TimeText(moment), forms::TimeText(QTime(12, 34, 56)));
    // 12:34:56 UTC plus nine hours is 21:34:56; minus three and a half hours, below, it is
    // 9:04:56.
    ASSERT_TRUE(zone.set(9 * 3600));
    EXPECT_EQ(forms::TimeText(moment), forms::TimeText(QTime(21, 34, 56)));
    ASSERT_TRUE(zone.set(-(3 * 3600 + 30 * 60)));
    EXPECT_EQ(forms::TimeText(moment), forms::TimeText(QTime(9, 4, 56)));
    EXPECT_FALSE(qEnvironmentVariableIsSet("TZ"));
}

TEST(FormsServices, CurDirIsTheProcessCurrentDirectory)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString before = QDir::currentPath();
    ASSERT_TRUE(QDir::setCurrent(dir.path()));
    const QString seen = forms::CurDir();
    // Put back before dir is destroyed and its directory deleted, so that later tests do not run
    // in a directory that is gone.
    QDir::setCurrent(before);
    EXPECT_EQ(QDir(seen).canonicalPath(), QDir(dir.path()).canonicalPath());
}
