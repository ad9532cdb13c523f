// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/profile.h"

#include "platform/profile_format.h"

#include <QFile>
#include <QRandomGenerator>

#include <dirent.h>
#include <fcntl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

// Named, not anonymous: the burst's cache, which has linkage, holds a Reading.
namespace profile_file {

// A file that is there but cannot or must not be read is not a missing one: the writer
// must not replace it.
enum class ReadState { Read, Missing, Refused };

// What tells one state of a file from another without reading it.
struct Identity
{
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    timespec modified{};
    timespec changed{};

    explicit Identity(const struct stat& info = {})
        : device(info.st_dev)
        , inode(info.st_ino)
        , size(info.st_size)
        , modified(info.st_mtim)
        , changed(info.st_ctim)
    {
    }
    bool operator==(const Identity& other) const
    {
        return device == other.device && inode == other.inode && size == other.size
            && modified.tv_sec == other.modified.tv_sec && modified.tv_nsec == other.modified.tv_nsec
            && changed.tv_sec == other.changed.tv_sec && changed.tv_nsec == other.changed.tv_nsec;
    }
};

struct Reading
{
    ReadState state = ReadState::Missing;
    std::string content;
    Identity identity;
    // Why it was refused.
    ProfileFailure failure;
};

} // namespace profile_file

using namespace profile_file;

// The one reading that a burst shares; a single slot, as the program reads one file.
struct ProfileReadBurst::Cache
{
    bool valid = false;
    std::string path;
    Reading reading;
};

namespace {

// A plain pointer, so that nothing of it is torn down before a save at exit.
thread_local ProfileReadBurst::Cache* t_burst = nullptr;
thread_local ProfileFailure t_failure;

ProfileFailure failureOf(ProfileFailure::Kind kind, int error = 0)
{
    ProfileFailure failure;
    failure.kind = kind;
    failure.error = error;
    return failure;
}

class Descriptor
{
public:
    explicit Descriptor(int fd)
        : m_fd(fd)
    {
    }
    ~Descriptor()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }
    // Closes now and tells whether the close itself went well (NFS reports late errors here).
    bool close()
    {
        const int fd = m_fd;
        m_fd = -1;
        return ::close(fd) == 0;
    }

private:
    int m_fd = -1;
};

// `name` in `directory` (AT_FDCWD: `name` is a path); a link in its place is followed
// only when `followLink`.
Reading readFreshAt(int directory, const char* name, bool followLink)
{
    Reading reading;
    struct stat info
    { };
    if (::fstatat(directory, name, &info, followLink ? 0 : AT_SYMLINK_NOFOLLOW) != 0) {
        reading.state = errno == ENOENT ? ReadState::Missing : ReadState::Refused;
        if (errno != ENOENT)
            reading.failure = failureOf(ProfileFailure::Kind::CannotRead, errno);
        return reading;
    }
    reading.state = ReadState::Refused;
    const auto unusable = [&reading](const struct stat& seen) {
        if (!S_ISREG(seen.st_mode)) {
            reading.failure = failureOf(ProfileFailure::Kind::NotAFile);
            reading.failure.type = seen.st_mode & S_IFMT;
            return true;
        }
        if (seen.st_size > LargestProfileFile) {
            reading.failure = failureOf(ProfileFailure::Kind::TooLarge);
            reading.failure.size = seen.st_size;
            return true;
        }
        return false;
    };
    // A FIFO or a device would block the program or never end; a huge file would hold up
    // the start: only a plain file of sensible size is read.
    if (unusable(info))
        return reading;
    Descriptor file(
        ::openat(directory, name, O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (followLink ? 0 : O_NOFOLLOW)));
    if (file.get() < 0) {
        reading.failure = failureOf(ProfileFailure::Kind::CannotRead, errno);
        return reading;
    }
    if (::fstat(file.get(), &info) != 0) {
        reading.failure = failureOf(ProfileFailure::Kind::CannotRead, errno);
        return reading;
    }
    if (unusable(info))
        return reading;
    std::string content(static_cast<std::size_t>(info.st_size), '\0');
    std::size_t got = 0;
    for (;;) {
        if (got == content.size()) {
            // One byte past the bound tells a file that grew beyond it meanwhile.
            if (got > static_cast<std::size_t>(LargestProfileFile)) {
                reading.failure = failureOf(ProfileFailure::Kind::TooLarge);
                reading.failure.size = static_cast<std::int64_t>(got);
                return reading;
            }
            content.resize(std::min<std::size_t>(got * 2 + 4096, LargestProfileFile + 1));
        }
        const ssize_t n = ::read(file.get(), content.data() + got, content.size() - got);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            reading.failure = failureOf(ProfileFailure::Kind::CannotRead, errno);
            return reading;
        }
        if (n == 0)
            break;
        got += static_cast<std::size_t>(n);
    }
    content.resize(got);
    reading.state = ReadState::Read;
    reading.content = std::move(content);
    reading.identity = Identity(info);
    return reading;
}

