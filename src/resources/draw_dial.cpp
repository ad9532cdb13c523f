// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the speedometer's dial, dial.png: 123 x 120 pixels, a dark face in a black bezel,
// white ticks from the zero mark at the lower left clockwise over the top to full scale
// at the lower right, a "0" at the zero mark, and the hub under the needle's pivot.
// Run by hand when the artwork changes: kelparo_draw_dial <output.png> [scale]
// A scale of 2 draws dial@2x.png, 246 x 240 pixels, for screens with more than one device
// pixel to the pixel; the artwork is the same, laid out in the same 123 x 120 units.

#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr int DialWidth = 123;
constexpr int DialHeight = 120;
// The needle's pivot, (900, 910) twips in the control, at 15 twips per pixel.
constexpr double PivotX = 900.0 / 15.0;
constexpr double PivotY = 910.0 / 15.0;
constexpr double Pi = 3.14159265358979;

// The needle's sweep in its own angles: 0 points left, growing clockwise on screen.
constexpr double ZeroAngle = -45.0;
constexpr double FullAngle = 222.75;

constexpr double BezelRadius = 57.0;
constexpr double FaceRadius = 53.0;

// A point at radius r in the direction the needle points at angle a (degrees).
QPointF alongNeedle(double degrees, double r)
{
    const double a = degrees * Pi / 180.0;
    return {PivotX - r * std::cos(a), PivotY - r * std::sin(a)};
}

} // namespace

int main(int argc, char** argv)
{
    const int scale = argc == 3 ? std::atoi(argv[2]) : 1;
    if (argc < 2 || argc > 3 || scale < 1 || scale > 4) {
        std::fprintf(stderr, "usage: %s <output.png> [scale 1..4]\n", argv[0]);
        return 2;
    }
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);

    QImage image(DialWidth * scale, DialHeight * scale, QImage::Format_ARGB32);
    image.fill(QColor(192, 192, 192));
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(scale, scale);
    const QPointF pivot(PivotX, PivotY);

    painter.setPen(Qt::NoPen);
    painter.setBrush(QColor(0, 0, 0));
    painter.drawEllipse(pivot, BezelRadius, BezelRadius);
    painter.setPen(QPen(QColor(90, 90, 96), 1.0));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(pivot, BezelRadius - 1.5, BezelRadius - 1.5);

    QRadialGradient face(pivot, FaceRadius);
    face.setColorAt(0.0, QColor(44, 50, 62));
    face.setColorAt(1.0, QColor(14, 16, 22));
    painter.setPen(Qt::NoPen);
    painter.setBrush(face);
    painter.drawEllipse(pivot, FaceRadius, FaceRadius);

    // 24 steps over the sweep, every fourth a long one.
    constexpr int Steps = 24;
    for (int i = 0; i <= Steps; ++i) {
        const double degrees = ZeroAngle + (FullAngle - ZeroAngle) * i / Steps;
        const bool major = i % 4 == 0;
        painter.setPen(QPen(Qt::white, major ? 1.6 : 1.0, Qt::SolidLine, Qt::FlatCap));
        painter.drawLine(alongNeedle(degrees, major ? 43.0 : 47.0), alongNeedle(degrees, 51.0));
    }
    // The last stretch in red, where the link runs full.
    painter.setPen(QPen(QColor(220, 40, 40), 2.0, Qt::SolidLine, Qt::FlatCap));
    painter.setBrush(Qt::NoBrush);
    const QRectF arc(pivot - QPointF(49, 49), QSizeF(98, 98));
    // Qt's arcs count counter-clockwise from 3 o'clock; the needle's angle a points at 180 - a.
    const double redFrom = ZeroAngle + (FullAngle - ZeroAngle) * 20 / Steps;
    painter.drawArc(arc, static_cast<int>((180.0 - FullAngle) * 16), static_cast<int>((FullAngle - redFrom) * 16));

    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPixelSize(9);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    const QPointF zero = alongNeedle(ZeroAngle, 36.0);
    painter.drawText(QRectF(zero - QPointF(6, 6), QSizeF(12, 12)), Qt::AlignCenter, QStringLiteral("0"));

    QRadialGradient hub(pivot - QPointF(1.5, 1.5), 6.0);
    hub.setColorAt(0.0, QColor(235, 235, 235));
    hub.setColorAt(1.0, QColor(110, 110, 118));
    painter.setPen(QPen(QColor(30, 30, 30), 1.0));
    painter.setBrush(hub);
    painter.drawEllipse(pivot, 5.0, 5.0);
    painter.end();

    if (!image.save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
