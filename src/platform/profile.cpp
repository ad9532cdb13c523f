#include "platform/profile.h"

#include "platform/profile_format.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string_view>

namespace {

QString pathFrom(const char* fileName)
{
    return QString::fromLocal8Bit(fileName);
}

// A file that is there but cannot be read is not a missing one: the writer must not
// replace it.
enum class ReadState { Read, Missing, Unreadable };

ReadState readWhole(const QString& path, QByteArray& content)
{
    // A FIFO or a device would block the program or never end: only a plain file is read.
    const QFileInfo info(path);
    if (info.exists() && !info.isFile())
        return ReadState::Unreadable;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QFileInfo::exists(path) ? ReadState::Unreadable : ReadState::Missing;
    content = file.readAll();
    return file.error() == QFileDevice::NoError ? ReadState::Read : ReadState::Unreadable;
}

std::string_view viewOf(const QByteArray& bytes)
{
    return {bytes.constData(), static_cast<std::size_t>(bytes.size())};
}

DWORD copyOut(std::string_view text, char* buffer, DWORD size)
{
    const std::size_t count = std::min<std::size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), count);
    buffer[count] = '\0';
    return static_cast<DWORD>(count);
}

} // namespace

DWORD GetPrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpDefault,
                               char* lpReturnedString, DWORD nSize, const char* lpFileName)
{
    if (lpReturnedString == nullptr || nSize == 0)
        return 0;
    const std::string_view fallback = lpDefault != nullptr ? lpDefault : "";
    if (lpAppName == nullptr || lpKeyName == nullptr || lpFileName == nullptr)
        return copyOut(fallback, lpReturnedString, nSize);

    QByteArray content;
    if (readWhole(pathFrom(lpFileName), content) != ReadState::Read)
        return copyOut(fallback, lpReturnedString, nSize);
    const std::optional<std::string_view> value = profile::findValue(viewOf(content), lpAppName, lpKeyName);
    return copyOut(value.value_or(fallback), lpReturnedString, nSize);
}

BOOL WritePrivateProfileStringA(const char* lpAppName, const char* lpKeyName, const char* lpString,
                                const char* lpFileName)
{
    if (lpAppName == nullptr || lpKeyName == nullptr || lpString == nullptr || lpFileName == nullptr)
        return FALSE_;
    const QString path = pathFrom(lpFileName);

    QByteArray old;
    // A file we cannot read is not one we may replace by a file of one key.
    if (readWhole(path, old) == ReadState::Unreadable)
        return FALSE_;
    const std::optional<std::string> updated = profile::withValue(viewOf(old), lpAppName, lpKeyName, lpString);
    if (!updated)
        return FALSE_;

    // Never falls back to writing in place: a directory we cannot create the new file in
    // leaves the old one as it is.
    QSaveFile file(path);
    file.setDirectWriteFallback(false);
    if (!file.open(QIODevice::WriteOnly))
        return FALSE_;
    const auto size = static_cast<qint64>(updated->size());
    if (file.write(updated->data(), size) != size) {
        file.cancelWriting();
        return FALSE_;
    }
    return file.commit() ? TRUE_ : FALSE_;
}

bool FileExists(const QString& path)
{
    const QFileInfo info(path);
    return info.exists() && info.isFile();
}
