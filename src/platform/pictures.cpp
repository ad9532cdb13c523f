// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/pictures.h"

#include <QCoreApplication>
#include <QHash>
#include <QImageReader>
#include <QPointer>
#include <QResource>

#include <cstdint>
#include <cstring>

namespace forms {

// Taken as it lies in the program, a picture needs no decoder, no image plugins and
// nothing to unpack at the start.
QImage PredecodedPicture(const QString& path)
{
    constexpr QLatin1StringView Png(".png");
    if (!path.startsWith(QLatin1String(":/")) || !path.endsWith(Png, Qt::CaseInsensitive))
        return {};
    const QResource raw(path.chopped(Png.size()) + QLatin1String(".argb32"));
    std::uint32_t header[4] = {};
    if (!raw.isValid() || raw.compressionAlgorithm() != QResource::NoCompression || raw.size() < qint64(sizeof header))
        return {};
    std::memcpy(header, raw.data(), sizeof header);
    const auto [width, height, bytesPerLine, format] = header;
    if (format == static_cast<std::uint32_t>(QImage::Format_Invalid)
        || format >= static_cast<std::uint32_t>(QImage::NImageFormats)
        || qint64(bytesPerLine) * height != raw.size() - qint64(sizeof header))
        return {};
    const uchar* const pixels = raw.data() + sizeof header;
    // Where the pixels lie aligned as an image's must, the image is made on them where
    // they are; otherwise they are copied out.
    if (reinterpret_cast<quintptr>(pixels) % alignof(std::uint32_t) == 0
        && bytesPerLine % alignof(std::uint32_t) == 0) {
        QImage inPlace(pixels, static_cast<int>(width), static_cast<int>(height), static_cast<qsizetype>(bytesPerLine),
                       static_cast<QImage::Format>(format));
        if (!inPlace.isNull())
            return inPlace;
    }
    QImage image(static_cast<int>(width), static_cast<int>(height), static_cast<QImage::Format>(format));
    if (image.isNull() || static_cast<std::uint32_t>(image.bytesPerLine()) != bytesPerLine)
        return {};
    std::memcpy(image.bits(), pixels, static_cast<std::size_t>(image.sizeInBytes()));
    return image;
}

QPixmap LoadPicture(const QString& path)
{
    if (QImage image = PredecodedPicture(path); !image.isNull())
        return QPixmap::fromImage(std::move(image));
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
