// The entry points of strings, objects and exceptions: building, converting,
// locking and releasing strings; making, finding, locking and releasing
// objects and instances of registered classes; raising exceptions; arrays;
// and the look-ups of the framework functions the host answers.
#include "host/substitute_host.h"
#include "host/utf8_transcoder.h"
#include "host/value_entry_points.h"

#include "platform/xojo_types.h"

#include <cstdio>
#include <optional>
#include <string>

namespace zqvhost {

namespace {

std::string hex(std::uint64_t value) {
    // The longest text is "0x", 16 digits and the terminator, 19 characters, so 32 are enough. 255
    // gives "0xFF".
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

SubstituteHost& h() {
    return SubstituteHost::instance();
}

// The common path of both string builders. The call is noted first, then a nil result asked of the
// host is given, and only then are the arguments judged, so a refused call is still on record.
HostString build(const char* name, const char* bytes, std::int32_t length, EncodingCode encoding,
                 std::string arguments) {
    const auto held = h().lock();
    h().enter(name, std::move(arguments));
    if (h().nilResult(name)) {
        return nullptr;
    }
    // Null bytes are accepted with length 0 and give an empty string; null with length 5 is a
    // fault, as is a negative length. The test has to come before the cast to size_t below.
    if (length < 0 || (bytes == nullptr && length > 0)) {
        h().fault(std::string(name) + " received no bytes for length " + std::to_string(length));
        return nullptr;
    }
    // The length is passed on explicitly, so zero bytes inside the text are kept.
    return h().newString(
        std::string(bytes != nullptr ? bytes : "", static_cast<std::size_t>(length)), encoding);
}

// Runs before build has checked the arguments, so it must cope with bad ones: a negative length is
// shown as empty text instead of being read.
std::string bytesArgument(const char* bytes, std::int32_t length) {
    if (bytes == nullptr) {
        return "null";
    }
    return quoted(std::string_view(bytes, length > 0 ? static_cast<std::size_t>(length) : 0));
}

} // namespace

namespace entry {

// A reference for each framework class the host knows and each class the
// library registered; nil, and a note of the name, for any other.
HostClassRef pluginObjectType(const char* name) {
    const auto held = h().lock();
    h().enter("pluginObjectType", nameText(name));
    if (name == nullptr) {
        h().fault("pluginObjectType received no name");
        return nullptr;
    }
    // The order decides between equal names: registered classes first, then controls, then the
    // framework's classes.
    for (const RegisteredClass& each : h().registered()) {
        if (each.snapshot.name == name) {
            // The reference is the address of the plug-in's own record. CreateInstance recognises
            // the class later by comparing that address.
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

// Gives back one reference of the plug-in. A count of 2 becomes 1 and the string stays held; 1
// becomes 0 and released is set.
void REALUnlockString(HostString string) {
    const auto held = h().lock();
    h().enter("REALUnlockString", h().describe(string));
    if (string == nullptr) {
        return;
    }
    StringRecord* record = h().findString(string);
    // The record is not erased at zero. A further unlock that still finds it is therefore reported
    // as a second release and not as an unknown handle, and the count does not go below zero.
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
        // Called after the count and the flag are updated, since it judges the object by its
        // record. Strings have no such step.
        h().endIfUnheld(*record);
    }
}

// Nothing is thrown or unwound here: the exception is copied into a record the host keeps, and the
// call returns to the plug-in as usual.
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
    // Message and ErrorNumber are copied now, so later changes to the object do not alter what was
    // recorded. A missing or nil message leaves the defaults of RaisedException.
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
    // The upper bound is the last index, so -1 is a valid empty array and 0 has one element.
    // Anything lower is a fault.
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
    // The plug-in starts with one reference, which it gives back through REALUnlockObject.
    h().findObject(array)->pluginReferences = 1;
    return array;
}

HostString REALConvertString(HostString string, EncodingCode encoding) {
    const auto held = h().lock();
    h().enter("REALConvertString", h().describe(string) + ", " + hex(encoding));
    h().checkUse("REALConvertString", string);
    // A null string gives null here, before the look-up that would report it as an unknown handle.
    if (h().nilResult("REALConvertString") || string == nullptr) {
        return nullptr;
    }
    StringRecord* record = h().findString(string);
    if (record == nullptr) {
        h().fault("REALConvertString of an unknown string", Misuse::UnknownHandle);
        return nullptr;
    }
    // Characters the encoding cannot hold become '?'; to or from an encoding
    // the host does not know, the bytes stay as they are.
    std::string converted = record->bytes;
    if (record->encoding != encoding) {
        // When no conversion is possible the old bytes are used, yet the new string still carries
        // the requested encoding.
        converted = convertText(record->bytes, record->encoding, encoding).value_or(record->bytes);
    }
    // The result is a separate string even when the encodings are equal; the source keeps its
    // bytes, its encoding and its references.
    return h().newString(std::move(converted), encoding);
}

void REALSetStringEncoding(HostString string, EncodingCode encoding) {
    const auto held = h().lock();
    h().enter("REALSetStringEncoding", h().describe(string) + ", " + hex(encoding));
    h().checkUse("REALSetStringEncoding", string);
    if (StringRecord* record = h().findString(string)) {
        // Changes only the label, in place: the bytes stay as they are, and everyone holding this
        // string sees the new encoding. REALConvertString is the one that rewrites bytes.
        record->encoding = encoding;
    } else {
        h().fault("REALSetStringEncoding of an unknown string", Misuse::UnknownHandle);
    }
}

HostObject PluginNewInstance(const char* className) {
    const auto held = h().lock();
    h().enter("PluginNewInstance", nameText(className));
    if (h().nilResult("PluginNewInstance") || className == nullptr) {
        return nullptr;
    }
    // A registered class is constructed through the host and comes before an exception class of
    // the same name. A name that is neither gives nil without a fault.
    if (h().registeredClass(className) != nullptr) {
        return h().handOver(h().construct(className));
    }
    if (h().config().exceptionClasses.count(className) == 0) {
        return nullptr;
    }
    HostObject object = h().newObject(className, 0);
    // An exception object made directly gets its single plug-in reference here.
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
        // Keeps the flag in step with the count: after an unlock from 1 to 0 has set released, a
        // lock brings the count back to 1 and the string is held again.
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
        // As with strings, a count above zero and a set released flag must not occur together.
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

// Turns a reference back into a class name, the reverse of pluginObjectType, and makes the object
// from that name. The name is sought before the call is noted so that the note can show it.
HostObject CreateInstance(HostClassRef classRef) {
    const auto held = h().lock();
    // The record the plug-in registered a class or a control with.
    const void* record = classRef;
    std::optional<std::string> name;
    for (const RegisteredClass& each : h().registered()) {
        // The reference is compared as an address and not read through, so an unknown one does no
        // harm in these loops. Once a name is found, later matches are ignored.
        if (!name && each.record == record) {
            name = each.snapshot.name;
        }
    }
    for (const RegisteredControl& each : h().registeredControls()) {
        if (!name && each.record == record) {
            name = each.snapshot.name;
        }
    }
    const std::optional<std::size_t> framework = frameworkClassRow(classRef);
    if (!name && framework) {
        name = std::string(xojo_types::kFrameworkClasses[*framework].name);
    }
    // An unknown reference is noted as "class?" and a null one as "nil"; both end in the fault
    // below unless a nil result is asked for first.
    h().enter("CreateInstance", name ? *name : std::string(classRef ? "class?" : "nil"));
    if (h().nilResult("CreateInstance")) {
        return nullptr;
    }
    // A framework class's object: the host's own, held by the plug-in.
    if (framework) {
        // The name is certain to be set here: if neither loop found one, the framework row has
        // supplied it.
        HostObject object = h().newObject(*name, 0);
        h().findObject(object)->pluginReferences = 1;
        return object;
    }
    if (!name) {
        h().fault("CreateInstance of a class the host does not know", Misuse::UnknownHandle);
        return nullptr;
    }
    return h().handOver(h().construct(*name));
}

// The framework functions this host answers, by declaration. A method of
// the project's own Xojo code (one of a module, or of an object of a class
// the plug-in registered, which the project may subclass) is nil, as a
// project without it answers: no Xojo code is behind this host.
void* REALLoadObjectMethod(HostObject object, const char* declaration) {
    const auto held = h().lock();
    h().enter("REALLoadObjectMethod", h().describe(object) + ", " + nameText(declaration));
    h().checkUse("REALLoadObjectMethod", object);
    // With a null or unknown object record stays null, ownClass is false, and the declaration is
    // looked up among the framework functions.
    const ObjectRecord* record = object != nullptr ? h().findObject(object) : nullptr;
    const bool ownClass =
        record != nullptr && (h().registeredClass(record->className) != nullptr ||
                              h().registeredControl(record->className) != nullptr);
    return frameworkFunction(declaration, !ownClass);
}

void* REALLoadGlobalMethod(const char* module, const char* declaration) {
    const auto held = h().lock();
    h().enter("REALLoadGlobalMethod", nameText(module) + ", " + nameText(declaration));
    // A null or empty module name means a global framework function. With a module such as "Tools"
    // the flag is false, as it is for an object of a registered class. The null test must come
    // first because the second one reads the name.
    return frameworkFunction(declaration, module == nullptr || *module == 0);
}

} // namespace entry

} // namespace zqvhost
