// GTK for the controls of a library that needs it, as the IDE offers it on
// Linux: GTK initialised on a display before any plug-in code runs, and each
// control instance's widget in a GtkFixed of a window that is never shown.
// zqvhost links no GTK: it loads the toolkit at run time, and only for a
// library that needs it.
#pragma once

#include "platform/interface.h"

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

// Whether `reason`, why a member was skipped, is that a child could not open
// its display.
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

// A control instance's widget, parented as the IDE parents it: the one the
// control's handle getter returns, or one of the host's that the instance's
// Handle answers. The window and the widget go when this object does.
class ControlWindow {
  public:
    ControlWindow() = default;
    ~ControlWindow();
    ControlWindow(const ControlWindow&) = delete;
    ControlWindow& operator=(const ControlWindow&) = delete;
    // Does nothing unless a toolkit is initialised and `holder` is a control.
    void parent(const MemberHolder& holder, HostObject instance);

  private:
    void* window_ = nullptr;
    HostObject instance_ = nullptr;
};

} // namespace zqvhost
