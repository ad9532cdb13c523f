// SPDX-License-Identifier: GPL-3.0-or-later
// The bare Qt 6 yardstick of bench/side-by-side: two 240 x 144 windows that repaint an
// arc every 500 ms, no text, nothing else. Whatever Kelparo costs beyond this is ours.
// With --one only the first window repaints, as Kelparo's loopback window stays still at
// rest; its windows are named "yardstick-one" so that both can run side by side.
//
//     yardstick [--one] SECONDS
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdlib>
#include <cstring>

namespace {

class Gauge final : public QWidget
{
public:
    explicit Gauge(const QString& title)
    {
        resize(240, 144);
        setWindowTitle(title);
    }
    int angle = 0;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillRect(rect(), Qt::black);
        p.setPen(QPen(Qt::green, 6));
        p.drawArc(QRect(30, 12, 180, 180), 180 * 16, -((angle % 180) * 16));
    }
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const bool one = argc > 1 && std::strcmp(argv[1], "--one") == 0;
    const int seconds = argc > 1 + one ? std::atoi(argv[1 + one]) : 75;
    const QString title = one ? QStringLiteral("yardstick-one") : QStringLiteral("yardstick");
    Gauge a(title);
    Gauge b(title);
    a.move(0, one ? 460 : 300);
    b.move(260, one ? 460 : 300);
    a.show();
    b.show();
    QTimer timer;
    timer.setInterval(500);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        a.angle += 7;
        b.angle += 11;
        a.update();
        if (!one)
            b.update();
    });
    timer.start();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
