// SPDX-License-Identifier: GPL-3.0-or-later
// Draws the application icon, a small speedometer, at every size we ship:
//   kelparo_draw_icon <resources dir> <icons dir>
// writes <resources dir>/kelparo.png (32 x 32, compiled into the program),
// <icons dir>/hicolor/<n>x<n>/apps/org.example.Kelparo.png for the desktop, and the same
// artwork as SVG in <icons dir>/hicolor/scalable/apps/org.example.Kelparo.svg.
// The PNGs are committed; run this again only when the artwork changes.

#include <QDir>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QSaveFile>
#include <QTextStream>
#include <QtMath>

#include <array>
#include <cmath>

namespace {
// Every coordinate, radius and pen width below is in these units. drawIcon stretches them to the
// bitmap's size through the painter's scale, and drawSvg uses them unchanged because its viewBox
// is the same grid.
constexpr int DesignSize = 32; // the artwork is laid out on a 32 x 32 grid
// Each size gets its own <n>x<n> directory. 16 and 22 fall below the limit of 24 in drawIcon, so
// they get the simplified artwork.
constexpr std::array ThemeSizes{16, 22, 24, 32, 48, 64, 128, 256};
constexpr auto IconName = "org.example.Kelparo";

// The dial sweeps 240 degrees, from lower left (210) clockwise to lower right (-30).
constexpr double SweepStart = 210.0;
// A fraction v of full scale lies at SweepStart - v * Sweep degrees: 0 gives 210, 0.5 gives 90
// (straight up), 1 gives -30. Bands, ticks and needle share this rule, so they stay aligned when
// the sweep changes.
constexpr double Sweep = 240.0;

// Degrees run counter-clockwise from 3 o'clock. The sine is subtracted because y grows downwards
// on screen, so 90 degrees lands above the centre.
QPointF onCircle(QPointF centre, double radius, double degrees)
{
    const double a = qDegreesToRadians(degrees);
    return {centre.x() + radius * std::cos(a), centre.y() - radius * std::sin(a)};
}

// The artwork on its 32 x 32 grid, shared by the bitmaps and the SVG.
const QPointF Centre(16.0, 17.0);
constexpr double BezelRadius = 15.0;
constexpr double FaceRadius = 12.8;
// Middle line of the coloured stroke. With the 2.4 pen the band covers radii 9.1 to 11.5, which
// keeps it inside the face (12.8) and clear of the ticks (8.0).
constexpr double BandRadius = 10.3;
constexpr double TickOuter = 8.0, TickInner = 6.4;
// Both end marks are counted, so 9 ticks make 8 gaps of 30 degrees.
constexpr int Ticks = 9;
constexpr double NeedleAt = 0.68; // of full scale
const QRectF Readout(11.5, 22.5, 9.0, 3.6);
constexpr double ReadoutCorner = 0.8;

// Coloured scale band: green for the low range, then yellow, then red.
struct Band
{
    // Fractions of full scale. Each band starts where the one before it ends, which leaves no gap
    // in the scale.
    double from, to;
    QColor colour;
};
const std::array Bands{Band{0.0, 0.55, QColor(60, 200, 80)}, Band{0.55, 0.8, QColor(240, 210, 40)},
                       Band{0.8, 1.0, QColor(230, 50, 40)}};

// The focal point sits up and to the left of the centre, which puts the highlight there. The
// radius is a little over BezelRadius, so the blend reaches past the circle's edge.
QRadialGradient bezelGradient()
{
    QRadialGradient bezel(Centre, 15.5, QPointF(12.0, 10.0));
    bezel.setColorAt(0.0, QColor(235, 238, 242));
    bezel.setColorAt(1.0, QColor(120, 128, 140));
    return bezel;
}

QRadialGradient faceGradient()
{
    QRadialGradient face(Centre, 13.0, QPointF(13.0, 12.0));
    face.setColorAt(0.0, QColor(40, 60, 110));
    face.setColorAt(1.0, QColor(10, 18, 40));
    return face;
}

const QColor BezelPen(40, 44, 52), TickColour(230, 235, 245), NeedlePen(120, 20, 10), HubPen(30, 30, 30),
    HubColour(210, 215, 225), LedColour(80, 255, 120);

// Lamps are 1.8 wide and 2.6 apart: i = 0, 1, 2 start at x 12.6, 15.2 and 17.8, and the last ends
// at 19.6, inside the readout's right edge at 20.5.
QRectF ledRect(int i)
{
    return {12.6 + i * 2.6, 23.4, 1.8, 1.8};
}

// A four-cornered kite around the dial's centre: the tip, two flanks at right angles to it, and a
// tail 3.0 long that shows beyond the hub. At 0.68 of full scale the tip points to 210 - 163.2 =
// 46.8 degrees. The small form is wider and slightly shorter.
QPainterPath needlePath(bool small)
{
    const double needleDeg = SweepStart - NeedleAt * Sweep;
    const double halfWidth = small ? 2.3 : 1.6;
    QPainterPath needle;
    needle.moveTo(onCircle(Centre, small ? 10.5 : 10.8, needleDeg));
    needle.lineTo(onCircle(Centre, halfWidth, needleDeg + 90.0));
    needle.lineTo(onCircle(Centre, 3.0, needleDeg + 180.0));
    needle.lineTo(onCircle(Centre, halfWidth, needleDeg - 90.0));
    needle.closeSubpath();
    return needle;
}

// Paints from back to front, so each shape covers part of the ones before it; the hub has to
// follow the needle to hide its middle. Below 24 pixels strokes get thicker in grid units, and
// ticks and readout are left out.
QImage drawIcon(int size)
{
    QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
    // A new QImage holds undefined pixels, so the area around the dial has to be cleared first.
    image.fill(Qt::transparent);
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    // The casts matter: as an integer division 16 / 32 would be 0 and nothing would be visible.
    p.scale(double(size) / DesignSize, double(size) / DesignSize);

    const QPointF centre = Centre;
    const bool small = size < 24;

    // Bezel and face.
    p.setPen(QPen(BezelPen, small ? 1.2 : 0.8));
    p.setBrush(bezelGradient());
    p.drawEllipse(centre, BezelRadius, BezelRadius);

    p.setPen(Qt::NoPen);
    p.setBrush(faceGradient());
    p.drawEllipse(centre, FaceRadius, FaceRadius);

    const double bandRadius = BandRadius;
    const QRectF bandRect(centre.x() - bandRadius, centre.y() - bandRadius, 2 * bandRadius, 2 * bandRadius);
    for (const Band& b : Bands) {
        QPen pen(b.colour, small ? 3.2 : 2.4);
        // QPen's default square cap would push each band half a pen width into its neighbour.
        pen.setCapStyle(Qt::FlatCap);
        p.setPen(pen);
        p.setBrush(Qt::NoBrush);
        const double startDeg = SweepStart - b.from * Sweep;
        const double spanDeg = -(b.to - b.from) * Sweep;
        // Qt takes arc angles in sixteenths of a degree and counts counter-clockwise, hence the
        // negative span. The yellow band starts at 78 degrees (1248) and spans -60 (-960), ending
        // at 18.
        p.drawArc(bandRect, qRound(startDeg * 16), qRound(spanDeg * 16));
    }

    // Tick marks, only where there are pixels enough to show them.
    if (!small) {
        p.setPen(QPen(TickColour, 0.7, Qt::SolidLine, Qt::RoundCap));
        for (int i = 0; i < Ticks; ++i) {
            const double deg = SweepStart - Sweep * i / (Ticks - 1);
            p.drawLine(onCircle(centre, TickOuter, deg), onCircle(centre, TickInner, deg));
        }
    }

    // Needle at about two thirds of full scale, with a short tail.
    p.setPen(QPen(NeedlePen, 0.4));
    p.setBrush(small ? QColor(255, 150, 60) : QColor(255, 120, 40));
    p.drawPath(needlePath(small));

    // Hub.
    p.setPen(QPen(HubPen, 0.5));
    p.setBrush(HubColour);
    p.drawEllipse(centre, small ? 2.4 : 2.0, small ? 2.4 : 2.0);

    // A short digital readout under the hub, as the program's windows have one.
    if (!small) {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0, 0, 0));
        p.drawRoundedRect(Readout, ReadoutCorner, ReadoutCorner);
        p.setBrush(LedColour);
        for (int i = 0; i < 3; ++i)
            p.drawRect(ledRect(i));
    }
    return image;
}

