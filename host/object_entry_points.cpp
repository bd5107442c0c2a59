// The entry points of objects and classes beyond making them: the class
// test's tree, instances of class records, plug-in data, calls inside an
// exception handler, shared and interface methods, global methods and class
// extensions handed over, event handlers attached by name, memory blocks and
// folder items.
#include "host/substitute_host.h"
#include "host/value_entry_points.h"

#include "platform/xojo_types.h"

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

namespace zqvhost {

namespace {

// Answers a plug-in's calls about objects and classes out of the records one SubstituteHost
// instance keeps: registered classes, object records, raised exceptions and event handlers. An
// entry point takes the host's lock, logs the call through enter, passes its object and string
// handles to checkUse, and only then looks up a record and answers. Class and method questions
// walk up superclass names, with methods matched by declaration key. Memory blocks and folder
// items are ordinary object records with extra fields filled in, which the matching getters read
// back. The helpers before the entry points take no lock of their own and count on the caller's.
SubstituteHost& h() {
    return SubstituteHost::instance();
}

// Matches by the record's address, not by name or content, so a plug-in must pass the very record
// it registered; an equal copy is not found.
const RegisteredClass* classOfRecord(const void* record) {
    for (const RegisteredClass& each : h().registered()) {
        if (each.record == record) {
            return &each;
        }
    }
    return nullptr;
}

// A method of a registered class (and its registered superclasses) by its
// declaration, from its instance or its shared methods.
void* classMethod(const std::string& className, const char* declaration, bool shared) {
    // declarationKey takes a string_view, which must not be built from a null pointer.
    if (declaration == nullptr) {
        return nullptr;
    }
    // Both sides are compared as keys, so case, spaces and parameter names do not matter: "Foo(a
    // As Integer) As String" and "foo(b as integer) as string" both become "foo(integer)string".
    const std::string key = declarationKey(declaration);
    std::vector<const RegisteredClass*> seen;
    // The class itself comes first, so its own method wins over a superclass's with the same
    // declaration. The seen list ends the walk if superclass names form a ring: with A under B and
    // B under A, it stops after two classes.
    for (const RegisteredClass* each = h().registeredClass(className);
         each != nullptr && std::find(seen.begin(), seen.end(), each) == seen.end();) {
        seen.push_back(each);
        for (const MethodSnapshot& method :
             shared ? each->snapshot.members.sharedMethods : each->snapshot.members.methods) {
            // A method recorded without a declaration cannot be matched and is passed over. The
            // first match ends the search, even if its function pointer is null.
            if (method.hasDeclaration && declarationKey(method.declaration) == key) {
                return method.function;
            }
        }
        // Only registered classes have method tables here, so the walk ends at a class with no
        // superclass name or with one that is not registered.
        each = each->snapshot.superclassName ? h().registeredClass(*each->snapshot.superclassName)
                                             : nullptr;
    }
    return nullptr;
}

// Going through char8_t makes the path constructor read the bytes as UTF-8; from a plain
// std::string, Windows would read them in its own narrow encoding.
std::filesystem::path fromUTF8(const std::string& text) {
    return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

// The path is held as UTF-8 bytes in a property whose name starts with a control character, which
// keeps it apart from ordinary property names. A record without it gives an empty path.
std::filesystem::path pathOf(const ObjectRecord& record) {
    const auto found = record.properties.find("\x01path");
    return found != record.properties.end() ? fromUTF8(found->second.bytes)
                                            : std::filesystem::path();
}

// Makes the object first and then fills in its record. The path is stored under the key pathOf
// reads, so the two must change together.
HostObject newFolderItem(const std::filesystem::path& path) {
    HostObject item = h().newObject("FolderItem", 0);
    ObjectRecord* record = h().findObject(item);
    PropertyValue value;
    value.kind = PropertyValue::Kind::String;
    value.encoding = kREALTextEncodingUTF8;
    const std::u8string text = path.u8string();
    value.bytes.assign(text.begin(), text.end());
    record->properties["\x01path"] = value;
    // This one reference belongs to the caller that receives the item.
    record->pluginReferences = 1;
    return item;
}

} // namespace

bool isOfClassNamed(const std::string& className, std::string_view ancestor) {
    // Object is the root of the tree, so this holds for whatever class name is given, even an
    // unknown or empty one.
    if (xojo_types::sameName(ancestor, "Object")) {
        return true;
    }
    // Up the registered classes, then up the framework's.
    std::string current = className;
    // Names already visited are kept so that a ring of superclasses ends in false and not in an
    // endless loop.
    std::vector<std::string> seen;
    while (!current.empty() && std::find(seen.begin(), seen.end(), current) == seen.end()) {
        seen.push_back(current);
        // Tested before stepping up, so a class counts as being of its own class.
        if (xojo_types::sameName(current, ancestor)) {
            return true;
        }
        if (const RegisteredClass* registered = h().registeredClass(current)) {
            // A registered class with no superclass gives an empty name, which ends the loop.
            // Registered classes are asked before the framework's table, so a plug-in's own record
            // decides the parent.
            current = registered->snapshot.superclassName.value_or("");
        } else if (h().registeredControl(current) != nullptr) {
            // The IDE hosts a plug-in's control in a desktop window.
            current = "DesktopUIControl";
        } else if (standardExceptionClasses().count(current) != 0 &&
                   !xojo_types::sameName(current, "RuntimeException") &&
                   xojo_types::frameworkParent(current).empty()) {
            // Reached by a standard exception for which the framework table has no parent.
            // RuntimeException itself is left out of this case, as it would otherwise become its
            // own parent; it goes on to the table lookup below.
            current = "RuntimeException";
        } else {
            current = std::string(xojo_types::frameworkParent(current));
        }
    }
    return false;
}

namespace entry {

HostObject PluginNewInstanceOfClass(xojo::ClassDefinition* definition) {
    const auto held = h().lock();
    const RegisteredClass* registered = classOfRecord(definition);
    h().enter("PluginNewInstanceOfClass", registered != nullptr   ? registered->snapshot.name
                                          : definition != nullptr ? "class?"
                                                                  : "nil");
    // Comes before the registration test, so when a nil result is called for, an unregistered
    // record gives nil without a fault.
    if (h().nilResult("PluginNewInstanceOfClass")) {
        return nullptr;
    }
    if (registered == nullptr) {
        h().fault("PluginNewInstanceOfClass of a class record the plug-in did not register",
                  Misuse::UnknownHandle);
        return nullptr;
    }
    return h().handOver(h().construct(registered->snapshot.name));
}

// The data block of an object of a class the plug-in registered; nil for
// an object of another class.
void* PluginGetPluginData(HostObject object, HostClassRef classRef) {
    const auto held = h().lock();
    h().enter("PluginGetPluginData", h().describe(object));
    h().checkUse("PluginGetPluginData", object);
    const ObjectRecord* record = object != nullptr ? h().findObject(object) : nullptr;
    // A nil object is answered with nil quietly; a handle with no record is a fault as well.
    if (object != nullptr && record == nullptr) {
        h().fault("PluginGetPluginData of an unknown object", Misuse::UnknownHandle);
    }
    // The class test must pass before the data is given out: the caller reads the block by the
    // layout of classRef's class, which would be wrong for an unrelated object.
    if (record == nullptr || classRef == nullptr || !h().isOfRecord(record->className, classRef)) {
        return nullptr;
    }
    return h().dataOf(object);
}

// No delegates are made here: none has an invoker.
void* PluginGetDelegateInvoker(HostObject delegate) {
    const auto held = h().lock();
    h().enter("PluginGetDelegateInvoker", h().describe(delegate));
    h().checkUse("PluginGetDelegateInvoker", delegate);
    return nullptr;
}

// Runs the callback; an exception it raised is caught here and answered, a
// new reference for the caller.
HostObject PluginCallFunctionWithExceptionHandler(void (*function)(void*), void* data) {
    // How many exceptions were already pending; declared outside the block because it is needed
    // again after the callback.
    std::size_t before = 0;
    {
        // This lock ends with the block, before the callback runs. The callback may call entry
        // points that take the lock, also from other threads, and waiting for one of those while
        // holding it would deadlock.
        const auto held = h().lock();
        h().enter("PluginCallFunctionWithExceptionHandler", function != nullptr ? "code" : "null");
        if (function == nullptr) {
            h().fault("PluginCallFunctionWithExceptionHandler received no function");
            return nullptr;
        }
        before = h().raised().size();
    }
    function(data);
    const auto held = h().lock();
    // Only exceptions above the earlier count are the callback's. With 1 pending before and 3
    // after, the last is answered and the list is cut back from index 1, leaving the older one to
    // its own handler.
    if (h().raised().size() <= before) {
        return nullptr;
    }
    // Copied before the list is cut, since the entry it comes from is dropped next.
    HostObject caught = h().raised().back().object;
    h().dropRaisedFrom(before);
    if (ObjectRecord* record = h().findObject(caught)) {
        // Counts the reference the caller now owns, and clears the released mark so that the
        // object is live again in the caller's hands.
        ++record->pluginReferences;
        record->released = false;
    }
    return caught;
}

void* PluginLoadSharedMethod(HostClassRef classRef, const char* declaration) {
    const auto held = h().lock();
    h().enter("PluginLoadSharedMethod", nameText(declaration));
    const RegisteredClass* registered = classOfRecord(classRef);
    // An unregistered class gives nil without a fault, unlike in PluginNewInstanceOfClass.
    if (registered == nullptr) {
        return nullptr;
    }
    return classMethod(registered->snapshot.name, declaration, true);
}

// An interface's method on an object: the method of the object's class by
// the same declaration.
void* GetInterfaceRoutine(HostObject object, const char* interfaceName, const char* declaration) {
    const auto held = h().lock();
    h().enter("GetInterfaceRoutine",
              h().describe(object) + ", " + nameText(interfaceName) + ", " + nameText(declaration));
    h().checkUse("GetInterfaceRoutine", object);
    const ObjectRecord* record = object != nullptr ? h().findObject(object) : nullptr;
    // The interface name is only logged and does not narrow the search: two interfaces with the
    // same declaration get the same function. An unknown object gives nil without a fault.
    return record != nullptr ? classMethod(record->className, declaration, false) : nullptr;
}

// A second resolver the glue asks for class-property introspection: the
// same table.
void* GetRBScriptResolver(const char* name) {
    const auto held = h().lock();
    h().enter("GetRBScriptResolver", nameText(name));
    // The name plays no part in the answer, which is the resolver's address for whatever is asked.
    return reinterpret_cast<void*>(&SubstituteHost::resolve);
}

void PluginRegisterMethod(xojo::MethodDefinition* method) {
    const auto held = h().lock();
    h().enter("PluginRegisterMethod", method != nullptr ? "record" : "null");
    if (method == nullptr) {
        h().fault("PluginRegisterMethod received a null record");
        return;
    }
    h().recordGlobalMethod(method);
}

void PluginRegisterClassExtension(xojo::ClassDefinition* definition) {
    const auto held = h().lock();
    h().enter("PluginRegisterClassExtension", definition != nullptr ? "record" : "null");
    if (definition == nullptr) {
        h().fault("PluginRegisterClassExtension received a null record");
        return;
    }
    h().recordClassExtension(definition);
}

// Event handlers attached to an object's events by name: kept, never
// fired by this host.
HostBool PluginAddEventHandler(HostObject object, HostString event, void* handler) {
    const auto held = h().lock();
    h().enter("PluginAddEventHandler", h().describe(object) + ", " + h().describe(event));
    h().checkUse("PluginAddEventHandler", object);
    h().checkUse("PluginAddEventHandler", event);
    const std::optional<std::string> name = stringBytes(event);
    // Nothing is stored unless the object is known, the event name can be read and there is a
    // handler; 0 tells the caller so.
    if (h().findObject(object) == nullptr || !name || handler == nullptr) {
        return 0;
    }
    // The key is the object together with the event name's bytes as given, with no change of case
    // here; removal and lookup build the same pair.
    h().eventHandlers().emplace(std::make_pair(object, *name), handler);
    return 1;
}

HostBool PluginRemoveEventHandler(HostObject object, HostString event, void* handler) {
    const auto held = h().lock();
    h().enter("PluginRemoveEventHandler", h().describe(object) + ", " + h().describe(event));
    h().checkUse("PluginRemoveEventHandler", object);
    h().checkUse("PluginRemoveEventHandler", event);
    const std::optional<std::string> name = stringBytes(event);
    if (!name) {
        return 0;
    }
    // Held by reference, so that the erase below changes the host's own table and not a copy.
    auto& handlers = h().eventHandlers();
    const auto [first, last] = handlers.equal_range(std::make_pair(object, *name));
    for (auto each = first; each != last; ++each) {
        if (each->second == handler) {
            // The erased iterator is no longer valid, so the function returns at once and does not
            // step on. At most one entry goes per call.
            handlers.erase(each);
            return 1;
        }
    }
    return 0;
}

HostBool PluginIsEventHandled(HostObject object, HostString event) {
    const auto held = h().lock();
    h().enter("PluginIsEventHandled", h().describe(object) + ", " + h().describe(event));
    h().checkUse("PluginIsEventHandled", object);
    h().checkUse("PluginIsEventHandled", event);
    const std::optional<std::string> name = stringBytes(event);
    // The condition takes in both tests before the choice of 1 or 0: an unreadable name gives 0,
    // and any handler under the pair gives 1, whichever it is.
    return name && h().eventHandlers().count(std::make_pair(object, *name)) != 0 ? 1 : 0;
}

// Memory blocks: the host's own zero-filled bytes, or the plug-in's memory,
// which the host never frees.
HostObject newMemoryBlock(int size) {
    const auto held = h().lock();
    h().enter("newMemoryBlock", std::to_string(size));
    // A negative size, or one above 1,073,741,824 bytes, gives nil; zero is accepted.
    if (h().nilResult("newMemoryBlock") || size < 0 || size > (1 << 30)) {
        return nullptr;
    }
    HostObject block = h().newObject("MemoryBlock", 0);
    ObjectRecord* record = h().findObject(block);
    // One byte more than asked for, zeroed like the rest: size 16 allocates 17 and still reports
    // 16. Size 0 thus has a real address too, which matters because the getters take a null
    // blockData to mean no memory block.
    record->block = std::make_unique<std::byte[]>(static_cast<std::size_t>(size) + 1);
    record->blockData = record->block.get();
    record->blockSize = static_cast<std::size_t>(size);
    record->blockSizeKnown = true;
    record->pluginReferences = 1;
    return block;
}

HostObject PtrToMemoryBlock(void* data) {
    const auto held = h().lock();
    h().enter("PtrToMemoryBlock", data != nullptr ? "ptr" : "nil");
    if (h().nilResult("PtrToMemoryBlock") || data == nullptr) {
        return nullptr;
    }
    HostObject block = h().newObject("MemoryBlock", 0);
    ObjectRecord* record = h().findObject(block);
    // Only the address is kept, so the plug-in must keep the memory alive while the block is used.
    // The size fields are not set here, and record->block stays without an allocation to free.
    record->blockData = data;
    record->pluginReferences = 1;
    return block;
}

void* memoryBlockGetPtr(HostObject block) {
    const auto held = h().lock();
    h().enter("memoryBlockGetPtr", h().describe(block));
    h().checkUse("memoryBlockGetPtr", block);
    const ObjectRecord* record = block != nullptr ? h().findObject(block) : nullptr;
    // What makes an object a memory block here is its data pointer, not its class name. A nil
    // handle skips this fault and gets a null pointer.
    if (block != nullptr && (record == nullptr || record->blockData == nullptr)) {
        h().fault("memoryBlockGetPtr of " + h().describe(block) + ", which is no MemoryBlock");
        return nullptr;
    }
    return record != nullptr ? record->blockData : nullptr;
}

// The size of a block over the plug-in's memory is not known: -1, as
// Xojo's Size answers for one.
HostInteger memoryBlockGetSize(HostObject block) {
    const auto held = h().lock();
    h().enter("memoryBlockGetSize", h().describe(block));
    h().checkUse("memoryBlockGetSize", block);
    const ObjectRecord* record = block != nullptr ? h().findObject(block) : nullptr;
    if (block != nullptr && (record == nullptr || record->blockData == nullptr)) {
        h().fault("memoryBlockGetSize of " + h().describe(block) + ", which is no MemoryBlock");
        return 0;
    }
    if (record == nullptr) {
        return 0;
    }
    // A block made with size 16 answers 16 and one over the plug-in's memory answers -1, so a
    // caller must test for a negative size before using it as a length.
    return record->blockSizeKnown ? static_cast<HostInteger>(record->blockSize) : -1;
}

#if defined(_WIN32)
// Folder items over the real file system, in its own path form.
HostObject FolderItemFromPath(const char* path) {
    const auto held = h().lock();
    h().enter("FolderItemFromPath", nameText(path));
    if (h().nilResult("FolderItemFromPath") || path == nullptr || *path == 0) {
        return nullptr;
    }
    std::error_code error;
    // A relative path is resolved against the current directory, and the file need not exist. The
    // error_code form reports failure without throwing, and the path is then kept as it was given.
    const std::filesystem::path absolute = std::filesystem::absolute(fromUTF8(path), error);
    return newFolderItem(error ? fromUTF8(path) : absolute);
}
#endif

HostString REALpathFromFolderItem(HostObject item) {
    const auto held = h().lock();
    h().enter("REALpathFromFolderItem", h().describe(item));
    h().checkUse("REALpathFromFolderItem", item);
    const ObjectRecord* record = item != nullptr ? h().findObject(item) : nullptr;
    // A nil or unknown item gives nil before the class test, so only a known object of another
    // class is a fault.
    if (h().nilResult("REALpathFromFolderItem") || record == nullptr) {
        return nullptr;
    }
    if (record->className != "FolderItem") {
        h().fault("REALpathFromFolderItem of " + h().describe(item) + ", which is no FolderItem");
        return nullptr;
    }
    // make_preferred works on the copy pathOf returns, so the stored path stays as it is. On
    // Windows "C:/a/b" comes out with backslashes; where the slash is already the separator
    // nothing changes.
    const std::u8string text = pathOf(*record).make_preferred().u8string();
    return h().newString(std::string(text.begin(), text.end()), kREALTextEncodingUTF8);
}

// A scratch folder of the run, made on first use.
HostObject REALGetProjectFolder() {
    const auto held = h().lock();
    h().enter("REALGetProjectFolder", "");
    if (h().nilResult("REALGetProjectFolder")) {
        return nullptr;
    }
    // Repeated calls make a new item, each with its own reference for the caller to release.
    return newFolderItem(h().projectFolder());
}

} // namespace entry

} // namespace zqvhost
