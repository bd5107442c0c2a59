// The control record family of the platform's plug-in interface: a control's
// record, its behaviour table and the event instances it holds, laid out byte
// for byte as the host reads them (see records.h for the conventions). The
// member, property and constant tables are those of classes; an event record
// is a class's one, its second word the host's own (the event's forSystemUse).
#pragma once

#include "platform/records.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

// The slots of a control's behaviour table, by number. `inst` is the control
// instance; the comments give what each slot is called with.
enum class BehaviourSlot : std::size_t {
    constructor,          // void(inst)
    destructor,           // void(inst)
    redraw,               // void(inst, REALobject graphics)
    click,                // RBBoolean(inst, int x, int y, int modifiers)
    mouseDrag,            // void(inst, int x, int y)
    mouseUp,              // void(inst, int x, int y)
    gainedFocus,          // void(inst)
    lostFocus,            // void(inst)
    keyDown,              // RBBoolean(inst, int charCode, int keyCode, int modifiers)
    open,                 // void(inst)
    close,                // void(inst)
    backgroundIdle,       // void(inst)
    drawOffscreen,        // void(inst, REALobject graphics)
    setSpecialBackground, // void(inst)
    constantChanging,     // void(inst, REALstring)
    droppedNewInstance,   // void(inst)
    mouseEnter,           // void(inst)
    mouseExit,            // void(inst)
    mouseMove,            // void(inst, int x, int y)
    stateChanged,         // void(inst, uint32_t)
    actionEvent,          // void(inst, uint32_t)
    controlHandleGetter,  // void*(inst)
    mouseWheel,           // RBBoolean(inst, int x, int y, int delta)
    enableMenuItems,      // void(inst)
    menuItemAction,       // RBBoolean(inst, REALobject menuItem)
    controlAcceptFocus,   // RBBoolean(inst)
    keyUp,                // RBBoolean(inst, int charCode, int keyCode, int modifiers)
    redrawWithRects,      // void(inst, REALobject graphics, const Rect*, int count)
    unfilteredKeyDown,    // RBBoolean(inst, int keyCode, int modifiers)
    scaleFactorChanged,   // void(inst, double)
    reserved30,
    reserved31,
};

inline constexpr std::size_t kBehaviourSlotCount = 32;

// Each slot's name, in slot order.
inline constexpr std::array<std::string_view, kBehaviourSlotCount> kBehaviourSlotNames = {
    "constructor",
    "destructor",
    "redraw",
    "click",
    "mouseDrag",
    "mouseUp",
    "gainedFocus",
    "lostFocus",
    "keyDown",
    "open",
    "close",
    "backgroundIdle",
    "drawOffscreen",
    "setSpecialBackground",
    "constantChanging",
    "droppedNewInstance",
    "mouseEnter",
    "mouseExit",
    "mouseMove",
    "stateChanged",
    "actionEvent",
    "controlHandleGetter",
    "mouseWheel",
    "enableMenuItems",
    "menuItemAction",
    "controlAcceptFocus",
    "keyUp",
    "redrawWithRects",
    "unfilteredKeyDown",
    "scaleFactorChanged",
    "reserved30",
    "reserved31"};

// The slots that take only the instance, in the order the IDE calls them over
// a control's life; the others need a graphics object, a menu item or
// geometry.
inline constexpr BehaviourSlot kInstanceOnlySlotsInOrder[] = {
    BehaviourSlot::constructor,     BehaviourSlot::open,           BehaviourSlot::gainedFocus,
    BehaviourSlot::lostFocus,       BehaviourSlot::mouseEnter,     BehaviourSlot::mouseExit,
    BehaviourSlot::enableMenuItems, BehaviourSlot::backgroundIdle, BehaviourSlot::close,
    BehaviourSlot::destructor};

template <typename Slot> struct ControlBehaviourOf {
    Slot slots[kBehaviourSlotCount] = {};

    Slot& operator[](BehaviourSlot slot) { return slots[static_cast<std::size_t>(slot)]; }
    const Slot& operator[](BehaviourSlot slot) const {
        return slots[static_cast<std::size_t>(slot)];
    }
};

struct EventInstanceDefinition {
    const char* name = nullptr;
    void* implementation = nullptr;
};

// A control's bounds as GetControlBounds fills them in: four 16-bit
// coordinates, top, left, bottom, right (the layout of the Linux hosts, which
// the substitute host uses on every target).
struct ControlRect {
    std::int16_t top = 0;
    std::int16_t left = 0;
    std::int16_t bottom = 0;
    std::int16_t right = 0;
};
static_assert(sizeof(ControlRect) == 8);

// The control flags, with the names they are shown by.
struct ControlFlag {
    std::uint32_t bit;
    std::string_view name;
};

inline constexpr ControlFlag kControlFlags[] = {
    {0x1, "AcceptFocus"},
    {0x2, "FocusRing"},
    {0x4, "invisible"},
    {0x8, "opaque"},
    {0x10, "enabled"},
    {0x20, "OwnsCursor"},
    {0x40, "HIViewCompatible"},
    {0x100, "dontEraseBackground"},
    {0x400, "HandlesKeyboardNavigation"},
    {0x800, "HandlesTabKey"},
    {0x1000, "desktopControl"},
    {0x2000, "xamlControl"},
};

