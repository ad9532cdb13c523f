// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One running instance per settings file. Two instances on one "SettingsNet.INI" would
// each save their own running totals over the other's; so a second start for the same
// file changes nothing, asks the running instance to open its menu at the cursor (on a
// desktop without a tray that is the only way back once every window is closed), and
// ends.
//
// The lock and the socket live in the user's runtime directory, named after a hash of
// the settings file's path, so the settings directory is never littered. A lock whose
// holder died (SIGKILL, a crash, a reboot) is taken over.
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
    // tell: no runtime directory). False when another instance runs it; that one has
    // been asked for its menu, or said nothing.
    bool claim();

    QString lockFilePath() const { return m_lockPath; }
    QString serverPath() const { return m_serverPath; }

Q_SIGNALS:
    // A later start for the same settings file asked for the menu; queued, so the slot
    // may open a menu with a loop of its own.
    void menuRequested();

private:
    enum class Lock { Taken, Held, Failed };
    Lock tryLock();
    bool askRunningInstance() const;
    void listen();
    void acceptCallers();

    QString m_lockPath;
    QString m_serverPath;
    int m_lockFd = -1;
    int m_listener = -1;
    QSocketNotifier* m_listenNotifier = nullptr;
    int m_callers = 0;
};
