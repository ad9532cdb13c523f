// SPDX-License-Identifier: GPL-3.0-or-later
// mapwait [-n COUNT] REGEX TIMEOUT_MS CMD ARGS... : fork+exec CMD, report the ms from just before
// the exec to the moment the first managed top-level window whose name matches REGEX (extended,
// case-sensitive) is mapped (map_state IsViewable), and to the moment COUNT of them (default 1)
// are, then SIGTERM the child (SIGKILL after 3 s) and reap it.
// Event driven: the window manager's _NET_CLIENT_LIST changes on root, then each new client's
// MapNotify / name changes; no polling. Prints "ms=<first> last=<last> pid=<pid>", or
// "timeout ..." with whatever was reached.
// bench/side-by-side builds it: gcc -O2 mapwait.c -o mapwait -lX11
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <poll.h>
#include <regex.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

static Display* d;
static Atom CL, NETNAME, UTF8;
static regex_t re;
static double now_ms(void)
{
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec * 1e3 + t.tv_nsec / 1e6;
}
static int ignore(Display* dd, XErrorEvent* e)
{
    (void)dd;
    (void)e;
    return 0;
}

static int name_matches(Window w)
{
    int ok = 0;
    Atom type;
    int fmt;
    unsigned long n, after;
    unsigned char* p = NULL;
    if (XGetWindowProperty(d, w, NETNAME, 0, 1024, False, UTF8, &type, &fmt, &n, &after, &p) == Success && p) {
        ok = regexec(&re, (char*)p, 0, NULL, 0) == 0;
        XFree(p);
        if (ok)
            return 1;
    }
    char* nm = NULL;
    if (XFetchName(d, w, &nm) && nm) {
        ok = regexec(&re, nm, 0, NULL, 0) == 0;
        XFree(nm);
    }
    return ok;
}
static int viewable(Window w)
{
    XWindowAttributes a;
    return XGetWindowAttributes(d, w, &a) && a.map_state == IsViewable;
}

#define MAXW 512
static Window seen[MAXW];
static int nseen;
static int check_clients(void)
{ // select on new clients; how many qualify
    Atom type;
    int fmt;
    unsigned long n, after;
    unsigned char* p = NULL;
    if (XGetWindowProperty(d, DefaultRootWindow(d), CL, 0, 4096, False, XA_WINDOW, &type, &fmt, &n, &after, &p)
            != Success
        || !p)
        return 0;
    Window* ws = (Window*)p;
    int hit = 0;
    for (unsigned long i = 0; i < n; ++i) {
        int known = 0;
        for (int j = 0; j < nseen; ++j)
            if (seen[j] == ws[i])
                known = 1;
        if (!known && nseen < MAXW) {
            seen[nseen++] = ws[i];
            XSelectInput(d, ws[i], StructureNotifyMask | PropertyChangeMask);
        }
        if (name_matches(ws[i]) && viewable(ws[i]))
            ++hit;
    }
    XFree(p);
    return hit;
}

int main(int argc, char** argv)
{
    int count = 1;
    if (argc > 2 && strcmp(argv[1], "-n") == 0) {
        count = atoi(argv[2]);
        argv += 2;
        argc -= 2;
    }
    if (argc < 4 || count < 1) {
        fprintf(stderr, "usage: mapwait [-n COUNT] REGEX TIMEOUT_MS CMD ARGS...\n");
        return 2;
    }
    if (regcomp(&re, argv[1], REG_EXTENDED | REG_NOSUB)) {
        fprintf(stderr, "bad regex\n");
        return 2;
    }
    double timeout = atof(argv[2]);
    if (!(d = XOpenDisplay(NULL))) {
        fprintf(stderr, "no display\n");
        return 2;
    }
    XSetErrorHandler(ignore);
    CL = XInternAtom(d, "_NET_CLIENT_LIST", False);
    NETNAME = XInternAtom(d, "_NET_WM_NAME", False);
    UTF8 = XInternAtom(d, "UTF8_STRING", False);
    XSelectInput(d, DefaultRootWindow(d), PropertyChangeMask);
    check_clients(); // windows that were there before are remembered, not counted:
    if (check_clients()) {
        fprintf(stderr, "a matching window is already mapped\n");
        return 3;
    }
    XSync(d, False);
    double t0 = now_ms();
    pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[3], argv + 3);
        perror("exec");
        _exit(127);
    }
    double ms = -1;
    double last = -1;
    struct pollfd pf = {ConnectionNumber(d), POLLIN, 0};
    for (;;) {
        while (XPending(d)) {
            XEvent e;
            XNextEvent(d, &e);
            if (e.type != PropertyNotify && e.type != MapNotify)
                continue;
            const int mapped = check_clients();
            if (mapped >= 1 && ms < 0)
                ms = now_ms() - t0;
            if (mapped >= count) {
                last = now_ms() - t0;
                goto done;
            }
        }
        double left = timeout - (now_ms() - t0);
        if (left <= 0)
            goto done;
        poll(&pf, 1, left > 50 ? 50 : (int)left + 1);
        if (waitpid(pid, NULL, WNOHANG) == pid) {
            fprintf(stderr, "child exited early\n");
            return 4;
        }
    }
done:
    if (last >= 0)
        printf("ms=%.1f last=%.1f pid=%d\n", ms, last, pid);
    else if (ms >= 0)
        printf("timeout ms=%.1f pid=%d\n", ms, pid);
    else
        printf("timeout pid=%d\n", pid);
    fflush(stdout);
    kill(pid, SIGTERM);
    for (int i = 0; i < 300; ++i) {
        if (waitpid(pid, NULL, WNOHANG) == pid)
            return last >= 0 ? 0 : 1;
        usleep(10000);
    }
    kill(pid, SIGKILL);
    waitpid(pid, NULL, 0);
    return last >= 0 ? 0 : 1;
}
