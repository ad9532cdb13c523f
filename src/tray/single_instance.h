// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running instance per settings file. Two instances on one "SettingsNet.INI" would
// each save their own running totals over the other's; so a second start for the same
// file changes nothing, asks the running instance to open its menu at the cursor (on a
// desktop without a tray that is the only way back once every window is closed), and
// ends.
//
// The exclusion is an flock on the settings file's directory itself, held for the
// program's life: two starts whose runtime directories differ (one from the menu, one
// from su, sudo or ssh) still see each other, a rename of the file does not break it, and
// the directory is never littered. The kernel lets go of it when the holder ends, however
// it ends. The socket, and a second lock for the socket's name, live in the user's
// runtime directory, named after a hash of the settings file's path; a start that holds
// no runtime directory in common with the running instance cannot reach it, says so and
// ends. Where the directory cannot be opened or locked (no read permission, some network
// file systems), the runtime lock alone keeps instances apart.
//
// The socket is a bare AF_UNIX one rather than QLocalServer: that alone would pull
// Qt Network and its Kerberos and proxy libraries into a program that stays resident.

#include <QObject>
#include <QString>

class QSocketNotifier;

class SingleInstance final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(SingleInstance)

public:
    // The settings file need not exist yet.
    explicit SingleInstance(const QString& settingsFilePath, QObject* parent = nullptr);
    ~SingleInstance() override;

    // True when this process is now the instance for the settings file (or nothing can
    // tell: neither the directory nor a runtime directory can be locked). False when
    // another instance runs it; that one has been asked for its menu, or could not be
    // reached (said on stderr).
    bool claim();

    QString lockFilePath() const { return m_lockPath; }
    QString serverPath() const { return m_serverPath; }
    // The settings directory, open and locked once claim() is true; -1 when it could not
    // be. Nothing else saves into it then, so what a save cut short left there may go.
    int lockedDirectory() const { return m_directoryFd; }

Q_SIGNALS:
    // A later start for the same settings file asked for the menu; queued, so the slot
    // may open a menu with a loop of its own.
    void menuRequested();

private:
    enum class Lock { Taken, Held, Failed };
    Lock tryLockDirectory();
    Lock tryLock();
    static Lock flockOrClose(int fd);
    bool claimRuntimeLock();
    bool askRunningInstance() const;
    void listen();
    void acceptCallers();

    QString m_settingsPath;
    QString m_directoryPath;
    QString m_lockPath;
    QString m_serverPath;
    int m_directoryFd = -1;
    int m_lockFd = -1;
    int m_listener = -1;
    QSocketNotifier* m_listenNotifier = nullptr;
    int m_callers = 0;
};
