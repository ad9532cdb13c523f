// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini.h"

#include "platform/log.h"
#include "platform/msgbox.h"
#include "platform/profile.h"

#include <QByteArray>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstring>

namespace modINI {
namespace {

// One character more than the size we pass, which leaves room for the terminating zero.
constexpr int ValueBufferLength = 256;
constexpr DWORD ValueBufferSize = 255;

constexpr char FirstRunNotice[] = "This is maybe the first time that you use this application ! \r\n"
                                  " The settings values will be default ...\r\n"
                                  "The next time it will use the previous settings ..";

constexpr char InfoSection[] = "Info";
constexpr char Creator[] = "Quorrin";

constexpr int FirstRunAdaptors = 3;
constexpr int FirstRunPosX = 500;
constexpr int FirstRunPosYBase = 500;
constexpr int FirstRunPosYStep = 200;

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

QString typeText(mode_t type)
{
    switch (type) {
    case S_IFDIR:
        return QStringLiteral("a directory");
    case S_IFIFO:
        return QStringLiteral("a FIFO");
    case S_IFSOCK:
        return QStringLiteral("a socket");
    case S_IFCHR:
    case S_IFBLK:
        return QStringLiteral("a device");
    default:
        return QStringLiteral("something else");
    }
}

// One line, once per kind of failure and file, saying what happened and what the program
// does about it: a save that fails every minute is told once.
void tellFailure(const QString& fileName, const QString& section, const QString& key, const ProfileFailure& failure)
{
    using Kind = ProfileFailure::Kind;
    if (failure.kind == Kind::None)
        return;
    if (!platform::firstTimeTold(QStringLiteral("settings %1 %2 %3 %4")
                                     .arg(static_cast<int>(failure.kind))
                                     .arg(failure.error)
                                     .arg(failure.creating ? 1 : 0)
                                     .arg(fileName)))
        return;
    constexpr double BytesPerMiB = 1 << 20;
    QString line;
    switch (failure.kind) {
    case Kind::None:
        return;
    case Kind::TooLarge:
        line = failure.error == EFBIG
            ? QStringLiteral("saving %1 in [%2] would make %3 larger than the 1 MiB Kelparo reads; the file is left "
                             "as it was")
                  .arg(key, section, fileName)
            : QStringLiteral("%1 is %2 MiB, more than the 1 MiB Kelparo reads; the windows open with the first-run "
                             "values, and nothing is saved to the file until it is replaced by a smaller one")
                  .arg(fileName, QString::number(static_cast<double>(failure.size) / BytesPerMiB, 'f', 1));
        break;
    case Kind::Utf16:
        line = QStringLiteral("%1 is in UTF-16, which Kelparo does not read; the windows open with the first-run "
                              "values, and nothing is saved to the file until it is saved again as UTF-8")
                   .arg(fileName);
        break;
    case Kind::NotAFile:
        line = QStringLiteral("%1 is %2, not a file; the windows open with the first-run values, the first-run notice "
                              "shows at every start, and nothing is saved until it is moved away")
                   .arg(fileName, typeText(failure.type));
        break;
    case Kind::CannotRead:
        line = QStringLiteral("cannot read %1 (%2); the windows open with the first-run values, and nothing is saved "
                              "to the file")
                   .arg(fileName, errorText(failure.error));
        break;
    case Kind::ReadOnly:
        line = QStringLiteral("%1 is read-only; its settings are used, but nothing of this run is saved to it (the "
                              "byte totals included) until it is made writable")
                   .arg(fileName);
        break;
    case Kind::LinkNotFollowed:
        line = QStringLiteral("%1 is a symbolic link that Kelparo does not follow to save (it leads nowhere, or it "
                              "or its file is not yours or not in a directory of yours); nothing is saved to it")
                   .arg(fileName);
        break;
    case Kind::CannotWrite:
        line = failure.creating
            ? QStringLiteral("cannot create %1 (%2); the windows open with the first-run values, nothing is saved, "
                             "and the first-run notice shows again at the next start")
                  .arg(fileName, errorText(failure.error))
            : QStringLiteral("cannot save %1 (%2); the file keeps what it held, and Kelparo tries again at the next "
                             "save")
                  .arg(fileName, errorText(failure.error));
        break;
    case Kind::CannotStore:
        line = QStringLiteral("cannot save %1 in [%2] of %3: the name or the value does not fit on one line; the "
                              "file is left as it is")
                   .arg(key, section, fileName);
        break;
    }
    qCWarning(lcSettings, "%s", qUtf8Printable(line));
}

// Where it is plain already that the first run's file cannot be made, says so before the
// notice, which would otherwise stand there unexplained; the failed writes after it are
// then the same failure and are not told again.
void foretellFirstRunFailure(const QString& fileName)
{
    const QByteArray path = encodePath(fileName);
    ProfileFailure failure;
    struct stat info
    { };
    if (::lstat(path.constData(), &info) == 0) {
        if (S_ISLNK(info.st_mode)) {
            failure.kind = ProfileFailure::Kind::LinkNotFollowed; // FileExists found nothing at its end
        } else if (!S_ISREG(info.st_mode)) {
            failure.kind = ProfileFailure::Kind::NotAFile;
            failure.type = info.st_mode & S_IFMT;
        }
    } else if (errno == ENOENT) {
        const qsizetype slash = path.lastIndexOf('/');
        const QByteArray directory = slash > 0 ? path.left(slash) : slash == 0 ? QByteArray("/") : QByteArray(".");
        if (::faccessat(AT_FDCWD, directory.constData(), W_OK | X_OK, AT_EACCESS) != 0) {
            failure.kind = ProfileFailure::Kind::CannotWrite;
            failure.error = errno;
            failure.creating = true;
        }
    }
    tellFailure(fileName, QString(), QString(), failure);
}

} // namespace

QString SettingsFilePath()
{
    // The directory's name as the bytes the system gives: a name that is no UTF-8 (an old
    // Latin-1 home) must still lead to the same directory.
    QByteArray directory(PATH_MAX, '\0');
    while (::getcwd(directory.data(), static_cast<std::size_t>(directory.size())) == nullptr) {
        // A current directory that was removed has no path; "." still names it, so the
        // file is looked for (and fails to be written) there rather than at the root.
        if (errno != ERANGE) {
            directory = ".";
            break;
        }
        directory.resize(directory.size() * 2);
    }
    directory.truncate(static_cast<qsizetype>(std::strlen(directory.constData())));
    if (directory.isEmpty())
        directory = ".";
    return decodePath(directory + '/' + SettingsFileName);
}

QString AdaptorSectionName(std::int16_t adaptor)
{
    return QLatin1String(AdaptorSectionPrefix) + QString::number(adaptor);
}

QString GetIniValue(const QString& fileName, const QString& section, const QString& key, const QString& defaultValue)
{
    std::array<char, ValueBufferLength> buffer;
    buffer.fill(' ');
    const DWORD copied = GetPrivateProfileStringA(section.toLocal8Bit().constData(), key.toLocal8Bit().constData(),
                                                  defaultValue.toLocal8Bit().constData(), buffer.data(),
                                                  ValueBufferSize, encodePath(fileName).constData());
    tellFailure(fileName, section, key, LastProfileFailure());
    const auto count = static_cast<std::int16_t>(copied);
    const QString value = QString::fromLocal8Bit(buffer.data(), count);
    qCDebug(lcSettings, "read [%s] %s = %s from %s", qUtf8Printable(section), qUtf8Printable(key),
            qUtf8Printable(value), qUtf8Printable(fileName));
    return value;
}

void PutIniValue(const QString& fileName, const QString& section, const QString& key, const QString& value)
{
    QString oneLine = value;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A failed write changes nothing; it is told on stderr, once for each kind of failure.
    if (!WritePrivateProfileStringA(section.toLocal8Bit().constData(), key.toLocal8Bit().constData(),
                                    oneLine.toLocal8Bit().constData(), encodePath(fileName).constData())) {
        tellFailure(fileName, section, key, LastProfileFailure());
        return;
    }
    qCDebug(lcSettings, "saved [%s] %s = %s in %s", qUtf8Printable(section), qUtf8Printable(key),
            qUtf8Printable(oneLine), qUtf8Printable(fileName));
}

void SaveAdaptorSetting(std::int16_t adaptor, const QString& key, const QString& value)
{
    PutIniValue(SettingsFilePath(), AdaptorSectionName(adaptor), key, value);
}

QString FirstRunNoticeText()
{
    return QLatin1String(FirstRunNotice);
}

void CreateDefaultSettings()
{
    if (FileExists(SettingsFilePath()))
        return;
    foretellFirstRunFailure(SettingsFilePath());
    forms::MsgBox(FirstRunNoticeText(), forms::MsgIcon::Information);

    PutIniValue(SettingsFilePath(), QLatin1String(InfoSection), QStringLiteral("Creator"), QLatin1String(Creator));
    PutIniValue(SettingsFilePath(), QLatin1String(InfoSection), QStringLiteral("Email"), QLatin1String(ContactEmail));
    for (int n = 1; n <= FirstRunAdaptors; ++n) {
        const QString section = AdaptorSectionName(static_cast<std::int16_t>(n));
        const auto put = [&section](const char* key, const QString& value) {
            PutIniValue(SettingsFilePath(), section, QLatin1String(key), value);
        };
        put("MaxUploadSpeed", QStringLiteral("10"));
        put("MaxDownloadSpeed", QStringLiteral("15"));
        put("TotalRecieved", QStringLiteral("0"));
        put("TotalSend", QStringLiteral("0"));
        put("ShowWindow", QStringLiteral("1"));
        put("posX", QString::number(FirstRunPosX));
        put("posY", QString::number(FirstRunPosYBase + FirstRunPosYStep * n));
        put("Skin", QStringLiteral("ANALOGE"));
    }
}

} // namespace modINI
