// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/forms.h"
#include "platform/msgbox.h"

#include "support/artifacts.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFontInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QTimer>
#include <QWindow>

#include <chrono>
#include <stdexcept>
#include <string>
#include <vector>

namespace {

// Carries out the deletions that deleteLater has queued. Tests call it themselves so that they can
// look at a form between its unload and its deletion.
void flushDeletes()
{
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

// A form that writes down what happens to it, and can be told to misbehave.
class Probe final : public forms::Form
{
public:
    // The log is borrowed and has to outlive the form. Several probes may share one, and then
    // their entries come in the order in which things happened across them.
    explicit Probe(std::vector<std::string>* log, forms::FormBorder border = forms::FormBorder::SizableToolWindow)
        : forms::Form(border)
        , m_log(log)
    {
    }

    // The switches are read when the handlers run, so a test sets them after construction and
    // before Load or Unload.
    bool unloadInLoad = false;
    bool throwInLoad = false;
    bool throwInUnload = false;
    bool unloadInUnload = false;

protected:
    void Form_Load() override
    {
        m_log->push_back("load begins");
        // The unload sits between the two entries, so the log shows whether it ran nested in the
        // load. A throw leaves "load ends" out.
        if (unloadInLoad)
            Unload();
        if (throwInLoad)
            throw std::runtime_error("load failed");
        m_log->push_back("load ends");
    }
    void Form_Unload() override
    {
        // Written before the handler misbehaves, so an unload that entered itself again would show
        // as a second entry.
        m_log->push_back("unload");
        if (unloadInUnload)
            Unload();
        if (throwInUnload)
            throw std::runtime_error("unload failed");
    }

private:
    std::vector<std::string>* m_log;
};

// Cleans up after tests that leave forms behind and checks that none still counts as loaded.
class Forms : public ::testing::Test
{
protected:
    void TearDown() override
    {
        // Goes first: the handler a test installs refers to that test's local variables, which no
        // longer exist here, and removing the remaining forms must not call it.
        forms::setNoFormLoadedHandler({});
        forms::deleteAllForms();
        flushDeletes();
        EXPECT_EQ(forms::loadedFormCount(), 0);
    }
    // Shared by a test's probes. As a member it is still there when TearDown removes forms that
    // may write to it.
    std::vector<std::string> log;
};

TEST_F(Forms, LoadRunsItsHandlerToTheEndOnceAndUnloadHidesAndDeletesLater)
{
    // A QPointer becomes null when its object is deleted, which tells a form that is merely
    // unloaded from one that is gone.
    QPointer<Probe> form = new Probe(&log);
    EXPECT_FALSE(form->isLoaded());
    form->Load();
    EXPECT_EQ(log, (std::vector<std::string>{"load begins", "load ends"}));
    EXPECT_TRUE(form->isLoaded());
    EXPECT_EQ(forms::loadedFormCount(), 1);
    form->Load();
    EXPECT_EQ(log.size(), 2u) << "a second Load runs nothing";

    form->Show();
    EXPECT_TRUE(form->Visible());
    form->Unload();
    EXPECT_EQ(log.back(), "unload");
    ASSERT_FALSE(form.isNull()) << "deleted later, not at once";
    EXPECT_FALSE(form->isVisible());
    EXPECT_FALSE(form->isLoaded());
    EXPECT_EQ(forms::loadedFormCount(), 0);
    // The object still exists until the deletes are flushed, so this call is valid and has to do
    // nothing.
    form->Unload();
    EXPECT_EQ(log.size(), 3u) << "a second Unload runs nothing";
    flushDeletes();
    EXPECT_TRUE(form.isNull());
}

TEST_F(Forms, ShowLoadsFirstAndAFormAfterItsUnloadStaysHidden)
{
    auto* form = new Probe(&log);
    form->Show();
    EXPECT_EQ(log.front(), "load begins");
    EXPECT_TRUE(form->isLoaded());
    EXPECT_TRUE(form->isVisible());
    form->Unload();
    // The form is waiting for its deletion. Show must neither bring it back nor run the load
    // handler again, which the count below confirms.
    form->Show();
    EXPECT_FALSE(form->isVisible());
    EXPECT_EQ(std::count(log.begin(), log.end(), "load begins"), 1);
}

TEST_F(Forms, AHandlerMayUnloadItsOwnForm)
{
    QPointer<Probe> inLoad = new Probe(&log);
    inLoad->unloadInLoad = true;
    inLoad->Load();
    // Unload runs to its end inside the load handler, which then carries on. That works because
    // the form is deleted later and not under its own handler.
    EXPECT_EQ(log, (std::vector<std::string>{"load begins", "unload", "load ends"}));
    EXPECT_FALSE(inLoad->isLoaded());
    EXPECT_EQ(forms::loadedFormCount(), 0);

    log.clear();
    QPointer<Probe> inUnload = new Probe(&log);
    inUnload->unloadInUnload = true;
    inUnload->Load();
    inUnload->Unload();
    // One "unload" although Unload was called twice: the nested call finds the form already
    // unloading and runs nothing.
    EXPECT_EQ(log, (std::vector<std::string>{"load begins", "load ends", "unload"}));

    // From a timer tick that yields after the unload: the form survives to the tick's end.
    QPointer<Probe> inTick = new Probe(&log);
    inTick->Load();
    forms::Timer timer(nullptr, 1, true);
    bool sawFormAfterYield = false;
    QObject::connect(&timer, &forms::Timer::Tick, &timer, [&] {
        // Turned off before the yield, so that DoEvents cannot enter this tick again, and it also
        // ends the waiting loop below.
        timer.setEnabled(false);
        inTick->Unload();
        // Runs the event loop while the tick is still on the stack. The queued deletion must not
        // be carried out here, or the code after the yield would use a dead form.
        forms::DoEvents();
        sawFormAfterYield = !inTick.isNull();
    });
    // A tick that never comes ends the wait after five seconds and fails the test through
    // sawFormAfterYield instead of hanging it.
    QElapsedTimer guard;
    guard.start();
    while (timer.Enabled() && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_TRUE(sawFormAfterYield);
    flushDeletes();
    EXPECT_TRUE(inLoad.isNull());
    EXPECT_TRUE(inUnload.isNull());
    EXPECT_TRUE(inTick.isNull());
}

TEST_F(Forms, AFailedLoadLeavesNoLoadedFormAndAFailedUnloadStillUnloads)
{
    QPointer<Probe> failing = new Probe(&log);
    failing->throwInLoad = true;
    // The exception reaches the caller of Load, and by then the form no longer counts as loaded.
    EXPECT_THROW(failing->Load(), std::runtime_error);
    EXPECT_FALSE(failing->isLoaded());
    EXPECT_EQ(forms::loadedFormCount(), 0);
    EXPECT_EQ(std::count(log.begin(), log.end(), "unload"), 0) << "its unload handler never runs";

    QPointer<Probe> stubborn = new Probe(&log);
    stubborn->throwInUnload = true;
    stubborn->Show();
    // The handler's exception reaches the caller here too, but the form is hidden and unloaded all
    // the same.
    EXPECT_THROW(stubborn->Unload(), std::runtime_error);
    EXPECT_FALSE(stubborn->isLoaded());
    EXPECT_FALSE(stubborn->isVisible());
    flushDeletes();
    // Both failures still lead to deletion, so a form whose handler throws is not leaked.
    EXPECT_TRUE(failing.isNull());
    EXPECT_TRUE(stubborn.isNull());
}

TEST_F(Forms, TheWindowManagersCloseUnloads)
{
    QPointer<Probe> form = new Probe(&log);
    form->Show();
    form->close();
    EXPECT_EQ(log.back(), "unload");
    EXPECT_FALSE(form->isLoaded());
}

// A close from outside, as the window system delivers one: to the form's window, from
// where it reaches the form spontaneously.
bool askCloseFromOutside(forms::Form& form)
{
    QCloseEvent close;
    // The form has to be shown first, as windowHandle() gives its native window. A new QCloseEvent
    // starts out accepted, so a refusal shows as the form having ignored it.
    QCoreApplication::sendEvent(form.windowHandle(), &close);
    return close.isAccepted();
}

TEST_F(Forms, AFormWithoutAControlBoxRefusesTheWindowManagersCloseAndOneWithItUnloads)
{
    for (const bool controlBox : {false, true}) {
        SCOPED_TRACE(controlBox ? "control box" : "no control box");
        // The fixture's log serves both rounds, and the check of its last entry has to see this
        // round alone.
        log.clear();
        QPointer<Probe> form = new Probe(&log);
        form->setControlBox(controlBox);
        form->Show();
        const bool closed = askCloseFromOutside(*form);
        EXPECT_EQ(closed, controlBox);
        EXPECT_EQ(form->isLoaded(), !controlBox);
        EXPECT_EQ(form->isVisible(), !controlBox);
        // A refused close leaves no trace in the log: its last entry is still the one from the
        // load.
        EXPECT_EQ(log.back(), controlBox ? "unload" : "load ends");
        flushDeletes();
        EXPECT_EQ(form.isNull(), controlBox);
        // The refused form is still loaded and is unloaded here by the program, while the accepted
        // one has already been deleted and its pointer is null.
        if (form)
            form->Unload();
    }
}

TEST_F(Forms, TheProgramsOwnCloseUnloadsAFormWithoutAControlBox)
{
    QPointer<Probe> form = new Probe(&log);
    form->setControlBox(false);
    form->Show();
    // close() called by the program does not come from the window system, so the missing control
    // box must not hold it back.
    EXPECT_TRUE(form->close());
    EXPECT_EQ(log.back(), "unload");
    EXPECT_FALSE(form->isLoaded());
}

TEST_F(Forms, TheApplicationsQuitUnloadsEveryShownFormAndEndsTheLoop)
{
    // A log for each form, so the test can tell which of them was unloaded.
    std::vector<std::string> plainLog;
    QPointer<Probe> plain = new Probe(&plainLog);
    // This is the form that would refuse a close from outside. The application's quit has to get
    // past it.
    plain->setControlBox(false);
    plain->Show();
    QPointer<Probe> boxed = new Probe(&log, forms::FormBorder::FixedDialog);
    boxed->Show();

    // A quit that some window refuses leaves the loop running; the guard ends it then.
    bool refused = false;
    // Leaves the loop with status 1, so a refused quit shows both in the flag and in the status.
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, [&refused] {
        refused = true;
        QCoreApplication::exit(1);
    });
    guard.start(std::chrono::seconds(10));
    // Queued so that it runs inside exec(); a quit made before the loop starts would not end it.
    QTimer::singleShot(0, [] { QCoreApplication::quit(); });
    const int status = QCoreApplication::exec();

    EXPECT_FALSE(refused);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(forms::loadedFormCount(), 0);
    EXPECT_EQ(plainLog.back(), "unload");
    EXPECT_EQ(log.back(), "unload");
}

// NamedForm makes its form without arguments, so the class it is given needs a default
// constructor, which Probe lacks.
class Pop final : public forms::Form
{
public:
    Pop()
        : forms::Form(forms::FormBorder::None)
    {
    }
};

TEST_F(Forms, ANamedFormComesIntoBeingAtFirstUseAndAgainAfterItsUnload)
{
    forms::NamedForm<Pop> frmPop;
    // existing() only looks, while calling the object makes the form where there is none.
    EXPECT_EQ(frmPop.existing(), nullptr);
    Pop& first = frmPop();
    EXPECT_EQ(&frmPop(), &first);
    EXPECT_FALSE(first.isLoaded()) << "using it makes it, showing it loads it";
    first.Show();
    first.Unload();
    EXPECT_EQ(frmPop.existing(), nullptr);
    Pop& second = frmPop();
    // The first form's deletion is still queued, so its address cannot have been used again and
    // the two addresses can be compared.
    EXPECT_NE(&second, &first);
    second.Show();
    EXPECT_TRUE(second.isLoaded());
    second.Unload();
}

TEST_F(Forms, TheNoFormLoadedHandlerRunsOnceTheLastFormIsGoneAndOnlyThen)
{
    int calls = 0;
    // The handler counts its calls through a reference to a local, which is why TearDown takes it
    // away before anything else.
    forms::setNoFormLoadedHandler([&] { ++calls; });
    auto* a = new Probe(&log);
    auto* b = new Probe(&log);
    a->Load();
    b->Load();
    a->Unload();
    // One form is still loaded, so even after the loop has run there must be no call.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    b->Unload();
    EXPECT_EQ(calls, 0) << "queued, not inside the unload";
    // A form loaded before the event loop comes round keeps the program alive.
    auto* c = new Probe(&log);
    c->Load();
    // Unloading b queued a call, but c was loaded before it was delivered. The number of forms has
    // to be looked at again on delivery, or the program would end with a form open.
    QCoreApplication::processEvents();
    EXPECT_EQ(calls, 0);
    c->Unload();
    QCoreApplication::processEvents();
    // The last form went away twice, after b and after c, and only the second time counts.
    EXPECT_EQ(calls, 1);
}

TEST_F(Forms, GeometryIsInTwipsAndReadsBackAsWritten)
{
    auto* form = new Probe(&log);
    // Fifteen twips make a pixel: 3600 x 2160 becomes 240 x 144, and 1500, 3000 becomes 100, 200.
    form->setWidth(3600);
    form->setHeight(2160);
    form->setLeft(1500);
    form->setTop(3000);
    EXPECT_EQ(form->size(), QSize(240, 144)) << "width and height are the client area";
    EXPECT_EQ(form->pos(), QPoint(100, 200)) << "left and top place the frame's corner";
    // 4700 / 15 is 313.3, so the window is 313 pixels high, yet the value reads back as 4700 and
    // not as 313 * 15 = 4695.
    form->setHeight(4700);
    EXPECT_EQ(form->height(), 313);
    EXPECT_EQ(form->Height(), 4700);
    // 4695 is exactly 313 pixels, so the window does not change size. The value kept for reading
    // back has to change even so.
    form->setHeight(4695);
    EXPECT_EQ(form->height(), 313);
    EXPECT_EQ(form->Height(), 4695) << "a value on a pixel replaces one between the same pixels";
    form->setHeight(4700);
    // The kept 4700 no longer fits the window's 100 pixels, so Height() answers from the pixels:
    // 100 * 15 = 1500.
    form->resize(240, 100);
    EXPECT_EQ(form->Height(), 1500) << "a size set from elsewhere reads in whole pixels";

    QWidget child(form);
    // The fractions are dropped for the pixels, 5 / 15 to 0 and 200 / 15 to 13, while 2145 and 315
    // give 143 and 21 exactly. The values in twips still read back as they were passed.
    forms::Move(child, 5, 200, 2145, 315);
    EXPECT_EQ(child.geometry(), QRect(0, 13, 143, 21));
    EXPECT_EQ(forms::Left(child), 5);
    EXPECT_EQ(forms::Top(child), 200);
    EXPECT_EQ(forms::Width(child), 2145);
    EXPECT_EQ(forms::Height(child), 315);
    EXPECT_EQ(forms::ScreenTwipsPerPixelX(), 15);
    EXPECT_EQ(forms::ScreenTwipsPerPixelY(), 15);
}

TEST_F(Forms, FramesStayOutOfTheTaskbarAndTheFixedDialogKeepsItsSize)
{
    // These probes are never loaded or unloaded, so they can live on the stack. An unload would
    // queue a deletion of an object that is not on the heap.
    Probe tool(&log, forms::FormBorder::SizableToolWindow);
    tool.setControlBox(false);
    EXPECT_EQ(tool.windowType(), Qt::Tool);
    // Without a control box the frame loses its close button but keeps its title bar.
    EXPECT_FALSE(tool.windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_TRUE(tool.windowFlags() & Qt::WindowTitleHint);

    Probe borderless(&log, forms::FormBorder::None);
    EXPECT_EQ(borderless.windowType(), Qt::Tool);
    EXPECT_TRUE(borderless.windowFlags() & Qt::FramelessWindowHint);

    Probe about(&log, forms::FormBorder::FixedDialog);
    // 4680 / 15 is 312 and 3195 / 15 is 213. The form takes the size from its own setters and
    // ignores the resize that follows.
    about.setWidth(4680);
    about.setHeight(3195);
    EXPECT_EQ(about.size(), QSize(312, 213));
    about.resize(400, 400);
    EXPECT_EQ(about.size(), QSize(312, 213));
    EXPECT_TRUE(about.windowFlags() & Qt::WindowCloseButtonHint);
}

TEST_F(Forms, AFormOfFixedSizeTellsItAsItsMinimumAndMaximumAndStillTakesItsOwnSizes)
{
    Probe monitor(&log, forms::FormBorder::SizableToolWindow);
    EXPECT_EQ(monitor.maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX)) << "resizable at first";
    monitor.setResizable(false);
    struct Step
    {
        int width;
        int height;
        QSize pixels;
    };
    // As a monitor window goes from its speedometers to its LED bars and opens a panel.
    const Step steps[] = {{3600, 2160, {240, 144}}, {3000, 1050, {200, 70}}, {3000, 3450, {200, 230}}};
    for (const Step& step : steps) {
        // Minimum and maximum still hold the previous size here. Each setter has to move them
        // along, or the form would be clamped to its old size: the second step would stay at 240
        // wide.
        monitor.setWidth(step.width);
        monitor.setHeight(step.height);
        EXPECT_EQ(monitor.size(), step.pixels);
        EXPECT_EQ(monitor.minimumSize(), step.pixels);
        EXPECT_EQ(monitor.maximumSize(), step.pixels);
        EXPECT_EQ(monitor.Height(), step.height);
    }
    // Clamped on both sides, so the size of the last step stands.
    monitor.resize(600, 600);
    EXPECT_EQ(monitor.size(), QSize(200, 230)) << "nobody else sizes it";

    // Lifts the limits again, after which an ordinary resize is taken.
    monitor.setResizable(true);
    monitor.resize(300, 100);
    EXPECT_EQ(monitor.size(), QSize(300, 100));
}

// Runs the event loop for about that long: what a window manager's undo waits for.
void runLoopFor(int milliseconds)
{
    // Waits by running events, not by sleeping, since the undo under test comes from the event
    // loop.
    QElapsedTimer running;
    running.start();
    while (!running.hasExpired(milliseconds))
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
}

// The window manager's side of a state change: through the platform window, which reports
// the new state and geometry back as a window manager's would.
void maximiseFromOutside(QWidget& form)
{
    // Needs a form that has been shown, as there is no native window before that.
    form.windowHandle()->setWindowStates(Qt::WindowMaximized);
    QCoreApplication::processEvents(); // the platform's report of it
}

TEST_F(Forms, AFormOfFixedSizeUndoesAMaximiseFromOutsideButNotItsOwnSizesNorAMinimise)
{
    auto* monitor = new Probe(&log);
    monitor->setResizable(false);
    monitor->setWidth(3600);
    monitor->setHeight(2160);
    monitor->Show();
    maximiseFromOutside(*monitor);
    // If the platform ignored the request, the checks below would pass without any undo having
    // taken place.
    ASSERT_NE(monitor->size(), QSize(240, 144)) << "the platform did not maximise it";
    runLoopFor(500);
    EXPECT_FALSE(monitor->windowState() & Qt::WindowMaximized);
    EXPECT_EQ(monitor->size(), QSize(240, 144));

    // Its own sizes while shown stay as it set them.
    monitor->setHeight(1050);
    monitor->setWidth(3000);
    runLoopFor(300);
    EXPECT_EQ(monitor->size(), QSize(200, 70));

    // Minimising is also a state change from outside, but it is left alone: the undo is for the
    // maximised state.
    monitor->windowHandle()->setWindowStates(Qt::WindowMinimized);
    runLoopFor(300);
    EXPECT_TRUE(monitor->isMinimized()) << "minimised is no fault";
}

TEST_F(Forms, AFormOfFixedSizeGivesInToAWindowManagerThatInsistsAfterAFewUndos)
{
    auto* monitor = new Probe(&log);
    monitor->setResizable(false);
    monitor->setWidth(3600);
    monitor->setHeight(2160);
    monitor->Show();
    // This manager maximises the window again each time the form takes the state back.
    int undos = 0;
    // Plays the stubborn manager. It watches the form's state changes, and a change that ends
    // without the maximised flag means that the form has just undone it.
    struct Filter final : QObject
    {
        QWidget* form = nullptr;
        int* undos = nullptr;
        bool eventFilter(QObject* watched, QEvent* event) override
        {
            if (watched == form && event->type() == QEvent::WindowStateChange
                && !(form->windowState() & Qt::WindowMaximized)) {
                ++*undos;
                // Queued, so that the form finishes handling its own state change first. With the
                // form as context, the call is dropped if the form is deleted before then.
                QTimer::singleShot(0, form, [w = form] { maximiseFromOutside(*w); });
            }
            // The event goes on to the form, whose own handling is what is being tested.
            return false;
        }
    } filter;
    filter.form = monitor;
    filter.undos = &undos;
    // The filter is a local and goes before TearDown deletes the form. Qt drops an event filter
    // that has been destroyed.
    monitor->installEventFilter(&filter);
    maximiseFromOutside(*monitor);
    runLoopFor(1500);
    // At least one undo shows that the form tried, and the upper limit shows that it gives up.
    // Without a limit the two would go on for as long as the loop runs.
    EXPECT_GE(undos, 1);
    EXPECT_LE(undos, 3) << "a fight with the window manager";
    EXPECT_TRUE(monitor->windowState() & Qt::WindowMaximized) << "the manager has its way in the end";
}

TEST_F(Forms, AMinimisedFormCountsAsNotVisibleAndShowBringsItBack)
{
    auto* form = new Probe(&log);
    form->Show();
    form->setWindowState(Qt::WindowMinimized);
    EXPECT_TRUE(form->isVisible()) << "still mapped as far as Qt goes";
    // Visible() differs from Qt's isVisible() here: to the program a minimised form is not on
    // view.
    EXPECT_FALSE(form->Visible());
    form->Show();
    EXPECT_FALSE(form->isMinimized());
    EXPECT_TRUE(form->Visible());
}

TEST_F(Forms, ThePersistentSurfaceKeepsWhatIsDrawnAndClsClearsIt)
{
    auto* form = new Probe(&log);
    form->setBackColor(forms::RGB(0, 0, 192));
    form->setWidth(3735);
    form->setHeight(900);
    form->setAutoRedraw(true);
    // 3735 / 15 is 249 and 900 / 15 is 60. The surface has to cover the client area and may be
    // larger.
    ASSERT_GE(form->surface().width(), 249);
    ASSERT_GE(form->surface().height(), 60);
    // Drawn straight onto the surface, without a paint event. The grab below paints the form anew
    // and must bring the same pixel back.
    form->surface().setPixelColor(10, 5, Qt::red);
    EXPECT_EQ(form->surface().pixelColor(10, 5), QColor(Qt::red));
    EXPECT_EQ(form->grab().toImage().pixelColor(10, 5), QColor(Qt::red)) << "the surface is what the form shows";
    form->Cls();
    // Cls fills with the form's back colour, so the red pixel is gone.
    EXPECT_EQ(form->surface().pixelColor(10, 5), forms::RGB(0, 0, 192));
}

TEST_F(Forms, FontsTakeAnInstalledLookAlikeAtTheirPointSize)
{
    const struct
    {
        const char* face;
        const char* substitute;
    } rows[] = {
        {"MS Sans Serif", "Liberation Sans"}, {"MS Serif", "Liberation Serif"}, {"Times New Roman", "Liberation Serif"},
        {"Arial", "Liberation Sans"},         {"Comic Sans MS", "Comic Neue"},
    };
    // Both checks are needed: fontFamilyFor returns a name it does not know unchanged, so the name
    // alone does not prove that the face is installed. QFontInfo tells which family is really
    // used.
    for (const char* family : {"Liberation Sans", "Liberation Serif", "Comic Neue"}) {
        if (forms::fontFamilyFor(QString::fromLatin1(family)) != QLatin1String(family)
            || QFontInfo(QFont(QString::fromLatin1(family))).family() != QLatin1String(family))
            GTEST_SKIP() << family << " is not installed (fonts-liberation2, fonts-comic-neue)";
    }
    for (const auto& row : rows) {
        const QFont font = forms::Font(QString::fromLatin1(row.face), 8.25, true);
        EXPECT_EQ(QFontInfo(font).family(), QString::fromLatin1(row.substitute)) << row.face;
        // Points become pixels at 96 to the inch: 8.25 * 96 / 72 = 11. In the same way 6.75 gives
        // 9 and 21.75 gives 29 below.
        EXPECT_EQ(font.pixelSize(), 11);
        EXPECT_TRUE(font.bold());
    }
    EXPECT_EQ(forms::Font(QStringLiteral("MS Serif"), 6.75).pixelSize(), 9);
    EXPECT_EQ(forms::Font(QStringLiteral("Comic Sans MS"), 21.75).pixelSize(), 29);
    // An installed face is taken as it is; one neither installed nor known stays as named.
    EXPECT_EQ(forms::fontFamilyFor(QStringLiteral("Liberation Serif")), QStringLiteral("Liberation Serif"));
    EXPECT_EQ(forms::fontFamilyFor(QStringLiteral("No Such Face")), QStringLiteral("No Such Face"));
    // Fontconfig lists a family whatever the case it is asked in.
    EXPECT_EQ(forms::fontFamilyFor(QStringLiteral("liberation SERIF")), QStringLiteral("liberation SERIF"));
}

// ---------------------------------------------------------------------------------------

class Controls : public ::testing::Test
{
protected:
    Controls()
    {
        // The host is not shown here; most tests grab its picture. Its blue background makes it
        // plain where a transparent control lets the container through.
        host.resize(300, 200);
        QPalette p = host.palette();
        p.setColor(QPalette::Window, forms::RGB(0, 0, 192));
        host.setPalette(p);
        host.setAutoFillBackground(true);
    }
    // Parent of the controls: those made with new are deleted along with it, and those on a test's
    // stack are gone before it.
    QWidget host;
};

// The faces and sizes the program's labels use.
std::vector<QFont> programFonts()
{
    // Made when called and not as a static list, because fonts need the application object to
    // exist.
    return {
        forms::Font(QStringLiteral("MS Sans Serif"), 8.25), forms::Font(QStringLiteral("MS Sans Serif"), 8.25, true),
        forms::Font(QStringLiteral("Arial"), 8.25),         forms::Font(QStringLiteral("Times New Roman"), 8.25),
        forms::Font(QStringLiteral("MS Serif"), 6.75),      forms::Font(QStringLiteral("MS Serif"), 6.75, true),
        forms::Font(QStringLiteral("MS Serif"), 8.25),      forms::Font(QStringLiteral("Comic Sans MS"), 21.75, true)};
}

// Captions as the program writes them, and the kinds QLabel treats its own ways.
const char* const Captions[] = {
    "",
    " ",
    "   ",
    "0",
    "0123456789",
    "4294967295",
    "123.477789MB",
    "7.5 Kb/s",
    "11:14:13",
    "Total ~BYte ~Used~",
    "Status :  ",
    "  leading blanks",
    "Bytes Received: 18446744073709551615 bytes in 4294967295 packets since 12/24/2026 11:14:13",
    "\xc2\xb5s \xc2\xb0\x43 \xc3\xa9t\xc3\xa9",                         // Latin-1 letters
    "\xd0\xa1\xd0\xba\xd0\xbe\xd1\x80\xd0\xbe\xd1\x81\xd1\x82\xd1\x8c", // Cyrillic
    "\xe9\x80\x9f\xe5\xba\xa6 12",                                      // Han, measured by QLabel's own ways
    "a\tb",
    "Bytes\nSend",
};

// Sends the press directly to the given widget and returns once it has been handled. No hit test
// takes place, so the caller chooses the target, and no release follows.
void press(QWidget& target, QPoint at, Qt::MouseButton button = Qt::LeftButton,
           Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent down(QEvent::MouseButtonPress, QPointF(at), target.mapToGlobal(QPointF(at)), button, button, mods);
    QApplication::sendEvent(&target, &down);
}

TEST_F(Controls, LabelsShowTheirColoursTransparencyAndBorder)
{
    // The captions are single blanks, so no letter can fall on a pixel sampled below.
    auto* opaque = new forms::Label(&host, QStringLiteral(" "));
    forms::Move(*opaque, 0, 0, 600, 300);
    opaque->setBackColor(forms::RGB(255, 192, 192));
    auto* clear = new forms::Label(&host, QStringLiteral(" "));
    forms::Move(*clear, 900, 0, 600, 300);
    clear->setTransparent(true);
    auto* boxed = new forms::Label(&host, QStringLiteral(" "));
    forms::Move(*boxed, 1800, 0, 600, 300);
    boxed->setTransparent(true);
    boxed->setForeColor(forms::RGB(255, 255, 0));
    boxed->setBorder(true);
    // In pixels the labels are 40 x 20 and start at x = 0, 60 and 120. The samples at 20, 80 and
    // 130 lie inside them, and 120, 0 is the corner of the border.
    const QImage shot = host.grab().toImage();
    shot.save(testsupport::artifactPath(QStringLiteral("forms_labels.png")));
    EXPECT_EQ(shot.pixelColor(20, 10), forms::RGB(255, 192, 192));
    EXPECT_EQ(shot.pixelColor(80, 10), forms::RGB(0, 0, 192)) << "transparent: the container shows";
    EXPECT_EQ(shot.pixelColor(120, 0), forms::RGB(255, 255, 0)) << "border in the text colour";
    EXPECT_EQ(shot.pixelColor(130, 10), forms::RGB(0, 0, 192));
}

TEST_F(Controls, AnAutoSizedLabelFollowsItsTextAndFont)
{
    forms::Label label(&host);
    // 100 twips are 6 pixels, far less than the text needs, so a width over 60 can only come from
    // the sizing.
    forms::Move(label, 480, 0, 100, 100);
    label.setAutoSize(true);
    label.setCaption(QStringLiteral("Total ~BYte ~Used~"));
    const int wide = label.width();
    EXPECT_GT(wide, 60);
    label.setCaption(QStringLiteral("0"));
    EXPECT_LT(label.width(), wide);
    const int small = label.height();
    label.setFont(forms::Font(QStringLiteral("Comic Sans MS"), 21.75, true));
    EXPECT_GT(label.height(), small);
    // The label grows and shrinks while its left edge stays where it was put.
    EXPECT_EQ(forms::Left(label), 480);
}

// A closed panel's readouts change every tick: they are measured when the panel opens,
// each to the caption it has then, whether it was written while closed or before.
TEST_F(Controls, AnAutoSizedLabelInAClosedContainerIsSizedWhenTheContainerOpens)
{
    // The panel counts as open only if its own container is shown as well.
    host.show();
    forms::Frame panel(&host);
    forms::Move(panel, 0, 0, 3000, 1500);
    forms::Label written(&panel, QStringLiteral("0"));
    forms::Label earlier(&panel);
    written.setAutoSize(true);
    earlier.setAutoSize(true);
    earlier.setCaption(QStringLiteral("Total ~BYte ~Used~"));
    panel.show();
    const QSize writtenSize = written.size();
    const QSize earlierSize = earlier.size();
    ASSERT_EQ(writtenSize, written.sizeHint());
    panel.hide();
    // One label changes its text and the other only its font while the panel is closed, so both
    // kinds of change have to be remembered until it opens.
    written.setCaption(QStringLiteral("4294967295 bytes"));
    earlier.setFont(forms::Font(QStringLiteral("Comic Sans MS"), 21.75, true));
    panel.show();
    EXPECT_EQ(written.size(), written.sizeHint());
    // Guards the check above: the size must really have changed, or a label that was never
    // measured again could pass.
    EXPECT_NE(written.size(), writtenSize);
    EXPECT_EQ(earlier.size(), earlier.sizeHint());
    EXPECT_NE(earlier.size(), earlierSize);
    // A label hidden itself is painted by its container from its size: sized at once.
    written.hide();
    written.setCaption(QStringLiteral("1"));
    EXPECT_EQ(written.size(), written.sizeHint());
}

TEST_F(Controls, AnAutoSizedLabelTakesTheSizeQLabelWouldGiveIt)
{
    const struct
    {
        const char* what;
        const char* text;
        const char* face;
        double points;
        bool bold;
        bool border;
        forms::Alignment alignment;
    } rows[] = {
        {"a counter", "4294967295", "MS Sans Serif", 8.25, false, false, forms::Alignment::Left},
        {"blanks inside", "Total ~BYte ~Used~", "MS Sans Serif", 8.25, false, false, forms::Alignment::Left},
        {"bold, with a border", "Kb/s", "MS Sans Serif", 8.25, true, true, forms::Alignment::Left},
        {"right-aligned", "123.477789MB", "Arial", 9.75, false, false, forms::Alignment::Right},
        {"centred, large", "11:14:13", "Comic Sans MS", 21.75, true, true, forms::Alignment::Center},
        {"trailing blanks", "Status :  ", "Times New Roman", 8.25, false, false, forms::Alignment::Left},
        {"two lines", "Bytes\nSend", "Arial", 8.25, false, false, forms::Alignment::Left},
        {"what QLabel takes for rich text", "<b>15</b> Kb/s", "Arial", 8.25, false, true, forms::Alignment::Left},
    };
    for (const auto& row : rows) {
        forms::Label label(&host, QStringLiteral("x"));
        label.setFont(forms::Font(QString::fromLatin1(row.face), row.points, row.bold));
        label.setBorder(row.border);
        label.setAlignment(row.alignment);
        // Turned on before the caption is set, so it is the change of caption that has to resize
        // the label.
        label.setAutoSize(true);
        label.setCaption(QString::fromLatin1(row.text));
        EXPECT_EQ(label.size(), label.sizeHint()) << row.what;
        // Measured again after a change of font, not taken from the last measure.
        label.setFont(forms::Font(QString::fromLatin1(row.face), row.points * 2, row.bold));
        EXPECT_EQ(label.size(), label.sizeHint()) << row.what << ", twice the size";
        // Setting the text it already has must not bring back the size measured for the earlier
        // font.
        label.setCaption(QString::fromLatin1(row.text));
        EXPECT_EQ(label.size(), label.sizeHint()) << row.what << ", the same text again";
    }
}

// Every caption in every face, as it changes from one to the next as a readout does.
TEST_F(Controls, AnAutoSizedLabelMeasuresEveryCaptionAsBoundingRectDoes)
{
    const forms::Alignment alignments[] = {forms::Alignment::Left, forms::Alignment::Right, forms::Alignment::Center};
    for (const QFont& font : programFonts()) {
        for (const forms::Alignment alignment : alignments) {
            for (const bool border : {false, true}) {
                // One label goes through all the captions, so a measure left over from the
                // previous caption would show as a wrong size. With 8 fonts, 3 alignments, 2
                // borders and 18 captions that makes 864 cases.
                forms::Label label(&host, QStringLiteral("x"));
                label.setFont(font);
                label.setBorder(border);
                label.setAlignment(alignment);
                label.setAutoSize(true);
                // The border takes one pixel on each side, hence two in width and two in height.
                const int frame = border ? 2 : 0;
                for (const char* text : Captions) {
                    const QString caption = QString::fromUtf8(text);
                    label.setCaption(caption);
                    const std::string what = std::string(text) + ", " + qPrintable(font.family()) + " "
                        + std::to_string(font.pixelSize()) + (font.bold() ? " bold" : "") + (border ? ", a border" : "")
                        + ", alignment " + std::to_string(int(alignment));
                    EXPECT_EQ(label.size(), label.sizeHint()) << what;
                    // An empty caption is compared with sizeHint() alone, as there is no text for
                    // boundingRect to measure.
                    if (!caption.isEmpty()) {
                        const QRect bounds = QFontMetrics(font).boundingRect(
                            0, 0, 2000 - frame, 2000, int(label.alignment() & ~Qt::AlignHCenter) | Qt::TextExpandTabs,
                            caption);
                        EXPECT_EQ(label.size(), bounds.size() + QSize(frame, frame)) << what;
                    }
                }
            }
        }
    }
}

// A label keeps its text's layout from paint to paint; what it paints, on its own or into
// a container's painter, must be what QLabel itself paints for the same label.
TEST_F(Controls, ALabelPaintsAsQLabelDoes)
{
    const struct
    {
        const char* what;
        const char* text;
        forms::Alignment alignment;
        bool border;
        bool transparent;
        bool autoSize;
        int width; // twips
        // Has a default, so the rows that are not greyed can leave it out.
        bool greyed = false;
    } rows[] = {
        {"left", "Bytes Received:", forms::Alignment::Left, false, false, false, 1500},
        {"greyed, auto-sized", "Label19", forms::Alignment::Left, false, false, true, 100, true},
        {"greyed, right, transparent", "12:34:56", forms::Alignment::Right, false, true, false, 1500, true},
        {"greyed, beyond ASCII", "\xc2\xb5s \xd0\xa1\xd0\xba", forms::Alignment::Left, false, false, true, 100, true},
        {"right, transparent", "7.5", forms::Alignment::Right, false, true, false, 375},
        {"centred with a border", "123.4", forms::Alignment::Center, true, true, false, 555},
        {"auto-sized with a border", "Kb/s", forms::Alignment::Left, true, false, true, 480},
        {"wider than the label", "2147483647.5", forms::Alignment::Right, false, true, false, 315},
        {"wider, centred", "2147483647.5", forms::Alignment::Center, true, true, false, 315},
        {"wrapped", "Speed Connection :", forms::Alignment::Left, false, false, false, 600},
        {"blanks at the end, centred", "Status :  ", forms::Alignment::Center, false, false, false, 1500},
        {"blanks at the end, auto-sized", "Status :  ", forms::Alignment::Left, false, true, true, 100},
        {"blanks inside, right", "Total ~BYte ~Used~", forms::Alignment::Right, false, false, false, 2000},
        {"empty, with a border", "", forms::Alignment::Center, true, true, false, 555},
        {"blanks only", "   ", forms::Alignment::Left, false, false, false, 555},
        {"digits, centred", "0123456789", forms::Alignment::Center, false, true, false, 1500},
        {"digits, auto-sized", "4294967295", forms::Alignment::Right, true, true, true, 100},
        {"long, auto-sized", "Bytes Received: 18446744073709551615 bytes in 4294967295 packets", forms::Alignment::Left,
         false, false, true, 100},
        {"long, wrapped", "Bytes Received: 18446744073709551615 bytes in 4294967295 packets", forms::Alignment::Left,
         false, false, false, 2000},
        {"letters beyond ASCII", "\xc2\xb5s \xc3\xa9t\xc3\xa9 \xd0\xa1\xd0\xba\xd0\xbe", forms::Alignment::Right, false,
         true, false, 2000},
    };
    for (const auto& row : rows) {
        for (const QFont& font : programFonts()) {
            auto* ours = new forms::Label(&host);
            forms::Move(*ours, 60, 60, row.width, 510);
            ours->setFont(font);
            ours->setForeColor(forms::RGB(255, 255, 0));
            ours->setAlignment(row.alignment);
            if (row.border)
                ours->setBorder(true); // the others as made
            ours->setTransparent(row.transparent);
            ours->setAutoSize(row.autoSize);
            if (row.greyed)
                ours->setEnabledLook(false);
            // Set after the look and the auto-size, as a readout is: the label already has its
            // final font and border when the text arrives.
            ours->setCaption(QString::fromUtf8(row.text));
            const QImage painted = ours->grab().toImage();

            // The same label, painted by QLabel alone.
            QLabel theirs(ours->text(), &host);
            // Copied after auto-sizing, and so are the other properties, so the two can differ
            // only in how they paint. A property that comes to affect the painting has to be
            // copied here too.
            theirs.setGeometry(ours->geometry());
            theirs.setFont(ours->font());
            theirs.setPalette(ours->palette());
            theirs.setAutoFillBackground(ours->autoFillBackground());
            theirs.setAlignment(ours->alignment());
            theirs.setWordWrap(ours->wordWrap());
            theirs.setFrameStyle(ours->frameStyle());
            theirs.setLineWidth(ours->lineWidth());
            theirs.setMargin(ours->margin());
            theirs.setIndent(ours->indent());
            theirs.setEnabled(ours->isEnabled());
            const std::string what = std::string(row.what) + ", " + qPrintable(font.family()) + " "
                + std::to_string(font.pixelSize()) + (font.bold() ? " bold" : "");
            // Compares whole images, so a single differing pixel fails the case.
            EXPECT_EQ(painted, theirs.grab().toImage()) << what;

            // Deleted in each round, so that labels do not pile up on the host over the rows and
            // fonts.
            delete ours;
        }
    }
}

// A button draws its caption itself where it can do so without shaping it; it must look
// as QPushButton looks, up or held down.
TEST_F(Controls, ACommandButtonPaintsAsQPushButtonDoes)
{
    // Sizes are in twips: the close button's 500 x 195 is 33 x 13 pixels, too narrow for "Accept
    // Settings" in the third row.
    const struct
    {
        const char* what;
        const char* caption;
        int width; // twips
        int height;
    } rows[] = {
        {"the window's close button", "close", 500, 195},
        {"the scale panel's", "Accept Settings", 1335, 375},
        {"wider than the button", "Accept Settings", 500, 195},
        {"blanks at the end", "OK  ", 900, 300},
        {"a shortcut, drawn by the style", "&Yes", 900, 300},
        {"letters beyond ASCII", "\xc3\xa9t\xc3\xa9 \xd0\xa1\xd0\xba", 1200, 300},
        {"no caption", "", 500, 195},
    };
    for (const auto& row : rows) {
        for (const QFont& font : programFonts()) {
            for (const bool down : {false, true}) {
                forms::CommandButton ours(&host, QString::fromUtf8(row.caption));
                forms::Move(ours, 60, 60, row.width, row.height);
                ours.setFont(font);
                ours.setBackColor(forms::RGB(255, 192, 192));
                // Sets the pressed look directly, without a mouse press that would also move the
                // focus.
                ours.setDown(down);
                QPushButton theirs(ours.text(), &host);
                theirs.setGeometry(ours.geometry());
                theirs.setFont(ours.font());
                theirs.setPalette(ours.palette());
                theirs.setAutoFillBackground(ours.autoFillBackground());
                theirs.setDown(down);
                EXPECT_EQ(ours.grab().toImage(), theirs.grab().toImage())
                    << row.what << ", " << qPrintable(font.family()) << " " << font.pixelSize()
                    << (font.bold() ? " bold" : "") << (down ? ", held down" : "");
            }
        }
    }
}

// With the keyboard focus, in an active window, it looks as QPushButton looks too.
TEST_F(Controls, AFocusedCommandButtonPaintsAsQPushButtonDoes)
{
    host.show();
    host.activateWindow();
    forms::CommandButton ours(&host, QStringLiteral("close"));
    forms::Move(ours, 60, 60, 500, 195);
    ours.setFont(forms::Font(QStringLiteral("MS Sans Serif"), 8.25, true));
    QPushButton theirs(ours.text(), &host);
    // Placed 40 pixels lower, so that neither button covers the other in the shown window.
    theirs.setGeometry(ours.geometry().translated(0, 40));
    theirs.setFont(ours.font());
    theirs.setPalette(ours.palette());
    // Focused, and not under the pointer, wherever the platform puts it.
    const auto focused = [](QPushButton& button) {
        button.show();
        button.setFocus(Qt::TabFocusReason);
        QApplication::processEvents();
        button.setAttribute(Qt::WA_UnderMouse, false);
        return button.grab().toImage();
    };
    // The plain button goes first: if even that one gets no focus, the platform gives none and
    // there is nothing to compare.
    const QImage theirsFocused = focused(theirs);
    if (QApplication::focusWidget() != &theirs)
        GTEST_SKIP() << "this platform gives no keyboard focus to the test window";
    EXPECT_EQ(focused(ours), theirsFocused);
    EXPECT_TRUE(ours.hasFocus());
}

TEST_F(Controls, MouseDownCarriesButtonShiftAndTwips)
{
    forms::Label label(&host, QStringLiteral("x"));
    forms::Move(label, 0, 0, 1500, 1500);
    qint16 button = 0;
    qint16 shift = 0;
    float x = 0;
    float y = 0;
    QObject::connect(&label, &forms::Label::MouseDown, [&](qint16& b, qint16& s, float& px, float& py) {
        button = b;
        shift = s;
        x = px;
        y = py;
    });
    press(label, QPoint(4, 7), Qt::RightButton, Qt::ShiftModifier | Qt::ControlModifier);
    // The right button reads as 2, and Shift and Ctrl together as 1 + 2 = 3. The position comes in
    // twips from the label's corner: 4 * 15 = 60 and 7 * 15 = 105.
    EXPECT_EQ(button, 2);
    EXPECT_EQ(shift, 3);
    EXPECT_FLOAT_EQ(x, 60);
    EXPECT_FLOAT_EQ(y, 105);
}

TEST_F(Controls, ATextBoxReportsLostFocusWhenTheFocusMovesOn)
{
    auto* form = new forms::Form();
    auto* first = new forms::TextBox(form, QStringLiteral("20"));
    auto* second = new forms::TextBox(form, QStringLiteral("20"));
    int lost = 0;
    QObject::connect(first, &forms::TextBox::LostFocus, [&] {
        ++lost;
        // Moves the focus again from inside the report of its loss, as a handler that sends the
        // user to another field does.
        second->SetFocus();
    });
    form->Show();
    form->activateWindow();
    first->SetFocus();
    QApplication::processEvents();
    if (!first->hasFocus())
        GTEST_SKIP() << "this platform gives no keyboard focus to the test window";
    auto* elsewhere = new QWidget(form);
    elsewhere->setFocusPolicy(Qt::StrongFocus);
    elsewhere->show();
    elsewhere->setFocus(Qt::TabFocusReason);
    // One report, although the handler itself moved the focus, and the handler's choice wins over
    // the widget that was about to get it.
    EXPECT_EQ(lost, 1);
    EXPECT_TRUE(second->hasFocus());
    // This fixture does not clear away forms as the one above does, so the form made here is
    // removed by the test.
    forms::deleteAllForms();
}

TEST_F(Controls, ALineIsDrawnBetweenItsEndsAndLetsThePressThrough)
{
    auto* under = new forms::Image(&host);
    forms::Move(*under, 0, 0, 4500, 3000);
    int pressesUnder = 0;
    QObject::connect(under, &forms::Image::MouseDown, [&](qint16&, qint16&, float&, float&) { ++pressesUnder; });
    auto* line = new forms::Line(&host, 150, 1500, 3000, 1500);
    line->setBorderColor(forms::RGB(255, 255, 0));
    line->setBorderWidth(2);
    // In pixels the line now runs from x = 20 to 60 at about y = 60. It was made at y = 100, so
    // the samples also show that it has moved.
    line->setEnds(300, 910, 900, 910);
    EXPECT_FLOAT_EQ(line->X1(), 300);
    // 910 / 15 is not a whole number, yet the end reads back as it was set.
    EXPECT_FLOAT_EQ(line->Y2(), 910);
    const QImage shot = host.grab().toImage();
    EXPECT_EQ(shot.pixelColor(40, 60), forms::RGB(255, 255, 0));
    EXPECT_EQ(shot.pixelColor(40, 70), forms::RGB(0, 0, 192));
    EXPECT_EQ(shot.pixelColor(10, 60), forms::RGB(0, 0, 192)) << "nothing beyond the end point";

    // childAt() finds the widget that Qt would give a press at this point. The line has to be
    // passed over there, or the image beneath it would never hear of the press.
    QWidget* hit = host.childAt(40, 60);
    ASSERT_NE(hit, nullptr);
    press(*hit, hit->mapFrom(&host, QPoint(40, 60)));
    EXPECT_EQ(pressesUnder, 1);
}

TEST_F(Controls, LightweightControlsGoBeneathWindowedOnesInTheirOwnOrder)
{
    auto* labelA = new forms::Label(&host, QStringLiteral("a"));
    auto* box = new forms::TextBox(&host);
    auto* labelB = new forms::Label(&host, QStringLiteral("b"));
    auto* picture = new forms::PictureBox(&host);
    forms::lowerLightweightControls(host);
    // Qt keeps the children in stacking order with the lowest first. The labels, made first and
    // third, come to 0 and 1, and the windowed controls follow in the order they had.
    const QObjectList order = host.children();
    EXPECT_EQ(order.indexOf(labelA), 0);
    EXPECT_EQ(order.indexOf(labelB), 1);
    EXPECT_LT(order.indexOf(box), order.indexOf(picture));
    EXPECT_GT(order.indexOf(box), order.indexOf(labelB));
}

TEST_F(Controls, AControlArrayNamesItsControlsAndRefusesOthers)
{
    forms::ControlArray<forms::PictureBox> picLED;
    // Indexes 0 to 10, so eleven controls; the upper bound is the highest index and not the count.
    // The host is their parent and deletes them.
    for (int i = 0; i <= 10; ++i)
        picLED.set(i, new forms::PictureBox(&host));
    EXPECT_EQ(picLED.LBound(), 0);
    EXPECT_EQ(picLED.UBound(), 10);
    picLED(3).setBackColor(forms::RGB(0, 255, 0));
    EXPECT_EQ(picLED(3).BackColor(), forms::RGB(0, 255, 0));
    // An index without a control throws and does not give back a reference to nothing.
    EXPECT_THROW(picLED(11), std::out_of_range);
}

TEST_F(Controls, ControlsHaveTheirOwnVisibleFlag)
{
    forms::Label label(&host, QStringLiteral("x"));
    // The host was never shown, so Qt's isVisible() would be false. forms::Visible tells what the
    // control itself was set to.
    EXPECT_TRUE(forms::Visible(label)) << "the container is still hidden";
    forms::setVisible(label, false);
    EXPECT_FALSE(forms::Visible(label));
}

// ---------------------------------------------------------------------------------------

TEST(FormsServices, TimersArePreciseUnlessToldTickFromTheLoopAndHoldAtIntervalZero)
{
    // Enabled with interval 0. A QTimer would then fire on every turn of the loop, but this timer
    // has to stay silent until it gets an interval.
    forms::Timer timer(nullptr, 0, true);
    int ticks = 0;
    QObject::connect(&timer, &forms::Timer::Tick, [&] { ++ticks; });
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, 0);
    EXPECT_EQ(timer.timerType(), Qt::PreciseTimer);
    timer.setTimerType(Qt::CoarseTimer);
    EXPECT_EQ(timer.timerType(), Qt::CoarseTimer);
    EXPECT_TRUE(timer.Enabled()) << "a new type leaves the timer on";
    // The timer was enabled all along, so giving it an interval is enough to start the ticks.
    timer.setInterval(1);
    QElapsedTimer guard;
    guard.start();
    while (ticks == 0 && guard.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    EXPECT_GT(ticks, 0);
    timer.setEnabled(false);
    // Taken after the timer is turned off, so a tick that still came through the loop would raise
    // the count above it.
    const int seen = ticks;
    QCoreApplication::processEvents();
    EXPECT_EQ(ticks, seen);
}

TEST(FormsServices, DoEventsHandlesWhatIsPending)
{
    bool ran = false;
    QTimer::singleShot(0, [&] { ran = true; });
    // The call is queued and needs a turn of the loop. DoEvents has to carry it out before it
    // returns.
    forms::DoEvents();
    EXPECT_TRUE(ran);
}

TEST(FormsServices, TheWidgetMessageBoxIsModalWithTheTitleTextAndIcon)
{
    // Kept so that the handler in force before this test can be put back for the tests that
    // follow.
    const forms::MsgBoxHandler previous = forms::setMsgBoxHandler({});
    forms::installWidgetMessageBoxes();
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool modal = false;
    // Queued beforehand, because MsgBox does not return until the box is closed. This runs in the
    // box's own event loop, notes what it shows and presses Ok to let the call return.
    QTimer::singleShot(0, [&] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        title = box->windowTitle();
        text = box->text();
        icon = box->icon();
        modal = box->isModal();
        box->button(QMessageBox::Ok)->click();
    });
    forms::MsgBox(QStringLiteral("adaptor To low "), forms::MsgIcon::Critical);
    forms::setMsgBoxHandler(previous);
    EXPECT_EQ(title, forms::ApplicationTitle());
    // The text arrives unchanged, with its trailing blank.
    EXPECT_EQ(text, QStringLiteral("adaptor To low "));
    EXPECT_EQ(icon, QMessageBox::Critical);
    EXPECT_TRUE(modal);
}

} // namespace
