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

#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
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
    std::printf(
        "%d of %d rounds got at least one write through; counter at %lld; %lld temporary files left by cut writes\n",
        roundsWithProgress, Rounds, counter, static_cast<long long>(entriesOtherThanTheFile().size()));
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
