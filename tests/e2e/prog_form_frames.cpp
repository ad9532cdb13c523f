// SPDX-License-Identifier: GPL-3.0-or-later
// Helper of e2e_form_frames.sh: one form of each framed kind on a real desktop.
//   e2e_prog_form_frames <quit file>
// Shows "frames monitor" (sizable tool window of a fixed size, no control box), "frames about" (fixed
// dialog with a control box) and "frames host" (sizable tool window with a control box),
// then prints, flushed at once:
//   "shown <name> <window id>"  once every form is on screen
//   "reflagged monitor"         once the live monitor window has taken a new flag in
//                               place (QWindow::setFlags), which makes Qt rewrite its
//                               frame hints
//   "close asked <name>"        when a close reaches a form from the window manager
//   "unloaded <name>"           when a form's unload handler has run
//   "quitting"                  when the quit file has appeared (QCoreApplication::quit)
//   "ended"                     when the event loop has returned

#include "platform/forms.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QTextStream>
#include <QTimer>
#include <QWindow>

#include <chrono>

using namespace std::chrono_literals;

namespace {

void say(const QString& line)
{
    QTextStream out(stdout);
    out << line << Qt::endl;
}

class FramedForm final : public forms::Form
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(FramedForm)

public:
    FramedForm(const QString& name, forms::FormBorder border, bool controlBox)
        : forms::Form(border)
        , m_name(name)
    {
        setControlBox(controlBox);
        setCaption(QStringLiteral("frames ") + name);
        setBackColor(forms::RGB(0, 0, 192));
    }

protected:
    void Form_Unload() override { say(QStringLiteral("unloaded ") + m_name); }
    void closeEvent(QCloseEvent* event) override
    {
        if (event->spontaneous())
            say(QStringLiteral("close asked ") + m_name);
        forms::Form::closeEvent(event);
    }

private:
    QString m_name;
};

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    if (argc != 2) {
        QTextStream(stderr) << "usage: e2e_prog_form_frames <quit file>" << Qt::endl;
        return 2;
    }
    const QString quitFile = QString::fromLocal8Bit(argv[1]);

    struct Shown
    {
        const char* name;
        forms::FormBorder border;
        bool controlBox;
        bool resizable;
        int left, top;
    };
    constexpr Shown kinds[] = {
        {"monitor", forms::FormBorder::SizableToolWindow, false, false, 600, 600},
        {"about", forms::FormBorder::FixedDialog, true, true, 5400, 600},
        {"host", forms::FormBorder::SizableToolWindow, true, true, 600, 4800},
    };
    FramedForm* monitor = nullptr;
    for (const Shown& kind : kinds) {
        auto* form = new FramedForm(QLatin1String(kind.name), kind.border, kind.controlBox); // deleted by the toolkit
        form->setResizable(kind.resizable);
        // The form's own width and height keep a form of fixed size at its size.
        form->setWidth(4200);
        form->setHeight(2400);
        forms::Move(*form, kind.left, kind.top);
        form->Show();
        say(QStringLiteral("shown %1 0x%2").arg(QLatin1String(kind.name)).arg(form->winId(), 0, 16));
        if (kind.border == forms::FormBorder::SizableToolWindow && !kind.controlBox)
            monitor = form;
    }

    // As a monitor window going top-most does: the live window takes the hint in place.
    QTimer::singleShot(300ms, monitor, [monitor] {
        const Qt::WindowFlags flags = monitor->windowFlags() ^ Qt::WindowStaysOnTopHint;
        monitor->overrideWindowFlags(flags);
        monitor->windowHandle()->setFlags(flags);
        say(QStringLiteral("reflagged monitor"));
    });

    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &app, [&poll, &quitFile] {
        if (!QFileInfo::exists(quitFile))
            return;
        poll.stop();
        say(QStringLiteral("quitting"));
        QCoreApplication::quit();
    });
    poll.start(100ms);

    const int status = QApplication::exec();
    say(QStringLiteral("ended"));
    forms::deleteAllForms();
    return status;
}

#include "prog_form_frames.moc"
