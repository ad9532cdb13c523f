// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/netns.h"

#include <QByteArray>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace testsupport {
namespace {

// runProgram applies this to the start and to the run separately, so one ip call can block for up
// to twice as long.
constexpr auto kCommandTimeout = std::chrono::seconds(20);
// Full names are this prefix, the pid, a dash, the lab number, a dash and the short name, as in
// kelparo-t4711-0-a. The constructor cuts the pid out of that layout, so the two must change
// together.
const char* const kNamePrefix = "kelparo-t";

// Reads errno when called, so it has to run before another library call can overwrite it.
std::string errnoText(const std::string& what)
{
    return what + ": " + std::strerror(errno);
}

// A status of -1 means the program did not start, ran out of time or crashed; testing for non-zero
// therefore covers these and ordinary failures alike.
struct Result
{
    int status = -1;
    std::string out;
    std::string err;
};

// Runs the program directly, without a shell, so arguments need no quoting. Failures of the
// program are returned, not thrown; only an empty command throws, from at(0).
Result runProgram(const std::vector<std::string>& command, std::chrono::milliseconds timeout)
{
    QStringList arguments;
    for (std::size_t i = 1; i < command.size(); ++i)
        arguments << QString::fromStdString(command[i]);
    QProcess process;
    process.start(QString::fromStdString(command.at(0)), arguments);
    Result result;
    if (!process.waitForStarted(static_cast<int>(timeout.count()))) {
        result.err = "cannot start " + command.at(0);
        return result;
    }
    if (!process.waitForFinished(static_cast<int>(timeout.count()))) {
        process.kill();
        process.waitForFinished();
        result.err = command.at(0) + " did not finish in time";
        return result;
    }
    // The exit code means something only after a normal exit, so a crash is mapped to -1.
    result.status = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    result.out = process.readAllStandardOutput().toStdString();
    result.err = process.readAllStandardError().toStdString();
    return result;
}

std::string joined(const std::vector<std::string>& words)
{
    std::string text;
    for (const auto& word : words)
        text += (text.empty() ? "" : " ") + word;
    return text;
}

// Best effort: a file that cannot be opened, such as an IPv6 setting on a kernel without IPv6, is
// passed over silently.
void writeProcFile(const std::string& path, const std::string& value)
{
    std::ofstream file(path);
    if (file)
        file << value;
}

std::string ipv4Network(const std::string& cidr)
{
    return cidr.substr(0, cidr.find('/'));
}

// Closes its descriptor exactly once, hence no copying. A negative value may be held, so a caller
// can wrap a result first and check it afterwards.
class Fd final
{
public:
    explicit Fd(int fd)
        : m_fd(fd)
    {
    }
    ~Fd()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    int get() const { return m_fd; }

private:
    int m_fd;
};

sockaddr_in socketAddress(const std::string& address, unsigned short port)
{
    sockaddr_in result{};
    result.sin_family = AF_INET;
    result.sin_port = htons(port);
    // Only a plain dotted address gives 1; a host name or a "/24" suffix ends in the exception.
    if (inet_pton(AF_INET, address.c_str(), &result.sin_addr) != 1)
        throw NetnsError("not an IPv4 address: " + address);
    return result;
}

} // namespace

std::string netnsUnavailable()
{
    if (::geteuid() != 0)
        return "network namespaces need root, and this test runs as an ordinary user";
    if (QStandardPaths::findExecutable(QStringLiteral("ip")).isEmpty())
        return "the ip command (iproute2) is not installed";
    if (::access("/proc/self/ns/net", R_OK) != 0)
        return "this kernel has no network namespaces";
    return {};
}

NetnsLab::NetnsLab()
{
    // Shared by all labs of the process, so two labs alive at once differ in their prefix although
    // the pid is the same.
    static std::atomic<int> labs{0};
    m_prefix = std::string(kNamePrefix) + std::to_string(::getpid()) + "-" + std::to_string(labs++) + "-";

    // Namespaces of earlier runs that died before they could clean up.
    const Result list = runProgram({"ip", "netns", "list"}, kCommandTimeout);
    std::istringstream lines(list.out);
    for (std::string line; std::getline(lines, line);) {
        // ip may print an id after the name, as in "name (id: 0)"; only the part before the blank
        // is the name.
        const std::string name = line.substr(0, line.find(' '));
        if (name.rfind(kNamePrefix, 0) != 0)
            continue;
        // In kelparo-t4711-0-a the prefix takes 9 characters and the next dash is at index 13, so
        // 13 - 9 = 4 characters give "4711".
        const std::string pid = name.substr(std::strlen(kNamePrefix),
                                            name.find('-', std::strlen(kNamePrefix)) - std::strlen(kNamePrefix));
        // A pid still present in /proc keeps its namespaces, which protects test processes running
        // in parallel and other labs of this one.
        if (!pid.empty() && !QDir(QStringLiteral("/proc/") + QString::fromStdString(pid)).exists())
            runProgram({"ip", "netns", "delete", name}, kCommandTimeout);
    }
}

