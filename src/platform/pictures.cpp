// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures.h"

#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QPointer>

namespace forms {

QPixmap LoadPicture(const QString& path)
{
    // Even with the format given, a reader that may detect it loads every image plugin.
    QImageReader reader(path, "png");
    reader.setAutoDetectImageFormat(false);
    return QPixmap::fromImage(reader.read());
}

const QPixmap& SharedPicture(const QString& path)
{
    // Held by the application object, so that they go with it.
    class Pictures final : public QObject
    {
    public:
        using QObject::QObject;
        QHash<QString, QPixmap> byPath;
    };
    static QPointer<Pictures> pictures;
    if (!pictures)
        pictures = new Pictures(QCoreApplication::instance());
    auto found = pictures->byPath.find(path);
    if (found == pictures->byPath.end())
        found = pictures->byPath.insert(path, LoadPicture(path));
    return found.value();
}

} // namespace forms
