// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh temporary directory made the current one for as long as the guard lives. The
// settings file lives in the current directory, so tests that touch it run inside one.

#include <QDir>
#include <QString>
#include <QTemporaryDir>
#include <QtGlobal>

namespace testsupport {

class TemporaryCurrentDir final
{
public:
    TemporaryCurrentDir()
        : m_previous(QDir::currentPath())
    {
        m_entered = m_dir.isValid() && QDir::setCurrent(m_dir.path());
    }
    ~TemporaryCurrentDir() { QDir::setCurrent(m_previous); }
    Q_DISABLE_COPY_MOVE(TemporaryCurrentDir)

    bool isValid() const { return m_entered; }
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
    QString m_previous;
    bool m_entered = false;
};

} // namespace testsupport
