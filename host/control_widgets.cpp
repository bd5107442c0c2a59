#include "host/control_widgets.h"

#include <cstring>
#include <map>
#include <mutex>

namespace zqvhost {

namespace {

struct Widgets {
    std::mutex lock;
    std::map<HostObject, std::intptr_t> of;
};

Widgets& widgets() {
    static Widgets held;
    return held;
}

} // namespace

void rememberControlWidget(HostObject instance, std::intptr_t widget) {
    const std::lock_guard<std::mutex> held(widgets().lock);
    widgets().of[instance] = widget;
}

void forgetControlWidget(HostObject instance) {
    const std::lock_guard<std::mutex> held(widgets().lock);
    widgets().of.erase(instance);
}

std::optional<std::intptr_t> controlWidgetHandle(HostObject instance, const char* propertyName) {
    if (propertyName == nullptr || std::strcmp(propertyName, "Handle") != 0) {
        return std::nullopt;
    }
    const std::lock_guard<std::mutex> held(widgets().lock);
    const auto found = widgets().of.find(instance);
    return found != widgets().of.end() ? std::optional<std::intptr_t>(found->second) : std::nullopt;
}

} // namespace zqvhost
