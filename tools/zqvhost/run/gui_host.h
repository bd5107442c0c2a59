// GTK for the controls of a library that needs it, as the IDE offers it on
// Linux: GTK initialised on a display before any plug-in code runs, and each
// control instance's widget in a GtkFixed of a window that is never shown.
// zqvhost links no GTK: it loads the toolkit at run time, and only for a
// library that needs it.
#pragma once

#include "platform/interface.h"

#include <cstdint>
#include <string>
#include <vector>

namespace zqvhost {

struct MemberHolder;

enum class GuiToolkit { None, Gtk3, Gtk2 };

// The toolkit a library's dynamic section names (libgtk or libgdk, directly),
// or None for any file that is no ELF library.
GuiToolkit linkedToolkit(const std::string& library);

// What the runs of this process and its children have: the toolkit, and why
// controls cannot be hosted (empty while they can).
struct GuiPlan {
    GuiToolkit toolkit = GuiToolkit::None;
    std::string unavailable;
};
const GuiPlan& guiPlan();

// The reason a member of a control is skipped without a display.
inline constexpr const char* kNeedsDisplay =
    "GTK controls need a display: install Xvfb or set DISPLAY";

// The reason a member of a control is skipped when a child's GTK could not
// open the display it was given, twice: "... :99".
inline constexpr const char* kDisplayRefused = "GTK could not open the display ";

// The reason a member of a control is skipped on Windows where no window
// can be made (Wine without an X display, a Windows without a desktop).
inline constexpr const char* kNeedsDesktop =
    "Windows controls need a desktop: under Wine, an X display (xvfb-run wine zqvhost.exe ...)";

// Whether `reason`, why a member was skipped, is that a child could not open
// its display or make a window.
bool displayRefused(const std::string& reason);

// In zqvhost's own process, before any child starts: plans `toolkit` and
// finds it a display, $DISPLAY or an Xvfb this object starts and stops.
class GuiDisplay {
  public:
    explicit GuiDisplay(GuiToolkit toolkit);
    ~GuiDisplay();
    GuiDisplay(const GuiDisplay&) = delete;
    GuiDisplay& operator=(const GuiDisplay&) = delete;
    // The report's warnings of the plan: GTK 2, no display.
    std::vector<std::string> warnings() const;

  private:
    long long server_ = 0; // the Xvfb's process id, or 0
};

// In a child, before the library starts: initialises the planned toolkit
// (once a process).
void initialiseGuiHere();

// Why the members of `holder` cannot run here: a control's where GTK (on
// Linux) or a window (on Windows) cannot be had; empty when they can.
std::string controlHostingProblem(const MemberHolder& holder);

// Where the pictures controls paint go (--snapshot), or empty; set in
// zqvhost's process before any child starts, and in a worker.
void setSnapshotFolder(const std::string& folder);
const std::string& snapshotFolder();

// A control instance's widget, parented as the IDE parents it: on Linux the
// one the control's handle getter returns, or one of the host's that the
// instance's Handle answers; on Windows a pane of the host's. The window and
// the widget go when this object does.
class ControlWindow {
  public:
    ControlWindow() = default;
    ~ControlWindow();
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;
    // Does nothing unless `holder` is a control that can be hosted here.
    void parent(const MemberHolder& holder, HostObject instance);
    // Lets the windows have their messages (Windows): those waiting, then
    // those that come within the child's settle time.
    void pump() const;

  private:
    void* window_ = nullptr;
    std::intptr_t pane_ = 0;
    HostObject instance_ = nullptr;
};

} // namespace zqvhost
