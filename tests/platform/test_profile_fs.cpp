// SPDX-License-Identifier: GPL-3.0-or-later
// The profile file on real file systems: full ones, links and modes of other users, huge
// and foreign files. What needs root (mounts, other owners) runs in forked children and
// skips with a sentence when the machine does not allow it.

#include "platform/profile.h"
#include "platform/profile_format.h"

#include "support/child_process.h"
#include "support/current_dir.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sched.h>
#include <sys/inotify.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace std::string_literals;

namespace {

// The left-over names in the clean-up test spell this name out in full, so changing it here means
// changing those strings too.
constexpr char FileName[] = "SettingsNet.INI";
// Given back by a child that is refused a namespace or a mount. The two disk tests turn it into a
// skip, since it says something about the machine and nothing about the profile code.
constexpr int CannotMount = 90;

// A file that cannot be opened reads as "<missing>", so it differs from an empty one, which reads
// as "". A dangling link and a loop of links read as "<missing>" too, because opening follows
// links.
std::string readAll(const std::string& path)
{
    QFile file(QFile::decodeName(path.c_str()));
    if (!file.open(QIODevice::ReadOnly))
        return "<missing>";
    return file.readAll().toStdString();
}

// Rewrites the file in place instead of replacing it, so an existing file keeps its inode, owner
// and mode. Both the open and the full byte count must succeed.
bool writeAll(const std::string& path, const std::string& content)
{
    QFile file(QFile::decodeName(path.c_str()));
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        && file.write(content.data(), static_cast<qint64>(content.size())) == static_cast<qint64>(content.size());
}

// The default "?" comes back for a key that is not there as well as for a file that is refused, so
// the tests use it to mean "nothing was read".
std::string get(const char* section, const char* key, const std::string& fileName)
{
    std::array<char, 256> buffer{};
    const DWORD copied = GetPrivateProfileStringA(section, key, "?", buffer.data(), 255, fileName.c_str());
    // The returned count sets the length, so the string does not depend on a closing NUL in the
    // buffer.
    return {buffer.data(), copied};
}

BOOL put(const char* section, const char* key, const char* value, const std::string& fileName)
{
    return WritePrivateProfileStringA(section, key, value, fileName.c_str());
}

// Names in a directory other than the ones given: what a failed write left behind.
std::vector<std::string> strayEntries(const std::string& directory, const std::vector<std::string>& expected)
{
    std::vector<std::string> stray;
    // Hidden is needed because the temporary files start with a dot, and System because QDir
    // otherwise leaves out FIFOs and dangling links.
    const QStringList entries = QDir(QString::fromStdString(directory))
                                    .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& entry : entries) {
        // mkfs.ext4 makes lost+found at the root of a new file system, so it is no sign of a
        // failed save.
        if (std::find(expected.begin(), expected.end(), entry.toStdString()) == expected.end()
            && entry != QLatin1String("lost+found"))
            stray.push_back(entry.toStdString());
    }
    return stray;
}

// The file of the report: a first run's three sections, adapter 2 with a large total,
// 446 bytes; `padding` comment lines make it span several blocks.
std::string settingsFile(int padding = 0)
{
    // Without padding the text fits in one 4096-byte block. With 150 padding lines it takes three,
    // so a save can also run out of room part of the way through.
    std::string content = "[Info]\r\nCreator=Quorrin\r\nEmail=quorrin@example.org\r\n";
    for (int i = 0; i < padding; ++i)
        content += "; padding line " + std::to_string(i) + " that makes the file span more blocks\r\n";
    for (int n = 1; n <= 3; ++n) {
        // Adapter 2's total has ten digits, as has the 7777778000 that is later written over it,
        // so the old and the new file have the same size and need the same number of blocks.
        content += "[Adaptor" + std::to_string(n) + "]\r\nMaxUploadSpeed=10\r\nMaxDownloadSpeed=15\r\nTotalRecieved="
            + (n == 2 ? "7777777777"s : "0"s) + "\r\nTotalSend=0\r\nShowWindow=1\r\nposX=500\r\nposY="
            + std::to_string(500 + 200 * n) + "\r\nSkin=ANALOGE\r\n";
    }
    return content;
}

// Counts the blocks an unprivileged writer may use, in units of f_frsize. A failed statvfs counts
// as a full disk, which ends both loops in fillTo.
unsigned long long freeBlocks(const std::string& directory)
{
    // The word struct is required: statvfs is also the name of a function, which would hide the
    // type.
    struct statvfs info
    { };
    return statvfs(directory.c_str(), &info) == 0 ? info.f_bavail : 0;
}

// Reads f_frsize because that is the unit f_bavail is counted in. The fallback of 4096 keeps a
// failed call from giving a divisor of zero.
unsigned long blockSize(const std::string& directory)
{
    struct statvfs info
    { };
    return statvfs(directory.c_str(), &info) == 0 ? info.f_frsize : 4096;
}

