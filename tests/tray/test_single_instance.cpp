// SPDX-License-Identifier: GPL-3.0-or-later
// One instance per settings file: a second claim on the same file fails and asks the
// first for its menu; another file is another instance; a lock whose holder was killed
// never blocks a start, one whose holder lives and hangs always does; callers that say nothing or nonsense neither stall the running
// instance nor open its menu.

#include "tray/single_instance.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Pits SingleInstance objects against one another inside a temporary runtime folder, so no test
// meets the user's own running instance. The fixture redirects XDG_RUNTIME_DIR before a test body
// builds its first object and puts it back afterwards. Claims, connections and menu requests
// mostly share one thread, so the running instance hears its callers when waitFor or processEvents
// turns the event loop. The killed-holder test forks a real process instead, because a normal
// destructor would clean up.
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

    // Runs the event loop until `done` holds, at most `limit` ms.
    template <class Predicate> static bool waitFor(Predicate done, int limit = 2000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < limit)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // Asks once more after the loop, so success in the last slice still counts. A predicate
        // must therefore stay true once it has held.
        return done();
    }

    QTemporaryDir m_runtime;
    QTemporaryDir m_settings;

private:
    QByteArray m_savedRuntime;
};

// A caller on the running instance's socket that never waits; -1 when it cannot connect.
int connectRaw(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Equality is refused too: the name needs one byte left over for the terminating zero, which
    // the zeroed struct supplies.
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return -1;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    // Non-blocking because the accepting side runs in this same thread: a connect that waited on a
    // full backlog would wait forever.
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0)
        return fd;
    if (fd >= 0)
        ::close(fd);
    return -1;
}

