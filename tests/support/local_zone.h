// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's time zone changed under a running program, as on a laptop that travels:
// in a mount namespace of this thread's own, zone files the test writes are bound over
// /etc/localtime in turn. Each is a zone at a fixed offset from UTC, so no zone database
// is needed. TZ is unset meanwhile, so that /etc/localtime is the zone.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>
#include <QtEndian>

#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <optional>

namespace testsupport {

class LocalZone final
{
public:
    LocalZone()
    {
        struct stat info
        { };
        if (::geteuid() != 0) {
            m_whyNot = QStringLiteral("a private mount namespace needs root");
        } else if (::stat(ZoneFile, &info) != 0 || !S_ISREG(info.st_mode)) {
            m_whyNot = QStringLiteral("/etc/localtime is no file to bind a zone over");
        } else if (!m_dir.isValid()) {
            m_whyNot = QStringLiteral("no temporary directory for the zone files");
        } else if (::unshare(CLONE_NEWNS) != 0 || ::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) {
            m_whyNot = QStringLiteral("no private mount namespace: ") + QString::fromLocal8Bit(std::strerror(errno));
        }
        if (qEnvironmentVariableIsSet("TZ"))
            m_savedTz = qgetenv("TZ");
        qunsetenv("TZ");
    }
    ~LocalZone()
    {
        unbind();
        if (m_savedTz)
            qputenv("TZ", *m_savedTz);
    }
    LocalZone(const LocalZone&) = delete;
    LocalZone& operator=(const LocalZone&) = delete;

    // Empty when zones can be set.
    QString whyNot() const { return m_whyNot; }

    // From now on the system's zone is UTC + `offsetSeconds`.
    bool set(std::int32_t offsetSeconds)
    {
        if (!m_whyNot.isEmpty())
            return false;
        const QString path = m_dir.filePath(QStringLiteral("zone%1").arg(++m_files));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(tzif(offsetSeconds)) < 0 || !file.flush())
            return false;
        file.close();
        unbind();
        m_bound = ::mount(QFile::encodeName(path).constData(), ZoneFile, nullptr, MS_BIND, nullptr) == 0;
        return m_bound;
    }

private:
    static constexpr char ZoneFile[] = "/etc/localtime";

    // A version 1 zone file with no transitions and one local time type.
    static QByteArray tzif(std::int32_t offsetSeconds)
    {
        const auto be32 = [](std::int32_t value) {
            QByteArray bytes(4, '\0');
            qToBigEndian(value, bytes.data());
            return bytes;
        };
        const QByteArray name("TEST", 5); // with its NUL
        QByteArray data("TZif");
        data.append(16, '\0'); // version 1 and reserved
        for (const std::int32_t count : {0, 0, 0, 0, 1, static_cast<std::int32_t>(name.size())})
            data.append(be32(count)); // isut, isstd, leap, time, type, char counts
        data.append(be32(offsetSeconds));
        data.append('\0'); // not daylight saving
        data.append('\0'); // the name's index
        data.append(name);
        return data;
    }

    void unbind()
    {
        if (m_bound)
            ::umount2(ZoneFile, MNT_DETACH);
        m_bound = false;
    }

    QTemporaryDir m_dir;
    QString m_whyNot;
    std::optional<QByteArray> m_savedTz;
    int m_files = 0;
    bool m_bound = false;
};

} // namespace testsupport
