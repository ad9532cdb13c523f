// A real monitor window on the real Linux source, its timers running in real time, while
// paced UDP traffic crosses a veth pair between two namespaces of the test's own.

#include "meters/speedometer.h"
#include "monitor/frm_main.h"
#include "platform/forms.h"
#include "platform/linux_network_source.h"
#include "platform/numbers.h"
#include "settings/ini.h"
#include "support/current_dir.h"
#include "support/fakes/msgbox_recorder.h"
#include "support/netns.h"
#include "tray/shell_state.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;
using testsupport::NetnsLab;

constexpr char ReceiverAddress[] = "198.51.100.1";
constexpr char SenderAddress[] = "198.51.100.2";
constexpr unsigned short Port = 9000;
// One datagram moves the receiving interface's counter by exactly 1024 bytes, so 200 of
// them a second make 200 kB/s.
constexpr std::size_t FrameBytes = 1024;
constexpr std::size_t Payload = FrameBytes - NetnsLab::kUdpOverEthernetOverhead;
constexpr int FramesPerSecond = 200;
constexpr int Seconds = 5;
constexpr int Frames = FramesPerSecond * Seconds;
constexpr double PacedRate = FramesPerSecond * FrameBytes / 1024.0; // kB/s

class Socket final
{
public:
    explicit Socket(int fd)
        : m_fd(fd)
    {
        if (m_fd < 0)
            throw std::runtime_error("socket");
    }
    ~Socket() { ::close(m_fd); }
    Socket(const Socket&) = delete;
    Socket& operator=(const Socket&) = delete;
    int fd() const { return m_fd; }

private:
    int m_fd;
};

sockaddr_in receiverAddress()
{
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(Port);
    ::inet_pton(AF_INET, ReceiverAddress, &address.sin_addr);
    return address;
}

// Sends on an absolute schedule, so that late wake-ups do not lower the rate, and drains
// the receiver as it goes. Returns the datagrams sent.
int sendPaced(const std::string& ns, const Socket& receiver, const std::atomic<bool>& stop)
{
    std::unique_ptr<Socket> sender;
    {
        NetnsLab::Enter inside(ns);
        sender = std::make_unique<Socket>(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    }
    const sockaddr_in target = receiverAddress();
    const std::vector<char> data(Payload, 'k');
    std::vector<char> sink(FrameBytes);
    const auto period = std::chrono::microseconds(1000000 / FramesPerSecond);
    const auto start = std::chrono::steady_clock::now();
    int sent = 0;
    for (; sent < Frames && !stop; ++sent) {
        std::this_thread::sleep_until(start + sent * period);
        if (::sendto(sender->fd(), data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&target),
                     sizeof target)
            != static_cast<ssize_t>(data.size()))
            break;
        while (::recv(receiver.fd(), sink.data(), sink.size(), MSG_DONTWAIT) > 0) { }
    }
    return sent;
}

// Runs the event loop for this long, or until `done`.
void runFor(std::chrono::milliseconds length)
{
    QEventLoop loop;
    QTimer::singleShot(length, &loop, &QEventLoop::quit);
    loop.exec();
}

TEST(MonitorWindowOnTheLinuxSource, ShowsThePacedRateAndCountsTheBytesThatCrossed)
{
    if (const std::string why = testsupport::netnsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    forms::MsgBoxRecorder boxes;

    NetnsLab lab;
    const std::string a = lab.addNamespace("mona");
    const std::string b = lab.addNamespace("monb");
    lab.addVethPair(a, "veth0", b, "veth0");
    lab.addAddress(a, "veth0", std::string(ReceiverAddress) + "/24");
    lab.addAddress(b, "veth0", std::string(SenderAddress) + "/24");
    // No ARP exchange: only the test's datagrams move the counters.
    lab.addNeighbour(b, "veth0", ReceiverAddress, lab.macOf(a, "veth0"));
    lab.addNeighbour(a, "veth0", SenderAddress, lab.macOf(b, "veth0"));
    lab.up(a, "veth0");
    lab.up(b, "veth0");

    std::unique_ptr<LinuxNetworkSource> source;
    std::unique_ptr<Socket> receiver;
    {
        NetnsLab::Enter inside(a);
        source = std::make_unique<LinuxNetworkSource>();
        receiver = std::make_unique<Socket>(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const sockaddr_in address = receiverAddress();
        ASSERT_EQ(::bind(receiver->fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    }

    // In namespace a, adapter 1 is lo and adapter 2 the veth end: this is window 2.
    modINI::SaveAdaptorSetting(2, QStringLiteral("MaxDownloadSpeed"), QStringLiteral("1000"));
    modINI::SaveAdaptorSetting(2, QStringLiteral("MaxUploadSpeed"), QStringLiteral("1000"));
    // Window 1 of the set is there already.
    ShellState shared;
    shared.LoadedWindowCount = 1;
    int reloads = 0;

    QPointer<frmMain> w = new frmMain(shared, *source);
    QObject::connect(w, &frmMain::reloadRequested, w, [&reloads] { ++reloads; });
    w->Load();
    ASSERT_TRUE(w->isLoaded());
    ASSERT_EQ(w->AdaptorNumber(), 2);
    ASSERT_TRUE(w->Caption().startsWith(QString::fromLatin1(ReceiverAddress))) << w->Caption().toStdString();

    // What each tick showed, read right after the window's own handler.
    auto& tick = *w->findChild<forms::Timer*>(QStringLiteral("tmrCount"));
    auto& downloader = *w->findChild<ctlSpeedometer*>(QStringLiteral("ctlDownloader"));
    struct Reading
    {
        qint64 at;
        double shown;
        double needle;
    };
    std::vector<Reading> readings;
    QElapsedTimer clock;
    QObject::connect(&tick, &forms::Timer::Tick, &tick, [&] {
        readings.push_back({clock.elapsed(), forms::Val(downloader.NumericSpeed()), downloader.ActiveSpeed_line()});
    });

    std::atomic<bool> stop{false};
    int sent = 0;
    clock.start();
    std::thread sender([&] { sent = sendPaced(b, *receiver, stop); });
    const struct Joiner
    {
        std::thread& thread;
        std::atomic<bool>& stop;
        ~Joiner()
        {
            stop = true;
            if (thread.joinable())
                thread.join();
        }
    } joiner{sender, stop};

    runFor(std::chrono::milliseconds(Seconds * 1000 + 1500));
    stop = true;
    sender.join();
    ASSERT_EQ(sent, Frames);
    ASSERT_TRUE(w && w->isLoaded()) << "the window closed itself";

    int checked = 0;
    for (const Reading& r : readings) {
        // Past the first second and before the traffic ends, every tick shows the rate.
        if (r.at < 1000 || r.at > Seconds * 1000 - 250)
            continue;
        ++checked;
        EXPECT_NEAR(r.shown, PacedRate, PacedRate * 0.03) << "tick at " << r.at << " ms";
        EXPECT_NEAR(r.needle, PacedRate, PacedRate * 0.03) << "needle at " << r.at << " ms";
    }
    EXPECT_GE(checked, 6);

    const auto* used = w->findChild<forms::Label*>(QStringLiteral("Label16"));
    const double crossed = static_cast<double>(Frames) * FrameBytes;
    EXPECT_NEAR(used->text().toDouble(), crossed, crossed * 0.01);
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(boxes.boxes().empty());

    w->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
