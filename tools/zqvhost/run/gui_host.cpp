/*
 * Gives controls a display and a window to live in while their members are called. A GuiDisplay
 * fills the process-wide plan with the toolkit and, when no display can be had, the reason; on
 * Linux it may start an Xvfb for its own lifetime. initialiseGuiHere then loads GTK in the process
 * that calls members, and ControlWindow puts each control instance into a window. The order is
 * fixed: without a plan nothing is loaded, and without a loaded toolkit no GTK window is made. On
 * Windows the GTK part falls away and controls are put in panes instead.
 */
#include "tools/zqvhost/run/gui_host.h"

#include "host/control_widgets.h"
#include "tools/zqvhost/run/child_process.h"
#include "tools/zqvhost/run/gui_windows.h"
#include "tools/zqvhost/run/member_catalogue.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <type_traits>

#ifndef _WIN32
#include <dlfcn.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace zqvhost {

namespace {

// One plan for each process: a forked child starts with a copy of its parent's, and what it
// changes there does not reach the parent.
GuiPlan& plan() {
    static GuiPlan held;
    return held;
}

// An unsigned field of `width` bytes at `at` in the file, in its byte order.
std::uint64_t field(const std::string& file, std::uint64_t at, int width, bool bigEndian) {
    // Builds the value from its most significant byte down, so a little-endian field is walked
    // backwards: bytes 34 12 give 0x1234. A field that runs past the end of the file reads as 0,
    // which lets the callers follow offsets from a damaged file without checking each one.
    std::uint64_t value = 0;
    for (int i = 0; i < width; ++i) {
        const std::uint64_t index = at + static_cast<std::uint64_t>(bigEndian ? i : width - 1 - i);
        if (index >= file.size()) {
            return 0;
        }
        value = (value << 8) | static_cast<unsigned char>(file[static_cast<std::size_t>(index)]);
    }
    return value;
}

// The names the dynamic section of an ELF file needs, in order.
std::vector<std::string> neededLibraries(const std::string& file) {
    std::vector<std::string> names;
    // The literal is split because E is a hex digit and would otherwise be taken into the \x7f
    // escape. The size test makes sure the bytes read directly below exist.
    if (file.size() < 64 || file.compare(0, 4,
                                         "\x7f"
                                         "ELF") != 0) {
        return names;
    }
    // Byte 4 gives the class, 2 for 64-bit, and byte 5 the byte order, 2 for big-endian. They
    // decide the offsets and widths of the reads that follow.
    const bool wide = file[4] == 2;
    const bool big = file[5] == 2;
    const int word = wide ? 8 : 4;
    const std::uint64_t sectionsAt = field(file, wide ? 0x28 : 0x20, word, big);
    const std::uint64_t entrySize = field(file, wide ? 0x3a : 0x2e, 2, big);
    const std::uint64_t sectionCount = field(file, wide ? 0x3c : 0x30, 2, big);
    // Reads one field of a section header; the two offsets are the field's place in a 64-bit and
    // in a 32-bit header.
    const auto section = [&](std::uint64_t index, std::uint64_t wideAt, std::uint64_t narrowAt,
                             int width) {
        return field(file, sectionsAt + index * entrySize + (wide ? wideAt : narrowAt), width, big);
    };
    // An entry size of 0 would make every index read the same header, so it ends the search at
    // once.
    for (std::uint64_t s = 0; s < sectionCount && entrySize != 0; ++s) {
        constexpr std::uint64_t kDynamic = 6;
        if (section(s, 4, 4, 4) != kDynamic) {
            continue;
        }
        const std::uint64_t at = section(s, 0x18, 0x10, word);
        const std::uint64_t size = section(s, 0x20, 0x14, word);
        // The dynamic section's link field holds the index of its string table's section, whose
        // file offset is wanted here. Names in the entries are offsets into that table.
        const std::uint64_t strings = section(section(s, 0x28, 0x18, 4), 0x18, 0x10, word);
        // An entry is a tag and a value, one word each: 16 bytes in a 64-bit file, 8 in a 32-bit
        // one. A zero tag ends the list, which may come before the section's end.
        for (std::uint64_t entry = at; entry + 2 * static_cast<std::uint64_t>(word) <= at + size;
             entry += 2 * static_cast<std::uint64_t>(word)) {
            const std::uint64_t tag = field(file, entry, word, big);
            if (tag == 0) {
                break;
            }
            constexpr std::uint64_t kNeeded = 1;
            const std::uint64_t name = strings + field(file, entry + word, word, big);
            // An offset beyond the file is passed over. A name cut off by the end of the file
            // still ends, at the string's own terminator.
            if (tag == kNeeded && name < file.size()) {
                names.emplace_back(file.c_str() + name);
            }
        }
    }
    return names;
}

bool startsWith(const std::string& text, const char* head) {
    return text.rfind(head, 0) == 0;
}

// The toolkit's functions this host calls, loaded at run time.
struct Toolkit {
    // True only once the functions are found and GTK has accepted the display; the pointers must
    // not be called before that.
    bool ready = false;
    int (*initCheck)(int*, char***) = nullptr;
    void* (*windowNew)(int) = nullptr;
    void* (*fixedNew)() = nullptr;
    void (*containerAdd)(void*, void*) = nullptr;
    void (*fixedPut)(void*, void*, int, int) = nullptr;
    void (*widgetDestroy)(void*) = nullptr;
    void* (*entryNew)() = nullptr;
};

Toolkit& toolkit() {
    static Toolkit held;
    return held;
}

#ifndef _WIN32
// Anything but Gtk2 gives the GTK 3 name, so the caller has to rule out GuiToolkit::None first.
const char* toolkitLibrary(GuiToolkit toolkit) {
    return toolkit == GuiToolkit::Gtk2 ? "libgtk-x11-2.0.so.0" : "libgtk-3.so.0";
}

bool onPath(const char* program) {
    const char* path = std::getenv("PATH");
    if (path == nullptr) {
        return false;
    }
    const std::string folders = path;
    // Runs while at is no more than the size, so that an empty last entry counts: in "/bin:" the
    // second round starts at 5, the end, and looks in the current folder, which is what an empty
    // entry means.
    for (std::size_t at = 0; at <= folders.size();) {
        const std::size_t colon = std::min(folders.find(':', at), folders.size());
        const std::string folder = folders.substr(at, colon - at);
        if (access(((folder.empty() ? "." : folder) + "/" + program).c_str(), X_OK) == 0) {
            return true;
        }
        at = colon + 1;
    }
    return false;
}

// Starts an Xvfb on a display number it finds free, waiting until it takes
// connections; returns its process id (0 when it did not start) and its
// display.
long long startXvfb(std::string& display) {
    // The server writes its display number into this pipe; the parent reads it from the other end.
    int ready[2];
    if (pipe(ready) != 0) {
        return 0;
    }
    const pid_t server = fork();
    if (server == 0) {
        // A process group of its own keeps a Ctrl-C at the terminal from ending the server
        // directly; stopServerAndEnd stops it instead.
        setpgid(0, 0);
        const int nothing = open("/dev/null", O_RDWR);
        dup2(nothing, 0);
        dup2(nothing, 1);
        dup2(nothing, 2);
        close(ready[0]);
        const std::string fd = std::to_string(ready[1]);
        // -noreset: a server that resets when its last client goes refuses
        // a child that connects at that moment.
        execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-nolisten", "tcp", "-noreset", "-screen",
               "0", "1024x768x24", static_cast<char*>(nullptr));
        // Reached only when Xvfb could not be run. _exit skips the exit handlers and buffered
        // output inherited from the parent, and the closing pipe tells the parent at once.
        _exit(127);
    }
    // Without this the parent would hold a write end itself, and a server that died would never
    // show as the end of the pipe.
    close(ready[1]);
    // A loaded machine may take a good while to start a server: wait up to a
    // minute for its display number, through interrupted waits.
    std::string number;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    pollfd wait{ready[0], POLLIN, 0};
    while (server > 0) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            break;
        }
        const int polled = poll(&wait, 1, static_cast<int>(left.count()));
        if (polled < 0 && errno == EINTR) {
            continue;
        }
        char byte = 0;
        // The number arrives as a line and is read a byte at a time up to its newline, so "99"
        // gives the display ":99". A timeout or a closed pipe ends the reading too.
        if (polled <= 0 || read(ready[0], &byte, 1) != 1 || byte == '\n') {
            break;
        }
        number += byte;
    }
    close(ready[0]);
    if (server <= 0) {
        return 0;
    }
    // No number means no usable server: it is told to end and then waited for, so that it does not
    // stay behind as a zombie.
    if (number.empty()) {
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
        return 0;
    }
    display = ":" + number;
    return server;
}