// Fills the file system with "filler" until at most `wanted` blocks are free; gives back
// how many are free then (metadata can take one more than the data asked for).
unsigned long long fillTo(const std::string& directory, unsigned long long wanted)
{
    // If the filler cannot be made, nothing is filled and the caller gets the true count of free
    // blocks, which its checks go by.
    const int fd = ::open((directory + "/filler").c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return freeBlocks(directory);
    const unsigned long block = blockSize(directory);
    const std::string chunk(block, 'f');
    // Most of it at once, then a block at a time so that we stop exactly.
    while (freeBlocks(directory) > wanted + 64) {
        // The last 32 blocks are held back for the slow loop, as metadata may take some as well.
        // With 500 free and 1 wanted, this writes 467 blocks and leaves about 33, which is below
        // the limit of 65, so the loop ends.
        const std::string big(block * (freeBlocks(directory) - wanted - 32), 'f');
        // The fsync makes the file system settle the blocks it has put off allocating, so that the
        // next count is a true one. A short write is no error here, since the loop measures again.
        if (::write(fd, big.data(), big.size()) <= 0 || ::fsync(fd) != 0)
            break;
    }
    // One block for each pass, each synced and counted, so the filling does not run past the mark
    // by more than the metadata a block brings with it.
    while (freeBlocks(directory) > wanted) {
        // Here a short write does end the filling: less than one block was left.
        if (::write(fd, chunk.data(), chunk.size()) != static_cast<ssize_t>(chunk.size()) || ::fsync(fd) != 0)
            break;
    }
    ::close(fd);
    // Measured afresh rather than assumed to be `wanted`, because an early break leaves more free
    // and metadata can leave less.
    return freeBlocks(directory);
}

// One save of adapter 2's total at each fill level on the mounted file system at `mount`;
// 0 when every level held, otherwise a code naming the level and what went wrong.
int savesOnAFillingDisk(const std::string& mount)
{
    // The spare blocks are added to what the new file needs. The -1000 is simply far below any
    // need here, so that the sum is cut off at zero.
    const struct Level
    {
        const char* what;
        int spare; // blocks free beyond what the new file needs; -1 is one block short
    } levels[]
        = {{"full to the last block", -1000}, {"one block short", -1}, {"exactly enough", 0}, {"room to spare", 8}};
    int row = 0;
    // The same four levels are run for a file of one 4096-byte block and for one of three.
    for (const int padding : {0, 150}) {
        for (const Level& level : levels) {
            // Rows count on across both paddings, from 1 to 8: "one block short" is row 2 for the
            // small file and row 6 for the padded one.
            ++row;
            const std::string path = mount + "/" + FileName;
            // The filler of the level before has to go first, or there might be no room to lay
            // down the old file.
            QFile::remove(QString::fromStdString(mount + "/filler"));
            const std::string before = settingsFile(padding);
            if (!writeAll(path, before))
                return 100 * row + 9;
            ::sync();
            // The expected text is worked out in memory from the same old content, so what is on
            // the disk can be compared byte for byte with the only two states allowed.
            const std::string after = *profile::withValue(before, "Adaptor2", "TotalRecieved", "7777778000");
            const unsigned long block = blockSize(mount);
            // Rounds up to whole blocks: the padded file of 8892 bytes takes 3 blocks of 4096, or
            // 9 of 1024.
            const long long needed = static_cast<long long>((after.size() + block - 1) / block);
            // With 3 blocks needed, the levels ask for 0, 2, 3 and 11 free blocks. With 1 needed,
            // the first two levels both come down to 0.
            const long long wanted = std::max(0LL, needed + level.spare);
            // The checks below use this measured number, not `wanted`, as the filling may not stop
            // exactly there.
            const auto free = static_cast<long long>(fillTo(mount, static_cast<unsigned long long>(wanted)));

            const BOOL saved = put("Adaptor2", "TotalRecieved", "7777778000", path);
            const std::string now = readAll(path);
            std::printf("%s, %zu-byte file (%lld blocks needed), %lld blocks free: %s\n", level.what, before.size(),
                        needed, free, saved ? "saved" : "refused");
            if (now != before && now != after)
                return 100 * row + 1; // neither the old file nor the new one
            // Fails in both directions: success reported over the old content, and refusal
            // reported although the new content is in place.
            if ((saved == TRUE_) != (now == after))
                return 100 * row + 2; // the result does not tell what happened
            if (!strayEntries(mount, {FileName, "filler"}).empty())
                return 100 * row + 3; // a temporary file was left
            if (free < needed && saved)
                return 100 * row + 4; // no room, yet saved
            // Between `needed` and `needed + 7` free blocks either answer is accepted, since a new
            // file can also cost metadata blocks. The checks above still demand a whole file and
            // an honest result.
            if (free >= needed + 8 && !saved)
                return 100 * row + 5; // room, yet refused
            // Asks through the profile call as well as by reading the bytes: a refused save must
            // not leave the new value to be served from memory.
            if (!saved && get("Adaptor2", "TotalRecieved", path) != "7777777777")
                return 100 * row + 6;
        }
    }
    QFile::remove(QString::fromStdString(mount + "/filler"));
    return 0;
}

// Runs `body` in a child with a mount namespace of its own, so that nothing it mounts
// outlives it.
int inMountNamespace(const std::function<int()>& body)
{
    // Making the whole mount tree private matters as much as unshare: where the root mount is
    // shared, a new namespace alone would still pass its mounts on to the parent's.
    return testsupport::runInChild([&body] {
        if (geteuid() != 0 || unshare(CLONE_NEWNS) != 0
            || mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
            return CannotMount;
        return body();
    });
}

// A program that is not installed, crashes, takes more than a minute or exits with another code
// than 0 all give false, so callers can skip on one answer.
bool run(const QString& program, const QStringList& arguments)
{
    QProcess process;
    process.start(program, arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit && process.exitCode() == 0;
}

// A directory the unprivileged user of the children may enter.
class SharedDir
{
public:
    // QTemporaryDir makes its directory with mode 0700, which would keep a child that runs as
    // another user from reaching anything inside.
    SharedDir() { m_valid = m_dir.isValid() && ::chmod(m_dir.path().toLocal8Bit().constData(), 0755) == 0; }
    bool isValid() const { return m_valid; }
    std::string path(const std::string& name = {}) const
    {
        return m_dir.path().toStdString() + (name.empty() ? "" : "/" + name);
    }

private:
    QTemporaryDir m_dir;
    bool m_valid = false;
};

// The owner's number serves as the group too, here and in the two helpers below. Giving a file to
// another user needs root, which is why the tests that do so skip without it.
bool makeDirectory(const std::string& path, uid_t owner)
{
    return ::mkdir(path.c_str(), 0755) == 0 && ::chown(path.c_str(), owner, owner) == 0;
}

// The mode comes last because chown may clear the set-group-id bit, which the 02664 row needs, and
// because chmod is not cut down by the umask as the mode of a new file is.
bool makeFile(const std::string& path, const std::string& content, uid_t owner, mode_t mode)
{
    return writeAll(path, content) && ::chown(path.c_str(), owner, owner) == 0 && ::chmod(path.c_str(), mode) == 0;
}

// lchown changes the link itself. Plain chown would go through it and change the owner of the
// target.
bool makeLink(const std::string& target, const std::string& link, uid_t owner)
{
    return ::symlink(target.c_str(), link.c_str()) == 0 && ::lchown(link.c_str(), owner, owner) == 0;
}

// lstat describes a link and not what it leads to, which the check that a link is still a link
// relies on. If the call fails, the zeroed fields come back.
struct stat statOf(const std::string& path)
{
    struct stat info
    { };
    ::lstat(path.c_str(), &info);
    return info;
}

} // namespace

TEST(ProfileOnRealDisks, AFullTmpfsKeepsTheOldFileByteForByte)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string mount = dir.path().toStdString();
    const int code = inMountNamespace([&mount] {
        // With 4096-byte pages this is 16 blocks. The largest level needs 14: three for the old
        // file, three for the new one and eight to spare.
        if (::mount("kelparo-full", mount.c_str(), "tmpfs", 0, "size=64k") != 0)
            return CannotMount;
        const int result = savesOnAFillingDisk(mount);
        ::umount2(mount.c_str(), MNT_DETACH);
        return result;
    });
    if (code == CannotMount)
        GTEST_SKIP() << "cannot mount a small tmpfs here: needs root and mount namespaces";
    EXPECT_EQ(code, 0) << "level " << code / 100 << ", fault " << code % 100;
}

TEST(ProfileOnRealDisks, AFullExt4ImageKeepsTheOldFileByteForByte)
{
    // Asked before the image is made, so that an ordinary user's run does no work for nothing.
    if (geteuid() != 0)
        GTEST_SKIP() << "mounting an ext4 loop image needs root";
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string image = dir.filePath(QStringLiteral("disk.img")).toStdString();
    const std::string mount = dir.filePath(QStringLiteral("mnt")).toStdString();
    ASSERT_EQ(::mkdir(mount.c_str(), 0700), 0);
    {
        // The inner scope closes the image before mkfs.ext4 opens it. resize sets the size without
        // writing 2 MiB of data.
        QFile file(QString::fromStdString(image));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(2 * 1024 * 1024));
    }
    // -F lets mkfs work on a plain file. -m 0 drops the blocks kept back for root: the saves run
    // as root and could use them, while f_bavail leaves them out, so a "full" disk would still
    // have room.
    if (!run(QStringLiteral("mkfs.ext4"),
             {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-m"), QStringLiteral("0"),
              QString::fromStdString(image)}))
        GTEST_SKIP() << "mkfs.ext4 is not there or failed";

    const int code = inMountNamespace([&] {
        // The mount program is used here rather than the system call because it also sets up the
        // loop device.
        if (!run(QStringLiteral("mount"),
                 {QStringLiteral("-o"), QStringLiteral("loop"), QString::fromStdString(image),
                  QString::fromStdString(mount)}))
            return CannotMount;
        const int result = savesOnAFillingDisk(mount);
        // The result does not matter: if this fails, the mount still ends with the child's
        // namespace.
        run(QStringLiteral("umount"), {QString::fromStdString(mount)});
        return result;
    });
    // The loop device goes with the last mount, but never leave one behind.
    QProcess::execute(QStringLiteral("sh"),
                      {QStringLiteral("-c"),
                       QStringLiteral("for d in $(losetup -j '%1' -O NAME -n); do losetup -d $d; done")
                           .arg(QString::fromStdString(image))});
    if (code == CannotMount)
        GTEST_SKIP() << "cannot mount a loop image here: needs loop devices and mount namespaces";
    EXPECT_EQ(code, 0) << "level " << code / 100 << ", fault " << code % 100;
}

