// SPDX-License-Identifier: GPL-3.0-or-later
// A write replaces the whole file at once: whatever happens to the writer, and whenever,
// the file holds either what it held before or all of what was written.

#include "platform/profile.h"
#include "platform/profile_format.h"

#include "support/child_process.h"
#include "support/current_dir.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <random>
#include <string>
#include <thread>

namespace {

constexpr char FileName[] = "SettingsNet.INI";

std::string readAll(const char* path)
{
    QFile file(QString::fromLocal8Bit(path));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll().toStdString();
}

void writeAll(const char* path, const std::string& content)
{
    QFile file(QString::fromLocal8Bit(path));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(content.data(), static_cast<qint64>(content.size())), static_cast<qint64>(content.size()));
}

// Big enough that a write takes a while, so kills land in the middle of one.
std::string fileWithCounter(const std::string& counter)
{
    std::string content = "[Info]\r\nCreator=Quorrin\r\n";
    for (int i = 0; i < 2000; ++i)
        content += "; line " + std::to_string(i) + " of padding that a careless writer could cut\r\n";
    content += "[Adaptor1]\r\nTotalRecieved=" + counter + "\r\nSkin=ANALOGE\r\n";
    return content;
}

QStringList entriesOtherThanTheFile()
{
    QStringList entries = QDir(QStringLiteral(".")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    entries.removeAll(QLatin1String(FileName));
    return entries;
}

} // namespace

TEST(ProfileFileSafety, AWriterKilledAtRandomMomentsLeavesTheOldOrTheNewFile)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    writeAll(FileName, fileWithCounter("0"));

    constexpr int Rounds = 300;
    constexpr int LongestDelayMicroseconds = 3000;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delay(0, LongestDelayMicroseconds);
    // How many writes the child finishes before the random wait starts; with none, the
    // kill may also land before the first write begins.
    std::uniform_int_distribution<int> writesFirst(0, 2);

    long long counter = 0;
    int roundsWithProgress = 0;
    for (int round = 0; round < Rounds; ++round) {
        int ready[2];
        ASSERT_EQ(pipe(ready), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            close(ready[0]);
            // One byte before the first write and one after each, so the parent can let
            // a few through before it picks its moment.
            const char tick = 't';
            if (write(ready[1], &tick, 1) != 1)
                _exit(1);
            // Bounded in case the parent never comes to kill us.
            for (long long next = counter + 1; next < counter + 100'000; ++next) {
                WritePrivateProfileStringA("Adaptor1", "TotalRecieved", std::to_string(next).c_str(), FileName);
                if (write(ready[1], &tick, 1) != 1)
                    _exit(1);
            }
            _exit(0);
        }
        close(ready[1]);
        const int completed = writesFirst(random);
        bool started = true;
        for (int i = 0; i <= completed && started; ++i) {
            char tick = 0;
            started = read(ready[0], &tick, 1) == 1;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(delay(random)));
        kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        close(ready[0]);
        ASSERT_TRUE(started);

        const std::string content = readAll(FileName);
        const auto value = profile::findValue(content, "Adaptor1", "TotalRecieved");
        ASSERT_TRUE(value) << "round " << round << ": the file lost its counter (" << content.size() << " bytes)";
        const std::string text(*value);
        ASSERT_EQ(content, fileWithCounter(text)) << "round " << round << ": the file is neither old nor new";
        const long long now = std::stoll(text);
        ASSERT_GE(now, counter + completed) << "round " << round << ": a finished write was lost";
        if (now > counter)
            ++roundsWithProgress;
        counter = now;
    }
    const std::size_t left = static_cast<std::size_t>(entriesOtherThanTheFile().size());
    std::printf(
        "%d of %d rounds got at least one write through; counter at %lld; %zu temporary files left by cut writes\n",
        roundsWithProgress, Rounds, counter, left);

    // What the next start clears away: every one of them, and nothing else.
    const int directory = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    EXPECT_EQ(RemoveProfileTemporaries(directory, FileName), left);
    close(directory);
    EXPECT_EQ(entriesOtherThanTheFile().join(u' ').toStdString(), "");
    EXPECT_EQ(readAll(FileName), fileWithCounter(std::to_string(counter)));
}

