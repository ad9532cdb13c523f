// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/single_instance.h"

#include "platform/log.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <optional>

#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

using namespace std::chrono_literals;

namespace {

constexpr char MenuRequest[] = "menu\n";
// A running instance listens a moment after it took the lock; a start at that moment
// waits this long for it before it takes the lock for left over.
constexpr int ListenWait = 500; // ms
constexpr int RetryPause = 25;  // ms
constexpr int WriteWait = 1000; // ms
// How long a start waits for the running instance to hear its line before it ends.
constexpr int HearWait = 500; // ms
// A later start says its line the moment it is connected. A caller that says nothing,
// or more than a line, is dropped, so that no caller holds the program or a descriptor
// for long; beyond a handful at once, callers are turned away.
constexpr auto CallerWait = 2s;
constexpr qsizetype LineLimit = 64;
constexpr int MaxCallers = 8;
constexpr int Backlog = 8;
// Out of descriptors: the listener rests instead of waking the program in a loop.
constexpr auto AcceptRest = 1s;

// The same file reached through a link or "..": the same instance.
QString canonicalSettingsPath(const QString& path)
{
    const QFileInfo file(path);
    const QString directory = QFileInfo(file.absolutePath()).canonicalFilePath();
    return directory.isEmpty() ? file.absoluteFilePath() : directory + u'/' + file.fileName();
}

void warn(const QString& text)
{
    qCWarning(lcTray, "%s", qUtf8Printable(text));
}

QString lastError()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

// Empty when the path does not fit a socket address.
std::optional<sockaddr_un> socketAddress(const QString& path)
{
    const QByteArray name = QFile::encodeName(path);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (static_cast<std::size_t>(name.size()) >= sizeof address.sun_path)
        return std::nullopt;
    std::memcpy(address.sun_path, name.constData(), static_cast<std::size_t>(name.size()));
    return address;
}

const sockaddr* asSockaddr(const sockaddr_un& address)
{
    return reinterpret_cast<const sockaddr*>(&address);
}

// The events of fd that came before the deadline; none once it is over.
short awaitEvents(int fd, short events, const QDeadlineTimer& deadline)
{
    pollfd entry{fd, events, 0};
    for (;;) {
        const int ready = ::poll(&entry, 1, static_cast<int>(deadline.remainingTime()));
        if (ready < 0 && errno == EINTR)
            continue;
        return ready > 0 ? entry.revents : short{0};
    }
}

bool waitWritable(int fd, const QDeadlineTimer& deadline)
{
    return (awaitEvents(fd, POLLOUT, deadline) & POLLOUT) != 0;
}

// A Unix stream socket connects at once on Linux; elsewhere it may take a moment.
bool connectTo(int fd, const sockaddr_un& address, const QDeadlineTimer& deadline)
{
    if (::connect(fd, asSockaddr(address), sizeof address) == 0)
        return true;
    if (errno != EINPROGRESS || !waitWritable(fd, deadline))
        return false;
    int error = 0;
    socklen_t length = sizeof error;
    return ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

// Until the other end hangs up, or the wait is over. The running instance hangs up once
// it has heard the line; one that is ending hangs up by ending, and its lock is free by
// then (its descriptors close in order, the lock's before the socket's).
void waitForHangUp(int fd, const QDeadlineTimer& deadline)
{
    while (awaitEvents(fd, POLLIN, deadline) != 0) {
        char byte = 0;
        const ssize_t got = ::recv(fd, &byte, 1, MSG_DONTWAIT);
        if (got > 0 || (got < 0 && (errno == EINTR || errno == EAGAIN || errno == EWOULDBLOCK)))
            continue; // nothing is said back; anything is read past
        return;
    }
}

bool sendRequest(int fd)
{
    const QDeadlineTimer deadline(WriteWait);
    const char* rest = MenuRequest;
    std::size_t left = sizeof MenuRequest - 1;
    while (left > 0) {
        const ssize_t sent = ::send(fd, rest, left, MSG_NOSIGNAL);
        if (sent > 0) {
            rest += sent;
            left -= static_cast<std::size_t>(sent);
        } else if (sent < 0 && errno == EINTR) {
            continue;
        } else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && waitWritable(fd, deadline)) {
            continue;
        } else {
            return false;
        }
    }
    return true;
}

// A later start on the line, heard without ever blocking.
class Caller final : public QObject
{
public:
    enum class Heard { Nothing, Menu, Done };

    Caller(int fd, QObject* parent)
        : QObject(parent)
        , m_fd(fd)
        , m_notifier(fd, QSocketNotifier::Read)
    {
    }
    ~Caller() override { close(); }
    Q_DISABLE_COPY_MOVE(Caller)

    QSocketNotifier* notifier() { return &m_notifier; }
    bool dropped() const { return m_fd < 0; }