// Uses runProgram and not ip(), because ip() throws on failure and an exception must not leave a
// destructor. A failed deletion does not stop the remaining ones.
NetnsLab::~NetnsLab()
{
    // Deleting a namespace takes its interfaces with it, and the veth peers outside it.
    for (auto it = m_namespaces.rbegin(); it != m_namespaces.rend(); ++it)
        runProgram({"ip", "netns", "delete", *it}, kCommandTimeout);
}

std::string NetnsLab::ip(const std::string& ns, const std::vector<std::string>& arguments)
{
    std::vector<std::string> command{"ip"};
    if (!ns.empty()) {
        command.push_back("-n");
        command.push_back(ns);
    }
    command.insert(command.end(), arguments.begin(), arguments.end());
    const Result result = runProgram(command, kCommandTimeout);
    if (result.status != 0)
        throw NetnsError(joined(command) + " failed: " + result.err + result.out);
    return result.out;
}

// A non-zero exit of the program itself throws just as a failure of ip does, so a command expected
// to fail cannot be read through this.
std::string NetnsLab::exec(const std::string& ns, const std::vector<std::string>& command,
                           std::chrono::milliseconds timeout)
{
    std::vector<std::string> full{"ip", "netns", "exec", ns};
    full.insert(full.end(), command.begin(), command.end());
    const Result result = runProgram(full, timeout);
    if (result.status != 0)
        throw NetnsError(joined(full) + " failed: " + result.err + result.out);
    return result.out;
}

std::string NetnsLab::addNamespace(const std::string& shortName)
{
    const std::string name = m_prefix + shortName;
    ip({}, {"netns", "add", name});
    // Recorded as soon as it exists and before it is configured, so that the destructor removes it
    // even when a later step here throws.
    m_namespaces.push_back(name);
    {
        // /proc/sys/net shows the settings of the namespace the thread is in, so the writes must
        // happen while this object lives.
        Enter inside(name);
        // The kernel's own IPv6 traffic (solicitations, DAD) would move the counters.
        writeProcFile("/proc/sys/net/ipv6/conf/all/disable_ipv6", "1");
        // "default" is what interfaces created later start from, so this covers veth and dummy
        // interfaces still to come.
        writeProcFile("/proc/sys/net/ipv6/conf/default/disable_ipv6", "1");
    }
    up(name, "lo");
    return name;
}

void NetnsLab::addVethPair(const std::string& ns1, const std::string& if1, const std::string& ns2,
                           const std::string& if2)
{
    // The peer is created directly in ns2, with no separate move. Both namespaces are given by the
    // full names addNamespace returned.
    ip(ns1, {"link", "add", if1, "type", "veth", "peer", "name", if2, "netns", ns2});
}

void NetnsLab::addDummy(const std::string& ns, const std::string& ifName)
{
    // Any failure leads to the second attempt, a name already taken included; the caller then sees
    // the error of the ifb command.
    try {
        ip(ns, {"link", "add", ifName, "type", "dummy"});
    } catch (const NetnsError&) {
        // Kernels built without the dummy driver mostly have ifb, which looks the same
        // from here: Ethernet type, no carrier of its own to lose, no traffic.
        ip(ns, {"link", "add", ifName, "type", "ifb"});
    }
}

void NetnsLab::up(const std::string& ns, const std::string& ifName)
{
    ip(ns, {"link", "set", ifName, "up"});
}

void NetnsLab::down(const std::string& ns, const std::string& ifName)
{
    ip(ns, {"link", "set", ifName, "down"});
}

void NetnsLab::deleteLink(const std::string& ns, const std::string& ifName)
{
    // Deleting one end of a veth pair removes the other end as well, in whichever namespace it is.
    ip(ns, {"link", "delete", ifName});
}

void NetnsLab::addAddress(const std::string& ns, const std::string& ifName, const std::string& cidr, bool withBroadcast)
{
    std::vector<std::string> arguments{"address", "add", cidr, "dev", ifName};
    if (withBroadcast) {
        arguments.push_back("broadcast");
        arguments.push_back("+");
    }
    ip(ns, arguments);
}