// The signals that end zqvhost which it can catch: an Xvfb it started is
// stopped before it ends on one of them.
constexpr int kEndingSignals[] = {SIGHUP, SIGINT, SIGQUIT, SIGPIPE, SIGTERM};
// Runs parallel to kEndingSignals, as caught does: the same index means the same signal in all
// three.
struct sigaction earlier[std::size(kEndingSignals)];
bool caught[std::size(kEndingSignals)] = {};
pid_t serverToStop = 0;
pid_t serverOwner = 0; // the process that started it: forked children inherit the handler

// Runs as a signal handler, so it may use only async-signal-safe calls, as kill, getpid, sigaction
// and raise are. The signal is blocked while its handler runs, so the raised one waits until the
// return and then meets the restored disposition.
void stopServerAndEnd(int signal) {
    if (serverToStop != 0 && getpid() == serverOwner) {
        kill(serverToStop, SIGTERM);
    }
    // The disposition before ours takes the signal as soon as this returns.
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (kEndingSignals[i] == signal) {
            sigaction(signal, &earlier[i], nullptr);
        }
    }
    raise(signal);
}

void stopServerOnSignals(pid_t server) {
    // Both are set before the first handler goes in, since a signal may arrive straight after.
    serverToStop = server;
    serverOwner = getpid();
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        struct sigaction ours {};
        ours.sa_handler = stopServerAndEnd;
        sigemptyset(&ours.sa_mask);
        // A signal that was being ignored, as SIGHUP is under nohup, stays ignored. Only the
        // handlers really replaced are marked, so leaveSignals restores just those.
        caught[i] = sigaction(kEndingSignals[i], nullptr, &earlier[i]) == 0 &&
                    earlier[i].sa_handler != SIG_IGN &&
                    sigaction(kEndingSignals[i], &ours, nullptr) == 0;
    }
}

