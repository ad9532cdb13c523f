// SPDX-License-Identifier: GPL-3.0-or-later
// A real monitor window on the real Linux source, its timers running in real time, while
// paced UDP traffic crosses a veth pair between two namespaces of the test's own.

#include "meters/dial.h"
#include "meters/speedometer.h"
#include "monitor/frm_main.h"
#include "monitor/sampler.h"
#include "platform/forms.h"
#include "platform/linux_network_source.h"
#include "platform/numbers.h"
#include "settings/ini.h"
#include "support/current_dir.h"
#include "support/fakes/msgbox_recorder.h"
#include "support/netns.h"
#include "windowset/window_set.h"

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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <optional>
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
        while (::recv(receiver.fd(), sink.data(), sink.size(), MSG_DONTWAIT) > 0) {
        }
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

// Spins every core of the machine until told to stop, or for at most `limit`: ticks and
// the sender's wake-ups then come late, as on a loaded machine.
class BusyCores final
{
public:
    explicit BusyCores(std::chrono::seconds limit)
    {
        const unsigned cores = std::max(1U, std::thread::hardware_concurrency());
        const auto end = std::chrono::steady_clock::now() + limit;
        for (unsigned i = 0; i < cores; ++i) {
            m_threads.emplace_back([this, end] {
                volatile std::uint64_t spin = 0;
                while (!m_stop && std::chrono::steady_clock::now() < end) {
                    for (int k = 0; k < 100000; ++k)
                        spin = spin + 1;
                }
            });
        }
    }
    ~BusyCores()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }
    BusyCores(const BusyCores&) = delete;
    BusyCores& operator=(const BusyCores&) = delete;

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// Two namespaces joined by a veth pair: the window's end in `a` (adapter 2 after lo), the
// sender in `b`; a source and a bound receiver made inside `a`.
struct VethLab
{
    NetnsLab lab;
    std::string a;
    std::string b;
    std::unique_ptr<LinuxNetworkSource> source;
    std::unique_ptr<Socket> receiver;

