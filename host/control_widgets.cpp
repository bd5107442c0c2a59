/*
 * Maps each control instance to the address of its widget, with every access to the shared map
 * made under the host's lock.
 */
#include "host/control_widgets.h"

#include "host/platform_support.h"

#include <cstring>
#include <map>

namespace zqvhost {

namespace {

// Under the host's lock.
std::map<HostObject, std::intptr_t>& widgets() {
    static std::map<HostObject, std::intptr_t> held;
    return held;
}

} // namespace

void rememberControlWidget(HostObject instance, std::intptr_t widget) {
    const HostLock held;
    // Remembering an instance again replaces its earlier widget.
    widgets()[instance] = widget;
}

void forgetControlWidget(HostObject instance) {
    const HostLock held;
    widgets().erase(instance);
}

std::optional<std::intptr_t> controlWidgetHandle(HostObject instance, const char* propertyName) {
    if (propertyName == nullptr || std::strcmp(propertyName, "Handle") != 0) {
        return std::nullopt;
    }
    const HostLock held;
    const auto found = widgets().find(instance);
    // An instance with no entry gives nullopt, which stays distinct from a recorded value of 0.
    return found != widgets().end() ? std::optional<std::intptr_t>(found->second) : std::nullopt;
}

} // namespace zqvhost