// The large artwork again, as SVG for the scalable icon: there is no SVG painter in the
// Qt modules we build with, and the shapes are few.
QString drawSvg()
{
    // QString::number ignores the locale, so the decimal separator is the point that SVG requires.
    const auto n = [](double v) { return QString::number(v, 'g', 6); };
    const auto rgb = [](const QColor& c) { return c.name(QColor::HexRgb); };
    // Reads centre, radius, focus and stops back from the gradient the bitmaps use, so a colour
    // changed there changes here too. userSpaceOnUse keeps the coordinates in grid units.
    const auto gradient = [&](const char* id, const QRadialGradient& g) {
        QString stops;
        for (const auto& [at, colour] : g.stops())
            stops += QStringLiteral("<stop offset=\"%1\" stop-color=\"%2\"/>").arg(n(at), rgb(colour));
        return QStringLiteral("<radialGradient id=\"%1\" gradientUnits=\"userSpaceOnUse\" cx=\"%2\" cy=\"%3\" "
                              "r=\"%4\" fx=\"%5\" fy=\"%6\">%7</radialGradient>\n")
            .arg(QLatin1String(id), n(g.center().x()), n(g.center().y()), n(g.radius()), n(g.focalPoint().x()),
                 n(g.focalPoint().y()), stops);
    };
    const auto circle = [&](double r, const QString& fill, const QString& stroke = QStringLiteral("none"),
                            double width = 0) {
        return QStringLiteral("<circle cx=\"%1\" cy=\"%2\" r=\"%3\" fill=\"%4\" stroke=\"%5\" stroke-width=\"%6\"/>\n")
            .arg(n(Centre.x()), n(Centre.y()), n(r), fill, stroke, n(width));
    };

    QString svg;
    QTextStream out(&svg);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << DesignSize << "\" height=\"" << DesignSize
        << "\" viewBox=\"0 0 " << DesignSize << ' ' << DesignSize << "\">\n"
        << "<defs>\n"
        << gradient("bezel", bezelGradient()) << gradient("face", faceGradient()) << "</defs>\n";
    out << circle(BezelRadius, QStringLiteral("url(#bezel)"), rgb(BezelPen), 0.8)
        << circle(FaceRadius, QStringLiteral("url(#face)"));
    for (const Band& b : Bands) {
        // Clockwise on screen from the band's start, as the needle moves.
        const QPointF from = onCircle(Centre, BandRadius, SweepStart - b.from * Sweep);
        const QPointF to = onCircle(Centre, BandRadius, SweepStart - b.to * Sweep);
        // SVG needs this flag to choose between the two arcs joining the same end points. The
        // widest band, green, spans 0.55 * 240 = 132 degrees, so it stays 0 until a band passes
        // 180. The fixed 1 after it means clockwise.
        const bool large = (b.to - b.from) * Sweep > 180.0;
        out << QStringLiteral("<path d=\"M %1 %2 A %3 %3 0 %4 1 %5 %6\" fill=\"none\" stroke=\"%7\" "
                              "stroke-width=\"2.4\"/>\n")
                   .arg(n(from.x()), n(from.y()), n(BandRadius), large ? QStringLiteral("1") : QStringLiteral("0"),
                        n(to.x()), n(to.y()), rgb(b.colour));
    }
    for (int i = 0; i < Ticks; ++i) {
        const double deg = SweepStart - Sweep * i / (Ticks - 1);
        const QPointF a = onCircle(Centre, TickOuter, deg), b = onCircle(Centre, TickInner, deg);
        out << QStringLiteral("<line x1=\"%1\" y1=\"%2\" x2=\"%3\" y2=\"%4\" stroke=\"%5\" stroke-width=\"0.7\" "
                              "stroke-linecap=\"round\"/>\n")
                   .arg(n(a.x()), n(a.y()), n(b.x()), n(b.y()), rgb(TickColour));
    }
    const QPainterPath needle = needlePath(false);
    QString d;
    // Whatever is not a move is written as a straight line, which holds only while needlePath uses
    // no curves.
    for (int i = 0; i < needle.elementCount(); ++i) {
        const QPainterPath::Element e = needle.elementAt(i);
        d += QStringLiteral("%1 %2 %3 ").arg(e.isMoveTo() ? QLatin1Char('M') : QLatin1Char('L')).arg(n(e.x), n(e.y));
    }
    out << QStringLiteral("<path d=\"%1Z\" fill=\"%2\" stroke=\"%3\" stroke-width=\"0.4\"/>\n")
               .arg(d, rgb(QColor(255, 120, 40)), rgb(NeedlePen));
    out << circle(2.0, rgb(HubColour), rgb(HubPen), 0.5);
    out << QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" rx=\"%5\" fill=\"#000000\"/>\n")
               .arg(n(Readout.x()), n(Readout.y()), n(Readout.width()), n(Readout.height()), n(ReadoutCorner));
    for (int i = 0; i < 3; ++i) {
        const QRectF r = ledRect(i);
        out << QStringLiteral("<rect x=\"%1\" y=\"%2\" width=\"%3\" height=\"%4\" fill=\"%5\"/>\n")
                   .arg(n(r.x()), n(r.y()), n(r.width()), n(r.height()), rgb(LedColour));
    }
    out << "</svg>\n";
    out.flush();
    return svg;
}

// QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed run
// leaves an existing SVG as it was.
bool writeText(const QString& text, const QString& path)
{
    QSaveFile file(path);
    if (!QDir().mkpath(QFileInfo(path).path()) || !file.open(QIODevice::WriteOnly | QIODevice::Truncate)
        || file.write(text.toUtf8()) < 0 || !file.commit()) {
        QTextStream(stderr) << "cannot write " << path << '\n';
        return false;
    }
    return true;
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
    // arguments() no longer contains the options Qt handles itself, so -platform offscreen can be
    // added without upsetting this count.
    if (args.size() != 3) {
        QTextStream(stderr) << "usage: kelparo_draw_icon <resources dir> <icons dir>\n";
        return 2;
    }
    bool ok = writePng(drawIcon(DesignSize), QDir(args[1]).filePath(QStringLiteral("kelparo.png")));
    for (const int size : ThemeSizes) {
        const QString path
            = QStringLiteral("%1/hicolor/%2x%2/apps/%3.png").arg(args[2]).arg(size).arg(QLatin1String(IconName));
        // The write stands before && ok so that it still runs after an earlier failure; one bad
        // path does not stop the other sizes, but the exit code becomes 1.
        ok = writePng(drawIcon(size), path) && ok;
    }
    ok = writeText(drawSvg(), QStringLiteral("%1/hicolor/scalable/apps/%2.svg").arg(args[2], QLatin1String(IconName)))
        && ok;
    return ok ? 0 : 1;
}
