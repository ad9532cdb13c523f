// SPDX-License-Identifier: GPL-3.0-or-later
#include "settings/ini.h"

#include "platform/msgbox.h"
#include "platform/profile.h"

#include <QByteArray>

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
    const auto count = static_cast<std::int16_t>(copied);
    return QString::fromLocal8Bit(buffer.data(), count);
}

void PutIniValue(const QString& fileName, const QString& section, const QString& key, const QString& value)
{
    QString oneLine = value;
    oneLine.replace(QLatin1Char('\r'), QLatin1Char(' '));
    oneLine.replace(QLatin1Char('\n'), QLatin1Char(' '));
    // A failed write changes nothing, and nobody is told.
    WritePrivateProfileStringA(section.toLocal8Bit().constData(), key.toLocal8Bit().constData(),
                               oneLine.toLocal8Bit().constData(), encodePath(fileName).constData());
}

void SaveAdaptorSetting(std::int16_t adaptor, const QString& key, const QString& value)
{
    PutIniValue(SettingsFilePath(), AdaptorSectionName(adaptor), key, value);
}

void CreateDefaultSettings()
{
    if (FileExists(SettingsFilePath()))
        return;
    forms::MsgBox(QLatin1String(FirstRunNotice), forms::MsgIcon::Information);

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