void leaveSignals() {
    for (std::size_t i = 0; i < std::size(kEndingSignals); ++i) {
        if (caught[i]) {
            sigaction(kEndingSignals[i], &earlier[i], nullptr);
            caught[i] = false;
        }
    }
    serverToStop = 0;
}
#endif

} // namespace

// Reads the names from the file without loading the library. A file that cannot be opened reads as
// empty and gives None.
GuiToolkit linkedToolkit(const std::string& library) {
    std::ifstream in(library, std::ios::binary);
    const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    GuiToolkit found = GuiToolkit::None;
    for (const std::string& name : neededLibraries(file)) {
        if (startsWith(name, "libgtk-3.so") || startsWith(name, "libgdk-3.so")) {
            // GTK 2 wins whatever the order of the names: GTK 3 is taken only while nothing has
            // been found, and a GTK 2 name replaces it.
            found = found == GuiToolkit::None ? GuiToolkit::Gtk3 : found;
        } else if (startsWith(name, "libgtk-x11-2.0.so") || startsWith(name, "libgdk-x11-2.0.so")) {
            found = GuiToolkit::Gtk2;
        }
    }
    return found;
}

namespace {

std::string& snapshots() {
    static std::string held;
    return held;
}

} // namespace

void setSnapshotFolder(const std::string& folder) {
    snapshots() = folder;
}

const std::string& snapshotFolder() {
    return snapshots();
}

// The first reason is matched by its head because initialiseGuiHere appends the display's name to
// it; the second has to match whole.
bool displayRefused(const std::string& reason) {
    return startsWith(reason, kDisplayRefused) || reason == kNeedsDesktop;
}

const GuiPlan& guiPlan() {
    return plan();
}

