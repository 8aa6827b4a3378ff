// Starts one program, times it from the fork to its first frame: the first
// time the X server reports drawing into its window with the wanted title
// (an X DAMAGE event), 200 ms later closes that window the way a window
// manager does (WM_DELETE_WINDOW) and reaps the program.
//
// Usage: vantorel_startup_probe <window title> <timeout seconds> -- <program> [args...]
// Prints one line: shown_ms=<float> maxrss_kb=<int> cpu_ms=<float> exit=<int>
// where shown_ms is the time to the first frame and cpu_ms the CPU time the
// program had used when it was seen.
//
// Every window created at the top level gets a damage object as soon as the
// server reports its creation (long before a client can draw into it: it is
// mapped, reparented by the window manager and exposed first). Qt creates its
// windows with no background, so the server paints nothing into them itself:
// the first damage is the program's first frame, put into the window from
// its backing store. The title is read when the damage arrives, which keeps
// the window manager's frames and the program's other windows out.
//
// The peak resident set size comes from wait4()'s rusage, the same figure GNU
// time reports as "Maximum resident set size"; it covers the 200 ms after the
// first frame too, so that work a program puts off until then is counted.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <optional>
#include <string>
#include <sys/resource.h>
#include <sys/select.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

int ignoreXError(Display*, XErrorEvent*) {
    // Windows come and go while the tree is walked; a vanished window is not
    // an error for this program.
    return 0;
}

std::string windowName(Display* dpy, Window w, Atom netWmName, Atom utf8) {
    Atom type = None;
    int format = 0;
    unsigned long count = 0;
    unsigned long after = 0;
    unsigned char* data = nullptr;
    if (XGetWindowProperty(dpy, w, netWmName, 0, 1024, False, utf8, &type, &format, &count, &after,
                           &data) == Success &&
        data != nullptr) {
        std::string name(reinterpret_cast<char*>(data), count);
        XFree(data);
        if (type == utf8)
            return name;
    }
    char* legacy = nullptr;
    if (XFetchName(dpy, w, &legacy) != 0 && legacy != nullptr) {
        std::string name(legacy);
        XFree(legacy);
        return name;
    }
    return {};
}

void closeWindow(Display* dpy, Window w) {
    XEvent ev;
    std::memset(&ev, 0, sizeof ev);
    ev.xclient.type = ClientMessage;
    ev.xclient.window = w;
    ev.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    ev.xclient.format = 32;
    ev.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    ev.xclient.data.l[1] = CurrentTime;
    XSendEvent(dpy, w, False, NoEventMask, &ev);
    XFlush(dpy);
}

// CPU time the program's threads have used so far, from the scheduler's
// nanosecond counters: less disturbed by other load on the machine than the
// wall-clock time.
double cpuMs(pid_t pid) {
    double total = 0;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task";
    DIR* tasks = opendir(dir.c_str());
    if (tasks == nullptr)
        return -1;
    while (const dirent* entry = readdir(tasks)) {
        if (entry->d_name[0] == '.')
            continue;
        std::FILE* f = std::fopen((dir + "/" + entry->d_name + "/schedstat").c_str(), "r");
        if (f == nullptr)
            continue;
        unsigned long long ns = 0;
        if (std::fscanf(f, "%llu", &ns) == 1)
            total += static_cast<double>(ns) / 1e6;
        std::fclose(f);
    }
    closedir(tasks);
    return total;
}

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc < 5 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: %s <window title> <timeout seconds> -- <program> [args...]\n",
                     argv[0]);
        return 2;
    }
    const std::string title = argv[1];
    const double timeoutMs = std::atof(argv[2]) * 1000.0;

    Display* dpy = XOpenDisplay(nullptr);
    if (dpy == nullptr) {
        std::fprintf(stderr, "cannot open display\n");
        return 2;
    }
    XSetErrorHandler(ignoreXError);
    int damageEvent = 0;
    int damageError = 0;
    if (!XDamageQueryExtension(dpy, &damageEvent, &damageError)) {
        std::fprintf(stderr, "the X server has no DAMAGE extension\n");
        return 2;
    }
    const Window root = DefaultRootWindow(dpy);
    const Atom netWmName = XInternAtom(dpy, "_NET_WM_NAME", False);
    const Atom utf8 = XInternAtom(dpy, "UTF8_STRING", False);
    XSelectInput(dpy, root, SubstructureNotifyMask);
    XSync(dpy, False);

    const Clock::time_point t0 = Clock::now();
    const pid_t child = fork();
    if (child < 0) {
        std::perror("fork");
        return 2;
    }
    if (child == 0) {
        close(ConnectionNumber(dpy));
        execvp(argv[4], argv + 4);
        std::perror("exec");
        _exit(127);
    }

    std::optional<Window> shown;
    double shownMs = -1;
    double shownCpuMs = -1;
    const int fd = ConnectionNumber(dpy);
    while (!shown) {
        while (XPending(dpy) > 0 && !shown) {
            XEvent ev;
            XNextEvent(dpy, &ev);
            if (ev.type == CreateNotify) {
                XDamageCreate(dpy, ev.xcreatewindow.window, XDamageReportNonEmpty);
                XFlush(dpy);
            } else if (ev.type == damageEvent + XDamageNotify) {
                const auto* damage = reinterpret_cast<const XDamageNotifyEvent*>(&ev);
                if (windowName(dpy, damage->drawable, netWmName, utf8) == title) {
                    shownMs = msSince(t0);
                    shownCpuMs = cpuMs(child);
                    shown = damage->drawable;
                }
            }
        }
        if (shown)
            break;
        if (msSince(t0) > timeoutMs || waitpid(child, nullptr, WNOHANG) == child) {
            std::fprintf(stderr, "no frame of \"%s\" within the time limit\n", title.c_str());
            kill(child, SIGKILL);
            waitpid(child, nullptr, 0);
            return 1;
        }
        fd_set fds;
        FD_ZERO(&fds);
        FD_SET(fd, &fds);
        timeval tv{0, 20000};
        select(fd + 1, &fds, nullptr, nullptr, &tv);
    }

    usleep(200000);
    closeWindow(dpy, *shown);

    int status = 0;
    rusage usage{};
    const Clock::time_point closing = Clock::now();
    for (;;) {
        const pid_t r = wait4(child, &status, WNOHANG, &usage);
        if (r == child)
            break;
        if (r < 0 && errno != EINTR) {
            std::perror("wait4");
            return 2;
        }
        if (msSince(closing) > timeoutMs) {
            std::fprintf(stderr, "program did not exit after its window was closed\n");
            kill(child, SIGKILL);
            wait4(child, &status, 0, &usage);
            return 1;
        }
        usleep(2000);
    }
    XCloseDisplay(dpy);

    const int code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    std::printf("shown_ms=%.2f maxrss_kb=%ld cpu_ms=%.2f exit=%d\n", shownMs, usage.ru_maxrss,
                shownCpuMs, code);
    return code == 0 ? 0 : 1;
}
