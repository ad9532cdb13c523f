// SPDX-License-Identifier: GPL-3.0-or-later
// Decodes a PNG at build time into the raw form the program takes as it lies in its
// resources (see forms::LoadPicture): a header of four 32-bit words in this machine's
// order (width, height, bytes per line, QImage::Format) and the lines of pixels.
//     kelparo_raw_picture <input.png> <output.argb32>

#include <QFile>
#include <QImage>
#include <QImageReader>

#include <cstdint>
#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: kelparo_raw_picture <input.png> <output.argb32>\n");
        return 2;
    }
    QImageReader reader(QString::fromLocal8Bit(argv[1]), "png");
    reader.setAutoDetectImageFormat(false);
    const QImage image = reader.read();
    if (image.isNull()) {
        std::fprintf(stderr, "kelparo_raw_picture: %s: %s\n", argv[1], qPrintable(reader.errorString()));
        return 1;
    }
    const std::uint32_t header[4]
        = {static_cast<std::uint32_t>(image.width()), static_cast<std::uint32_t>(image.height()),
           static_cast<std::uint32_t>(image.bytesPerLine()), static_cast<std::uint32_t>(image.format())};
    QFile out(QString::fromLocal8Bit(argv[2]));
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || out.write(reinterpret_cast<const char*>(header), sizeof header) != sizeof header
        || out.write(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()) != image.sizeInBytes()
        || !out.flush()) {
        std::fprintf(stderr, "kelparo_raw_picture: %s: %s\n", argv[2], qPrintable(out.errorString()));
        return 1;
    }
    return 0;
}
