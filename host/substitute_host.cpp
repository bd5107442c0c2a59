#include "host/substitute_host.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace zqvhost {

namespace {

std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

std::string text(const char* value) {
    return value != nullptr ? quoted(value) : "null";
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

void PluginRegisterClass(ClassDefinition* definition) {
    const auto held = h().lock();
    h().enter("PluginRegisterClass",
              definition != nullptr ? text(definition->name) : std::string("null"));
    if (definition == nullptr) {
        h().fault("PluginRegisterClass received a null record");
        return;
    }
    h().record(RegisteredClass{definition, snapshotClass(*definition)});
    // A host that places instance data after a header of its own says where.
    if (h().config().systemUse != 0) {
        definition->forSystemUse = h().config().systemUse;
    }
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

HostBool REALSetPropValueString(HostObject object, const char* propertyName, HostString value) {
    const auto held = h().lock();
    h().enter("REALSetPropValueString",
              h().describe(object) + ", " + text(propertyName) + ", " + h().describe(value));
    h().checkUse("REALSetPropValueString", object);
    h().checkUse("REALSetPropValueString", value);
    if (h().nilResult("REALSetPropValueString")) {
        return 0;
    }
    ObjectRecord* record = h().findObject(object);
    if (record == nullptr || propertyName == nullptr) {
        h().fault("REALSetPropValueString on an unknown object or property", Misuse::UnknownHandle);
        return 0;
    }
    PropertyValue property;
    property.isString = true;
    if (value == nullptr) {
        property.isNil = true;
    } else if (StringRecord* string = h().findString(value)) {
        property.bytes = string->bytes;
        property.encoding = string->encoding;
    } else {
        h().fault("REALSetPropValueString with an unknown string", Misuse::UnknownHandle);
        return 0;
    }
    record->properties[propertyName] = property;
    return 1;
}

HostBool REALSetPropValueInteger(HostObject object, const char* propertyName, HostInteger value) {
    const auto held = h().lock();
    h().enter("REALSetPropValueInteger",
              h().describe(object) + ", " + text(propertyName) + ", " + std::to_string(value));
    h().checkUse("REALSetPropValueInteger", object);
    if (h().nilResult("REALSetPropValueInteger")) {
        return 0;
    }
    ObjectRecord* record = h().findObject(object);
    if (record == nullptr || propertyName == nullptr) {
        h().fault("REALSetPropValueInteger on an unknown object or property",
                  Misuse::UnknownHandle);
        return 0;
    }
    PropertyValue property;
    property.integer = value;
    record->properties[propertyName] = property;
    return 1;
}

HostObject RuntimeArrayCreateSingleDimBoundedArray(std::int32_t elementType,
                                                   HostInteger upperBound) {
    const auto held = h().lock();
    h().enter("RuntimeArrayCreateSingleDimBoundedArray",
              std::to_string(elementType) + ", " + std::to_string(upperBound));
    if (h().nilResult("RuntimeArrayCreateSingleDimBoundedArray")) {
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
    const auto* record = reinterpret_cast<const ClassDefinition*>(classRef);
    const RegisteredClass* registered = nullptr;
    for (const RegisteredClass& each : h().registered()) {
        if (each.record == record) {
            registered = &each;
        }
    }
    h().enter("CreateInstance", registered != nullptr ? registered->snapshot.name
                                                      : std::string(classRef ? "class?" : "nil"));
    if (h().nilResult("CreateInstance")) {
        return nullptr;
    }
    if (registered == nullptr) {
        h().fault("CreateInstance of a class the host does not know", Misuse::UnknownHandle);
        return nullptr;
    }
    return h().handOver(h().construct(registered->snapshot.name));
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
    static const std::vector<EntryPoint> table = {ZQV_HOST_ONLY_ENTRY_POINTS(ZQV_ENTRY_POINT_ROW)
                                                      ZQV_BOUND_ENTRY_POINTS(ZQV_ENTRY_POINT_ROW)};
    return table;
}
#undef ZQV_ENTRY_POINT_ROW

// Each implementation has the signature its list gives.
#define ZQV_CHECK_SIGNATURE(name, R, params, ...)                                                  \
    static_assert(std::is_same_v<decltype(&entry::name), R(*) params>);
ZQV_BOUND_ENTRY_POINTS(ZQV_CHECK_SIGNATURE)
ZQV_HOST_ONLY_ENTRY_POINTS(ZQV_CHECK_SIGNATURE)
#undef ZQV_CHECK_SIGNATURE
static_assert(std::is_same_v<decltype(&entry::REALGetRBVersion), REALGetRBVersionFunction>);
static_assert(
    std::is_same_v<decltype(&entry::RegisterPluginVersion), RegisterPluginVersionFunction>);

// Whether a host follows a record's pointer-and-count pair: not past the
// limit a host reads to, not through a null table; what it does not follow
// is one line of `faults`, naming the class and the field.
bool readable(const void* table, std::size_t count, const char* field, const char* countField,
              std::size_t limit, const std::string& className, std::vector<std::string>& faults) {
    const std::string owner = className.empty() ? "<no name>" : className;
    if (count > limit) {
        faults.push_back("Error: " + owner + "." + field + ": " + countField + " " +
                         std::to_string(count) + " is past the host's limit of " +
                         std::to_string(limit) + "; the table is not read");
        return false;
    }
    if (table == nullptr && count != 0) {
        faults.push_back("Error: " + owner + "." + field + " is null with " + countField + " " +
                         std::to_string(count) + "; nothing is read");
        return false;
    }
    return table != nullptr;
}

MethodSnapshot methodSnapshot(const MethodDefinition& method) {
    MethodSnapshot snapshot;
    snapshot.function = method.function;
    snapshot.assignFunction = method.assignFunction;
    snapshot.hasDeclaration = method.declaration != nullptr;
    snapshot.declaration = method.declaration != nullptr ? method.declaration : "";
    snapshot.flags = method.flags;
    return snapshot;
}

PropertySnapshot propertySnapshot(const PropertyDefinition& property) {
    PropertySnapshot snapshot;
    snapshot.name = property.name != nullptr ? property.name : "";
    snapshot.type = property.type != nullptr ? property.type : "";
    snapshot.flags = property.flags;
    snapshot.getter = property.getter;
    snapshot.setter = property.setter;
    snapshot.dataOffset = property.dataOffset;
    return snapshot;
}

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

const std::vector<std::string>& newReferenceEntryPoints() {
    static const std::vector<std::string> names = {"REALBuildString",
                                                   "REALBuildStringWithEncoding",
                                                   "REALConvertString",
                                                   "PluginNewInstance",
                                                   "RuntimeArrayCreateSingleDimBoundedArray",
                                                   "CreateInstance"};
    return names;
}

const std::vector<std::string>& releaseEntryPoints() {
    static const std::vector<std::string> names = {"REALUnlockString", "REALUnlockObject"};
    return names;
}

const std::set<std::string>& standardExceptionClasses() {
    static const std::set<std::string> classes = {
        "RuntimeException",     "OutOfMemoryException", "OutOfBoundsException",
        "IllegalCastException", "NilObjectException",   "UnsupportedOperationException"};
    return classes;
}

ClassSnapshot snapshotClass(const ClassDefinition& record) {
    ClassSnapshot snapshot;
    snapshot.version = record.version;
    snapshot.name = record.name != nullptr ? record.name : "";
    if (record.superclassName != nullptr) {
        snapshot.superclassName = record.superclassName;
    }
    snapshot.dataSize = record.dataSize;
    snapshot.forSystemUse = record.forSystemUse;
    snapshot.flags = record.flags;
    snapshot.constructor = record.constructor;
    snapshot.destructor = record.destructor;
    std::vector<std::string>& faults = snapshot.recordFaults;
    const auto walk = [&](const auto* table, std::size_t count, const char* field,
                          const char* countField, std::size_t limit, auto&& each) {
        if (readable(table, count, field, countField, limit, snapshot.name, faults)) {
            for (std::size_t i = 0; i < count; ++i) {
                each(table[i]);
            }
        }
    };
    walk(record.properties, record.propertyCount, "properties", "propertyCount", CheckLimit,
         [&](const PropertyDefinition& p) { snapshot.properties.push_back(propertySnapshot(p)); });
    walk(record.methods, record.methodCount, "methods", "methodCount", CheckLimit,
         [&](const MethodDefinition& m) { snapshot.methods.push_back(methodSnapshot(m)); });
    walk(record.events, record.eventCount, "events", "eventCount", CheckLimit,
         [&](const EventDefinition& e) {
             snapshot.events.emplace_back(e.declaration != nullptr ? e.declaration : "");
         });
    walk(record.constants, record.constantCount, "constants", "constantCount", kConstantCheckLimit,
         [&](const ConstantDefinition& c) {
             snapshot.constants.emplace_back(c.declaration != nullptr ? c.declaration : "");
         });
    walk(record.sharedProperties, record.sharedPropertyCount, "sharedProperties",
         "sharedPropertyCount", CheckLimit, [&](const PropertyDefinition& p) {
             snapshot.sharedProperties.push_back(propertySnapshot(p));
         });
    walk(record.sharedMethods, record.sharedMethodCount, "sharedMethods", "sharedMethodCount",
         CheckLimit,
         [&](const MethodDefinition& m) { snapshot.sharedMethods.push_back(methodSnapshot(m)); });
    // Tables of the host's own layout are only counted.
    const auto counted = [&](const void* table, std::size_t count, const char* field,
                             const char* countField) {
        return readable(table, count, field, countField, CheckLimit, snapshot.name, faults) ? count
                                                                                            : 0;
    };
    snapshot.eventInstanceCount = counted(record.eventInstances, record.eventInstanceCount,
                                          "eventInstances", "eventInstanceCount");
    snapshot.attributeCount =
        counted(record.attributes, record.attributeCount, "attributes", "attributeCount");
    snapshot.delegateCount =
        counted(record.delegates, record.delegateCount, "delegates", "delegateCount");
    snapshot.enumCount = counted(record.enums, record.enumCount, "enums", "enumCount");
    const auto* bytes = reinterpret_cast<const unsigned char*>(&record);
    snapshot.recordBytes.assign(bytes, bytes + sizeof(ClassDefinition));
    return snapshot;
}

SubstituteHost& SubstituteHost::instance() {
    static SubstituteHost host;
    return host;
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

void SubstituteHost::reset(HostConfig config) {
    const auto held = lock();
    config_ = std::move(config);
    lookups_.clear();
    calls_.clear();
    strings_.clear();
    objects_.clear();
    stringIndex_.clear();
    objectIndex_.clear();
    registered_.clear();
    raised_.clear();
    pluginVersions_.clear();
    faults_.clear();
    misuses_.clear();
}

void SubstituteHost::checkUse(const char* name, HostString string) {
    if (const StringRecord* record = findString(string);
        record != nullptr && record->released && record->pluginReferences == 0) {
        fault(std::string(name) + " of " + describe(string) + " after the plug-in released it",
              Misuse::UsedAfterRelease);
    }
}

void SubstituteHost::checkUse(const char* name, HostObject object) {
    if (const ObjectRecord* record = findObject(object);
        record != nullptr && record->released && record->pluginReferences == 0) {
        fault(std::string(name) + " of " + describe(object) + " after the plug-in released it",
              Misuse::UsedAfterRelease);
    }
}

int SubstituteHost::lookups(const std::string& name) const {
    auto found = lookups_.find(name);
    return found != lookups_.end() ? found->second : 0;
}

int SubstituteHost::totalLookups() const {
    int total = 0;
    for (const auto& entry : lookups_) {
        total += entry.second;
    }
    return total;
}

std::vector<std::string> SubstituteHost::callsNamed(const std::string& name) const {
    std::vector<std::string> found;
    for (const std::string& call : calls_) {
        if (call.compare(0, name.size() + 1, name + "(") == 0) {
            found.push_back(call);
        }
    }
    return found;
}

bool SubstituteHost::enter(const char* name, std::string arguments) {
    calls_.push_back(std::string(name) + "(" + arguments + ")");
    if (auto hook = config_.beforeCall.find(name); hook != config_.beforeCall.end()) {
        hook->second();
    }
    return true;
}

HostString SubstituteHost::newString(std::string bytes, EncodingCode encoding) {
    const auto held = lock();
    auto record = std::make_unique<StringRecord>();
    record->id = static_cast<int>(strings_.size()) + 1;
    record->bytes = std::move(bytes);
    record->encoding = encoding;
    record->pluginReferences = 1;
    auto handle = reinterpret_cast<HostString>(record.get());
    stringIndex_[record.get()] = record.get();
    strings_.push_back(std::move(record));
    return handle;
}

HostObject SubstituteHost::newObject(const std::string& className, std::size_t dataSize) {
    const auto held = lock();
    auto record = std::make_unique<ObjectRecord>();
    record->id = static_cast<int>(objects_.size()) + 1;
    record->className = className;
    record->dataSize = dataSize;
    record->memory = std::make_unique<std::byte[]>(headerSize() + dataSize);
    // The header is the host's own and never zero, as a real host's is not: a
    // plug-in that reads its data in the wrong place sees the difference.
    std::memset(record->memory.get(), 0xA5, headerSize());
    auto handle = reinterpret_cast<HostObject>(record->memory.get());
    objectIndex_[record->memory.get()] = record.get();
    objects_.push_back(std::move(record));
    return handle;
}

HostString SubstituteHost::makeString(std::string_view bytes, EncodingCode encoding) {
    const auto held = lock();
    HostString string = newString(std::string(bytes), encoding);
    findString(string)->pluginReferences = 0;
    return string;
}

HostObject SubstituteHost::makeObject(const std::string& className) {
    const auto held = lock();
    std::size_t dataSize = 0;
    if (const RegisteredClass* registered = registeredClass(className)) {
        dataSize = registered->record->dataSize;
    }
    return newObject(className, dataSize);
}

namespace {

using Hook = void (*)(HostObject);

// The registered classes of an object, its own class first, then each
// superclass the plug-in registered (a chain that comes back on itself ends).
std::vector<const RegisteredClass*> classChain(const SubstituteHost& self,
                                               const std::string& className) {
    std::vector<const RegisteredClass*> chain;
    for (const RegisteredClass* next = self.registeredClass(className); next != nullptr;) {
        if (std::find(chain.begin(), chain.end(), next) != chain.end()) {
            break;
        }
        chain.push_back(next);
        next = next->snapshot.superclassName ? self.registeredClass(*next->snapshot.superclassName)
                                             : nullptr;
    }
    return chain;
}

} // namespace

HostObject SubstituteHost::construct(const std::string& className) {
    const auto held = lock();
    // The data blocks of the chain share the place after the header.
    const std::vector<const RegisteredClass*> chain = classChain(*this, className);
    std::size_t dataSize = 0;
    for (const RegisteredClass* each : chain) {
        dataSize = std::max<std::size_t>(dataSize, each->record->dataSize);
    }
    HostObject object = newObject(className, dataSize);
    ObjectRecord* record = findObject(object);
    record->hostHolds = true;
    record->constructed = true;
    for (auto each = chain.rbegin(); each != chain.rend(); ++each) {
        if (auto hook = reinterpret_cast<Hook>((*each)->snapshot.constructor)) {
            hook(object);
        }
    }
    return object;
}

HostObject SubstituteHost::handOver(HostObject object) {
    const auto held = lock();
    ObjectRecord* record = findObject(object);
    record->hostHolds = false;
    ++record->pluginReferences;
    return object;
}

void SubstituteHost::destroy(HostObject object) {
    const auto held = lock();
    if (ObjectRecord* record = findObject(object); record != nullptr && record->hostHolds) {
        record->hostHolds = false;
        endIfUnheld(*record);
    }
}

void SubstituteHost::endIfUnheld(ObjectRecord& record) {
    if (record.hostHolds || record.pluginReferences != 0 || !record.constructed ||
        record.destroyed) {
        return;
    }
    record.destroyed = true;
    record.released = true;
    const auto object = reinterpret_cast<HostObject>(record.memory.get());
    for (const RegisteredClass* each : classChain(*this, record.className)) {
        if (auto hook = reinterpret_cast<Hook>(each->snapshot.destructor)) {
            hook(object);
        }
    }
}

HostObject SubstituteHost::makeArray(std::int32_t elementType, std::int64_t upperBound) {
    const auto held = lock();
    HostObject array =
        newObject(elementType == kStringArrayElementType ? "String()" : "Object()", 0);
    ObjectRecord* record = findObject(array);
    record->isArray = true;
    record->elementType = elementType;
    record->upperBound = upperBound;
    return array;
}

StringRecord* SubstituteHost::findString(HostString string) {
    const auto held = lock();
    auto found = stringIndex_.find(string);
    return found != stringIndex_.end() ? found->second : nullptr;
}

ObjectRecord* SubstituteHost::findObject(HostObject object) {
    const auto held = lock();
    auto found = objectIndex_.find(object);
    return found != objectIndex_.end() ? found->second : nullptr;
}

std::size_t SubstituteHost::headerSize() const {
    return config_.systemUse != 0 ? config_.systemUse : kDefaultInstanceDataOffset;
}

void SubstituteHost::assignObjectField(HostObject object, std::size_t offset, HostObject value) {
    const auto held = lock();
    storeField(object, offset, value);
    if (ObjectRecord* record = findObject(value)) {
        ++record->pluginReferences;
        record->released = false;
    }
}

void SubstituteHost::adopt(HostObject object) {
    const auto held = lock();
    if (ObjectRecord* record = findObject(object);
        record != nullptr && record->pluginReferences > 0) {
        --record->pluginReferences;
        record->hostHolds = true;
    } else if (object != nullptr) {
        fault("the host took over " + describe(object) + ", which the plug-in did not hold",
              findObject(object) != nullptr ? Misuse::ReleasedTwice : Misuse::UnknownHandle);
    }
}

void SubstituteHost::adopt(HostString string) {
    const auto held = lock();
    if (StringRecord* record = findString(string);
        record != nullptr && record->pluginReferences > 0) {
        --record->pluginReferences;
    } else if (string != nullptr) {
        fault("the host took over " + describe(string) + ", which the plug-in did not hold",
              findString(string) != nullptr ? Misuse::ReleasedTwice : Misuse::UnknownHandle);
    }
}

const RegisteredClass* SubstituteHost::registeredClass(const std::string& name) const {
    for (const RegisteredClass& registration : registered_) {
        if (registration.snapshot.name == name) {
            return &registration;
        }
    }
    return nullptr;
}

std::vector<std::string> SubstituteHost::unreleased() const {
    const auto held = lock();
    std::vector<std::string> lines;
    for (const auto& string : strings_) {
        if (string->pluginReferences != 0) {
            lines.push_back("string#" + std::to_string(string->id) + " " + quoted(string->bytes) +
                            " holds " + std::to_string(string->pluginReferences) +
                            " unreleased reference(s)");
        }
    }
    for (const auto& object : objects_) {
        if (object->pluginReferences != 0) {
            lines.push_back("object#" + std::to_string(object->id) + " (" + object->className +
                            ") holds " + std::to_string(object->pluginReferences) +
                            " unreleased reference(s)");
        }
    }
    return lines;
}

std::string SubstituteHost::describe(HostString string) {
    if (string == nullptr) {
        return "nil";
    }
    StringRecord* record = findString(string);
    return record != nullptr ? "string#" + std::to_string(record->id) : "string?";
}

std::string SubstituteHost::describe(HostObject object) {
    if (object == nullptr) {
        return "nil";
    }
    ObjectRecord* record = findObject(object);
    return record != nullptr ? "object#" + std::to_string(record->id) : "object?";
}

std::optional<std::string> stringBytes(HostString string) {
    if (StringRecord* record = host().findString(string)) {
        return record->bytes;
    }
    return std::nullopt;
}

std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    for (unsigned char c : bytes) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            out += escape;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

} // namespace zqvhost