// Which links a save follows: only ours, to files of ours, in directories of ours.
TEST(ProfileOnRealDisks, FollowsOnlyLinksThatAreOursToFilesOfOurs)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making files of another user needs root";
    const uid_t root = 0;
    const uid_t nobody = testsupport::NobodyId;
    const std::string before = "[A]\r\nk=1\r\n";
    const std::string after = "[A]\r\nk=2\r\n";
    // Used as the content of a copy in the temporary directory; the system's own file is read and
    // nothing more.
    const std::string passwd = readAll("/etc/passwd");

    struct Case
    {
        const char* what;
        uid_t writer;
        bool followed;
        // Makes the link in `dir` (and whatever it points to); gives the file it leads to.
        std::function<std::string(const std::string& dir)> make;
    };
    // Each row builds its own small tree. In most of the refused ones a single link, directory or
    // file has the wrong owner while the rest would pass, so a failing row points at the check
    // that is missing.
    const Case cases[] = {
        {"our link to our file beside it", root, true,
         [&](const std::string& d) {
             // The link's target is a bare name, so it is resolved beside the link and not in the
             // current directory of the process.
             makeFile(d + "/real.ini", before, root, 0644);
             makeLink("real.ini", d + "/" + FileName, root);
             return d + "/real.ini";
         }},
        {"a chain of our links", root, true,
         [&](const std::string& d) {
             makeDirectory(d + "/dotfiles", root);
             makeFile(d + "/dotfiles/real.ini", before, root, 0644);
             // The chain mixes both kinds of target: the settings name leads to "middle" by a
             // relative one, and that leads on into dotfiles by an absolute one.
             makeLink(d + "/dotfiles/real.ini", d + "/middle", root);
             makeLink("middle", d + "/" + FileName, root);
             return d + "/dotfiles/real.ini";
         }},
        {"a link someone else made", root, false,
         [&](const std::string& d) {
             makeFile(d + "/real.ini", before, root, 0644);
             makeLink("real.ini", d + "/" + FileName, nobody);
             return d + "/real.ini";
         }},
        {"our link into someone else's directory", root, false,
         [&](const std::string& d) {
             makeDirectory(d + "/theirs", nobody);
             // The file itself is root's, so the refusal has to come from the directory, whose
             // owner could put another file in its place at any time.
             makeFile(d + "/theirs/real.ini", before, root, 0644);
             makeLink(d + "/theirs/real.ini", d + "/" + FileName, root);
             return d + "/theirs/real.ini";
         }},
        {"our link to someone else's file", root, false,
         [&](const std::string& d) {
             // Mode 0666 and a root writer rule out a plain permission error, so the owner of the
             // file must be what decides.
             makeFile(d + "/real.ini", before, nobody, 0666);
             makeLink("real.ini", d + "/" + FileName, root);
             return d + "/real.ini";
         }},
        {"a user's link to root's copy of the password file", nobody, false,
         [&](const std::string& d) {
             makeDirectory(d + "/home", nobody);
             // The mode would let anyone write to the copy, so the refusal cannot come from its
             // permission bits.
             makeFile(d + "/passwd", passwd, root, 0666);
             makeLink(d + "/passwd", d + "/home/" + FileName, nobody);
             return d + "/passwd";
         }},
        {"a user's link to the user's own file", nobody, true,
         [&](const std::string& d) {
             // The user must own this directory: a save needs to create its new file there and
             // rename it.
             makeDirectory(d + "/home", nobody);
             makeFile(d + "/home/real.ini", before, nobody, 0600);
             makeLink("real.ini", d + "/home/" + FileName, nobody);
             return d + "/home/real.ini";
         }},
        {"a loop of links", root, false,
         [&](const std::string& d) {
             // The two links point at each other, so the target cannot be opened and reads as
             // "<missing>" both before and after the save.
             makeLink("other", d + "/" + FileName, root);
             makeLink(FileName, d + "/other", root);
             return d + "/other";
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedDir dir;
        ASSERT_TRUE(dir.isValid());
        const std::string target = c.make(dir.path());
        // Rows written by the user keep their link in "home", the others at the top. This must
        // agree with where each `make` above puts it.
        const std::string link = c.writer == nobody ? dir.path("home/"s + FileName) : dir.path(FileName);
        // Taken before the save because the password row does not hold the same text as the
        // others.
        const std::string targetBefore = readAll(target);
        // The child exits with 1 for a save and 0 for a refusal. The second argument asks it to
        // give up root first, and failing to do that has a code of its own so that it does not
        // pass for a refusal.
        const int code
            = testsupport::runInChild([&] { return put("A", "k", "2", link) == TRUE_ ? 1 : 0; }, c.writer == nobody);
        ASSERT_NE(code, testsupport::ChildCannotDropRoot);
        EXPECT_EQ(code == 1, c.followed);
        // Holds for followed links too: a rename onto the link's own name would save the value but
        // cut the user's link to the real file.
        EXPECT_TRUE(S_ISLNK(statOf(link).st_mode)) << "the link was replaced by a file";
        EXPECT_EQ(readAll(target), c.followed ? after : targetBefore);
    }

    // A dangling link never makes a file where it points.
    SharedDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(makeLink(dir.path("absent.ini"), dir.path(FileName), root));
    EXPECT_EQ(put("A", "k", "2", dir.path(FileName)), FALSE_);
    EXPECT_EQ(readAll(dir.path("absent.ini")), "<missing>");
    // The link itself is the one entry allowed, so the refused save has left no temporary file
    // beside it either.
    EXPECT_EQ(strayEntries(dir.path(), {FileName}), std::vector<std::string>{});
}

TEST(ProfileOnRealDisks, AReplacedFileKeepsItsModeAndOwner)
{
    if (geteuid() != 0)
        GTEST_SKIP() << "making files of another user needs root";
    const uid_t nobody = testsupport::NobodyId;
    struct Case
    {
        const char* what;
        uid_t owner;
        mode_t mode;
        uid_t writer;
        bool saved;
    };
    // Where root saves another user's file, a replacement would belong to root unless the owner is
    // put back. The last row is refused although the user could rename a new file into "home": the
    // file's own read-only mode has to count.
    const Case cases[] = {
        {"another user's read-only file, saved by root", nobody, 0444, 0, true},
        {"root's file of mode 640", 0, 0640, 0, true},
        {"a group-writable file with the set-group-id bit", nobody, 02664, 0, true},
        {"the user's own file, private", nobody, 0600, nobody, true},
        {"the user's own file, made read-only by the user", nobody, 0444, nobody, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        SharedDir dir;
        ASSERT_TRUE(dir.isValid());
        // Owned by the user so that both writers can create and rename files in it, which leaves
        // the file's own mode and owner as the difference between the rows.
        ASSERT_TRUE(makeDirectory(dir.path("home"), nobody));
        const std::string path = dir.path("home/" + std::string(FileName));
        ASSERT_TRUE(makeFile(path, "[A]\r\nk=1\r\n", c.owner, c.mode));
        const int code
            = testsupport::runInChild([&] { return put("A", "k", "2", path) == TRUE_ ? 1 : 0; }, c.writer != 0);
        ASSERT_NE(code, testsupport::ChildCannotDropRoot);
        EXPECT_EQ(code == 1, c.saved);
        EXPECT_EQ(readAll(path), c.saved ? "[A]\r\nk=2\r\n" : "[A]\r\nk=1\r\n");
        const struct stat info = statOf(path);
        // The mask takes off the file type but keeps the set-group-id bit, so 02664 is compared in
        // full.
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_uid, c.owner);
        EXPECT_EQ(info.st_gid, c.owner);
    }

    // A new file gets the mode the umask leaves, as any program's new file.
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    // 0666 with the bits of 027 removed is 0640. The umask belongs to the whole process, so it is
    // put back before the last check; the EXPECT in between does not leave the test early.
    const mode_t previous = ::umask(027);
    EXPECT_EQ(put("A", "k", "1", FileName), TRUE_);
    ::umask(previous);
    EXPECT_EQ(statOf(FileName).st_mode & 07777, 0640u);
}

TEST(ProfileOnRealDisks, RemovesOnlyItsOwnLeftOverTemporaryFiles)
{
    testsupport::TemporaryCurrentDir dir;
    QTemporaryDir elsewhere;
    ASSERT_TRUE(dir.isValid() && elsewhere.isValid());
    const std::string outside = elsewhere.path().toStdString();
    ASSERT_TRUE(writeAll(FileName, "[A]\r\nk=1\r\n"));
    // Both this file and the one in "sub" bear a name that would be cleared away in the directory
    // itself, so they show that the clean-up neither descends nor goes through "linked".
    ASSERT_TRUE(writeAll(outside + "/.SettingsNet.INI.kelparo-q9Z2x7", "outside"));
    ASSERT_EQ(::mkdir("sub", 0700), 0);
    ASSERT_TRUE(writeAll("sub/.SettingsNet.INI.kelparo-q9Z2x7", "in a subdirectory"));
    ASSERT_EQ(::symlink(outside.c_str(), "linked"), 0);

    const bool root = ::geteuid() == 0;
    struct Case
    {
        const char* what;
        std::string name;
        // Left null for the settings file, which already exists by then.
        std::function<bool(const std::string&)> make;
        bool removed;
    };
    const auto file = [](const std::string& name) { return writeAll(name, "[A]\r\nk=0\r\n"); };
    // A name to be removed is a dot, the file's name, ".kelparo-" and exactly six letters or
    // digits. The rows after the first three either break one part of that or have a fitting name
    // on something that is not a plain file with a single name.
    const Case cases[] = {
        {"a save's left-over", ".SettingsNet.INI.kelparo-a1B2c3", file, true},
        {"another, all digits", ".SettingsNet.INI.kelparo-000000", file, true},
        {"an empty one, cut before its first byte", ".SettingsNet.INI.kelparo-ZZZzzz",
         [](const std::string& name) { return writeAll(name, ""); }, true},
        {"a link by that name", ".SettingsNet.INI.kelparo-Link01",
         [&outside](const std::string& name) {
             // Points at a real file with a fitting name, so that removing the target instead of
             // leaving the link alone would show in the check of "outside" below.
             return ::symlink((outside + "/.SettingsNet.INI.kelparo-q9Z2x7").c_str(), name.c_str()) == 0;
         },
         false},
        {"a directory by that name", ".SettingsNet.INI.kelparo-Dir001",
         [](const std::string& name) { return ::mkdir(name.c_str(), 0700) == 0; }, false},
        {"a file with a second name", ".SettingsNet.INI.kelparo-Hard01",
         [](const std::string& name) { return ::link(FileName, name.c_str()) == 0; }, false},
        {"a FIFO by that name", ".SettingsNet.INI.kelparo-Fifo01",
         [](const std::string& name) { return ::mkfifo(name.c_str(), 0600) == 0; }, false},
        {"a user's backup, named as older versions named theirs", ".SettingsNet.INI.backup", file, false},
        {"five random letters", ".SettingsNet.INI.kelparo-abc12", file, false},
        {"seven random letters", ".SettingsNet.INI.kelparo-abc1234", file, false},
        {"a sign among the letters", ".SettingsNet.INI.kelparo-ab-c12", file, false},
        {"a suffix behind them", ".SettingsNet.INI.kelparo-abc123.bak", file, false},
        {"no leading dot", "SettingsNet.INI.kelparo-abc123", file, false},
        {"the name in other letter case", ".settingsnet.ini.kelparo-abc123", file, false},
        {"another file's", ".Other.INI.kelparo-abc123", file, false},
        {"the settings file itself", FileName, nullptr, false},
    };
    for (const Case& c : cases) {
        // Calling an empty std::function would throw, so the row without a maker is passed over.
        if (c.make) {
            ASSERT_TRUE(c.make(c.name)) << c.what;
        }
    }
    const std::string others = ".SettingsNet.INI.kelparo-Other1";
    // Only root can give a file away. Its name fits the pattern, so nothing but the foreign owner
    // can save it from removal.
    if (root) {
        ASSERT_TRUE(file(others));
        ASSERT_EQ(::chown(others.c_str(), testsupport::NobodyId, testsupport::NobodyId), 0);
    }
    const std::string hardTarget = readAll(FileName);

    const int directory = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    ASSERT_GE(directory, 0);
    // Three is the number of rows marked as removed, so the count reported and the files gone are
    // checked apart from each other.
    EXPECT_EQ(RemoveProfileTemporaries(directory, FileName), 3u);
    ::close(directory);

    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        struct stat info
        { };
        // lstat again, so that a link counts as present whatever it points to. A failing call
        // means the name is gone.
        EXPECT_EQ(::lstat(c.name.c_str(), &info) != 0, c.removed);
    }
    if (root)
        EXPECT_EQ(readAll(others), "[A]\r\nk=0\r\n") << "another user's file was removed";
    else
        std::printf("not root: the row of another user's file was not run\n");
    EXPECT_EQ(readAll(FileName), hardTarget);
    EXPECT_EQ(readAll("sub/.SettingsNet.INI.kelparo-q9Z2x7"), "in a subdirectory");
    EXPECT_EQ(readAll(outside + "/.SettingsNet.INI.kelparo-q9Z2x7"), "outside") << "removed through a link";
    // A directory that could not be opened is no error: nothing is removed and the count is zero.
    EXPECT_EQ(RemoveProfileTemporaries(-1, FileName), 0u);
}