// The plan is replaced first, so a reason left by an earlier display does not carry over.
GuiDisplay::GuiDisplay(GuiToolkit toolkit) {
    plan() = GuiPlan{toolkit, {}};
    if (toolkit == GuiToolkit::None) {
        return;
    }
#ifdef _WIN32
    plan().unavailable = kNeedsDisplay;
#else
    const char* display = std::getenv("DISPLAY");
    // A display that is already set is used as it is; server_ stays 0, and the destructor then
    // stops nothing and leaves DISPLAY alone.
    if (display != nullptr && *display != '\0') {
        return;
    }
    std::string started;
    // A server that lost a race for its display number to another one
    // starting at the same moment is started once more.
    for (int attempt = 0; attempt < 2 && server_ == 0 && onPath("Xvfb"); ++attempt) {
        server_ = startXvfb(started);
    }
    if (server_ == 0) {
        plan().unavailable = kNeedsDisplay;
        return;
    }
    // Children inherit the variable and so find the server. The last argument lets it replace a
    // DISPLAY that is set but empty.
    setenv("DISPLAY", started.c_str(), 1);
    stopServerOnSignals(static_cast<pid_t>(server_));
#endif
}

GuiDisplay::~GuiDisplay() {
#ifndef _WIN32
    if (server_ != 0) {
        // The handlers go before the server is stopped: once it has been waited for, its process
        // id may belong to another process, which a late signal must not hit.
        leaveSignals();
        kill(static_cast<pid_t>(server_), SIGTERM);
        waitpid(static_cast<pid_t>(server_), nullptr, 0);
        unsetenv("DISPLAY");
    }
#endif
    plan() = GuiPlan{};
}

std::vector<std::string> GuiDisplay::warnings() const {
    std::vector<std::string> lines;
    if (plan().toolkit == GuiToolkit::Gtk2) {
        lines.emplace_back("Warning: the library links GTK 2, which a GTK 3 program, as current "
                           "IDEs are, cannot load");
    }
    if (!plan().unavailable.empty()) {
        lines.push_back("Warning: " + plan().unavailable);
    }
    return lines;
}

// Calling it again once GTK is ready does nothing, nor does calling it with no toolkit planned or
// a reason already recorded.
void initialiseGuiHere() {
    Toolkit& gtk = toolkit();
    if (gtk.ready || plan().toolkit == GuiToolkit::None || !plan().unavailable.empty()) {
        return;
    }
#ifdef _WIN32
    plan().unavailable = kNeedsDisplay;
#else
    // RTLD_GLOBAL makes GTK's symbols available to libraries loaded after it.
    void* library = dlopen(toolkitLibrary(plan().toolkit), RTLD_NOW | RTLD_GLOBAL);
    // Takes the type to cast to from the pointer it fills. With no library the pointer becomes
    // null, so a missing library and a missing function fail alike.
    const auto find = [&](auto& function, const char* name) {
        function = reinterpret_cast<std::remove_reference_t<decltype(function)>>(
            library != nullptr ? dlsym(library, name) : nullptr);
        return function != nullptr;
    };
    const bool found =
        find(gtk.initCheck, "gtk_init_check") && find(gtk.windowNew, "gtk_window_new") &&
        find(gtk.fixedNew, "gtk_fixed_new") && find(gtk.containerAdd, "gtk_container_add") &&
        find(gtk.fixedPut, "gtk_fixed_put") && find(gtk.widgetDestroy, "gtk_widget_destroy") &&
        find(gtk.entryNew, "gtk_entry_new");
    // gtk_init_check reports a display it cannot open by returning 0, where gtk_init would end the
    // process.
    gtk.ready = found && gtk.initCheck(nullptr, nullptr) != 0;
    if (found && !gtk.ready) {
        // A display that refused this child for a moment takes the next:
        // the child is started again once, and without a display the
        // second time its controls' members are skipped.
        startAgain();
    }
    if (!gtk.ready) {
        const char* display = std::getenv("DISPLAY");
        // The two failures get different reasons: only the refused display begins with
        // kDisplayRefused, which displayRefused looks for.
        plan().unavailable = found ? kDisplayRefused + std::string(display ? display : "")
                                   : std::string("GTK controls need ") +
                                         toolkitLibrary(plan().toolkit) + ", which is not there";
        return;
    }
    // A window with a widget in it, as the IDE has shown before any control
    // is made: the threads GTK starts for its first widgets (its settings'
    // and its bus's) run before a member is called, not as the member's own.
    void* window = gtk.windowNew(0);
    gtk.containerAdd(window, gtk.entryNew());
    gtk.widgetDestroy(window);
#endif
}