// The settings directory is moved away and a link to another put in its place while a
// save is under way: the save ends in the directory it began in, renamed in or removed,
// and leaves nothing behind in either.
TEST(ProfileFileSafety, ADirectorySwappedForALinkDuringASaveKeepsNoTemporaryFile)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_EQ(mkdir("settings", 0700), 0);
    ASSERT_EQ(mkdir("other", 0700), 0);
    const std::string path = dir.path().toStdString() + "/settings/" + FileName;
    writeAll(path.c_str(), fileWithCounter("0"));
    const auto entries = [](const char* directory) {
        return QDir(QString::fromLatin1(directory))
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
            .join(u' ')
            .toStdString();
    };

    constexpr int Rounds = 40;
    int caught = 0;
    for (int round = 0; round < Rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const int watch = inotify_init1(IN_CLOEXEC);
        ASSERT_GE(watch, 0);
        ASSERT_GE(inotify_add_watch(watch, "settings", IN_CREATE), 0);
        std::fflush(nullptr);
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const std::string value = std::to_string(round + 1);
            _exit(WritePrivateProfileStringA("Adaptor1", "TotalRecieved", value.c_str(), path.c_str()) ? 0 : 1);
        }
        // Stopped the moment its new file appears, if it is not done by then.
        pollfd ready{watch, POLLIN, 0};
        ASSERT_EQ(poll(&ready, 1, 5000), 1) << "the save made no file";
        kill(child, SIGSTOP);
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, WUNTRACED), child);
        const bool stoppedMidway = WIFSTOPPED(status) && entries("settings") != FileName;
        close(watch);

        ASSERT_EQ(rename("settings", "moved"), 0);
        ASSERT_EQ(symlink("other", "settings"), 0);
        if (WIFSTOPPED(status)) {
            kill(child, SIGCONT);
            ASSERT_EQ(waitpid(child, &status, 0), child);
        }
        ASSERT_TRUE(WIFEXITED(status));
        if (stoppedMidway)
            ++caught;
        EXPECT_EQ(entries("moved"), FileName) << "a temporary file was left behind";
        EXPECT_EQ(entries("other"), "") << "the save wrote through the link";
        const std::string content = readAll("moved/SettingsNet.INI");
        const bool whole = content == fileWithCounter(std::to_string(round))
            || content == fileWithCounter(std::to_string(round + 1));
        EXPECT_TRUE(whole) << "the file is neither old nor new";

        ASSERT_EQ(unlink("settings"), 0);
        ASSERT_EQ(rename("moved", "settings"), 0);
        if (!whole)
            break;
        writeAll(path.c_str(), fileWithCounter(std::to_string(round + 1)));
    }
    std::printf("%d of %d saves were caught between their new file and its rename\n", caught, Rounds);
    if (caught == 0)
        GTEST_SKIP() << "no save was caught half-way on this machine";
}

// A real full disk: a small tmpfs in a mount namespace of the child's own.
TEST(ProfileFileSafety, AFullDiskChangesNothing)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string mountPoint = dir.path().toStdString();
    const int code = testsupport::runInChild([&mountPoint] {
        if (unshare(CLONE_NEWNS) != 0 || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return 2;
        if (mount("kelparo-full", mountPoint.c_str(), "tmpfs", 0, "size=512k") != 0 || chdir(mountPoint.c_str()) != 0)
            return 2;
        const std::string before = fileWithCounter("7");
        QFile seed{QString::fromLatin1(FileName)};
        if (!seed.open(QIODevice::WriteOnly | QIODevice::Truncate)
            || seed.write(before.data(), static_cast<qint64>(before.size())) != static_cast<qint64>(before.size()))
            return 3;
        seed.close();

        QFile filler(QStringLiteral("filler"));
        if (!filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
            return 3;
        const std::string block(4096, 'f');
        while (filler.write(block.data(), static_cast<qint64>(block.size())) > 0) {
        }
        filler.close();

        if (WritePrivateProfileStringA("Adaptor1", "TotalRecieved", "8", FileName) != FALSE_)
            return 4; // a failure reported as success
        if (readAll(FileName) != before)
            return 5;
        if (entriesOtherThanTheFile() != QStringList{QStringLiteral("filler")})
            return 6; // half a new file left behind
        QFile::remove(QStringLiteral("filler"));
        if (WritePrivateProfileStringA("Adaptor1", "TotalRecieved", "8", FileName) == FALSE_)
            return 7;
        return readAll(FileName) == fileWithCounter("8") ? 0 : 8;
    });
    if (code == 2)
        GTEST_SKIP() << "cannot mount a small file system here (needs root and mount namespaces)";
    EXPECT_EQ(code, 0);
}