// A file no settings file comes near is neither read nor written, and costs nothing.
TEST(ProfileOnRealDisks, AHugeFileIsNeitherReadNorWritten)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string head = "[Adaptor1]\r\nposX=612\r\n";
    ASSERT_TRUE(writeAll(FileName, head));
    constexpr off_t TwoGigabytes = 2LL * 1024 * 1024 * 1024;
    // Growing the file with truncate leaves a hole, so it takes up next to no disk space.
    ASSERT_EQ(::truncate(FileName, TwoGigabytes), 0);
    // The key stands in the first few bytes, so "?" means that the file was refused for its size
    // and not that the key was missed.
    EXPECT_EQ(get("Adaptor1", "posX", FileName), "?");
    EXPECT_EQ(put("Adaptor1", "posX", "500", FileName), FALSE_);
    EXPECT_EQ(statOf(FileName).st_size, TwoGigabytes);
    EXPECT_EQ(strayEntries(".", {FileName}), std::vector<std::string>{});

    // At the bound it is still read; one byte more and it is not.
    std::string atBound = head;
    // The filling follows the last line break and so forms one long comment line, which leaves the
    // file a valid one of exactly the largest size.
    atBound.resize(static_cast<std::size_t>(LargestProfileFile), ';');
    ASSERT_TRUE(writeAll(FileName, atBound));
    EXPECT_EQ(get("Adaptor1", "posX", FileName), "612");
    ASSERT_TRUE(writeAll(FileName, atBound + ";"));
    EXPECT_EQ(get("Adaptor1", "posX", FileName), "?");
    EXPECT_EQ(put("Adaptor1", "posY", "700", FileName), FALSE_);
    // A write that would take a file past the bound is not made either.
    ASSERT_TRUE(writeAll(FileName, atBound));
    EXPECT_EQ(put("Adaptor1", "posY", "700", FileName), FALSE_);
    // The file was at the bound and the key is new, so any added line would take it over. It must
    // come through whole, not cut to fit.
    EXPECT_EQ(readAll(FileName), atBound);
}

