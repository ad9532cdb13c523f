// SPDX-License-Identifier: GPL-3.0-or-later
// The bare Qt 6 yardstick of bench/side-by-side: two 240 x 144 windows that repaint an
// arc every 500 ms, no text, nothing else. Whatever Kelparo costs beyond this is ours.
//
//     yardstick SECONDS
#include <QApplication>
#include <QPainter>
#include <QTimer>
#include <QWidget>

#include <cstdlib>

namespace {

class Gauge final : public QWidget
{
public:
    Gauge()
    {
        resize(240, 144);
        setWindowTitle(QStringLiteral("yardstick"));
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
    const int seconds = argc > 1 ? std::atoi(argv[1]) : 75;
    Gauge a;
    Gauge b;
    a.move(0, 300);
    b.move(260, 300);
    a.show();
    b.show();
    QTimer timer;
    timer.setInterval(500);
    QObject::connect(&timer, &QTimer::timeout, &app, [&] {
        a.angle += 7;
        b.angle += 11;
        a.update();
        b.update();
    });
    timer.start();
    QTimer::singleShot(seconds * 1000, &app, &QApplication::quit);
    return app.exec();
}
