// The services a host gives a control: its event instances (no Xojo handler
// here), its bounds, and redrawing.
#include "host/substitute_host.h"

#include <cstdint>
#include <string>

namespace zqvhost {

namespace {

SubstituteHost& h() {
    return SubstituteHost::instance();
}

} // namespace

namespace entry {

// The handler of the event for the instance: the one the host's
// configuration makes, for an instance of the class or control that
// declares the event; nil for any other (an event of another record), and
// when the host has no handlers, as a host with no Xojo code for it.
void* GetEventInstance(HostObject instance, HostInteger event) {
    const auto held = h().lock();
    h().enter("GetEventInstance", h().describe(instance) + ", " + std::to_string(event));
    h().checkUse("GetEventInstance", instance);
    const RegisteredEvent* declared = registeredEvent(event);
    const ObjectRecord* object = h().findObject(instance);
    if (declared == nullptr || object == nullptr || !h().config().eventHandlers ||
        !h().config().eventHandler || !h().isOfRecord(object->className, declared->record)) {
        return nullptr;
    }
    return h().config().eventHandler(instance, *declared);
}

// A control shown at its default size at the top left of its window.
void GetControlBounds(HostObject instance, ControlRect* bounds) {
    const auto held = h().lock();
    h().enter("GetControlBounds", h().describe(instance));
    h().checkUse("GetControlBounds", instance);
    if (bounds == nullptr) {
        h().fault("GetControlBounds received no Rect to fill in");
        return;
    }
    *bounds = ControlRect{};
    const ObjectRecord* object = h().findObject(instance);
    if (object == nullptr) {
        h().fault("GetControlBounds of an unknown control", Misuse::UnknownHandle);
        return;
    }
    for (const RegisteredControl& each : h().registeredControls()) {
        if (each.snapshot.name == object->className) {
            bounds->bottom = static_cast<std::int16_t>(each.snapshot.defaultHeight);
            bounds->right = static_cast<std::int16_t>(each.snapshot.defaultWidth);
        }
    }
}

// Nothing is drawn here: the request is only recorded.
void REALInvalidateControl(HostObject instance) {
    const auto held = h().lock();
    h().enter("REALInvalidateControl", h().describe(instance));
    h().checkUse("REALInvalidateControl", instance);
}
} // namespace entry

} // namespace zqvhost