void NetnsLab::deleteAddress(const std::string& ns, const std::string& ifName, const std::string& cidr)
{
    ip(ns, {"address", "delete", cidr, "dev", ifName});
}

void NetnsLab::addNeighbour(const std::string& ns, const std::string& ifName, const std::string& address,
                            const std::string& mac)
{
    // "replace" also overwrites an existing entry, so a repeated call does not fail. The address
    // may carry a prefix length, which is cut off.
    ip(ns, {"neigh", "replace", ipv4Network(address), "lladdr", mac, "dev", ifName, "nud", "permanent"});
}

std::string NetnsLab::macOf(const std::string& ns, const std::string& ifName)
{
    std::istringstream words(ip(ns, {"-o", "link", "show", "dev", ifName}));
    for (std::string word; words >> word;) {
        // The address is the word right after link/ether. Interfaces of another type, such as lo
        // with link/loopback, have no such word and end in the exception.
        if (word == "link/ether" && words >> word)
            return word;
    }
    throw NetnsError("no Ethernet address on " + ifName + " in " + ns);
}

int NetnsLab::ifIndexOf(const std::string& ns, const std::string& ifName)
{
    const std::string line = ip(ns, {"-o", "link", "show", "dev", ifName});
    // The line starts like "3: veth0@if2: ...", so the text before the first colon is the index.
    return std::stoi(line.substr(0, line.find(':')));
}

void NetnsLab::sendUdp(const std::string& fromNs, const std::string& toNs, const std::string& toAddress,
                       unsigned short port, std::size_t payload, int datagrams, std::chrono::microseconds pacing)
{
    if (datagrams < 0 || datagrams > kMaxDatagrams)
        throw NetnsError("datagram count out of bounds");
    const sockaddr_in target = socketAddress(toAddress, port);

    int receiverFd = -1;
    {
        Enter inside(toNs);
        // A socket stays in the namespace it was created in, so only this call needs Enter; bind
        // and recv work from outside. SOCK_NONBLOCK is what lets the draining loop below end once
        // the queue is empty.
        receiverFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    }
    const Fd receiver(receiverFd);
    if (receiver.get() < 0)
        throw NetnsError(errnoText("receiver socket"));
    // Bound before the first send, so no datagram meets a closed port. The address must already be
    // on an interface in toNs.
    if (::bind(receiver.get(), reinterpret_cast<const sockaddr*>(&target), sizeof target) != 0)
        throw NetnsError(errnoText("bind " + toAddress));

    int senderFd = -1;
    {
        Enter inside(fromNs);
        senderFd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    }
    const Fd sender(senderFd);
    if (sender.get() < 0)
        throw NetnsError(errnoText("sender socket"));

    const std::vector<char> data(payload, 'k');
    // The extra byte keeps the buffer non-empty when payload is 0.
    std::vector<char> sink(payload + 1);
    for (int i = 0; i < datagrams; ++i) {
        const ssize_t sent = ::sendto(sender.get(), data.data(), data.size(), 0,
                                      reinterpret_cast<const sockaddr*>(&target), sizeof target);
        if (sent != static_cast<ssize_t>(data.size()))
            throw NetnsError(errnoText("sendto " + toAddress));
        // Besides setting the pace, the pause gives the datagram time to arrive before the queue
        // is drained.
        std::this_thread::sleep_for(pacing);
        // Keep the receiver's queue short, so that nothing is dropped for want of room.
        while (::recv(receiver.get(), sink.data(), sink.size(), 0) > 0) {
        }
    }
}

NetnsLab::Enter::Enter(const std::string& ns)
{
    // setns moves only the calling thread, so its own entry is opened; /proc/self would give the
    // main thread's namespace instead.
    m_previous = ::open("/proc/thread-self/ns/net", O_RDONLY | O_CLOEXEC);
    if (m_previous < 0)
        throw NetnsError(errnoText("open own namespace"));
    const Fd target(::open(("/run/netns/" + ns).c_str(), O_RDONLY | O_CLOEXEC));
    if (target.get() < 0 || ::setns(target.get(), CLONE_NEWNET) != 0) {
        // The text is made before close can change errno. The destructor does not run when a
        // constructor throws, so m_previous is closed by hand here.
        const std::string text = errnoText("enter " + ns);
        ::close(m_previous);
        throw NetnsError(text);
    }
}

// Has to run on the thread that constructed the object, as that is the thread it moves back.
// Nested objects unwind correctly because each one holds the namespace it found.
NetnsLab::Enter::~Enter()
{
    ::setns(m_previous, CLONE_NEWNET);
    ::close(m_previous);
}

} // namespace testsupport
