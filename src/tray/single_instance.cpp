// SPDX-License-Identifier: GPL-3.0-or-later
#include "tray/single_instance.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>
#include <QLockFile>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>

#include <cstdio>

namespace {

constexpr char MenuRequest[] = "menu\n";
// A running instance listens a moment after it took the lock; a start at that moment
// waits this long for it before it takes the lock for left over.
constexpr int ListenWait = 500; // ms
constexpr int RetryPause = 25;  // ms
constexpr int WriteWait = 1000; // ms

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
    if (m_server)
        m_server->close(); // removes the socket file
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
    const QDeadlineTimer deadline(ListenWait);
    QLocalSocket socket;
    for (;;) {
        socket.connectToServer(m_serverPath);
        if (socket.waitForConnected(ListenWait))
            break;
        if (deadline.hasExpired())
            return false;
        QThread::msleep(RetryPause);
    }
    socket.write(MenuRequest);
    const bool sent = socket.waitForBytesWritten(WriteWait) || socket.bytesToWrite() == 0;
    socket.disconnectFromServer();
    return sent;
}

void SingleInstance::listen()
{
    m_server = new QLocalServer(this);
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    // We hold the lock, so a socket file there is one that a killed instance left.
    QLocalServer::removeServer(m_serverPath);
    if (!m_server->listen(m_serverPath)) {
        warn(QStringLiteral("cannot listen at %1: %2").arg(m_serverPath, m_server->errorString()));
        return;
    }
    connect(m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* caller = m_server->nextPendingConnection()) {
            connect(caller, &QLocalSocket::disconnected, caller, &QObject::deleteLater);
            connect(caller, &QLocalSocket::readyRead, this, [this, caller] {
                if (!caller->canReadLine())
                    return;
                if (caller->readLine() == MenuRequest)
                    QTimer::singleShot(0, this, &SingleInstance::menuRequested);
                caller->disconnectFromServer();
            });
        }
    });
}
