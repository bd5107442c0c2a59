// The entry points the plug-in calls, under the host's own names and
// signatures, and the table the resolver answers from.
#include "host/substitute_host.h"
#include "host/value_entry_points.h"

#include "host/database_host.h"

#include "class_registration/xojo_types.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>

namespace zqvhost {

namespace {

std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string text(const char* value) {
    return nameText(value);
}

void appendUTF8(std::string& out, std::uint32_t c) {
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) {
        c = 0xFFFD;
    }
    if (c < 0x80) {
        out += static_cast<char>(c);
    } else if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
}

// The host's text conversion, for the encodings the plug-in converts between.
std::string convertToUTF8(const std::string& bytes, EncodingCode from) {
    std::string out;
    const auto* data = reinterpret_cast<const unsigned char*>(bytes.data());
    if (from == kREALTextEncodingUTF16) {
        for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
            std::uint32_t unit = data[i] | (data[i + 1] << 8);
            if (unit >= 0xD800 && unit <= 0xDBFF && i + 3 < bytes.size()) {
                const std::uint32_t low = data[i + 2] | (data[i + 3] << 8);
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    unit = 0x10000 + ((unit - 0xD800) << 10) + (low - 0xDC00);
                    i += 2;
                }
            }
            appendUTF8(out, unit);
        }
    } else if (from == kREALTextEncodingUTF32) {
        for (std::size_t i = 0; i + 3 < bytes.size(); i += 4) {
            appendUTF8(out, static_cast<std::uint32_t>(data[i] | (data[i + 1] << 8) |
                                                       (data[i + 2] << 16)) |
                                (static_cast<std::uint32_t>(data[i + 3]) << 24));
        }
    } else if (from == kREALTextEncodingISOLatin1 || from == kREALTextEncodingWindowsLatin1 ||
               from == kREALTextEncodingMacRoman) {
        for (unsigned char c : bytes) {
            appendUTF8(out, c);
        }
    } else {
        out = bytes;
    }
    return out;
}

SubstituteHost& h() {
    return SubstituteHost::instance();
}

} // namespace