    // Nothing while its line is still on the way; Done when it went, said something
    // else, or said too much.
    Heard hear()
    {
        char buffer[LineLimit];
        for (;;) {
            const ssize_t got = ::recv(m_fd, buffer, static_cast<std::size_t>(LineLimit - m_line.size()), 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got < 0)
                return errno == EAGAIN || errno == EWOULDBLOCK ? Heard::Nothing : Heard::Done;
            if (got == 0)
                return Heard::Done;
            m_line.append(buffer, got);
            const qsizetype end = m_line.indexOf('\n');
            if (end >= 0)
                return m_line.left(end + 1) == MenuRequest ? Heard::Menu : Heard::Done;
            if (m_line.size() >= LineLimit)
                return Heard::Done;
        }
    }

    // At once, not at the deletion: the caller sees its end even if no event loop runs.
    void drop()
    {
        close();
        deleteLater();
    }

private:
    void close()
    {
        if (m_fd < 0)
            return;
        m_notifier.setEnabled(false);
        ::close(m_fd);
        m_fd = -1;
    }

    int m_fd;
    QSocketNotifier m_notifier;
    QByteArray m_line;
};

} // namespace

SingleInstance::SingleInstance(const QString& settingsFilePath, QObject* parent)
    : QObject(parent)
{
    const QString settings = canonicalSettingsPath(settingsFilePath);
    m_settingsPath = settings;
    m_directoryPath = QFileInfo(settings).absolutePath();
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return;
    const QByteArray hash = QCryptographicHash::hash(settings.toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    const QString base = runtime + QStringLiteral("/kelparo-") + QString::fromLatin1(hash);
    m_lockPath = base + QStringLiteral(".lock");
    m_serverPath = base + QStringLiteral(".socket");
}

SingleInstance::~SingleInstance()
{
    if (m_listener >= 0) {
        delete m_listenNotifier;
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_serverPath).constData());
    }
    if (m_lockFd >= 0) {
        // Removed while still held: a start that opened it meanwhile sees that it lost.
        ::unlink(QFile::encodeName(m_lockPath).constData());
        ::close(m_lockFd);
    }
    if (m_directoryFd >= 0)
        ::close(m_directoryFd);
}

// Takes an flock on `fd` without waiting; closes it (keeping errno) when it cannot.
SingleInstance::Lock SingleInstance::flockOrClose(int fd)
{
    int locked = 0;
    do
        locked = ::flock(fd, LOCK_EX | LOCK_NB);
    while (locked != 0 && errno == EINTR);
    if (locked == 0)
        return Lock::Taken;
    const int error = errno;
    ::close(fd);
    errno = error;
    return error == EWOULDBLOCK ? Lock::Held : Lock::Failed;
}

// An flock on the directory: Linux allows it on a descriptor opened read-only, so it
// holds in a directory the user may not write, and it stays on the directory whatever
// is renamed in it or whichever path leads there.
SingleInstance::Lock SingleInstance::tryLockDirectory()
{
    const int fd = ::open(QFile::encodeName(m_directoryPath).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return Lock::Failed;
    const Lock lock = flockOrClose(fd);
    if (lock == Lock::Taken)
        m_directoryFd = fd;
    return lock;
}

// The lock is an flock on an open descriptor of the file: the kernel lets go of it when
// the holder ends, however it ends, so a lock is never stale and a start needs neither
// the holder's process id nor a write that waits for the disk.
SingleInstance::Lock SingleInstance::tryLock()
{
    const QByteArray path = QFile::encodeName(m_lockPath);
    // A holder that ends removes the file; the file we opened may be gone by the time
    // we hold it. Then the next one is tried.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const int fd = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, S_IRUSR | S_IWUSR);
        if (fd < 0)
            return Lock::Failed;
        if (const Lock lock = flockOrClose(fd); lock != Lock::Taken)
            return lock;
        struct stat opened
        { };
        struct stat named
        { };
        if (::fstat(fd, &opened) == 0 && ::stat(path.constData(), &named) == 0 && opened.st_dev == named.st_dev
            && opened.st_ino == named.st_ino) {
            m_lockFd = fd;
            return Lock::Taken;
        }
        ::close(fd);
    }
    return Lock::Failed;
}

bool SingleInstance::claim()
{
    switch (tryLockDirectory()) {
    case Lock::Taken:
        break;
    case Lock::Failed:
        warn(QStringLiteral("cannot lock the settings directory %1: %2; only a Kelparo with the same runtime "
                            "directory is kept off the settings file")
                 .arg(m_directoryPath, lastError()));
        break;
    case Lock::Held:
        if (!askRunningInstance() && tryLockDirectory() != Lock::Taken) {
            // The holder lives (the kernel lets go of a dead one's lock), and it is not to
            // be reached from here.
            const bool listening = QFileInfo(m_serverPath).exists();
            warn(listening ? QStringLiteral("already running on %1, and not answering; this start changes nothing")
                                 .arg(m_settingsPath)
                           : QStringLiteral("already running on %1 with another runtime directory "
                                            "(XDG_RUNTIME_DIR), out of this start's reach; this start changes "
                                            "nothing")
                                 .arg(m_settingsPath));
            return false;
        }
        // Asked and hung up on. A holder that was ending as it was asked had let go of the
        // lock by then (one killed and not yet reaped): this start is the instance.
        if (m_directoryFd < 0 && tryLockDirectory() != Lock::Taken)
            return false;
        break;
    }
    return claimRuntimeLock();
}

