// SPDX-License-Identifier: GPL-3.0-or-later
// An X11 session manager (XSMP over ICE) as small as a logout test needs. It listens on a
// local socket, prints "SESSION_MANAGER=<address>" for the clients' environment, and
// takes the clients that connect ("registered"), asking each to save once as a new
// session member, as session managers do. SIGUSR1 ends the session as a desktop's logout
// does: a global SaveYourself with shutdown and no interaction to every client, then Die
// to each one that says it has saved ("logout", "saved", "die"). It ends by itself once
// its last client has gone after a logout, and after a while in any case.

#include <X11/ICE/ICElib.h>
#include <X11/SM/SMlib.h>

#include <poll.h>
#include <sys/signalfd.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using namespace std::chrono_literals;

constexpr auto Lifetime = 120s;
constexpr int ErrorLength = 256;

struct Client
{
    SmsConn connection = nullptr;
    bool registered = false;
};

std::vector<IceConn> g_iceConnections;
std::vector<Client> g_clients;
bool g_loggingOut = false;

void say(const char* text)
{
    std::printf("%s\n", text);
    std::fflush(stdout);
}

Client* clientOf(SmsConn connection)
{
    for (Client& c : g_clients) {
        if (c.connection == connection)
            return &c;
    }
    return nullptr;
}

Status registerClient(SmsConn connection, SmPointer, char* previousId)
{
    std::free(previousId);
    char* id = SmsGenerateClientID(connection);
    if (id == nullptr)
        return 0;
    SmsRegisterClientReply(connection, id);
    std::free(id);
    if (Client* c = clientOf(connection))
        c->registered = true;
    say("registered");
    // A new member of the session saves once, locally, so that the manager knows it.
    SmsSaveYourself(connection, SmSaveLocal, False, SmInteractStyleNone, False);
    return 1;
}

void interactRequest(SmsConn connection, SmPointer, int)
{
    // No one is there to interact with: go on.
    SmsInteract(connection);
}

void interactDone(SmsConn, SmPointer, Bool) { }

void saveYourselfRequest(SmsConn connection, SmPointer, int, Bool, int, Bool, Bool)
{
    SmsSaveYourself(connection, SmSaveLocal, False, SmInteractStyleNone, False);
}

void saveYourselfPhase2Request(SmsConn connection, SmPointer)
{
    SmsSaveYourselfPhase2(connection);
}

void saveYourselfDone(SmsConn connection, SmPointer, Bool)
{
    if (!g_loggingOut)
        return;
    say("saved");
    say("die");
    SmsDie(connection);
}

void closeConnection(SmsConn connection, SmPointer, int count, char** reasons)
{
    SmFreeReasons(count, reasons);
    IceConn ice = SmsGetIceConnection(connection);
    std::erase_if(g_clients, [connection](const Client& c) { return c.connection == connection; });
    SmsCleanUp(connection);
    IceSetShutdownNegotiation(ice, False);
    IceCloseConnection(ice);
    std::erase(g_iceConnections, ice);
    say("closed");
}

void setProperties(SmsConn, SmPointer, int count, SmProp** properties)
{
    for (int i = 0; i < count; ++i)
        SmFreeProperty(properties[i]);
    std::free(properties);
}

void deleteProperties(SmsConn, SmPointer, int count, char** names)
{
    for (int i = 0; i < count; ++i)
        std::free(names[i]);
    std::free(names);
}

void getProperties(SmsConn connection, SmPointer)
{
    SmsReturnProperties(connection, 0, nullptr);
}

Status newClient(SmsConn connection, SmPointer, unsigned long* mask, SmsCallbacks* callbacks, char**)
{
    g_clients.push_back({connection, false});
    *mask = SmsRegisterClientProcMask | SmsInteractRequestProcMask | SmsInteractDoneProcMask
        | SmsSaveYourselfRequestProcMask | SmsSaveYourselfP2RequestProcMask | SmsSaveYourselfDoneProcMask
        | SmsCloseConnectionProcMask | SmsSetPropertiesProcMask | SmsDeletePropertiesProcMask
        | SmsGetPropertiesProcMask;
    callbacks->register_client.callback = registerClient;
    callbacks->interact_request.callback = interactRequest;
    callbacks->interact_done.callback = interactDone;
    callbacks->save_yourself_request.callback = saveYourselfRequest;
    callbacks->save_yourself_phase2_request.callback = saveYourselfPhase2Request;
    callbacks->save_yourself_done.callback = saveYourselfDone;
    callbacks->close_connection.callback = closeConnection;
    callbacks->set_properties.callback = setProperties;
    callbacks->delete_properties.callback = deleteProperties;
    callbacks->get_properties.callback = getProperties;
    return 1;
}

