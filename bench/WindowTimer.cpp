// Starts a program on the X display in DISPLAY and times, from just before it is started, the mapping of
// its first top-level window and of its top-level window titled TITLE; then asks that window to close
// (WM_DELETE_WINDOW), waits for the program to end and reports its peak memory.
// Usage: quorvel-window-timer TITLE PROGRAM [ARG...]
// Prints "first-seconds title-seconds peak-kilobytes" and ends 0, or says what went wrong and ends 1.
//
// The times come from the X server's MapNotify events, so they are as fine as event delivery; polling tools
// (xdotool search --sync looks every half second) are far too coarse for a start-up of a few tenths.
// Works with or without a window manager: a managed window is reparented into a frame, so each new
// top-level window is watched itself, not only through the root's children.

#include <xcb/xcb.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <optional>
#include <poll.h>
#include <set>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>

namespace {

using Clock = std::chrono::steady_clock;

// How long the program may take to show its window, and to end once asked to.
constexpr auto ShowLimit = std::chrono::seconds(30);
constexpr auto EndLimit = std::chrono::seconds(15);

template <typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

class Display {
public:
    Display() : c_(xcb_connect(nullptr, nullptr)) {}
    ~Display() { xcb_disconnect(c_); }
    Display(const Display&) = delete;
    Display& operator=(const Display&) = delete;

    bool ok() const { return !xcb_connection_has_error(c_); }
    xcb_connection_t* get() const { return c_; }
    xcb_window_t root() const { return xcb_setup_roots_iterator(xcb_get_setup(c_)).data->root; }

    xcb_atom_t atom(const char* name) const {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(c_, xcb_intern_atom(c_, 0, std::strlen(name), name), nullptr), &std::free);
        return r ? r->atom : xcb_atom_t{XCB_ATOM_NONE};
    }

    // The property's bytes, empty when the window has none (or is gone).
    std::string property(xcb_window_t w, xcb_atom_t name, xcb_atom_t type) const {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(c_, xcb_get_property(c_, 0, w, name, type, 0, 1024), nullptr), &std::free);
        if (!r || r->type == XCB_ATOM_NONE)
            return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(r.get())),
                           xcb_get_property_value_length(r.get()));
    }

    // Round trip, so that what was sent is in force.
    void sync() const { std::free(xcb_get_input_focus_reply(c_, xcb_get_input_focus(c_), nullptr)); }

private:
    xcb_connection_t* c_;
};

struct Watch {
    Watch(const Display& display, std::string wanted)
        : x(display), title(std::move(wanted)), pidAtom(x.atom("_NET_WM_PID")),
          netName(x.atom("_NET_WM_NAME")), utf8(x.atom("UTF8_STRING")), wmProtocols(x.atom("WM_PROTOCOLS")),
          wmDelete(x.atom("WM_DELETE_WINDOW")) {}

    const Display& x;
    pid_t child = 0;
    std::string title;
    xcb_atom_t pidAtom, netName, utf8, wmProtocols, wmDelete;
    std::set<xcb_window_t> mapped;
    std::optional<double> first, titled;
    xcb_window_t titledWindow = XCB_WINDOW_NONE;

    bool ours(xcb_window_t w) const {
        const std::string pid = x.property(w, pidAtom, XCB_ATOM_CARDINAL);
        std::uint32_t value = 0;
        if (pid.size() < sizeof value)
            return false;
        std::memcpy(&value, pid.data(), sizeof value);
        return static_cast<pid_t>(value) == child;
    }

    std::string titleOf(xcb_window_t w) const {
        std::string t = x.property(w, netName, utf8);
        return t.empty() ? x.property(w, XCB_ATOM_WM_NAME, XCB_ATOM_STRING) : t;
    }

    void onMapped(xcb_window_t w, double seconds) {
        if (!mapped.insert(w).second || !ours(w))
            return;
        if (!first)
            first = seconds;
        if (!titled && titleOf(w) == title) {
            titled = seconds;
            titledWindow = w;
        }
    }

    // A new top-level window: watched itself, as a window manager takes it out of the root's children.
    void onCreated(xcb_window_t w, const Clock::time_point start) {
        const std::uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
        xcb_change_window_attributes(x.get(), w, XCB_CW_EVENT_MASK, &mask);
        Reply<xcb_get_window_attributes_reply_t> a(
            xcb_get_window_attributes_reply(x.get(), xcb_get_window_attributes(x.get(), w), nullptr),
            &std::free);
        // Mapped before the watch took hold: counted now, which is late by at most this round trip.
        if (a && a->map_state != XCB_MAP_STATE_UNMAPPED)
            onMapped(w, std::chrono::duration<double>(Clock::now() - start).count());
    }