// Counted with inotify: every open of the file is one event.
TEST(ProfileOnRealDisks, ABurstOfReadsOpensTheFileOnce)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(writeAll(FileName, "[Adaptor1]\r\nposX=500\r\nposY=700\r\nSkin=ANALOGE\r\n"));
    // Non-blocking, so that the read in `opens` fails once the queue is empty and ends the loop
    // instead of waiting.
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    // The directory is watched and not the file, because a watch on a file stays with its inode
    // and would lose sight of the one renamed into its place later.
    ASSERT_GE(inotify_add_watch(watch, ".", IN_OPEN), 0);
    const auto opens = [watch] {
        int count = 0;
        // The buffer is read as inotify_event structures, so it must be aligned like one.
        alignas(inotify_event) char buffer[4096];
        for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
            for (char* at = buffer; at < buffer + n;) {
                const auto* event = reinterpret_cast<const inotify_event*>(at);
                // Events on the directory itself carry no name, and other files in it may be
                // opened too, so the name decides what counts.
                if (event->len > 0 && std::string(event->name) == FileName)
                    ++count;
                // Events differ in length: each is followed by `len` bytes of name with its
                // padding, and the next one starts behind those.
                at += sizeof(inotify_event) + event->len;
            }
        }
        return count;
    };
    // The last four keys are not in the file, so the count also covers reads that find nothing.
    const char* const keys[]
        = {"posX", "posY", "Skin", "ShowWindow", "MaxDownloadSpeed", "MaxUploadSpeed", "TotalRecieved"};
    // inotify folds an event into the same one before it: drained after each read.
    const auto opensOfSevenReads = [&] {
        int count = 0;
        for (const char* key : keys) {
            get("Adaptor1", key, FileName);
            count += opens();
        }
        return count;
    };
    EXPECT_EQ(opensOfSevenReads(), 7) << "outside a burst, each read reads the file";
    {
        // The burst lasts as long as this object. The first read opens the file and the other six
        // are answered without opening it again.
        const ProfileReadBurst burst;
        EXPECT_EQ(opensOfSevenReads(), 1);
        // Another program puts a new file in its place meanwhile: the next read sees it.
        ASSERT_TRUE(writeAll("new.ini", "[Adaptor1]\r\nposX=612\r\n"));
        // The rename puts a new inode under the old name, so the content kept by the burst is out
        // of date although nobody wrote to the old file.
        ASSERT_EQ(::rename("new.ini", FileName), 0);
        opens();
        EXPECT_EQ(get("Adaptor1", "posX", FileName), "612");
        // And so does our own write.
        EXPECT_EQ(put("Adaptor1", "posX", "613", FileName), TRUE_);
        // Still inside the burst: the save has to make the kept content give way, or this would
        // read 612.
        EXPECT_EQ(get("Adaptor1", "posX", FileName), "613");
    }
    ::close(watch);
}