// The first version whose record has the shared members, delegates and enums.
inline constexpr std::uint32_t kControlSharedMembersVersion = 11;

template <typename Slot> struct ControlDefinitionOf {
    std::uint32_t version = 0;
    const char* name = nullptr;
    std::size_t dataSize = 0;
    std::uint32_t flags = 0;
    std::uint32_t toolbarPICT = 0;
    std::uint32_t toolbarDownPICT = 0;
    std::uint32_t defaultWidth = 0;
    std::uint32_t defaultHeight = 0;
    PropertyDefinitionOf<Slot>* properties = nullptr;
    std::size_t propertyCount = 0;
    MethodDefinitionOf<Slot>* methods = nullptr;
    std::size_t methodCount = 0;
    EventDefinition* events = nullptr;
    std::size_t eventCount = 0;
    ControlBehaviourOf<Slot>* behaviour = nullptr;
    HostInteger forSystemUse = 0;
    EventInstanceDefinition* eventInstances = nullptr;
    std::size_t eventInstanceCount = 0;
    const char* interfaces = nullptr;
    AttributeEntry* attributes = nullptr;
    std::size_t attributeCount = 0;
    ConstantDefinition* constants = nullptr;
    std::size_t constantCount = 0;
    // From version 11.
    PropertyDefinitionOf<Slot>* sharedProperties = nullptr;
    std::size_t sharedPropertyCount = 0;
    MethodDefinitionOf<Slot>* sharedMethods = nullptr;
    std::size_t sharedMethodCount = 0;
    void* delegates = nullptr;
    std::size_t delegateCount = 0;
    void* enums = nullptr;
    std::size_t enumCount = 0;
};

namespace xojo {
using ControlBehaviour = ControlBehaviourOf<CodeAddress>;
using ControlDefinition = ControlDefinitionOf<CodeAddress>;
} // namespace xojo

static_assert(sizeof(HostInteger) == sizeof(void*));
static_assert(sizeof(xojo::ControlBehaviour) == atWidth(256, 128));
static_assert(sizeof(EventInstanceDefinition) == atWidth(16, 8));
static_assert(offsetof(EventInstanceDefinition, implementation) == atWidth(8, 4));
static_assert(sizeof(xojo::ControlDefinition) == atWidth(232, 124));
static_assert(offsetof(xojo::ControlDefinition, name) == atWidth(8, 4));
static_assert(offsetof(xojo::ControlDefinition, dataSize) == atWidth(16, 8));
static_assert(offsetof(xojo::ControlDefinition, flags) == atWidth(24, 12));
static_assert(offsetof(xojo::ControlDefinition, toolbarPICT) == atWidth(28, 16));
static_assert(offsetof(xojo::ControlDefinition, toolbarDownPICT) == atWidth(32, 20));
static_assert(offsetof(xojo::ControlDefinition, defaultWidth) == atWidth(36, 24));
static_assert(offsetof(xojo::ControlDefinition, defaultHeight) == atWidth(40, 28));
static_assert(offsetof(xojo::ControlDefinition, properties) == atWidth(48, 32));
static_assert(offsetof(xojo::ControlDefinition, propertyCount) == atWidth(56, 36));
static_assert(offsetof(xojo::ControlDefinition, methods) == atWidth(64, 40));
static_assert(offsetof(xojo::ControlDefinition, methodCount) == atWidth(72, 44));
static_assert(offsetof(xojo::ControlDefinition, events) == atWidth(80, 48));
static_assert(offsetof(xojo::ControlDefinition, eventCount) == atWidth(88, 52));
static_assert(offsetof(xojo::ControlDefinition, behaviour) == atWidth(96, 56));
static_assert(offsetof(xojo::ControlDefinition, forSystemUse) == atWidth(104, 60));
static_assert(offsetof(xojo::ControlDefinition, eventInstances) == atWidth(112, 64));
static_assert(offsetof(xojo::ControlDefinition, eventInstanceCount) == atWidth(120, 68));
static_assert(offsetof(xojo::ControlDefinition, interfaces) == atWidth(128, 72));
static_assert(offsetof(xojo::ControlDefinition, attributes) == atWidth(136, 76));
static_assert(offsetof(xojo::ControlDefinition, attributeCount) == atWidth(144, 80));
static_assert(offsetof(xojo::ControlDefinition, constants) == atWidth(152, 84));
static_assert(offsetof(xojo::ControlDefinition, constantCount) == atWidth(160, 88));
static_assert(offsetof(xojo::ControlDefinition, sharedProperties) == atWidth(168, 92));
static_assert(offsetof(xojo::ControlDefinition, sharedPropertyCount) == atWidth(176, 96));
static_assert(offsetof(xojo::ControlDefinition, sharedMethods) == atWidth(184, 100));
static_assert(offsetof(xojo::ControlDefinition, sharedMethodCount) == atWidth(192, 104));
static_assert(offsetof(xojo::ControlDefinition, delegates) == atWidth(200, 108));
static_assert(offsetof(xojo::ControlDefinition, delegateCount) == atWidth(208, 112));
static_assert(offsetof(xojo::ControlDefinition, enums) == atWidth(216, 116));
static_assert(offsetof(xojo::ControlDefinition, enumCount) == atWidth(224, 120));
