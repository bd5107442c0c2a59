// The services a host gives a control: its event instances, and, from the
// state it keeps for each
// instance it hosts (host/control_widgets.h): its bounds, visibility,
// enabling, focus, repaint requests, accelerator, window and native handles.
// A change the control did not have already is told to it as the framework
// tells it: through its stateChanged slot, one bit a call, or its focus
// slots. An instance the host does not host so answers as a control at its
// default size at the top left of its window, shown and enabled.
#include "host/control_widgets.h"
#include "host/substitute_host.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zqvhost {

namespace {

SubstituteHost& h() {
    return SubstituteHost::instance();
}

// The bits of the stateChanged slot.
constexpr std::uint32_t kEnabledChanged = 2;
constexpr std::uint32_t kVisibilityChanged = 4;
constexpr std::uint32_t kBoundsChanged = 8;

const RegisteredControl* controlOf(HostObject instance) {
    const ObjectRecord* object = h().findObject(instance);
    return object != nullptr ? h().registeredControl(object->className) : nullptr;
}

void* slotOf(HostObject instance, BehaviourSlot slot) {
    const RegisteredControl* control = controlOf(instance);
    if (control == nullptr || control->record == nullptr || control->record->behaviour == nullptr) {
        return nullptr;
    }
    return control->record->behaviour->slots[static_cast<std::size_t>(slot)].address;
}

// Tells the control of a change, outside the host's lock: plug-in code runs.
void tellStateChanged(HostObject instance, std::uint32_t bit) {
    if (auto changed = reinterpret_cast<void (*)(HostObject, std::uint32_t)>(
            slotOf(instance, BehaviourSlot::stateChanged))) {
        changed(instance, bit);
    }
}

void tellFocus(HostObject instance, bool gained) {
    if (auto slot = reinterpret_cast<void (*)(HostObject)>(
            slotOf(instance, gained ? BehaviourSlot::gainedFocus : BehaviourSlot::lostFocus))) {
        slot(instance);
    }
}

// The state of a control instance: the one kept, or one at the control's
// default size; none for an object that is no control.
std::optional<ControlState> stateOf(const char* name, HostObject instance) {
    h().enter(name, h().describe(instance));
    h().checkUse(name, instance);
    if (std::optional<ControlState> kept = controlState(instance)) {
        return kept;
    }
    const RegisteredControl* control = controlOf(instance);
    if (control == nullptr) {
        h().fault(std::string(name) + " of an unknown control", Misuse::UnknownHandle);
        return std::nullopt;
    }
    ControlState state;
    state.bounds.bottom = static_cast<std::int16_t>(control->snapshot.defaultHeight);
    state.bounds.right = static_cast<std::int16_t>(control->snapshot.defaultWidth);
    return state;
}

// Changes the instance's kept state (the change is remembered only for an
// instance the host hosts); answers whether it changed anything.
bool change(HostObject instance, const std::function<bool(ControlState&)>& apply) {
    bool changed = false;
    changeControlState(instance, [&](ControlState& state) { changed = apply(state); });
    return changed;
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

void GetControlBounds(HostObject instance, ControlRect* bounds) {
    const auto held = h().lock();
    const std::optional<ControlState> state = stateOf("GetControlBounds", instance);
    if (bounds == nullptr) {
        h().fault("GetControlBounds received no Rect to fill in");
        return;
    }
    *bounds = state ? state->bounds : ControlRect{};
}

HostBool GetControlVisible(HostObject instance) {
    const auto held = h().lock();
    const std::optional<ControlState> state = stateOf("GetControlVisible", instance);
    return state && state->visible ? 1 : 0;
}

void SetControlVisible(HostObject instance, HostBool visible) {
    bool changed = false;
    {
        const auto held = h().lock();
        stateOf("SetControlVisible", instance);
        changed = change(instance, [&](ControlState& state) {
            const bool was = state.visible;
            state.visible = visible != 0;
            return was != state.visible;
        });
    }
    if (changed) {
        tellStateChanged(instance, kVisibilityChanged);
    }
}

HostBool REALGetControlEnabled(HostObject instance) {
    const auto held = h().lock();
    const std::optional<ControlState> state = stateOf("REALGetControlEnabled", instance);
    return state && state->enabled ? 1 : 0;
}

void controlEnabledSetter(HostObject instance, HostInteger, HostBool enabled) {
    bool changed = false;
    {
        const auto held = h().lock();
        stateOf("controlEnabledSetter", instance);
        changed = change(instance, [&](ControlState& state) {
            const bool was = state.enabled;
            state.enabled = enabled != 0;
            return was != state.enabled;
        });
    }
    if (changed) {
        tellStateChanged(instance, kEnabledChanged);
    }
}

// `which`: 0 Left, 1 Top, 2 Width, 3 Height.
HostInteger ctlPosGetter(HostObject instance, HostInteger which) {
    const auto held = h().lock();
    const std::optional<ControlState> state = stateOf("ctlPosGetter", instance);
    if (!state) {
        return 0;
    }
    const ControlRect& r = state->bounds;
    switch (which) {
    case 0:
        return r.left;
    case 1:
        return r.top;
    case 2:
        return r.right - r.left;
    case 3:
        return r.bottom - r.top;
    default:
        return 0;
    }
}

void ctlPosSetter(HostObject instance, HostInteger which, HostInteger value) {
    bool changed = false;
    {
        const auto held = h().lock();
        stateOf("ctlPosSetter", instance);
        if (value < -32768 || value > 32767 || which < 0 || which > 3) {
            h().fault("ctlPosSetter given position " + std::to_string(which) + " the value " +
                      std::to_string(value) + ", which a control's bounds cannot hold");
            return;
        }
        const auto v = static_cast<std::int16_t>(value);
        changed = change(instance, [&](ControlState& state) {
            ControlRect& r = state.bounds;
            const ControlRect was = r;
            const auto width = static_cast<std::int16_t>(r.right - r.left);
            const auto height = static_cast<std::int16_t>(r.bottom - r.top);
            if (which == 0) {
                r.left = v;
                r.right = static_cast<std::int16_t>(v + width);
            } else if (which == 1) {
                r.top = v;
                r.bottom = static_cast<std::int16_t>(v + height);
            } else if (which == 2) {
                r.right = static_cast<std::int16_t>(r.left + v);
            } else {
                r.bottom = static_cast<std::int16_t>(r.top + v);
            }
            return was.left != r.left || was.top != r.top || was.right != r.right ||
                   was.bottom != r.bottom;
        });
    }
    if (changed) {
        tellStateChanged(instance, kBoundsChanged);
    }
}

HostBool REALGetControlFocus(HostObject instance) {
    const auto held = h().lock();
    const std::optional<ControlState> state = stateOf("REALGetControlFocus", instance);
    return state && state->focus ? 1 : 0;
}

void REALSetControlFocus(HostObject instance, HostBool focus) {
    bool changed = false;
    {
        const auto held = h().lock();
        stateOf("REALSetControlFocus", instance);
        changed = change(instance, [&](ControlState& state) {
            const bool was = state.focus;
            state.focus = focus != 0;
            return was != state.focus;
        });
    }
    if (changed) {
        tellFocus(instance, focus != 0);
    }
}

HostBool GetTabPanelVisible(HostObject instance) {
    const auto held = h().lock();
    const std::optional<ControlState> state = stateOf("GetTabPanelVisible", instance);
    return state && state->tabPanelVisible ? 1 : 0;
}

void REALInvalidateControl(HostObject instance) {
    const auto held = h().lock();
    stateOf("REALInvalidateControl", instance);
    change(instance, [](ControlState& state) {
        ++state.invalidations;
        return true;
    });
}

void REALInvalidateControlRect(HostObject instance, int, int, int, int) {
    const auto held = h().lock();
    stateOf("REALInvalidateControlRect", instance);
    change(instance, [](ControlState& state) {
        ++state.partialInvalidations;
        return true;
    });
}

void REALSetAccelerator(HostObject instance, HostString key) {
    const auto held = h().lock();
    stateOf("REALSetAccelerator", instance);
    h().checkUse("REALSetAccelerator", key);
    const std::string text = stringBytes(key).value_or(std::string());
    change(instance, [&](ControlState& state) {
        state.accelerator = text;
        return true;
    });
}

void* REALGetControlHandle(HostObject instance) {
    const auto held = h().lock();
    const std::optional<ControlState> state = stateOf("REALGetControlHandle", instance);
    return state ? reinterpret_cast<void*>(state->handle) : nullptr;
}

// The window holding the control, borrowed: the host keeps it.
HostObject getControlWindow(HostObject instance) {
    const auto held = h().lock();
    const std::optional<ControlState> state = stateOf("getControlWindow", instance);
    if (!state || state->windowHandle == 0) {
        return nullptr;
    }
    return hostWindowObject(state->windowHandle);
}

void* REALGetWindowHandle(HostObject window) {
    const auto held = h().lock();
    h().enter("REALGetWindowHandle", h().describe(window));
    h().checkUse("REALGetWindowHandle", window);
    return reinterpret_cast<void*>(windowHandleOf(window));
}

#ifdef _WIN32
void* GetControlHWND(HostObject instance) {
    const auto held = h().lock();
    const std::optional<ControlState> state = stateOf("GetControlHWND", instance);
    return state ? reinterpret_cast<void*>(state->handle) : nullptr;
}

// Whether the colour is asked for or given is not known: it is left as it
// is, and the request counted.
void REALSetSpecialBackground(HostObject instance, std::uint32_t*) {
    const auto held = h().lock();
    stateOf("REALSetSpecialBackground", instance);
    change(instance, [](ControlState& state) {
        ++state.specialBackgrounds;
        return true;
    });
}
#endif

} // namespace entry

} // namespace zqvhost
