// Windows controls on real windows, as the framework hosts them there: a
// hidden top-level window in each child, and for each control instance a
// pane (a child window at the control's bounds) made before open and ended
// after the destructor; its handle is what Handle, REALGetControlHandle and
// GetControlHWND answer. Messages are pumped while members run.
#pragma once

#ifdef _WIN32

#include "platform/control_records.h"
#include "platform/interface.h"
#include "tools/zqvhost/run/gui_host.h"

#include <cstdint>
#include <string>

namespace zqvhost {

// Makes this process's top-level window, once; empty when it has one, else
// why it has none.
const std::string& windowsDesktopProblem();

// A pane for `instance` at `bounds` in the top-level window, its handle
// recorded as the instance's; 0 when none could be made.
std::intptr_t makeControlPane(HostObject instance, ControlRect bounds, std::uint32_t flags);

// Ends the pane, after the instance's destructor.
void endControlPane(std::intptr_t pane);

// Dispatches the messages waiting for this thread's windows; then, for up to
// `settleMilliseconds`, those that keep arriving within a short quiet time.
void pumpMessages(int settleMilliseconds);

} // namespace zqvhost

#endif