Reading readFresh(const std::string& path)
{
    return readFreshAt(AT_FDCWD, path.c_str(), true);
}

Reading readWhole(const std::string& path)
{
    if (t_burst == nullptr)
        return readFresh(path);
    if (t_burst->valid && t_burst->path == path) {
        struct stat info
        { };
        if (::stat(path.c_str(), &info) == 0 && Identity(info) == t_burst->reading.identity)
            return t_burst->reading;
    }
    Reading reading = readFresh(path);
    t_burst->valid = reading.state == ReadState::Read;
    t_burst->path = path;
    t_burst->reading = reading;
    return reading;
}

DWORD copyOut(std::string_view text, char* buffer, DWORD size)
{
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<DWORD>(count);
}

std::string directoryOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

std::string baseNameOf(const std::string& path)
{
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

bool ownedByUs(const std::string& path, bool followLink)
{
    struct stat info
    { };
    const int result = followLink ? ::stat(path.c_str(), &info) : ::lstat(path.c_str(), &info);
    return result == 0 && info.st_uid == ::geteuid();
}

// The file a write replaces: `path` itself, or where its links lead when we may follow
// them. Nothing, and `why`, when the write must not be made.
std::optional<std::string> writeTarget(std::string path, ProfileFailure& why)
{
    why = failureOf(ProfileFailure::Kind::LinkNotFollowed);
    // More hops than a dotfile setup needs, fewer than a loop takes to notice.
    constexpr int LongestChain = 8;
    for (int hop = 0; hop <= LongestChain; ++hop) {
        struct stat info
        { };
        if (::lstat(path.c_str(), &info) != 0) {
            if (errno == ENOENT && hop == 0)
                return path;
            if (errno != ENOENT)
                why = failureOf(ProfileFailure::Kind::CannotWrite, errno);
            return std::nullopt;
        }
        if (!S_ISLNK(info.st_mode)) {
            if (S_ISREG(info.st_mode))
                return path;
            why = failureOf(ProfileFailure::Kind::NotAFile);
            why.type = info.st_mode & S_IFMT;
            return std::nullopt;
        }
        // Someone else's link may lead us to write where we never meant to.
        if (info.st_uid != ::geteuid())
            return std::nullopt;
        std::string link(PATH_MAX, '\0');
        const ssize_t length = ::readlink(path.c_str(), link.data(), link.size());
        if (length <= 0 || static_cast<std::size_t>(length) >= link.size())
            return std::nullopt;
        link.resize(static_cast<std::size_t>(length));
        path = link.front() == '/' ? link : directoryOf(path) + "/" + link;
        if (!ownedByUs(directoryOf(path), true) || !ownedByUs(path, false))
            return std::nullopt;
    }
    return std::nullopt;
}

bool writeAll(int fd, std::string_view bytes)
{
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

mode_t creationMode()
{
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// What a save names its new file: the file's name behind a dot, our own word, and six
// random letters or digits, so that a file a user named like it is never taken for one.
constexpr std::string_view TemporaryWord = ".kelparo-";
constexpr std::size_t TemporaryRandom = 6;
constexpr std::string_view TemporaryLetters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";

std::string temporaryPrefix(std::string_view fileName)
{
    std::string prefix = ".";
    prefix.append(fileName).append(TemporaryWord);
    return prefix;
}

bool isTemporaryOf(std::string_view entry, std::string_view fileName)
{
    const std::string prefix = temporaryPrefix(fileName);
    if (entry.size() != prefix.size() + TemporaryRandom || !entry.starts_with(prefix))
        return false;
    entry.remove_prefix(prefix.size());
    return entry.find_first_not_of(TemporaryLetters) == std::string_view::npos;
}

// A new file of ours in `directory`, made with O_EXCL so that nothing already there is
// opened; -1 when none can be made.
int createTemporary(int directory, std::string_view fileName, std::string& name)
{
    constexpr int Attempts = 100;
    for (int attempt = 0; attempt < Attempts; ++attempt) {
        name = temporaryPrefix(fileName);
        // Drawn from the kernel for each name: a generator's state would be copied into a
        // forked child, which would then try the names its parent tried.
        unsigned char random[TemporaryRandom];
        if (::getrandom(random, sizeof random, 0) != static_cast<ssize_t>(sizeof random)) {
            for (unsigned char& byte : random)
                byte = static_cast<unsigned char>(QRandomGenerator::global()->generate());
        }
        for (const unsigned char byte : random)
            name.push_back(TemporaryLetters[byte % TemporaryLetters.size()]);
        const int fd
            = ::openat(directory, name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd >= 0 || errno != EEXIST)
            return fd;
    }
    return -1;
}

// Writes `content` to a new file beside `name` in `directory` and renames it over; on any
// failure the new file goes and the old one is as it was. All of it relative to the
// directory we opened: if the path to it changes meanwhile, the new file still lands, or
// is removed, where it was made.
bool replaceFile(int directory, const std::string& name, const std::optional<struct stat>& old,
                 std::string_view content)
{
    std::string temporary;
    Descriptor file(createTemporary(directory, name, temporary));
    if (file.get() < 0)
        return false;
    bool done = writeAll(file.get(), content);
    if (done && old) {
        // Owner first: a change of owner clears the set-id bits that the mode then restores.
        if (::fchown(file.get(), old->st_uid, old->st_gid) != 0) {
            // Not allowed to give it away: at least the group, where we belong to it.
            [[maybe_unused]] const int groupOnly = ::fchown(file.get(), static_cast<uid_t>(-1), old->st_gid);
        }
        done = ::fchmod(file.get(), old->st_mode & 07777) == 0;
    } else if (done) {
        done = ::fchmod(file.get(), creationMode()) == 0;
    }
    // A full disk may show only here, when the data are really allocated.
    done = done && ::fsync(file.get()) == 0;
    done = file.close() && done;
    done = done && ::renameat(directory, temporary.c_str(), directory, name.c_str()) == 0;
    if (!done) {
        // What went wrong, for the caller to tell.
        const int error = errno;
        ::unlinkat(directory, temporary.c_str(), 0);
        errno = error;
        return false;
    }
    // So that the rename itself survives a crash; the file is already whole either way.
    // A directory we may search but not read cannot be synced; the rename stands.
    Descriptor synced(::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (synced.get() >= 0)
        ::fsync(synced.get());
    return true;
}

bool isPathEscape(QChar c)
{
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF;
}

// Length of the valid UTF-8 sequence at `at`, or 0.
int utf8SequenceAt(const QByteArray& bytes, qsizetype at)
{
    const auto byte = [&bytes](qsizetype i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(at);
    int length = 0;
    char32_t code = 0;
    if (lead < 0x80)
        return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
        code = lead & 0x1F;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        code = lead & 0x0F;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        code = lead & 0x07;
    } else {
        return 0;
    }
    if (at + length > bytes.size())
        return 0;
    for (int i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80)
            return 0;
        code = (code << 6) | (byte(at + i) & 0x3F);
    }
    const bool overlong = (length == 3 && code < 0x800) || (length == 4 && code < 0x10000);
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    return overlong || surrogate || code > 0x10FFFF ? 0 : length;
}

} // namespace

ProfileReadBurst::ProfileReadBurst()
{
    if (t_burst == nullptr) {
        m_cache = std::make_unique<Cache>();
        t_burst = m_cache.get();
    }
}

ProfileReadBurst::~ProfileReadBurst()
{
    if (m_cache)
        t_burst = nullptr;
}

QString decodePath(const QByteArray& bytes)
{
    const QString decoded = QFile::decodeName(bytes);
    if (QFile::encodeName(decoded) == bytes)
        return decoded;
    QString path;
    for (qsizetype at = 0; at < bytes.size();) {
        const int length = utf8SequenceAt(bytes, at);
        if (length == 0) {
            path.append(QChar(static_cast<char16_t>(0xDC00 + static_cast<unsigned char>(bytes[at]))));
            ++at;
        } else {
            path.append(QString::fromUtf8(bytes.constData() + at, length));
            at += length;
        }
    }
    return path;
}

QByteArray encodePath(const QString& path)
{
    if (std::none_of(path.begin(), path.end(), isPathEscape))
        return QFile::encodeName(path);
    QByteArray bytes;
    qsizetype runStart = 0;
    for (qsizetype i = 0; i <= path.size(); ++i) {
        if (i < path.size() && !isPathEscape(path[i]))
            continue;
        bytes.append(path.mid(runStart, i - runStart).toUtf8());
        if (i < path.size())
            bytes.append(static_cast<char>(path[i].unicode() - 0xDC00));
        runStart = i + 1;
    }
    return bytes;
}

DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                               char* lpReturnedString, DWORD nSize, const char* lpFileName)
{
    t_failure = {};
    if (lpReturnedString == nullptr || nSize == 0)
        return 0;
    const std::string_view fallback = lpDefault != nullptr ? lpDefault : "";
    if (lpAppName == nullptr || lpKeyName == nullptr || lpFileName == nullptr)
        return copyOut(fallback, lpReturnedString, nSize);

    const Reading reading = readWhole(lpFileName);
    t_failure = reading.failure;
    if (reading.state != ReadState::Read)
        return copyOut(fallback, lpReturnedString, nSize);
    if (!profile::inReadableEncoding(reading.content))
        t_failure = failureOf(ProfileFailure::Kind::Utf16);
    const std::optional<std::string_view> value = profile::findValue(reading.content, lpAppName, lpKeyName);
    return copyOut(value.value_or(fallback), lpReturnedString, nSize);
}

BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpString,
                                const char* lpFileName)
{
    t_failure = failureOf(ProfileFailure::Kind::CannotStore);
    if (lpAppName == nullptr || lpKeyName == nullptr || lpString == nullptr || lpFileName == nullptr)
        return FALSE_;
    const std::optional<std::string> target = writeTarget(lpFileName, t_failure);
    if (!target)
        return FALSE_;

    // Everything from here on in the directory as it is now: a directory swapped for a
    // link meanwhile neither moves the new file nor leaves it behind. O_PATH, because a
    // directory may be searchable and writable without being readable.
    Descriptor directory(::open(directoryOf(*target).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (directory.get() < 0) {
        t_failure = failureOf(ProfileFailure::Kind::CannotWrite, errno);
        t_failure.creating = true;
        return FALSE_;
    }
    const std::string name = baseNameOf(*target);

    // A file we cannot read is not one we may replace by a file of one key. The target is
    // no link; one put in its place since is not followed.
    const Reading old = readFreshAt(directory.get(), name.c_str(), false);
    t_failure = old.failure;
    if (old.state == ReadState::Refused)
        return FALSE_;
    std::optional<struct stat> oldInfo;
    if (old.state == ReadState::Read) {
        struct stat info
        { };
        // A file its owner made read-only stays as it is (root may write it all the same).
        if (::fstatat(directory.get(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0
            || ::faccessat(directory.get(), name.c_str(), W_OK, AT_EACCESS) != 0) {
            t_failure = failureOf(ProfileFailure::Kind::ReadOnly, errno);
            return FALSE_;
        }
        oldInfo = info;
    }
    const std::optional<std::string> updated = profile::withValue(old.content, lpAppName, lpKeyName, lpString);
    if (!updated) {
        t_failure = failureOf(profile::inReadableEncoding(old.content) ? ProfileFailure::Kind::CannotStore
                                                                       : ProfileFailure::Kind::Utf16);
        return FALSE_;
    }
    if (static_cast<std::int64_t>(updated->size()) > LargestProfileFile) {
        t_failure = failureOf(ProfileFailure::Kind::TooLarge, EFBIG);
        t_failure.size = static_cast<std::int64_t>(updated->size());
        return FALSE_;
    }
    if (t_burst != nullptr)
        t_burst->valid = false;
    if (!replaceFile(directory.get(), name, oldInfo, *updated)) {
        t_failure = failureOf(ProfileFailure::Kind::CannotWrite, errno);
        t_failure.creating = !oldInfo;
        return FALSE_;
    }
    return TRUE_;
}

ProfileFailure LastProfileFailure()
{
    return t_failure;
}

bool FileExists(const QString& path)
{
    struct stat info
    { };
    return ::stat(encodePath(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

std::size_t RemoveProfileTemporaries(int directory, const char* fileName)
{
    if (directory < 0 || fileName == nullptr)
        return 0;
    // A descriptor of its own for the listing: the caller's stays where it is.
    const int listed = ::openat(directory, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0)
        return 0;
    DIR* entries = ::fdopendir(listed);
    if (entries == nullptr) {
        ::close(listed);
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(entries)) {
        if (!isTemporaryOf(entry->d_name, fileName))
            continue;
        // Only a plain file of ours with no other name: never a link, a directory, a
        // file of someone else, or one linked from elsewhere.
        struct stat info
        { };
        if (::fstatat(directory, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)
            || info.st_uid != ::geteuid() || info.st_nlink != 1)
            continue;
        if (::unlinkat(directory, entry->d_name, 0) == 0)
            ++removed;
    }
    ::closedir(entries);
    return removed;
}