// Files saved by other editors: a UTF-8 mark, CR-only lines, UTF-16.
TEST(ProfileOnRealDisks, FilesFromOtherEditors)
{
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    const std::string mark = "\xEF\xBB\xBF";
    // The mark stands right before the first header. Unless it is skipped, [Adaptor1] is not
    // recognised and the read below gives "?".
    ASSERT_TRUE(writeAll(FileName, mark + "[Adaptor1]\r\nTotalRecieved=5\r\n[Adaptor2]\r\nposX=1\r\n"));
    EXPECT_EQ(get("Adaptor1", "TotalRecieved", FileName), "5");
    EXPECT_EQ(put("Adaptor1", "TotalRecieved", "6", FileName), TRUE_);
    // The mark has to survive the save as well, with just the one value changed.
    EXPECT_EQ(readAll(FileName), mark + "[Adaptor1]\r\nTotalRecieved=6\r\n[Adaptor2]\r\nposX=1\r\n");

    ASSERT_TRUE(writeAll(FileName, "[Adaptor1]\rTotalRecieved=5\rposX=500\r[Adaptor2]\rposX=1\r"));
    EXPECT_EQ(get("Adaptor2", "posX", FileName), "1");
    EXPECT_EQ(put("Adaptor1", "TotalRecieved", "6", FileName), TRUE_);
    EXPECT_EQ(put("Adaptor1", "Skin", "DIGITAL", FileName), TRUE_);
    EXPECT_EQ(put("Adaptor3", "Skin", "DIGITAL", FileName), TRUE_);
    // Added lines take over the file's own CR ending. The new key goes to the end of its section,
    // before the next header, and the new section to the end of the file.
    EXPECT_EQ(readAll(FileName),
              "[Adaptor1]\rTotalRecieved=6\rposX=500\rSkin=DIGITAL\r[Adaptor2]\rposX=1\r[Adaptor3]\rSkin=DIGITAL\r");

    // Gives each ASCII character a zero byte, before it for big-endian and behind it for
    // little-endian: "A" becomes 00 41 or 41 00. The s suffix keeps the NUL in "\0"s, which a
    // plain literal would lose.
    const auto utf16 = [](const std::string& text, bool bigEndian, bool withMark) {
        std::string bytes = withMark ? (bigEndian ? "\xFE\xFF"s : "\xFF\xFE"s) : ""s;
        for (const char c : text)
            bytes += bigEndian ? "\0"s + c : std::string(1, c) + '\0';
        return bytes;
    };
    const std::string text = "[Adaptor1]\r\nTotalRecieved=5\r\n";
    // The third text has no mark, so it can be told from an ordinary file by its content alone.
    for (const std::string& content : {utf16(text, false, true), utf16(text, true, true), utf16(text, false, false)}) {
        ASSERT_TRUE(writeAll(FileName, content));
        EXPECT_EQ(get("Adaptor1", "TotalRecieved", FileName), "?");
        EXPECT_EQ(put("Adaptor1", "TotalRecieved", "6", FileName), FALSE_);
        // Refusing is what keeps such a file whole: a line of single bytes put into it would
        // garble the text around it.
        EXPECT_EQ(readAll(FileName), content);
    }
}

