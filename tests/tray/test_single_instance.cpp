// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per settings file: a second claim on the same file fails and asks the
// first for its menu; another file is another instance; a lock whose holder was killed
// never blocks a start.

#include "tray/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <csignal>
#include <sys/wait.h>
#include <unistd.h>

namespace {

class SingleInstanceTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_runtime.isValid() && m_settings.isValid());
        m_savedRuntime = qgetenv("XDG_RUNTIME_DIR");
        qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    }
    void TearDown() override { qputenv("XDG_RUNTIME_DIR", m_savedRuntime); }

    QString settingsFile() const { return m_settings.filePath(QStringLiteral("SettingsNet.INI")); }

    // Runs the event loop until `done` holds, at most two seconds.
    template <class Predicate> static bool waitFor(Predicate done)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        return done();
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_settings;

private:
    QByteArray m_savedRuntime;
};

TEST_F(SingleInstanceTest, ASecondStartOnTheSameFileAsksTheFirstForItsMenu)
{
    SingleInstance first(settingsFile());
    int menus = 0;
    QObject::connect(&first, &SingleInstance::menuRequested, &first, [&menus] { ++menus; });
    ASSERT_TRUE(first.claim());

    // The same file by another spelling of its path, and through a link to its folder.
    const QString linked = m_runtime.filePath(QStringLiteral("link"));
    ASSERT_TRUE(QFile::link(m_settings.path(), linked));
    const QStringList paths{settingsFile(), m_settings.path() + QStringLiteral("/./SettingsNet.INI"),
                            linked + QStringLiteral("/SettingsNet.INI")};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        const int before = menus;
        SingleInstance second(path);
        EXPECT_FALSE(second.claim());
        EXPECT_TRUE(waitFor([&] { return menus == before + 1; })) << "the first was not asked for its menu";
    }

    EXPECT_TRUE(first.lockFilePath().startsWith(m_runtime.path() + u'/'));
    EXPECT_TRUE(QDir(m_settings.path()).isEmpty()) << "nothing is left beside the settings file";
}

TEST_F(SingleInstanceTest, AnotherSettingsFileIsAnotherInstance)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    SingleInstance first(settingsFile());
    SingleInstance other(elsewhere.filePath(QStringLiteral("SettingsNet.INI")));
    EXPECT_TRUE(first.claim());
    EXPECT_TRUE(other.claim());
    EXPECT_NE(first.lockFilePath(), other.lockFilePath());
}

TEST_F(SingleInstanceTest, TheLockGoesWithTheInstance)
{
    QString lock;
    {
        SingleInstance first(settingsFile());
        ASSERT_TRUE(first.claim());
        lock = first.lockFilePath();
        EXPECT_TRUE(QFile::exists(lock));
    }
    EXPECT_FALSE(QFile::exists(lock));
    SingleInstance next(settingsFile());
    EXPECT_TRUE(next.claim());
}

TEST_F(SingleInstanceTest, ALockLeftByAKilledInstanceNeverBlocksAStart)
{
    for (const bool reaped : {true, false}) {
        SCOPED_TRACE(reaped ? "killed and reaped" : "killed, not yet reaped");
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            SingleInstance holder(settingsFile());
            const char answer = holder.claim() ? 'y' : 'n';
            [[maybe_unused]] const ssize_t written = ::write(ready[1], &answer, 1);
            for (;;)
                ::pause(); // until the kill
        }
        ::close(ready[1]);
        char answer = 0;
        ASSERT_EQ(::read(ready[0], &answer, 1), 1);
        ::close(ready[0]);
        ASSERT_EQ(answer, 'y') << "the child could not take the lock";

        ::kill(child, SIGKILL);
        if (reaped) {
            ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        } else {
            // Dead, but its process id still answers until its parent reaps it.
            for (int tries = 0; tries < 200; ++tries) {
                if (QFile(QStringLiteral("/proc/%1/exe").arg(child)).symLinkTarget().isEmpty())
                    break;
                ::usleep(10000);
            }
        }
        {
            SingleInstance next(settingsFile());
            EXPECT_TRUE(QFile::exists(next.lockFilePath())) << "the killed instance left its lock";
            EXPECT_TRUE(next.claim());
            // And it answers the next start itself.
            int menus = 0;
            QObject::connect(&next, &SingleInstance::menuRequested, &next, [&menus] { ++menus; });
            SingleInstance third(settingsFile());
            EXPECT_FALSE(third.claim());
            EXPECT_TRUE(waitFor([&] { return menus == 1; }));
        }
        if (!reaped)
            ::waitpid(child, nullptr, 0);
    }
}

} // namespace
