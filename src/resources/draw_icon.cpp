// Draws the application icon, a small speedometer, at every size we ship:
//   kelparo_draw_icon <resources dir> <icons dir>
// writes <resources dir>/kelparo.png (32 x 32, compiled into the program) and
// <icons dir>/hicolor/<n>x<n>/apps/org.example.Kelparo.png for the desktop.
// The PNGs are committed; run this again only when the artwork changes.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QTextStream>
#include <QtMath>

#include <array>

namespace {
constexpr int DesignSize = 32; // the artwork is laid out on a 32 x 32 grid
constexpr std::array ThemeSizes{16, 32, 48, 128};
constexpr auto IconName = "org.example.Kelparo";

// The dial sweeps 240 degrees, from lower left (210) clockwise to lower right (-30).
constexpr double SweepStart = 210.0;
constexpr double Sweep = 240.0;

QPointF onCircle(QPointF centre, double radius, double degrees)
{
    const double a = qDegreesToRadians(degrees);
    return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.scale(double(size) / DesignSize, double(size) / DesignSize);

    const QPointF centre(16.0, 17.0);
    const bool small = size < 24;

    // Bezel and face.
    QRadialGradient bezel(centre, 15.5, QPointF(12.0, 10.0));
    bezel.setColorAt(0.0, QColor(235, 238, 242));
    bezel.setColorAt(1.0, QColor(120, 128, 140));
    p.setPen(QPen(QColor(40, 44, 52), small ? 1.2 : 0.8));
    p.setBrush(bezel);
    p.drawEllipse(centre, 15.0, 15.0);

    QRadialGradient face(centre, 13.0, QPointF(13.0, 12.0));
    face.setColorAt(0.0, QColor(40, 60, 110));
    face.setColorAt(1.0, QColor(10, 18, 40));
    p.setPen(Qt::NoPen);
    p.setBrush(face);
    p.drawEllipse(centre, 12.8, 12.8);

    // Coloured scale band: green for the low range, then yellow, then red.
    struct Band
    {
        double from, to;
        QColor colour;
    };
    const std::array bands{Band{0.0, 0.55, QColor(60, 200, 80)}, Band{0.55, 0.8, QColor(240, 210, 40)},
                           Band{0.8, 1.0, QColor(230, 50, 40)}};
    const double bandRadius = 10.3;
    const QRectF bandRect(centre.x() - bandRadius, centre.y() - bandRadius, 2 * bandRadius, 2 * bandRadius);
    for (const Band& b : bands) {
        QPen pen(b.colour, small ? 3.2 : 2.4);
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double startDeg = SweepStart - b.from * Sweep;
        const double spanDeg = -(b.to - b.from) * Sweep;
        p.drawArc(bandRect, qRound(startDeg * 16), qRound(spanDeg * 16));
    }

    // Tick marks, only where there are pixels enough to show them.
    if (!small) {
        p.setPen(QPen(QColor(230, 235, 245), 0.7, Qt::SolidLine, Qt::RoundCap));
        constexpr int Ticks = 9;
        for (int i = 0; i < Ticks; ++i) {
            const double deg = SweepStart - Sweep * i / (Ticks - 1);
            p.drawLine(onCircle(centre, 8.0, deg), onCircle(centre, 6.4, deg));
        }
    }

    // Needle at about two thirds of full scale, with a short tail.
    const double needleDeg = SweepStart - 0.68 * Sweep;
    const double halfWidth = small ? 2.3 : 1.6;
    QPainterPath needle;
    needle.moveTo(onCircle(centre, small ? 10.5 : 10.8, needleDeg));
    needle.lineTo(onCircle(centre, halfWidth, needleDeg + 90.0));
    needle.lineTo(onCircle(centre, 3.0, needleDeg + 180.0));
    needle.lineTo(onCircle(centre, halfWidth, needleDeg - 90.0));
    needle.closeSubpath();
    p.setPen(QPen(QColor(120, 20, 10), 0.4));
    p.setBrush(small ? QColor(255, 150, 60) : QColor(255, 120, 40));
    p.drawPath(needle);

    // Hub.
    p.setPen(QPen(QColor(30, 30, 30), 0.5));
    p.setBrush(QColor(210, 215, 225));
    p.drawEllipse(centre, small ? 2.4 : 2.0, small ? 2.4 : 2.0);

    // A short digital readout under the hub, as the program's windows have one.
    if (!small) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0));
        p.drawRoundedRect(QRectF(11.5, 22.5, 9.0, 3.6), 0.8, 0.8);
        p.setBrush(QColor(80, 255, 120));
        for (int i = 0; i < 3; ++i)
            p.drawRect(QRectF(12.6 + i * 2.6, 23.4, 1.8, 1.8));
    }
    return image;
}

bool writePng(const QImage& image, const QString& path)
{
    if (!QDir().mkpath(QFileInfo(path).path()) || !image.save(path, "PNG")) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    return true;
}
} // namespace

int main(int argc, char** argv)
{
    QGuiApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: kelparo_draw_icon <resources dir> <icons dir>\n";
        return 2;
    }
    bool ok = writePng(drawIcon(DesignSize), QDir(args[1]).filePath(QStringLiteral("kelparo.png")));
    for (const int size : ThemeSizes) {
        const QString path
            = QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(args[2]).arg(size).arg(QLatin1String(IconName));
        ok = writePng(drawIcon(size), path) && ok;
    }
    return ok ? 0 : 1;
}