// The lock in the runtime directory keeps the socket's name to one instance; where the
// directory could not be locked it is all that keeps two instances apart.
bool SingleInstance::claimRuntimeLock()
{
    if (m_lockPath.isEmpty())
        return true;
    switch (tryLock()) {
    case Lock::Taken:
        listen();
        return true;
    case Lock::Failed:
        warn(
            m_directoryFd >= 0
                ? QStringLiteral("cannot make %1: %2; a later start cannot reach this one").arg(m_lockPath, lastError())
                : QStringLiteral("cannot make %1: %2; starting without the check for a running instance")
                      .arg(m_lockPath, lastError()));
        return true;
    case Lock::Held:
        break;
    }
    // Held here, but not the directory: a Kelparo that could not lock the directory.
    if (askRunningInstance()) {
        if (tryLock() != Lock::Taken)
            return false;
        listen();
        return true;
    }
    // Nobody answers. The holder is alive (the kernel would have let go of the lock of
    // a dead one) but hangs, or it is ending right now: then the lock is free again.
    if (tryLock() == Lock::Taken) {
        listen();
        return true;
    }
    warn(QStringLiteral("already running on this settings file, and not answering"));
    return false;
}

bool SingleInstance::askRunningInstance() const
{
    if (m_serverPath.isEmpty())
        return false;
    const std::optional<sockaddr_un> address = socketAddress(m_serverPath);
    if (!address)
        return false;
    const QDeadlineTimer deadline(ListenWait);
    for (;;) {
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (connectTo(fd, *address, deadline)) {
            const bool sent = sendRequest(fd);
            if (sent)
                waitForHangUp(fd, QDeadlineTimer(HearWait));
            ::close(fd);
            return sent;
        }
        ::close(fd);
        if (deadline.hasExpired())
            return false;
        QThread::msleep(RetryPause);
    }
}

void SingleInstance::listen()
{
    // Made under a name of its own and put in place with its mode set, in one step. We
    // hold the lock, so a socket file there (or a half-made one) is one that a killed
    // instance left.
    const QString fresh = m_serverPath + QStringLiteral(".new");
    const QByteArray freshName = QFile::encodeName(fresh);
    const std::optional<sockaddr_un> address = socketAddress(fresh);
    if (!address) {
        warn(QStringLiteral("cannot listen at %1: the path is too long").arg(m_serverPath));
        return;
    }
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        warn(QStringLiteral("cannot listen at %1: %2").arg(m_serverPath, lastError()));
        return;
    }
    ::unlink(freshName.constData());
    if (::bind(fd, asSockaddr(*address), sizeof *address) != 0 || ::chmod(freshName.constData(), S_IRWXU) != 0
        || ::listen(fd, Backlog) != 0
        || ::rename(freshName.constData(), QFile::encodeName(m_serverPath).constData()) != 0) {
        warn(QStringLiteral("cannot listen at %1: %2").arg(m_serverPath, lastError()));
        ::close(fd);
        ::unlink(freshName.constData());
        return;
    }
    m_listener = fd;
    m_listenNotifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_listenNotifier, &QSocketNotifier::activated, this, &SingleInstance::acceptCallers);
}

void SingleInstance::acceptCallers()
{
    for (;;) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EINTR || errno == ECONNABORTED)
                continue;
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                m_listenNotifier->setEnabled(false);
                QTimer::singleShot(AcceptRest, m_listenNotifier,
                                   [notifier = m_listenNotifier] { notifier->setEnabled(true); });
            }
            return;
        }
        if (m_callers >= MaxCallers) {
            ::close(fd);
            continue;
        }
        ++m_callers;
        auto* caller = new Caller(fd, this);
        const auto hear = [this, caller](bool last) {
            if (caller->dropped())
                return;
            const Caller::Heard heard = caller->hear();
            if (heard == Caller::Heard::Menu)
                QTimer::singleShot(0, this, &SingleInstance::menuRequested);
            if (heard != Caller::Heard::Nothing || last) {
                caller->drop();
                --m_callers;
            }
        };
        connect(caller->notifier(), &QSocketNotifier::activated, caller, [hear] { hear(false); });
        QTimer::singleShot(CallerWait, caller, [hear] { hear(true); });
    }
}