// The entry points, under the host's own names and signatures.
namespace entry {
namespace {

double REALGetRBVersion() {
    const auto held = h().lock();
    h().enter("REALGetRBVersion", "");
    return h().config().version;
}

void RegisterPluginVersion(std::int32_t level) {
    const auto held = h().lock();
    h().enter("RegisterPluginVersion", std::to_string(level));
    h().recordPluginVersion(level);
}

HostBool REALinRuntime() {
    const auto held = h().lock();
    h().enter("REALinRuntime", "");
    return h().config().inRuntime ? 1 : 0;
}

// The host keeps what it read of a class record, handed over on its own or
// held by a module.
void registerClassRecord(ClassDefinition& definition) {
    h().record(RegisteredClass{&definition, snapshotClass(definition)});
    // A host that places instance data after a header of its own says where.
    if (h().config().systemUse != 0) {
        definition.forSystemUse = h().config().systemUse;
    }
}

// A control is registered as a class is: the host keeps what it read and
// says where instance data and each event's slot are.
void registerControlRecord(ControlDefinition& control) {
    RegisteredControl registration{&control, snapshotControl(control)};
    if (const std::size_t systemUse = h().config().systemUse; systemUse != 0) {
        control.forSystemUse = static_cast<HostInteger>(systemUse);
        registration.snapshot.forSystemUse = control.forSystemUse;
        // Each event's number for GetEventInstance: the host's header size,
        // then the event's place in the table, so no two are alike.
        if (control.events != nullptr && control.eventCount <= CheckLimit) {
            for (std::size_t i = 0; i < control.eventCount; ++i) {
                const std::uintptr_t slot = systemUse + i;
                std::memcpy(&control.events[i].reserved, &slot, sizeof slot);
            }
        }
    }
    h().record(std::move(registration));
}

// A module, and each class, control and module it holds, registered as if
// each had been handed over on its own.
void registerModuleRecord(const ModuleDefinition& definition, RegisteredTopLevel& top) {
    for (ReadModule& read : snapshotModuleTree(definition)) {
        top.modules.push_back(std::move(read.snapshot));
        for (ClassDefinition* held : read.held.classes) {
            registerClassRecord(*held);
        }
        for (ControlDefinition* held : read.held.controls) {
            registerControlRecord(*held);
        }
    }
}

void PluginRegisterClass(ClassDefinition* definition) {
    const auto held = h().lock();
    h().enter("PluginRegisterClass",
              definition != nullptr ? text(definition->name) : std::string("null"));
    if (definition == nullptr) {
        h().fault("PluginRegisterClass received a null record");
        return;
    }
    registerClassRecord(*definition);
}

// A module, interface, structure or enum record handed over: null is misuse,
// else the host keeps what it reads of it.
template <typename Record, typename Keep>
void registerRecord(const char* entryPoint, Record* definition, Keep&& keep) {
    const auto held = h().lock();
    h().enter(entryPoint, definition != nullptr ? text(definition->name) : std::string("null"));
    if (definition == nullptr) {
        h().fault(std::string(entryPoint) + " received a null record");
        return;
    }
    keep(*definition, h().topLevel());
}

void PluginRegisterModule(ModuleDefinition* definition) {
    registerRecord("PluginRegisterModule", definition, registerModuleRecord);
}

void PluginRegisterInterface(InterfaceDefinition* definition) {
    registerRecord("PluginRegisterInterface", definition,
                   [](const InterfaceDefinition& record, RegisteredTopLevel& top) {
                       top.interfaces.push_back(snapshotInterface(record));
                   });
}

void PluginRegisterStructure(StructureDefinition* definition) {
    registerRecord("PluginRegisterStructure", definition,
                   [](const StructureDefinition& record, RegisteredTopLevel& top) {
                       top.structures.push_back(snapshotStructure(record, top.recordFaults));
                   });
}

void PluginRegisterEnum(EnumDefinition* definition) {
    registerRecord("PluginRegisterEnum", definition,
                   [](const EnumDefinition& record, RegisteredTopLevel& top) {
                       top.enums.push_back(snapshotEnum(record, top.recordFaults));
                   });
}

void PluginRegisterControl(ControlDefinition* control) {
    const auto held = h().lock();
    h().enter("PluginRegisterControl",
              control != nullptr ? text(control->name) : std::string("null"));
    if (control == nullptr) {
        h().fault("PluginRegisterControl received a null record");
        return;
    }
    registerControlRecord(*control);
}

// No Xojo code implements a control's events here: no handler to answer.
void* GetEventInstance(HostObject instance, HostInteger event) {
    const auto held = h().lock();
    h().enter("GetEventInstance", h().describe(instance) + ", " + std::to_string(event));
    h().checkUse("GetEventInstance", instance);
    return nullptr;
}

// A reference for each framework class the host knows and each class the
// library registered; nil, and a note of the name, for any other.
HostClassRef pluginObjectType(const char* name) {
    const auto held = h().lock();
    h().enter("pluginObjectType", text(name));
    if (name == nullptr) {
        h().fault("pluginObjectType received no name");
        return nullptr;
    }
    for (const RegisteredClass& each : h().registered()) {
        if (each.snapshot.name == name) {
            return reinterpret_cast<HostClassRef>(each.record);
        }
    }
    // A control is a class to Xojo code, known by its record too.
    for (const RegisteredControl& each : h().registeredControls()) {
        if (each.snapshot.name == name) {
            return reinterpret_cast<HostClassRef>(each.record);
        }
    }
    if (const std::size_t row = xojo_types::frameworkClassIndex(name);
        row != xojo_types::kNotFound) {
        return frameworkClassRef(row);
    }
    h().askedUnknownType(name);
    return nullptr;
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

HostString build(const char* name, const char* bytes, std::int32_t length, EncodingCode encoding,
                 std::string arguments) {
    const auto held = h().lock();
    h().enter(name, std::move(arguments));
    if (h().nilResult(name)) {
        return nullptr;
    }
    if (length < 0 || (bytes == nullptr && length > 0)) {
        h().fault(std::string(name) + " received no bytes for length " + std::to_string(length));
        return nullptr;
    }
    return h().newString(
        std::string(bytes != nullptr ? bytes : "", static_cast<std::size_t>(length)), encoding);
}

std::string bytesArgument(const char* bytes, std::int32_t length) {
    if (bytes == nullptr) {
        return "null";
    }
    return quoted(std::string_view(bytes, length > 0 ? static_cast<std::size_t>(length) : 0));
}

HostString REALBuildString(const char* bytes, std::int32_t length) {
    return build("REALBuildString", bytes, length, 0,
                 bytesArgument(bytes, length) + ", " + std::to_string(length));
}

HostString REALBuildStringWithEncoding(const char* bytes, std::int32_t length,
                                       EncodingCode encoding) {
    return build("REALBuildStringWithEncoding", bytes, length, encoding,
                 bytesArgument(bytes, length) + ", " + std::to_string(length) + ", " +
                     hex(encoding));
}

void REALUnlockString(HostString string) {
    const auto held = h().lock();
    h().enter("REALUnlockString", h().describe(string));
    if (string == nullptr) {
        return;
    }
    StringRecord* record = h().findString(string);
    if (record == nullptr) {
        h().fault("REALUnlockString of an unknown string", Misuse::UnknownHandle);
    } else if (record->pluginReferences <= 0) {
        h().fault("REALUnlockString of " + h().describe(string) +
                      ", which the plug-in does not hold",
                  Misuse::ReleasedTwice);
    } else {
        record->released = --record->pluginReferences == 0;
    }
}

void REALUnlockObject(HostObject object) {
    const auto held = h().lock();
    h().enter("REALUnlockObject", h().describe(object));
    if (object == nullptr) {
        return;
    }
    ObjectRecord* record = h().findObject(object);
    if (record == nullptr) {
        h().fault("REALUnlockObject of an unknown object", Misuse::UnknownHandle);
    } else if (record->pluginReferences <= 0) {
        h().fault("REALUnlockObject of " + h().describe(object) +
                      ", which the plug-in does not hold",
                  Misuse::ReleasedTwice);
    } else {
        record->released = --record->pluginReferences == 0;
        h().endIfUnheld(*record);
    }
}

void RuntimeRaiseException(HostObject exception) {
    const auto held = h().lock();
    h().enter("RuntimeRaiseException", h().describe(exception));
    h().checkUse("RuntimeRaiseException", exception);
    ObjectRecord* record = h().findObject(exception);
    if (record == nullptr) {
        h().fault("RuntimeRaiseException of an unknown object", Misuse::UnknownHandle);
        return;
    }
    RaisedException raised;
    raised.className = record->className;
    raised.object = exception;
    if (auto message = record->properties.find("Message"); message != record->properties.end()) {
        if (!message->second.isNil) {
            raised.message = message->second.bytes;
            raised.messageEncoding = message->second.encoding;
        }
    }
    if (auto number = record->properties.find("ErrorNumber"); number != record->properties.end()) {
        raised.errorNumber = number->second.integer;
    }
    h().record(std::move(raised));
}

HostObject RuntimeArrayCreateSingleDimBoundedArray(std::int32_t elementType,
                                                   HostInteger upperBound) {
    const auto held = h().lock();
    h().enter("RuntimeArrayCreateSingleDimBoundedArray",
              std::to_string(elementType) + ", " + std::to_string(upperBound));
    if (h().nilResult("RuntimeArrayCreateSingleDimBoundedArray")) {
        return nullptr;
    }
    if (upperBound < -1) {
        h().fault("RuntimeArrayCreateSingleDimBoundedArray with upper bound " +
                  std::to_string(upperBound));
        return nullptr;
    }
    // An array past what memory holds is one a real host fails to make.
    if (upperBound >= kMaxArrayElements) {
        return nullptr;
    }
    HostObject array = h().makeArray(elementType, upperBound);
    h().findObject(array)->pluginReferences = 1;
    return array;
}

HostString REALConvertString(HostString string, EncodingCode encoding) {
    const auto held = h().lock();
    h().enter("REALConvertString", h().describe(string) + ", " + hex(encoding));
    h().checkUse("REALConvertString", string);
    if (h().nilResult("REALConvertString") || string == nullptr) {
        return nullptr;
    }
    StringRecord* record = h().findString(string);
    if (record == nullptr) {
        h().fault("REALConvertString of an unknown string", Misuse::UnknownHandle);
        return nullptr;
    }
    std::string converted = record->bytes;
    if (encoding == kREALTextEncodingUTF8 && record->encoding != kREALTextEncodingUTF8) {
        converted = convertToUTF8(record->bytes, record->encoding);
    }
    return h().newString(std::move(converted), encoding);
}

void REALSetStringEncoding(HostString string, EncodingCode encoding) {
    const auto held = h().lock();
    h().enter("REALSetStringEncoding", h().describe(string) + ", " + hex(encoding));
    h().checkUse("REALSetStringEncoding", string);
    if (StringRecord* record = h().findString(string)) {
        record->encoding = encoding;
    } else {
        h().fault("REALSetStringEncoding of an unknown string", Misuse::UnknownHandle);
    }
}

HostObject PluginNewInstance(const char* className) {
    const auto held = h().lock();
    h().enter("PluginNewInstance", text(className));
    if (h().nilResult("PluginNewInstance") || className == nullptr) {
        return nullptr;
    }
    if (h().registeredClass(className) != nullptr) {
        return h().handOver(h().construct(className));
    }
    if (h().config().exceptionClasses.count(className) == 0) {
        return nullptr;
    }
    HostObject object = h().newObject(className, 0);
    h().findObject(object)->pluginReferences = 1;
    return object;
}

void REALLockString(HostString string) {
    const auto held = h().lock();
    h().enter("REALLockString", h().describe(string));
    h().checkUse("REALLockString", string);
    if (string == nullptr) {
        return;
    }
    if (StringRecord* record = h().findString(string)) {
        ++record->pluginReferences;
        record->released = false;
    } else {
        h().fault("REALLockString of an unknown string", Misuse::UnknownHandle);
    }
}

void REALLockObject(HostObject object) {
    const auto held = h().lock();
    h().enter("REALLockObject", h().describe(object));
    h().checkUse("REALLockObject", object);
    if (object == nullptr) {
        return;
    }
    if (ObjectRecord* record = h().findObject(object)) {
        ++record->pluginReferences;
        record->released = false;
    } else {
        h().fault("REALLockObject of an unknown object", Misuse::UnknownHandle);
    }
}

void* StringGetCString(HostString string) {
    const auto held = h().lock();
    h().enter("StringGetCString", h().describe(string));
    h().checkUse("StringGetCString", string);
    if (string == nullptr) {
        return nullptr;
    }
    StringRecord* record = h().findString(string);
    if (record == nullptr) {
        h().fault("StringGetCString of an unknown string", Misuse::UnknownHandle);
        return nullptr;
    }
    // The string's own bytes, terminated, for as long as the string lives.
    return record->bytes.data();
}

HostObject CreateInstance(HostClassRef classRef) {
    const auto held = h().lock();
    // The record the plug-in registered a class or a control with.
    const void* record = classRef;
    std::optional<std::string> name;
    for (const RegisteredClass& each : h().registered()) {
        if (!name && each.record == record) {
            name = each.snapshot.name;
        }
    }
    for (const RegisteredControl& each : h().registeredControls()) {
        if (!name && each.record == record) {
            name = each.snapshot.name;
        }
    }
    h().enter("CreateInstance", name ? *name : std::string(classRef ? "class?" : "nil"));
    if (h().nilResult("CreateInstance")) {
        return nullptr;
    }
    if (!name) {
        h().fault("CreateInstance of a class the host does not know", Misuse::UnknownHandle);
        return nullptr;
    }
    return h().handOver(h().construct(*name));
}

// There is no Xojo code behind this host: no method to load.
void* REALLoadObjectMethod(HostObject object, const char* declaration) {
    const auto held = h().lock();
    h().enter("REALLoadObjectMethod", h().describe(object) + ", " + text(declaration));
    h().checkUse("REALLoadObjectMethod", object);
    return nullptr;
}

void* REALLoadGlobalMethod(const char* module, const char* declaration) {
    const auto held = h().lock();
    h().enter("REALLoadGlobalMethod", text(module) + ", " + text(declaration));
    return nullptr;
}

} // namespace
} // namespace entry

namespace {

struct EntryPoint {
    const char* name;
    void* address;
};

template <typename Function> void* address(Function* function) {
    return reinterpret_cast<void*>(function);
}

// The table is made from the two lists, so a listed name without its
// implementation in `entry` does not compile, and one implemented there but
// listed nowhere is an unused function, which does not build either.
#define ZQV_ENTRY_POINT_ROW(name, ...) {#name, address(entry::name)},
const std::vector<EntryPoint>& entryPoints() {
    static const std::vector<EntryPoint> table = {ZQV_OFFERED_ENTRY_POINTS(ZQV_ENTRY_POINT_ROW)};
    return table;
}
#undef ZQV_ENTRY_POINT_ROW

// Each implementation has the signature its list gives.
#define ZQV_CHECK_SIGNATURE(name, R, params, ...)                                                  \
    static_assert(std::is_same_v<decltype(&entry::name), R(*) params>);
ZQV_OFFERED_ENTRY_POINTS(ZQV_CHECK_SIGNATURE)
#undef ZQV_CHECK_SIGNATURE
static_assert(std::is_same_v<decltype(&entry::REALGetRBVersion), REALGetRBVersionFunction>);
static_assert(
    std::is_same_v<decltype(&entry::RegisterPluginVersion), RegisterPluginVersionFunction>);

} // namespace

const std::vector<std::string>& entryPointNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const EntryPoint& entry : entryPoints()) {
            list.emplace_back(entry.name);
        }
        return list;
    }();
    return names;
}

