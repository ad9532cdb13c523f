#include "tray/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <optional>

namespace {

constexpr char MenuRequest[] = "menu\n";
// A running instance listens a moment after it took the lock; a start at that moment
// waits this long for it before it takes the lock for left over.
constexpr int ListenWait = 500; // ms
constexpr int RetryPause = 25;  // ms
// A caller that says more than this before its line ends says nothing we know.
constexpr std::size_t LongestRequest = 64;
constexpr int Backlog = 4;

// The same file reached through a link or "..": the same instance.
QString canonicalSettingsPath(const QString& path)
{
    const QFileInfo file(path);
    const QString directory = QFileInfo(file.absolutePath()).canonicalFilePath();
    return directory.isEmpty() ? file.absoluteFilePath() : directory + u'/' + file.fileName();
}

void warn(const QString& text)
{
    std::fprintf(stderr, "kelparo: %s\n", qPrintable(text));
}

// A plain Unix socket rather than the toolkit's local sockets: those live in its network
// library, which with its own dependencies costs a start-up more than the rest of this check.
std::optional<sockaddr_un> socketAddress(const QString& path)
{
    const QByteArray bytes = QFile::encodeName(path);
    sockaddr_un address{};
    if (static_cast<std::size_t>(bytes.size()) >= sizeof address.sun_path)
        return std::nullopt;
    address.sun_family = AF_UNIX;
    std::memcpy(address.sun_path, bytes.constData(), static_cast<std::size_t>(bytes.size()));
    return address;
}

QString lastErrorText()
{
    return QString::fromLocal8Bit(std::strerror(errno));
}

} // namespace

SingleInstance::SingleInstance(const QString& settingsFilePath, QObject* parent)
    : QObject(parent)
{
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (runtime.isEmpty())
        return;
    const QByteArray hash
        = QCryptographicHash::hash(canonicalSettingsPath(settingsFilePath).toUtf8(), QCryptographicHash::Sha256)
              .toHex()
              .left(16);
    const QString base = runtime + QStringLiteral("/kelparo-") + QString::fromLatin1(hash);
    m_lockPath = base + QStringLiteral(".lock");
    m_serverPath = base + QStringLiteral(".socket");
    m_lock = std::make_unique<QLockFile>(m_lockPath);
    // Held for as long as the program runs: only a dead holder makes it stale, never age.
    m_lock->setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_listener >= 0) {
        ::close(m_listener);
        ::unlink(QFile::encodeName(m_serverPath).constData());
    }
}

bool SingleInstance::claim()
{
    if (!m_lock)
        return true;
    if (m_lock->tryLock(0)) {
        listen();
        return true;
    }
    if (m_lock->error() != QLockFile::LockFailedError) {
        warn(QStringLiteral("cannot make %1; starting without the check for a running instance").arg(m_lockPath));
        return true;
    }
    if (askRunningInstance())
        return false;
    // Nobody answers: the holder is gone (one that is dead but not yet reaped still
    // looks alive by its process id). The file lock of a living holder keeps this from
    // taking its lock.
    if (m_lock->removeStaleLockFile() && m_lock->tryLock(0)) {
        listen();
        return true;
    }
    warn(QStringLiteral("already running on this settings file, and not answering"));
    return false;
}

bool SingleInstance::askRunningInstance() const
{
    const auto address = socketAddress(m_serverPath);
    if (!address)
        return false;
    const QDeadlineTimer deadline(ListenWait);
    for (;;) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return false;
        if (::connect(socket, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0) {
            // The request is far smaller than any socket buffer: one send takes it whole.
            const auto length = std::strlen(MenuRequest);
            const bool sent = ::send(socket, MenuRequest, length, MSG_NOSIGNAL) == static_cast<ssize_t>(length);
            ::close(socket);
            return sent;
        }
        ::close(socket);
        if (deadline.hasExpired())
            return false;
        QThread::msleep(RetryPause);
    }
}

void SingleInstance::listen()
{
    const auto address = socketAddress(m_serverPath);
    if (!address) {
        warn(QStringLiteral("cannot listen at %1: the path is too long").arg(m_serverPath));
        return;
    }
    const int listener = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (listener < 0) {
        warn(QStringLiteral("cannot listen at %1: %2").arg(m_serverPath, lastErrorText()));
        return;
    }
    // We hold the lock, so a socket file there is one that a killed instance left.
    ::unlink(address->sun_path);
    // Only the user may connect: the socket is made without rights for others.
    const mode_t mask = ::umask(S_IRWXG | S_IRWXO);
    const bool bound = ::bind(listener, reinterpret_cast<const sockaddr*>(&*address), sizeof *address) == 0;
    ::umask(mask);
    if (!bound || ::listen(listener, Backlog) != 0) {
        warn(QStringLiteral("cannot listen at %1: %2").arg(m_serverPath, lastErrorText()));
        ::close(listener);
        if (bound)
            ::unlink(address->sun_path);
        return;
    }
    m_listener = listener;
    auto* notifier = new QSocketNotifier(m_listener, QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SingleInstance::acceptCallers);
}

void SingleInstance::acceptCallers()
{
    for (;;) {
        const int caller = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (caller < 0) {
            if (errno == EINTR)
                continue;
            return; // none left (or one that hung up before we took it)
        }
        auto* notifier = new QSocketNotifier(caller, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this,
                [this, caller, notifier] { readCaller(caller, notifier); });
    }
}

void SingleInstance::readCaller(int caller, QSocketNotifier* notifier)
{
    // What the caller has sent so far rides on its notifier.
    QByteArray said = notifier->property("said").toByteArray();
    char buffer[LongestRequest];
    ssize_t got = 0;
    while ((got = ::recv(caller, buffer, sizeof buffer, 0)) > 0)
        said.append(buffer, got);
    const bool open = got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR);
    const auto lineEnd = said.indexOf('\n');
    if (open && lineEnd < 0 && static_cast<std::size_t>(said.size()) <= LongestRequest) {
        notifier->setProperty("said", said);
        return;
    }
    if (lineEnd >= 0 && said.left(lineEnd + 1) == MenuRequest)
        QTimer::singleShot(0, this, &SingleInstance::menuRequested);
    notifier->setEnabled(false);
    notifier->deleteLater();
    ::close(caller);
}