TEST(ProfilePaths, KeepEveryByteOfANameThatIsNoUtf8)
{
    // The later rows are byte strings a strict UTF-8 decoder rejects: a lead byte with nothing
    // behind it, an encoded surrogate, a code point above U+10FFFF, and an overlong form of "/"
    // that must not turn into a real separator.
    const QByteArray names[] = {
        "/home/j\xF6rg/SettingsNet.INI",     // Latin-1
        "/home/j\xC3\xB6rg/SettingsNet.INI", // the same name in UTF-8
        "/tmp/\xFF\xFE\x80",
        "/tmp/\xC3",
        "/tmp/\xED\xA0\x80 surrogate",
        "/tmp/\xF4\x90\x80\x80 too high",
        "/tmp/\xE0\x80\xAF overlong",
        "plain",
    };
    for (const QByteArray& name : names) {
        SCOPED_TRACE(name.toHex().toStdString());
        // What the decoded string looks like is left open; it must lead back to the same bytes, or
        // the program would open another file than the one named.
        EXPECT_EQ(encodePath(decodePath(name)), name);
    }
    // Valid UTF-8 must also decode to the real characters. A scheme that escaped every byte above
    // 0x7F would pass the loop but fail here.
    EXPECT_EQ(decodePath("/home/j\xC3\xB6rg"), QStringLiteral("/home/j\u00F6rg"));
}
