// What the host keeps for each control instance it hosts: the native handle
// of its widget (GTK) or pane (Windows), the window that holds it, and the
// state the control services read and change (bounds, visibility, enabling,
// focus, repaint requests, accelerator). A property-value read of an
// instance's Handle answers its native handle.
#pragma once

#include "platform/control_records.h"
#include "platform/interface.h"

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zqvhost {

struct ControlState {
    ControlRect bounds{}; // in its window's content, right and bottom exclusive
    bool visible = true;
    bool enabled = true;
    bool focus = false;
    bool tabPanelVisible = true; // no enclosing panel hides it
    std::size_t invalidations = 0;
    std::size_t partialInvalidations = 0;
    std::size_t specialBackgrounds = 0; // requests for a special background
    std::string accelerator;            // the last key text given, as UTF-8
    std::intptr_t handle = 0;           // GtkWidget* or pane HWND
    std::intptr_t windowHandle = 0;     // GtkWindow* or top-level HWND
};

// Begins the state of `instance`, a control hosted at `bounds`.
void beginControlState(HostObject instance, ControlRect bounds);
// Ends it.
void forgetControlWidget(HostObject instance);

// Records `widget` as the Handle of `instance` (its state begun if new), and
// `window` as the handle of the window holding it.
void rememberControlWidget(HostObject instance, std::intptr_t widget, std::intptr_t window = 0);

// The state of `instance`, a copy; none for an instance not hosted so.
std::optional<ControlState> controlState(HostObject instance);
// Changes the state of `instance`, when it has one; whether it has.
bool changeControlState(HostObject instance, const std::function<void(ControlState&)>& change);

// The host's object for the window whose native handle is `handle`
// (a DesktopWindow the host holds, made when first asked for), and the
// native handle of such an object (0 for any other).
HostObject hostWindowObject(std::intptr_t handle);
std::intptr_t windowHandleOf(HostObject window);

// The widget recorded for `instance` when `propertyName` is "Handle".
std::optional<std::intptr_t> controlWidgetHandle(HostObject instance, const char* propertyName);

} // namespace zqvhost