bool offersEntryPoint(const std::string& name) {
    const std::vector<std::string>& names = entryPointNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> notOffered(const std::vector<std::string>& lookedUp) {
    std::vector<std::string> names;
    for (const std::string& name : lookedUp) {
        if (!offersEntryPoint(name) && std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

const EntryPointFacts* entryPointFacts(const std::string& name) {
    for (const EntryPointFacts& facts : kEntryPointFacts) {
        if (name == facts.name) {
            return &facts;
        }
    }
    return nullptr;
}

namespace {

// The offered entry points whose facts have `kind`.
std::vector<std::string> offeredOfKind(unsigned kind) {
    std::vector<std::string> names;
    for (const std::string& name : entryPointNames()) {
        if (const EntryPointFacts* facts = entryPointFacts(name);
            facts != nullptr && (facts->kind & kind) != 0) {
            names.push_back(name);
        }
    }
    return names;
}

} // namespace

const std::vector<std::string>& newReferenceEntryPoints() {
    static const std::vector<std::string> names = offeredOfKind(kNewReference);
    return names;
}

const std::vector<std::string>& releaseEntryPoints() {
    static const std::vector<std::string> names = offeredOfKind(kReleasesReference);
    return names;
}

bool entryPointMayFail(const std::string& name) {
    const EntryPointFacts* facts = entryPointFacts(name);
    return facts != nullptr && (facts->kind & kMayFail) != 0;
}

bool broughtByARelease(const std::string& name) {
    const EntryPointFacts* facts = entryPointFacts(name);
    return facts != nullptr && facts->release != nullptr && (facts->kind & kReleasesReference) == 0;
}

HostClassRef frameworkClassRef(std::size_t row) {
    // One byte per framework class stands for it: its address is the reference.
    static unsigned char frameworkClasses[std::size(xojo_types::kFrameworkClasses)];
    return reinterpret_cast<HostClassRef>(&frameworkClasses[row]);
}

std::optional<std::size_t> frameworkClassRow(HostClassRef classRef) {
    const auto* first = reinterpret_cast<const unsigned char*>(frameworkClassRef(0));
    const auto* ref = reinterpret_cast<const unsigned char*>(classRef);
    for (std::size_t row = 0; row < std::size(xojo_types::kFrameworkClasses); ++row) {
        if (ref == first + row) {
            return row;
        }
    }
    return std::nullopt;
}

std::string nameText(const char* name) {
    return name != nullptr ? quoted(name) : "null";
}

const std::set<std::string>& standardExceptionClasses() {
    static const std::set<std::string> classes = {
        "RuntimeException",     "OutOfMemoryException", "OutOfBoundsException",
        "IllegalCastException", "NilObjectException",   "UnsupportedOperationException"};
    return classes;
}

void* SubstituteHost::resolve(const char* name) {
    SubstituteHost& self = instance();
    const auto held = self.lock();
    const std::string key = name != nullptr ? name : "";
    ++self.lookups_[key];
    if (self.config_.onLookup) {
        self.config_.onLookup(key);
    }
    if (self.config_.missing.count(key) != 0) {
        return nullptr;
    }
    for (const EntryPoint& entry : entryPoints()) {
        if (key == entry.name) {
            return entry.address;
        }
    }
    return nullptr;
}

} // namespace zqvhost