// The socket is the test's own and local: any client that reaches it belongs to the test.
// The library frees the name.
Bool acceptAnyHost(char*)
{
    return True;
}

void ignoreIoError(IceConn) { }

} // namespace

int main()
{
    char error[ErrorLength] = {};
    IceSetIOErrorHandler(ignoreIoError);
    if (!SmsInitialize("kelparo-tests", "1.0", newClient, nullptr, acceptAnyHost, ErrorLength, error)) {
        std::fprintf(stderr, "cannot start the session manager: %s\n", error);
        return 1;
    }
    int listenCount = 0;
    IceListenObj* listening = nullptr;
    if (!IceListenForConnections(&listenCount, &listening, ErrorLength, error) || listenCount == 0) {
        std::fprintf(stderr, "cannot listen: %s\n", error);
        return 1;
    }
    for (int i = 0; i < listenCount; ++i)
        IceSetHostBasedAuthProc(listening[i], acceptAnyHost);
    char* address = IceComposeNetworkIdList(listenCount, listening);
    std::printf("SESSION_MANAGER=%s\n", address);
    std::fflush(stdout);
    std::free(address);

    // SIGUSR1 logs out; SIGTERM and SIGINT end the manager, which then removes its socket.
    sigset_t handled;
    sigemptyset(&handled);
    sigaddset(&handled, SIGUSR1);
    sigaddset(&handled, SIGTERM);
    sigaddset(&handled, SIGINT);
    sigprocmask(SIG_BLOCK, &handled, nullptr);
    const int logoutSignal = signalfd(-1, &handled, SFD_CLOEXEC);

    const auto deadline = std::chrono::steady_clock::now() + Lifetime;
    bool ending = false;
    while (!ending && std::chrono::steady_clock::now() < deadline) {
        if (g_loggingOut && g_clients.empty())
            break;
        std::vector<pollfd> waiting;
        waiting.push_back({logoutSignal, POLLIN, 0});
        for (int i = 0; i < listenCount; ++i)
            waiting.push_back({IceGetListenConnectionNumber(listening[i]), POLLIN, 0});
        for (IceConn ice : g_iceConnections)
            waiting.push_back({IceConnectionNumber(ice), POLLIN, 0});
        if (poll(waiting.data(), waiting.size(), 200) <= 0)
            continue;
        if (waiting[0].revents & POLLIN) {
            signalfd_siginfo info;
            const bool got = read(logoutSignal, &info, sizeof info) == sizeof info;
            if (got && info.ssi_signo != SIGUSR1)
                ending = true;
            else if (got && !g_loggingOut) {
                g_loggingOut = true;
                say("logout");
                for (const Client& c : g_clients) {
                    if (c.registered)
                        SmsSaveYourself(c.connection, SmSaveGlobal, True, SmInteractStyleNone, False);
                }
            }
        }
        for (int i = 0; i < listenCount; ++i) {
            if (!(waiting[static_cast<std::size_t>(1 + i)].revents & POLLIN))
                continue;
            IceAcceptStatus status = IceAcceptSuccess;
            IceConn ice = IceAcceptConnection(listening[i], &status);
            if (ice == nullptr || status != IceAcceptSuccess)
                continue;
            IceConnectStatus connecting = IceConnectPending;
            while ((connecting = IceConnectionStatus(ice)) == IceConnectPending) {
                if (IceProcessMessages(ice, nullptr, nullptr) == IceProcessMessagesIOError)
                    break;
            }
            if (connecting == IceConnectAccepted)
                g_iceConnections.push_back(ice);
            else
                IceCloseConnection(ice);
        }
        const std::size_t first = 1 + static_cast<std::size_t>(listenCount);
        // A copy: processing a message may close a connection.
        const std::vector<IceConn> connections = g_iceConnections;
        for (std::size_t i = 0; i < connections.size(); ++i) {
            if (!(waiting[first + i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            if (IceProcessMessages(connections[i], nullptr, nullptr) == IceProcessMessagesIOError) {
                IceSetShutdownNegotiation(connections[i], False);
                IceCloseConnection(connections[i]);
                std::erase(g_iceConnections, connections[i]);
                std::erase_if(g_clients, [ice = connections[i]](const Client& c) {
                    return SmsGetIceConnection(c.connection) == ice;
                });
            }
        }
    }
    IceFreeListenObjs(listenCount, listening);
    return 0;
}