// An empty answer means the holder can be hosted. A control of a library that links no GTK gets
// one too, since it has no toolkit to wait for.
std::string controlHostingProblem(const MemberHolder& holder) {
    if (holder.kind != HolderKind::Control) {
        return {};
    }
#ifdef _WIN32
    return windowsDesktopProblem();
#else
    return plan().toolkit != GuiToolkit::None ? plan().unavailable : std::string();
#endif
}

namespace {

// Where zqvhost puts a control instance in its window, at its default size.
ControlRect hostedBounds(const MemberHolder& holder, std::uint32_t& flags) {
    // Left and top stay 0. A control the host has no registration for keeps an empty rectangle and
    // no flags.
    ControlRect bounds{};
    flags = 0;
    if (const RegisteredControl* control = host().registeredControl(holder.name)) {
        bounds.bottom = static_cast<std::int16_t>(control->snapshot.defaultHeight);
        bounds.right = static_cast<std::int16_t>(control->snapshot.defaultWidth);
        flags = control->snapshot.flags;
    }
    return bounds;
}

} // namespace

void ControlWindow::parent(const MemberHolder& holder, HostObject instance) {
    if (holder.kind != HolderKind::Control || instance == nullptr) {
        return;
    }
    std::uint32_t flags = 0;
    const ControlRect bounds = hostedBounds(holder, flags);
    beginControlState(instance, bounds);
    // Kept even when no window follows, so the destructor still has the host forget this instance.
    instance_ = instance;
#ifdef _WIN32
    pane_ = makeControlPane(instance, bounds, flags);
#else
    const Toolkit& gtk = toolkit();
    if (!gtk.ready) {
        return;
    }
    constexpr auto kGetter = static_cast<std::size_t>(BehaviourSlot::controlHandleGetter);
    using HandleGetter = std::intptr_t (*)(HostObject);
    std::intptr_t widget = 0;
    // The behaviour table may be shorter than this slot or hold null there; in both cases the
    // getter is not called and the widget stays 0.
    if (kGetter < holder.behaviour.size() && holder.behaviour[kGetter] != nullptr) {
        widget = reinterpret_cast<HandleGetter>(holder.behaviour[kGetter])(instance);
    }
    // A control that gives no widget of its own is stood in for by an empty container, so the host
    // always has a handle to remember.
    if (widget == 0) {
        widget = reinterpret_cast<std::intptr_t>(gtk.fixedNew());
    }
    window_ = gtk.windowNew(0);
    // The container between window and widget is what allows a position: a GTK window holds a
    // single child and takes no coordinates for it.
    void* fixed = gtk.fixedNew();
    gtk.containerAdd(window_, fixed);
    gtk.fixedPut(fixed, reinterpret_cast<void*>(widget), bounds.left, bounds.top);
    rememberControlWidget(instance, widget, reinterpret_cast<std::intptr_t>(window_));
#endif
}

// Only a Windows pane has messages to run here; elsewhere this does nothing.
void ControlWindow::pump() const {
#ifdef _WIN32
    if (pane_ != 0) {
        pumpMessages(childSettleMilliseconds());
    }
#endif
}

ControlWindow::~ControlWindow() {
#ifdef _WIN32
    endControlPane(pane_);
#else
    if (window_ != nullptr) {
        // Destroying the window also destroys the container and the widget in it, so neither is
        // destroyed separately. The host's record of the widget goes afterwards.
        toolkit().widgetDestroy(window_);
    }
#endif
    if (instance_ != nullptr) {
        forgetControlWidget(instance_);
    }
}

} // namespace zqvhost
