#include "host/control_widgets.h"

#include "host/platform_support.h"
#include "host/substitute_host.h"

#include <cstring>
#include <map>

namespace zqvhost {

namespace {

// Under the host's lock.
std::map<HostObject, ControlState>& states() {
    static std::map<HostObject, ControlState> held;
    return held;
}

std::map<std::intptr_t, HostObject>& windows() {
    static std::map<std::intptr_t, HostObject> held;
    return held;
}

} // namespace

HostObject hostWindowObject(std::intptr_t handle) {
    const HostLock held;
    HostObject& window = windows()[handle];
    // A host reset since it was made ended it.
    if (window == nullptr || host().findObject(window) == nullptr) {
        window = host().makeObject("DesktopWindow");
    }
    return window;
}

std::intptr_t windowHandleOf(HostObject window) {
    const HostLock held;
    for (const auto& [handle, object] : windows()) {
        if (object == window && window != nullptr) {
            return handle;
        }
    }
    return 0;
}

void beginControlState(HostObject instance, ControlRect bounds) {
    const HostLock held;
    ControlState state;
    state.bounds = bounds;
    states()[instance] = state;
}

void rememberControlWidget(HostObject instance, std::intptr_t widget, std::intptr_t window) {
    const HostLock held;
    ControlState& state = states()[instance];
    state.handle = widget;
    state.windowHandle = window;
}

void forgetControlWidget(HostObject instance) {
    const HostLock held;
    states().erase(instance);
}

std::optional<ControlState> controlState(HostObject instance) {
    const HostLock held;
    const auto found = states().find(instance);
    return found != states().end() ? std::optional<ControlState>(found->second) : std::nullopt;
}

bool changeControlState(HostObject instance, const std::function<void(ControlState&)>& change) {
    const HostLock held;
    const auto found = states().find(instance);
    if (found == states().end()) {
        return false;
    }
    change(found->second);
    return true;
}

std::optional<std::intptr_t> controlWidgetHandle(HostObject instance, const char* propertyName) {
    if (propertyName == nullptr || std::strcmp(propertyName, "Handle") != 0) {
        return std::nullopt;
    }
    const HostLock held;
    const auto found = states().find(instance);
    return found != states().end() && found->second.handle != 0
               ? std::optional<std::intptr_t>(found->second.handle)
               : std::nullopt;
}

} // namespace zqvhost