    explicit VethLab(const char* mtu = nullptr)
    {
        a = lab.addNamespace("mona");
        b = lab.addNamespace("monb");
        lab.addVethPair(a, "veth0", b, "veth0");
        if (mtu != nullptr) {
            lab.ip(a, {"link", "set", "veth0", "mtu", mtu});
            lab.ip(b, {"link", "set", "veth0", "mtu", mtu});
        }
        lab.addAddress(a, "veth0", std::string(ReceiverAddress) + "/24");
        lab.addAddress(b, "veth0", std::string(SenderAddress) + "/24");
        // No ARP exchange: only the test's datagrams move the counters.
        lab.addNeighbour(b, "veth0", ReceiverAddress, lab.macOf(a, "veth0"));
        lab.addNeighbour(a, "veth0", SenderAddress, lab.macOf(b, "veth0"));
        lab.up(a, "veth0");
        lab.up(b, "veth0");
        NetnsLab::Enter inside(a);
        source = std::make_unique<LinuxNetworkSource>();
        receiver = std::make_unique<Socket>(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
        const sockaddr_in address = receiverAddress();
        if (::bind(receiver->fd(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0)
            throw std::runtime_error("bind");
    }

    std::uint64_t received()
    {
        const std::optional<OctetCounters> full = source->fullOctets(static_cast<DWORD>(lab.ifIndexOf(a, "veth0")));
        return full ? full->in : 0;
    }
};

// Window 2 of a set whose window 1 is there already, on the lab's source.
QPointer<frmMain> loadWindow2(WindowSet& shared, Sampler& sampler, meters::Dial& dial, int& reloads)
{
    // In namespace a, adapter 1 is lo and adapter 2 the veth end: this is window 2.
    modINI::SaveAdaptorSetting(2, QStringLiteral("MaxDownloadSpeed"), QStringLiteral("1000"));
    modINI::SaveAdaptorSetting(2, QStringLiteral("MaxUploadSpeed"), QStringLiteral("1000"));
    shared.LoadedWindowCount = 1;
    QPointer<frmMain> w = new frmMain(shared, sampler, dial);
    QObject::connect(w, &frmMain::reloadRequested, w, [&reloads] { ++reloads; });
    w->Load();
    return w;
}

class PacedTraffic : public ::testing::TestWithParam<bool>
{ };

TEST_P(PacedTraffic, EveryTickShowsThePacedRateAndTheWindowCountsTheBytesThatCrossed)
{
    const bool loaded = GetParam();
    if (const std::string why = testsupport::netnsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    forms::MsgBoxRecorder boxes;
    VethLab lab;

    WindowSet shared;
    meters::Dial dial;
    int reloads = 0;
    Sampler sampler(*lab.source);
    QPointer<frmMain> w = loadWindow2(shared, sampler, dial, reloads);
    ASSERT_TRUE(w->isLoaded());
    ASSERT_EQ(w->AdaptorNumber(), 2);
    ASSERT_TRUE(w->Caption().startsWith(QString::fromLatin1(ReceiverAddress))) << w->Caption().toStdString();

    // What each tick showed, read right after the window's own handler, and what the
    // window counted in it.
    // The window listens first: these see the tick it has just shown.
    Sampler& tick = sampler;
    auto& downloader = *w->findChild<ctlSpeedometer*>(QStringLiteral("ctlDownloader"));
    const frmMain::PanelValues& used = w->panelValues();
    struct Reading
    {
        qint64 at;
        double shown;
        double needle;
        double counted;
    };
    std::vector<Reading> readings;
    QElapsedTimer clock;
    double usedBefore = 0;
    QObject::connect(&tick, &Sampler::Tick, &tick, [&] {
        const double now = used.CurBytesUsed.toDouble();
        readings.push_back(
            {clock.elapsed(), forms::Val(downloader.NumericSpeed()), downloader.ActiveSpeed_line(), now - usedBefore});
        usedBefore = now;
    });

    std::optional<BusyCores> busy;
    if (loaded)
        busy.emplace(std::chrono::seconds(Seconds + 5));
    std::atomic<bool> stop{false};
    int sent = 0;
    clock.start();
    std::thread sender([&] { sent = sendPaced(lab.b, *lab.receiver, stop); });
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
    busy.reset();
    ASSERT_EQ(sent, Frames);
    ASSERT_TRUE(w && w->isLoaded()) << "the window closed itself";

    int checked = 0;
    double sum = 0;
    double worst = 0;
    // What the rate of 500 ms ticks would have shown: the tick's bytes times 2 / 1024.
    double worstAsIfOnTime = 0;
    qint64 latest = 0;
    qint64 previous = 0;
    for (const Reading& r : readings) {
        latest = std::max(latest, r.at - previous);
        previous = r.at;
        // Past the first second and before the traffic ends, every tick shows the rate.
        if (r.at < 1000 || r.at > Seconds * 1000 - 250)
            continue;
        ++checked;
        sum += r.shown;
        worst = std::max(worst, std::abs(r.shown - PacedRate) / PacedRate);
        worstAsIfOnTime = std::max(worstAsIfOnTime, std::abs(r.counted * 2 / 1024 - PacedRate) / PacedRate);
        EXPECT_NEAR(r.shown, PacedRate, PacedRate * 0.02) << "tick at " << r.at << " ms";
        // The needle is the mean of a pair of ticks and holds it over the next one, so its
        // first reading past the first second may still stand for a tick before it.
        if (r.at >= 2000) {
            EXPECT_NEAR(r.needle, PacedRate, PacedRate * 0.02) << "needle at " << r.at << " ms";
        }
    }
    ASSERT_GE(checked, 6);
    const double mean = sum / checked;
    EXPECT_NEAR(mean, PacedRate, PacedRate * 0.005);
    std::printf("%s: %d ticks, longest gap %lld ms, worst tick %.2f %% off, mean %.3f kB/s; as if every tick took "
                "500 ms: worst %.2f %% off\n",
                loaded ? "every core busy" : "idle machine", checked, static_cast<long long>(latest), worst * 100, mean,
                worstAsIfOnTime * 100);

    const double crossed = static_cast<double>(Frames) * FrameBytes;
    EXPECT_NEAR(used.CurBytesUsed.toDouble(), crossed, crossed * 0.01);
    EXPECT_EQ(reloads, 0);
    EXPECT_TRUE(boxes.boxes().empty());

    w->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

INSTANTIATE_TEST_SUITE_P(MonitorWindowOnTheLinuxSource, PacedTraffic, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("WhileEveryCoreIsBusy") : std::string("OnAnIdleMachine");
                         });

// As fast as the machine moves datagrams over a veth pair with a large MTU, from several
// threads: past 4 GiB in a tick the 32-bit counters wrap more than once between two
// readings, and only the full counters tell how much passed.
TEST(MonitorWindowOnTheLinuxSource, CountsTheFastestTrafficTheMachineMakesToTheByte)
{
    if (const std::string why = testsupport::netnsUnavailable(); !why.empty())
        GTEST_SKIP() << why;
    testsupport::TemporaryCurrentDir dir;
    ASSERT_TRUE(dir.isValid());
    forms::MsgBoxRecorder boxes;
    VethLab lab("65000");
    const std::uint64_t before = lab.received();

    WindowSet shared;
    meters::Dial dial;
    int reloads = 0;
    Sampler sampler(*lab.source);
    QPointer<frmMain> w = loadWindow2(shared, sampler, dial, reloads);
    ASSERT_TRUE(w->isLoaded());
    // The window listens first: these see the tick it has just shown.
    Sampler& tick = sampler;
    auto& downloader = *w->findChild<ctlSpeedometer*>(QStringLiteral("ctlDownloader"));
    const frmMain::PanelValues& used = w->panelValues();
    double fastest = 0;
    QObject::connect(&tick, &Sampler::Tick, &tick,
                     [&] { fastest = std::max(fastest, forms::Val(downloader.NumericSpeed())); });

    constexpr int Senders = 4;
    constexpr auto BlastFor = std::chrono::seconds(3);
    std::atomic<bool> stop{false};
    std::vector<std::thread> senders;
    std::vector<std::unique_ptr<Socket>> sockets;
    {
        NetnsLab::Enter inside(lab.b);
        for (int i = 0; i < Senders; ++i)
            sockets.push_back(std::make_unique<Socket>(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0)));
    }
    const auto end = std::chrono::steady_clock::now() + BlastFor;
    for (int i = 0; i < Senders; ++i) {
        senders.emplace_back([&, i] {
            const sockaddr_in target = receiverAddress();
            const std::vector<char> data(63000, 'k');
            // Bounded in time; the receiver drops what it cannot take, the counters count it.
            while (!stop && std::chrono::steady_clock::now() < end) {
                for (int k = 0; k < 64; ++k)
                    ::sendto(sockets[static_cast<std::size_t>(i)]->fd(), data.data(), data.size(), MSG_DONTWAIT,
                             reinterpret_cast<const sockaddr*>(&target), sizeof target);
            }
        });
    }
    const struct Joiner
    {
        std::vector<std::thread>& threads;
        std::atomic<bool>& stop;
        ~Joiner()
        {
            stop = true;
            for (std::thread& t : threads) {
                if (t.joinable())
                    t.join();
            }
        }
    } joiner{senders, stop};
    runFor(std::chrono::milliseconds(3000));
    stop = true;
    for (std::thread& t : senders)
        t.join();
    // Two quiet ticks: the last bytes are counted, then the window finds it idle.
    runFor(std::chrono::milliseconds(1500));
    ASSERT_TRUE(w && w->isLoaded()) << "the window closed itself";

    const double crossed = static_cast<double>(lab.received() - before);
    std::printf("fast link: %.0f bytes in %lld s (%.2f GB/s), the window counted %s, fastest tick %.1f kB/s\n", crossed,
                static_cast<long long>(BlastFor.count()), crossed / 1e9 / BlastFor.count(),
                used.CurBytesUsed.toStdString().c_str(), fastest);
    ASSERT_GT(crossed, 1e9) << "the traffic did not flow";
    // Only the test's datagrams cross; nothing goes the other way.
    EXPECT_NEAR(used.CurBytesUsed.toDouble(), crossed, crossed * 0.001);
    EXPECT_EQ(reloads, 0);
    w->Unload();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

} // namespace