    void askToClose() const {
        xcb_client_message_event_t e{};
        e.response_type = XCB_CLIENT_MESSAGE;
        e.format = 32;
        e.window = titledWindow;
        e.type = wmProtocols;
        e.data.data32[0] = wmDelete;
        e.data.data32[1] = XCB_CURRENT_TIME;
        xcb_send_event(x.get(), 0, titledWindow, XCB_EVENT_MASK_NO_EVENT, reinterpret_cast<const char*>(&e));
        xcb_flush(x.get());
    }
};

pid_t start(char** argv) {
    const pid_t pid = fork();
    if (pid == 0) {
        execvp(argv[0], argv);
        std::fprintf(stderr, "cannot start %s: %s\n", argv[0], std::strerror(errno));
        _exit(127);
    }
    return pid;
}

// Waits for the child to end within the limit; its peak resident memory in kilobytes, or -1.
long waitForEnd(pid_t child, Clock::time_point deadline, int* status) {
    rusage usage{};
    while (Clock::now() < deadline) {
        const pid_t r = wait4(child, status, WNOHANG, &usage);
        if (r == child)
            return usage.ru_maxrss;
        if (r < 0)
            return -1;
        usleep(2000);
    }
    kill(child, SIGKILL);
    wait4(child, status, 0, &usage);
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s TITLE PROGRAM [ARG...]\n", argv[0]);
        return 2;
    }
    const Display x;
    if (!x.ok()) {
        std::fprintf(stderr, "cannot open the display %s\n", std::getenv("DISPLAY"));
        return 1;
    }
    const int fd = xcb_get_file_descriptor(x.get());
    fcntl(fd, F_SETFD, FD_CLOEXEC);
    const std::uint32_t rootMask = XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY;
    xcb_change_window_attributes(x.get(), x.root(), XCB_CW_EVENT_MASK, &rootMask);
    Watch watch(x, argv[1]);
    x.sync();

    const Clock::time_point t0 = Clock::now();
    watch.child = start(argv + 2);
    if (watch.child < 0) {
        std::perror("fork");
        return 1;
    }
    const Clock::time_point deadline = t0 + ShowLimit;
    int status = 0;
    while (!watch.titled) {
        if (Clock::now() >= deadline) {
            std::fprintf(stderr, "no window titled \"%s\" within %lld s\n", argv[1],
                         static_cast<long long>(ShowLimit.count()));
            waitForEnd(watch.child, Clock::now(), &status);
            return 1;
        }
        if (waitpid(watch.child, &status, WNOHANG) == watch.child) {
            std::fprintf(stderr, "%s ended (status %d) before showing a window titled \"%s\"\n", argv[2],
                         status, argv[1]);
            return 1;
        }
        pollfd p{fd, POLLIN, 0};
        poll(&p, 1, 20);
        while (xcb_generic_event_t* raw = xcb_poll_for_event(x.get())) {
            const std::unique_ptr<xcb_generic_event_t, decltype(&std::free)> e(raw, &std::free);
            const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
            switch (e->response_type & 0x7f) {
            case XCB_CREATE_NOTIFY: {
                const auto* c = reinterpret_cast<const xcb_create_notify_event_t*>(raw);
                if (c->parent == x.root())
                    watch.onCreated(c->window, t0);
                break;
            }
            case XCB_MAP_NOTIFY:
                watch.onMapped(reinterpret_cast<const xcb_map_notify_event_t*>(raw)->window, seconds);
                break;
            default:
                break;
            }
        }
        if (xcb_connection_has_error(x.get())) {
            std::fprintf(stderr, "lost the display\n");
            waitForEnd(watch.child, Clock::now(), &status);
            return 1;
        }
    }
    watch.askToClose();
    const long peak = waitForEnd(watch.child, Clock::now() + EndLimit, &status);
    if (peak < 0) {
        std::fprintf(stderr, "%s did not end within %lld s of being asked to close\n", argv[2],
                     static_cast<long long>(EndLimit.count()));
        return 1;
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s ended with status %d once asked to close\n", argv[2], status);
        return 1;
    }
    std::printf("%.4f %.4f %ld\n", *watch.first, *watch.titled, peak);
    return 0;
}