// A holder in a process of its own: `hold` runs there and says whether it took the lock,
// and the child then waits for its kill (what it holds stays held). Its process id, or -1
// when it could not be made or took nothing.
template <class Hold> pid_t holderProcess(Hold hold)
{
    int ready[2];
    if (::pipe(ready) != 0)
        return -1;
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        const char answer = hold() ? 'y' : 'n';
        [[maybe_unused]] const ssize_t written = ::write(ready[1], &answer, 1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char answer = 0;
    const bool held = child > 0 && ::read(ready[0], &answer, 1) == 1 && answer == 'y';
    ::close(ready[0]);
    if (child > 0 && !held) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return held ? child : -1;
}

// The running instance hung up on this caller (with what it sent still unread, a reset).
bool hungUp(int fd)
{
    char byte = 0;
    // Takes one byte off the stream if there is one. An open but quiet connection gives EAGAIN,
    // which counts as not hung up. After a reset is reported once, later reads return 0, so a
    // repeated call still answers true.
    const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
    return got == 0 || (got < 0 && errno == ECONNRESET);
}

TEST_F(SingleInstanceTest, ASecondStartOnTheSameFileAsksTheFirstForItsMenu)
{
    SingleInstance first(settingsFile());
    int menus = 0;
    QObject::connect(&first, &SingleInstance::menuRequested, &first, [&menus] { ++menus; });
    ASSERT_TRUE(first.claim());

    // The same file by another spelling of its path, and through a link to its folder.
    const QString linked = m_runtime.filePath(QStringLiteral("link"));
    // The link lives in the runtime folder, since the settings folder must be empty at the end of
    // the test.
    ASSERT_TRUE(QFile::link(m_settings.path(), linked));
    const QStringList paths{settingsFile(), m_settings.path() + QStringLiteral("/./SettingsNet.INI"),
                            linked + QStringLiteral("/SettingsNet.INI")};
    for (const QString& path : paths) {
        SCOPED_TRACE(path.toStdString());
        // Taken before the claim, so the request is counted whenever during the claim or the wait
        // it arrives.
        const int before = menus;
        SingleInstance second(path);
        EXPECT_FALSE(second.claim());
        EXPECT_TRUE(waitFor([&] { return menus == before + 1; })) << "the first was not asked for its menu";
    }

    EXPECT_TRUE(first.lockFilePath().startsWith(m_runtime.path() + u'/'));
    // The settings file itself is never created, so these claims also show that a path with no
    // file behind it works.
    EXPECT_TRUE(QDir(m_settings.path()).isEmpty()) << "nothing is left beside the settings file";
}

TEST_F(SingleInstanceTest, AnotherSettingsFileIsAnotherInstance)
{
    QTemporaryDir elsewhere;
    ASSERT_TRUE(elsewhere.isValid());
    SingleInstance first(settingsFile());
    // Same file name in a different folder: a lock named after the file name alone would make this
    // claim fail.
    SingleInstance other(elsewhere.filePath(QStringLiteral("SettingsNet.INI")));
    EXPECT_TRUE(first.claim());
    EXPECT_TRUE(other.claim());
    EXPECT_NE(first.lockFilePath(), other.lockFilePath());
}

TEST_F(SingleInstanceTest, TheLockAndTheSocketGoWithTheInstance)
{
    QString lock;
    QString socket;
    {
        SingleInstance first(settingsFile());
        ASSERT_TRUE(first.claim());
        // Both paths are copied out now, as they are checked after the instance is gone.
        lock = first.lockFilePath();
        socket = first.serverPath();
        EXPECT_TRUE(QFile::exists(lock));
        struct stat status
        { };
        // lstat does not follow links, so the path itself has to be the socket.
        ASSERT_EQ(::lstat(QFile::encodeName(socket).constData(), &status), 0);
        EXPECT_TRUE(S_ISSOCK(status.st_mode));
        EXPECT_EQ(status.st_mode & 0777, 0700u) << "only the user may reach the running instance";
        // QDir::System is needed for the listing to include sockets; without it the count would be
        // 1.
        EXPECT_EQ(QDir(m_runtime.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System).size(), 2)
            << "the lock and the socket, nothing half-made";
    }
    EXPECT_FALSE(QFile::exists(lock));
    EXPECT_FALSE(QFileInfo(socket).exists());
    SingleInstance next(settingsFile());
    EXPECT_TRUE(next.claim());
}

TEST_F(SingleInstanceTest, ALockLeftByAKilledInstanceNeverBlocksAStart)
{
    for (const bool reaped : {true, false}) {
        SCOPED_TRACE(reaped ? "killed and reaped" : "killed, not yet reaped");
        const pid_t child = holderProcess([this] { return (new SingleInstance(settingsFile()))->claim(); });
        ASSERT_GT(child, 0) << "the child could not take the lock";

        ::kill(child, SIGKILL);
        if (reaped) {
            ASSERT_EQ(::waitpid(child, nullptr, 0), child);
        } else {
            // Dead, but its process id still answers until its parent reaps it. Waited for
            // without reaping: a sanitizer build under load takes seconds to die.
            siginfo_t info = {};
            ASSERT_EQ(::waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
        }
        {
            SingleInstance next(settingsFile());
            EXPECT_TRUE(QFile::exists(next.lockFilePath())) << "the killed instance left its lock";
            EXPECT_TRUE(QFileInfo(next.serverPath()).exists()) << "the killed instance left its socket";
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

TEST_F(SingleInstanceTest, AHolderThatHangsKeepsItsLockAndANewStartEnds)
{
    // An instance that holds the lock but never listens (stopped, or stuck before its
    // socket): the start waits for it a moment, then ends rather than run beside it.
    const pid_t child = holderProcess([this] {
        const QString lock = SingleInstance(settingsFile()).lockFilePath();
        const int fd = ::open(QFile::encodeName(lock).constData(), O_RDWR | O_CREAT, 0600);
        return fd >= 0 && ::flock(fd, LOCK_EX) == 0;
    });
    ASSERT_GT(child, 0) << "the child could not take the lock";
    {
        SingleInstance next(settingsFile());
        EXPECT_FALSE(next.claim()) << "a start beside a living holder";
    }
    EXPECT_TRUE(QFile::exists(SingleInstance(settingsFile()).lockFilePath())) << "the holder's lock was removed";
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    SingleInstance after(settingsFile());
    EXPECT_TRUE(after.claim()) << "the lock outlived its holder";
}

TEST_F(SingleInstanceTest, AStartWithAnotherOrNoRuntimeDirectoryStillFindsTheFileTaken)
{
    // A start from the menu and one from su, sudo or ssh share the file but not the
    // runtime directory: the lock on the settings directory keeps them apart all the same.
    const pid_t child = holderProcess([this] { return (new SingleInstance(settingsFile()))->claim(); });
    ASSERT_GT(child, 0) << "the first instance could not claim the file";
    const QByteArray files = QDir(m_settings.path()).entryList(QDir::AllEntries | QDir::Hidden).join(u' ').toUtf8();

    QTemporaryDir otherRuntime;
    ASSERT_TRUE(otherRuntime.isValid());
    struct Case
    {
        const char* what;
        std::optional<QByteArray> runtime;
    };
    const Case cases[] = {
        {"another runtime directory", otherRuntime.path().toUtf8()},
        {"no runtime directory set", std::nullopt},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        if (row.runtime)
            qputenv("XDG_RUNTIME_DIR", *row.runtime);
        else
            qunsetenv("XDG_RUNTIME_DIR");
        SingleInstance second(settingsFile());
        ASSERT_FALSE(second.serverPath().startsWith(m_runtime.path())) << "the runtime directory did not change";
        testing::internal::CaptureStderr();
        const bool claimed = second.claim();
        const std::string said = testing::internal::GetCapturedStderr();
        EXPECT_FALSE(claimed) << "two instances on one settings file";
        EXPECT_NE(said.find("already running on " + settingsFile().toStdString()), std::string::npos) << said;
        EXPECT_NE(said.find("runtime directory"), std::string::npos) << said;
        EXPECT_EQ(second.lockedDirectory(), -1);
    }
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
    EXPECT_EQ(QDir(m_settings.path()).entryList(QDir::AllEntries | QDir::Hidden).join(u' ').toUtf8(), files)
        << "the refused starts touched the settings directory";

    // Once the first has gone, a start from anywhere runs.
    ::kill(child, SIGKILL);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    qputenv("XDG_RUNTIME_DIR", otherRuntime.path().toUtf8());
    SingleInstance after(settingsFile());
    EXPECT_TRUE(after.claim());
    EXPECT_GE(after.lockedDirectory(), 0);
    qputenv("XDG_RUNTIME_DIR", m_runtime.path().toUtf8());
}

TEST_F(SingleInstanceTest, AReadOnlyDirectoryIsLockedAndOneThatCannotBeListedFallsBackToTheRuntimeLock)
{
    if (::geteuid() != 0)
        GTEST_SKIP() << "needs root to run as another user with a directory of that user's";
    constexpr uid_t Nobody = 65534;
    struct Case
    {
        const char* what;
        mode_t mode;
        bool directoryLocked;
    };
    const Case cases[] = {
        {"read-only", 0555, true},
        {"searchable and writable, not readable", 0311, false},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        QTemporaryDir runtime;
        QTemporaryDir settings;
        ASSERT_TRUE(runtime.isValid() && settings.isValid());
        const QByteArray runtimePath = QFile::encodeName(runtime.path());
        const QByteArray settingsPath = QFile::encodeName(settings.path());
        ASSERT_EQ(::chown(runtimePath.constData(), Nobody, Nobody), 0);
        ASSERT_EQ(::chown(settingsPath.constData(), Nobody, Nobody), 0);
        ASSERT_EQ(::chmod(settingsPath.constData(), row.mode), 0);
        const QString file = settings.filePath(QStringLiteral("SettingsNet.INI"));
        // In a child, as that user: 'y' when it holds the file the way the row expects
        // and a second start there is refused.
        const pid_t child = holderProcess([&] {
            if (::setgid(Nobody) != 0 || ::setuid(Nobody) != 0)
                return false;
            qputenv("XDG_RUNTIME_DIR", runtimePath);
            auto* first = new SingleInstance(file);
            if (!first->claim() || (first->lockedDirectory() >= 0) != row.directoryLocked)
                return false;
            SingleInstance second(file);
            return !second.claim();
        });
        EXPECT_GT(child, 0) << "the directory was not held as expected";
        if (child > 0) {
            ::kill(child, SIGKILL);
            ::waitpid(child, nullptr, 0);
        }
        ::chmod(settingsPath.constData(), 0700);
    }
}

TEST_F(SingleInstanceTest, CallersThatSayNothingOrNonsenseAreDroppedAndOpenNoMenu)
{
    SingleInstance first(settingsFile());
    int menus = 0;
    QObject::connect(&first, &SingleInstance::menuRequested, &first, [&menus] { ++menus; });
    ASSERT_TRUE(first.claim());

    struct Case
    {
        const char* what;
        // Carries its own length, so the row starting with a zero byte sends all 7 bytes.
        QByteArray says;
        bool hangsOn; // keeps its end open after it spoke
        // Requests this caller should add: 1 even when it sends the line twice, as what follows
        // the first line is ignored.
        int menus;
    };
    const Case cases[] = {
        {"says nothing", {}, true, 0},
        {"says another line", "open\n", true, 0},
        {"says the word in capitals", "MENU\n", true, 0},
        {"ends its line the other way", "menu\r\n", true, 0},
        {"says bytes that are no text", QByteArray("\0\xffmenu\n", 7), true, 0},
        {"talks on without a line end", QByteArray(4096, 'm'), true, 0},
        {"goes half-way through the word", "me", false, 0},
        {"goes before the line end", "menu", false, 0},
        {"says the line twice", "menu\nmenu\n", true, 1},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.what);
        const int before = menus;
        const int fd = connectRaw(first.serverPath());
        ASSERT_GE(fd, 0);
        if (!row.says.isEmpty()) {
            // The socket is non-blocking, so the count checks that the whole message went out in
            // one call. MSG_NOSIGNAL turns a closed peer into an error instead of a fatal SIGPIPE.
            ASSERT_EQ(::send(fd, row.says.constData(), static_cast<std::size_t>(row.says.size()), MSG_NOSIGNAL),
                      row.says.size());
        }
        // Ends the sending half alone, so the instance sees end of input while this side can still
        // watch for the hang-up.
        if (!row.hangsOn)
            ::shutdown(fd, SHUT_WR);
        // A silent caller that stays connected gives the instance nothing to react to, hence the
        // longer limit.
        EXPECT_TRUE(waitFor([fd] { return hungUp(fd); }, 5000)) << "the caller was never dropped";
        ::close(fd);
        // The result is ignored because the comparison below decides. For rows expecting 0 this
        // returns at once, and the extra event pass gives an unwanted request a chance to show.
        waitFor([&] { return menus == before + row.menus; });
        QCoreApplication::processEvents();
        EXPECT_EQ(menus, before + row.menus);
    }

    // More callers than it hears at once, all silent: each is dropped or turned away.
    std::vector<int> crowd;
    // Turning the event loop after each connect lets the instance take callers in as they come, so
    // the backlog does not fill and refuse one.
    for (int i = 0; i < 20; ++i) {
        const int fd = connectRaw(first.serverPath());
        ASSERT_GE(fd, 0);
        crowd.push_back(fd);
        QCoreApplication::processEvents();
    }
    // Waiting on one caller runs the loop for the whole crowd, so the limits rarely add up.
    for (const int fd : crowd) {
        EXPECT_TRUE(waitFor([fd] { return hungUp(fd); }, 5000));
        ::close(fd);
    }

    // After all that, a second start is still heard.
    const int before = menus;
    SingleInstance second(settingsFile());
    EXPECT_FALSE(second.claim());
    EXPECT_TRUE(waitFor([&] { return menus == before + 1; }));
}

} // namespace
