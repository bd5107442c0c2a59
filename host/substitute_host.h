// A substitute for the Xojo host, written from the table of host entry points:
// it resolves entry points by name, models strings, objects, arrays and
// exceptions, keeps what the plug-in registers, and audits every reference the
// plug-in obtains. One host per process; reset() begins a new scenario. The
// entry points and the methods that make, find or release values hold the
// host's lock, so that plug-in code may call the host from several threads.
#pragma once

#include "host/platform_support.h"

#include "class_registration/class_definition.h"
#include "class_registration/control_definition.h"
#include "host/database_host.h"
#include "host/member_tables.h"
#include "host/module_snapshots.h"
#include "shell/host_interface.h"

#include <cstdint>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zqvhost {

// The entry points the substitute provides beyond those the library binds
// (ZQV_BOUND_ENTRY_POINTS): those start-up uses and those other plug-ins ask
// for. X(name, host result type, (parameters)).
#define ZQV_HOST_ONLY_ENTRY_POINTS(X)                                                              \
    X(REALGetRBVersion, double, ())                                                                \
    X(RegisterPluginVersion, void, (std::int32_t level))                                           \
    X(REALLockString, void, (HostString string))                                                   \
    X(StringGetCString, void*, (HostString string))                                                \
    X(CreateInstance, HostObject, (HostClassRef classRef))                                         \
    X(REALLoadObjectMethod, void*, (HostObject object, const char* declaration))                   \
    X(REALLoadGlobalMethod, void*, (const char* module, const char* declaration))                  \
    X(PluginRegisterModule, void, (ModuleDefinition * definition))                                 \
    X(PluginRegisterInterface, void, (InterfaceDefinition * definition))                           \
    X(PluginRegisterStructure, void, (StructureDefinition * definition))                           \
    X(PluginRegisterEnum, void, (EnumDefinition * definition))                                     \
    X(PluginRegisterControl, void, (ControlDefinition * control))                                  \
    X(GetEventInstance, void*, (HostObject instance, HostInteger event))                           \
    X(pluginObjectType, HostClassRef, (const char* name))                                          \
    X(GetControlBounds, void, (HostObject instance, ControlRect * bounds))                         \
    X(REALInvalidateControl, void, (HostObject instance))                                          \
    X(REALLockObject, void, (HostObject object))

// The host-only entry points of values (host/value_entry_points.cpp): arrays
// and their element functions, property values by name, variants and the
// class test. X(name, host result type, (parameters)). The String, Double,
// Object and Int32 getters answer in a full-width integer, as the platform's
// glue reads them.
#define ZQV_ARRAY_ELEMENT_PROCS(X, T)                                                              \
    X(Plugin##T##ArrayGetProc, void*, (HostObject array))                                          \
    X(Plugin##T##ArraySetProc, void*, (HostObject array))                                          \
    X(Plugin##T##ArrayInsertProc, void*, (HostObject array))
#define ZQV_ALL_ARRAY_ELEMENT_PROCS(X)                                                             \
    ZQV_ARRAY_ELEMENT_PROCS(X, String)                                                             \
    ZQV_ARRAY_ELEMENT_PROCS(X, Integer)                                                            \
    ZQV_ARRAY_ELEMENT_PROCS(X, Int32)                                                              \
    ZQV_ARRAY_ELEMENT_PROCS(X, Int64)                                                              \
    ZQV_ARRAY_ELEMENT_PROCS(X, Double)                                                             \
    ZQV_ARRAY_ELEMENT_PROCS(X, Boolean)                                                            \
    ZQV_ARRAY_ELEMENT_PROCS(X, Object)
#define ZQV_HOST_VALUE_ENTRY_POINTS(X)                                                             \
    X(RuntimeUBound, HostInteger, (HostObject array))                                              \
    ZQV_ALL_ARRAY_ELEMENT_PROCS(X)                                                                 \
    X(REALGetPropValueInt, HostInteger,                                                            \
      (HostObject object, const char* propertyName, std::int32_t* value))                          \
    X(REALSetPropValueInt, HostBool,                                                               \
      (HostObject object, const char* propertyName, std::int32_t value))                           \
    X(REALGetPropValueInteger, HostBool,                                                           \
      (HostObject object, const char* propertyName, HostInteger* value))                           \
    X(REALGetPropValueInt64, HostBool,                                                             \
      (HostObject object, const char* propertyName, std::int64_t* value))                          \
    X(REALSetPropValueInt64, HostBool,                                                             \
      (HostObject object, const char* propertyName, std::int64_t value))                           \
    X(REALGetPropValueBool, HostBool,                                                              \
      (HostObject object, const char* propertyName, HostBool* value))                              \
    X(REALSetPropValueBoolean, HostBool,                                                           \
      (HostObject object, const char* propertyName, HostBool value))                               \
    X(REALGetPropValueDouble, HostInteger,                                                         \
      (HostObject object, const char* propertyName, double* value))                                \
    X(REALSetPropValueDouble, HostBool,                                                            \
      (HostObject object, const char* propertyName, double value))                                 \
    X(REALGetPropValueString, HostInteger,                                                         \
      (HostObject object, const char* propertyName, HostString* value))                            \
    X(REALGetPropValueObject, HostInteger,                                                         \
      (HostObject object, const char* propertyName, HostObject* value))                            \
    X(REALSetPropValueObject, HostBool,                                                            \
      (HostObject object, const char* propertyName, HostObject value))                             \
    X(StringToVariant, HostObject, (HostString value))                                             \
    X(Int32ToVariant, HostObject, (std::int32_t value))                                            \
    X(IntegerToVariant, HostObject, (HostInteger value))                                           \
    X(Int64ToVariant, HostObject, (std::int64_t value))                                            \
    X(DoubleToVariant, HostObject, (double value))                                                 \
    X(BooleanToVariant, HostObject, (HostBool value))                                              \
    X(ColorToVariant, HostObject, (std::uint32_t value))                                           \
    X(RuntimeObjectIsa, HostBool, (HostObject object, HostClassRef classRef))

// Every entry point the substitute offers, in the order its resolver
// table lists them.
#define ZQV_OFFERED_ENTRY_POINTS(X)                                                                \
    ZQV_HOST_ONLY_ENTRY_POINTS(X)                                                                  \
    ZQV_HOST_VALUE_ENTRY_POINTS(X) ZQV_BOUND_ENTRY_POINTS(X) ZQV_DATABASE_ENTRY_POINTS(X)

// What a host is known to do with an entry point, kept here once for every
// entry point it offers and every one a release of the platform brought:
// which let go of a reference, which hand out a new one, which can fail
// (they allocate, look something up by name or run Xojo code; nothing else
// throws in a real host), and the release that brought it, for those every
// host that loads plug-ins does not have.
inline constexpr unsigned kReleasesReference = 1; // never fails; missing only if every one may be
inline constexpr unsigned kNewReference = 2;      // may answer nil
inline constexpr unsigned kMayFail = 4;           // may throw

struct EntryPointFacts {
    const char* name;
    unsigned kind;                 // the bits above
    const char* release = nullptr; // "2011r4", or null: in every host
};

inline constexpr EntryPointFacts kEntryPointFacts[] = {
    // Start-up and registration.
    {"REALGetRBVersion", 0},
    {"RegisterPluginVersion", 0},
    {"REALinRuntime", 0},
    {"PluginRegisterClass", 0},
    {"PluginRegisterModule", 0},
    {"PluginRegisterInterface", 0},
    {"PluginRegisterStructure", 0},
    {"PluginRegisterEnum", 0},
    {"PluginRegisterControl", 0},
    // Strings.
    {"REALBuildString", kNewReference | kMayFail},
    {"REALBuildStringWithEncoding", kNewReference | kMayFail},
    {"REALConvertString", kNewReference | kMayFail},
    {"REALSetStringEncoding", 0},
    {"REALLockString", 0},
    {"REALUnlockString", kReleasesReference},
    {"StringGetCString", 0},
    // Objects, classes and Xojo code.
    {"PluginNewInstance", kNewReference | kMayFail},
    {"CreateInstance", kNewReference | kMayFail},
    {"REALLockObject", 0},
    {"REALUnlockObject", kReleasesReference},
    {"RuntimeRaiseException", kMayFail},
    {"pluginObjectType", kMayFail},
    {"RuntimeObjectIsa", 0, "2011r4"},
    {"REALLoadObjectMethod", kMayFail},
    {"REALLoadGlobalMethod", kMayFail},
    // Controls.
    {"GetEventInstance", kMayFail},
    {"GetControlBounds", 0},
    {"REALInvalidateControl", 0},
    // Arrays: the element functions the procs hand out never fail either.
    {"RuntimeArrayCreateSingleDimBoundedArray", kNewReference | kMayFail},
    {"RuntimeUBound", 0},
#define ZQV_ARRAY_PROC_FACTS(name, ...) {#name, 0},
    ZQV_ALL_ARRAY_ELEMENT_PROCS(ZQV_ARRAY_PROC_FACTS)
#undef ZQV_ARRAY_PROC_FACTS
    // Property values, looked up by name.
    {"REALGetPropValueInt", kMayFail},
    {"REALSetPropValueInt", kMayFail},
    {"REALGetPropValueInteger", kMayFail},
    {"REALSetPropValueInteger", kMayFail},
    {"REALGetPropValueInt64", kMayFail},
    {"REALSetPropValueInt64", kMayFail},
    {"REALGetPropValueBool", kMayFail},
    {"REALSetPropValueBoolean", kMayFail},
    {"REALGetPropValueDouble", kMayFail},
    {"REALSetPropValueDouble", kMayFail},
    {"REALGetPropValueString", kMayFail},
    {"REALSetPropValueString", kMayFail},
    {"REALGetPropValueObject", kMayFail},
    {"REALSetPropValueObject", kMayFail},
    // Variants.
    {"StringToVariant", kNewReference | kMayFail},
    {"Int32ToVariant", kNewReference | kMayFail},
    {"IntegerToVariant", kNewReference | kMayFail},
    {"Int64ToVariant", kNewReference | kMayFail},
    {"DoubleToVariant", kNewReference | kMayFail},
    {"BooleanToVariant", kNewReference | kMayFail},
    {"ColorToVariant", kNewReference | kMayFail},
    // Database plug-ins: their records, the objects and cursors the host
    // makes of their data, a database's settings and background tasks.
    {"PluginRegisterDBEngine", 0},
    {"PluginRegisterDBCursor", 0},
    {"PluginRegisterDBTable", 0},
    {"REALConstructDBDatabase", 0},
    {"REALdbDatabaseFromDBDatabase", kNewReference | kMayFail},
    {"REALGetDBFromREALdbDatabase", 0},
    {"REALdbCursorFromDBCursor", kNewReference | kMayFail},
    {"NewRowSetFromDBCursor", kNewReference | kMayFail, "2019r2"},
    {"REALGetCursorFromREALdbCursor", 0},
    {"REALSetDBIsConnected", 0},
    {"REALGetDBHost", kNewReference | kMayFail},
    {"REALGetDBUserName", kNewReference | kMayFail},
    {"REALGetDBPassword", kNewReference | kMayFail},
    {"REALGetDBDatabaseName", kNewReference | kMayFail},
    {"REALRegisterBackgroundTask", 0},
    {"REALUnregisterBackgroundTask", 0},
    // Not offered here, brought by a release.
    {"REALGetStringCFString", kNewReference | kMayFail, "2011r4"},
    {"RuntimeStringCompare", 0, "2011r4"},
    {"RuntimeAddString", kNewReference | kMayFail, "2011r4"},
    {"PluginGetStringData", kMayFail, "2012r1"},
    {"PluginDisposeStringData", kReleasesReference, "2012r1"},
    {"PluginGetPluginData", 0, "2012r1"},
    {"PluginCallFunctionWithExceptionHandler", kMayFail, "2012r1"},
    {"PluginGetDelegateInvoker", kMayFail, "2013r1"},
    {"PluginNewInstanceOfClass", kNewReference | kMayFail, "2014r2"},
    {"PluginLockText", 0, "2015r1"},
    {"PluginCopyTextCFString", kNewReference | kMayFail, "2015r1"},
    {"PluginGetPropValueText", kMayFail, "2015r1"},
    {"PluginSetPropValueText", kMayFail, "2015r1"},
    {"PluginNewVariantText", kNewReference | kMayFail, "2015r1"},
    {"PluginLoadSharedMethod", kMayFail, "2016r1"},
    {"PluginPictureGetType", 0, "2016r1"},
    {"PluginAddEventHandler", kMayFail, "2020r1"},
    {"PluginRemoveEventHandler", kMayFail, "2020r1"},
    {"PluginIsEventHandled", kMayFail, "2020r1"},
    {"PluginRegisterMobileControl", 0, "2020r2"},
    {"IsDarkMode", 0, "2021r3"},
    {"IsXojoThread", 0, "2021r3"},
    {"IsXojoMainThread", 0, "2021r3"},
    // Not offered here, in every host.
    {"RuntimeUnlockText", kReleasesReference},
};

// The facts of the entry point `name`, or null for one the table does not know.
const EntryPointFacts* entryPointFacts(const std::string& name);

// Every host entry point the substitute provides, by name: the library's
// bound ones and the host-only ones above, each implemented by the host.
const std::vector<std::string>& entryPointNames();

// Whether the substitute provides the entry point `name`.
bool offersEntryPoint(const std::string& name);

// Of the names looked up, those the substitute does not provide, each once,
// in the order first asked.
std::vector<std::string> notOffered(const std::vector<std::string>& lookedUp);

// The entry points the host offers that hand the plug-in a new reference
// (strings, objects, arrays, instances, variants), which a host may answer
// with nil.
const std::vector<std::string>& newReferenceEntryPoints();

// The entry points the host offers through which the plug-in releases a
// reference.
const std::vector<std::string>& releaseEntryPoints();

// Whether a real host's entry point `name` can fail with an exception.
bool entryPointMayFail(const std::string& name);

// Whether `name` came with a release of the platform, so that an older host
// lacks it; a release of a reference never counts so.
bool broughtByARelease(const std::string& name);

// The exception classes a host knows unless a scenario removes some.
const std::set<std::string>& standardExceptionClasses();

struct HostConfig {
    double version = 2021.0;
    bool inRuntime = false;
    // Entry points the resolver answers with null.
    std::set<std::string> missing;
    // Builders and setters that give nil (or false) without making anything.
    std::set<std::string> nilResults;
    // Run when the plug-in calls the named entry point, before its work; one
    // that throws makes the host function throw.
    std::map<std::string, std::function<void()>> beforeCall;
    std::set<std::string> exceptionClasses = standardExceptionClasses();
    // Non-zero: the size of the host's own object header, which it fills into
    // each record's forSystemUse at registration and puts instance data after.
    // Zero: forSystemUse stays 0 and instance data follows a header of the
    // default size.
    std::size_t systemUse = 0;
    // Told of each look-up through the resolver as it happens, so that a
    // process watching one that may crash learns what was asked before.
    std::function<void(const std::string& name)> onLookup;
    // A database object's settings (Host, UserName, Password, DatabaseName).
    std::map<std::string, std::string> databaseSettings;
};

// The most elements an array the host makes may have: past it, it answers
// nil, as a host without the memory does.
inline constexpr HostInteger kMaxArrayElements = HostInteger{1} << 20;

// A host whose objects have a header of its own: eight pointer-sized words,
// 64 bytes on 64-bit targets and 32 on 32-bit ones.
inline constexpr std::size_t kOwnHeaderSize = 8 * sizeof(void*);

// A reference to a class, as CreateInstance takes it: this host knows a class
// by the record the plug-in registered it with.
struct HostClassData;
using HostClassRef = HostClassData*;

struct StringRecord {
    int id = 0;
    std::string bytes;
    EncodingCode encoding = 0;
    int pluginReferences = 0;
    bool released = false; // the plug-in let go of its last reference
};

// A value the host keeps: a property's set on one of its objects by name,
// an array's element, a variant's.
struct PropertyValue {
    enum class Kind { Integer, Double, Boolean, Color, String, Object };
    Kind kind = Kind::Integer;
    bool isNil = false; // a nil string or object
    std::string bytes;  // string value
    EncodingCode encoding = 0;
    std::int64_t integer = 0;    // integer, boolean and colour value
    double real = 0;             // double value
    HostObject object = nullptr; // object value, which the host holds
};

struct ObjectRecord {
    int id = 0;
    std::string className;
    bool isArray = false;
    std::int32_t elementType = 0;
    std::int64_t upperBound = -1;
    std::vector<PropertyValue> elements;  // an array's, upperBound + 1 of them
    std::optional<PropertyValue> variant; // a variant's value
    std::size_t dataSize = 0;
    std::unique_ptr<std::byte[]> memory; // the host's header, then the data block
    int pluginReferences = 0;
    bool released = false;    // the plug-in let go of its last reference
    bool hostHolds = false;   // the host keeps a reference of its own
    bool constructed = false; // made as the IDE makes one: its constructor hooks ran
    bool destroyed = false;   // its destructor hooks ran
    std::map<std::string, PropertyValue> properties;
};

struct RaisedException {
    std::string className;
    std::optional<std::string> message; // nullopt: nil message
    EncodingCode messageEncoding = 0;
    std::optional<std::int64_t> errorNumber;
    HostObject object = nullptr;
};

struct ClassSnapshot {
    std::uint32_t version = 0;
    std::string name;
    std::optional<std::string> superclassName;
    std::size_t dataSize = 0;
    std::size_t forSystemUse = 0;
    std::uint32_t flags = 0;
    void* constructor = nullptr;
    void* destructor = nullptr;
    // Its members. Their record faults name every table of the record the
    // host did not follow, the counted ones below as well.
    MemberTables members;
    std::size_t eventInstanceCount = 0;
    std::size_t attributeCount = 0;
    std::size_t delegateCount = 0;
    std::size_t enumCount = 0;
    std::vector<unsigned char> recordBytes; // the record's bytes as handed over
};

// Reads a record the way a host does when it is handed over, following no
// table past CheckLimit (kConstantCheckLimit for constants) and no null one.
ClassSnapshot snapshotClass(const ClassDefinition& record);

// What the plug-in registered beside its classes: modules, and interfaces,
// structures and enums of its own at the top level.
struct RegisteredTopLevel {
    std::vector<ModuleSnapshot> modules;
    std::vector<InterfaceSnapshot> interfaces;
    std::vector<StructureSnapshot> structures;
    std::vector<EnumSnapshot> enums;
    // Tables of top-level structures and enums the host did not follow.
    std::vector<std::string> recordFaults;
};

struct RegisteredClass {
    ClassDefinition* record = nullptr;
    ClassSnapshot snapshot;
};

// A control record as the host read it when it was handed over: the class
// tables, the control's own fields, and which behaviour slots hold code.
struct ControlSnapshot {
    std::uint32_t version = 0;
    std::string name;
    std::size_t dataSize = 0;
    HostInteger forSystemUse = 0;
    std::uint32_t flags = 0;
    std::uint32_t defaultWidth = 0;
    std::uint32_t defaultHeight = 0;
    // Its members, as a class's: their record faults name every table of the
    // record the host did not follow.
    MemberTables members;
    std::size_t eventInstanceCount = 0;
    std::size_t attributeCount = 0;
    std::size_t delegateCount = 0;
    std::size_t enumCount = 0;
    bool hasBehaviour = false;
    // Each slot's code, null where the slot is empty (all null without a table).
    std::vector<void*> behaviour = std::vector<void*>(kBehaviourSlotCount, nullptr);
};

// Reads a control record as a host does, with the limits of snapshotClass;
// the shared members, delegates and enums only from the version that has them.
ControlSnapshot snapshotControl(const ControlDefinition& record);

struct RegisteredControl {
    ControlDefinition* record = nullptr;
    ControlSnapshot snapshot;
};

// The kinds of misuse the host sees.
enum class Misuse {
    ReleasedTwice,    // a release of a reference the plug-in does not hold
    UsedAfterRelease, // a handle passed after the plug-in released it
    UnknownHandle,    // a handle the host never handed out
    Other,
};

class SubstituteHost {
  public:
    // The process-wide host and its resolver.
    static SubstituteHost& instance();
    static void* resolve(const char* name);

    void reset(HostConfig config = {});
    // The host's lock; a thread holding it may take it again.
    HostLock lock() const { return HostLock{}; }
    HostConfig& config() { return config_; }

    // Look-ups made through the resolver, by name.
    int lookups(const std::string& name) const;
    int totalLookups() const;
    const std::map<std::string, int>& lookupCounts() const { return lookups_; }
    // Host calls made by the plug-in, in order, as readable text.
    const std::vector<std::string>& calls() const { return calls_; }
    std::vector<std::string> callsNamed(const std::string& name) const;
    void clearCalls() { calls_.clear(); }

    // Values the host hands to the plug-in (the host keeps the reference).
    HostString makeString(std::string_view bytes, EncodingCode encoding = kREALTextEncodingUTF8);
    HostObject makeObject(const std::string& className);
    HostObject makeArray(std::int32_t elementType, std::int64_t upperBound);
    // An object of a registered class made as the IDE makes one: the
    // constructor hooks of its class and superclasses run, superclass first;
    // for a registered control, its behaviour's constructor. The host holds
    // it until it lets go (destroy).
    HostObject construct(const std::string& className);
    // The host lets go of an object it made: once the plug-in holds no
    // reference either, its destructor hooks run, subclass first (a
    // control's behaviour destructor).
    void destroy(HostObject object);

    // The size of an object's header: where its data block starts.
    std::size_t headerSize() const;
    std::byte* dataOf(HostObject object) const {
        return reinterpret_cast<std::byte*>(object) + headerSize();
    }
    // A field of an object's data block, where this host put the block.
    template <typename T> T loadField(HostObject object, std::size_t offset) const {
        T value;
        std::memcpy(&value, dataOf(object) + offset, sizeof value);
        return value;
    }
    template <typename T> void storeField(HostObject object, std::size_t offset, T value) const {
        std::memcpy(dataOf(object) + offset, &value, sizeof value);
    }

    StringRecord* findString(HostString string);
    ObjectRecord* findObject(HostObject object);
    const std::vector<std::unique_ptr<StringRecord>>& strings() const { return strings_; }
    const std::vector<std::unique_ptr<ObjectRecord>>& objects() const { return objects_; }

    // Xojo code assigns an object to a property stored in instance data: the
    // slot holds a reference that the plug-in now owns.
    void assignObjectField(HostObject object, std::size_t offset, HostObject value);
    // The host takes over a reference the plug-in returned from a member.
    void adopt(HostObject object);
    void adopt(HostString string);

    const std::vector<RegisteredClass>& registered() const { return registered_; }
    const RegisteredClass* registeredClass(const std::string& name) const;
    const RegisteredTopLevel& topLevel() const { return topLevel_; }
    RegisteredTopLevel& topLevel() { return topLevel_; }
    const std::vector<RegisteredControl>& registeredControls() const { return controls_; }
    const RegisteredControl* registeredControl(const std::string& name) const;
    // The property `name` (in any case) of an object of a registered class,
    // its own or a registered superclass's, or of a registered control.
    const PropertySnapshot* findProperty(const std::string& className,
                                         const std::string& name) const;
    // Whether an object of `className` is one of the class or control the
    // plug-in registered with `record`: its own or a superclass's.
    bool isOfRecord(const std::string& className, const void* record) const;
    // The names pluginObjectType was asked for and knew no class by, each
    // once, in the order first asked.
    const std::vector<std::string>& unknownTypesAsked() const { return unknownTypes_; }
    const std::vector<RaisedException>& raised() const { return raised_; }
    const std::vector<std::int32_t>& pluginVersions() const { return pluginVersions_; }

    // References the plug-in obtained and did not release, one line each.
    std::vector<std::string> unreleased() const;
    // Misuse seen: releases of references not held, unknown handles.
    const std::vector<std::string>& faults() const { return faults_; }
    // The kind of each of faults(), in the same order.
    const std::vector<Misuse>& misuses() const { return misuses_; }

    // Entry-point implementations call these.
    bool enter(const char* name, std::string arguments);
    bool nilResult(const char* name) const { return config_.nilResults.count(name) != 0; }
    HostString newString(std::string bytes, EncodingCode encoding);
    HostObject newObject(const std::string& className, std::size_t dataSize);
    // The plug-in takes over the host's reference to an object it made.
    HostObject handOver(HostObject object);
    // An object no one holds any more: its destructor hooks run, once.
    void endIfUnheld(ObjectRecord& record);
    void fault(std::string text, Misuse kind = Misuse::Other) {
        faults_.push_back(std::move(text));
        misuses_.push_back(kind);
    }
    // Records a use after release of a handle passed to the entry point `name`.
    void checkUse(const char* name, HostString string);
    void checkUse(const char* name, HostObject object);
    void record(RegisteredClass registration) { registered_.push_back(std::move(registration)); }
    void record(RaisedException exception) { raised_.push_back(std::move(exception)); }
    void record(RegisteredControl registration) { controls_.push_back(std::move(registration)); }
    void askedUnknownType(const std::string& name);
    void recordPluginVersion(std::int32_t level) { pluginVersions_.push_back(level); }
    std::string describe(HostString string);
    std::string describe(HostObject object);

  private:
    HostConfig config_;
    std::map<std::string, int> lookups_;
    std::vector<std::string> calls_;
    std::vector<std::unique_ptr<StringRecord>> strings_;
    std::vector<std::unique_ptr<ObjectRecord>> objects_;
    std::map<const void*, StringRecord*> stringIndex_;
    std::map<const void*, ObjectRecord*> objectIndex_;
    std::vector<RegisteredClass> registered_;
    RegisteredTopLevel topLevel_;
    std::vector<RegisteredControl> controls_;
    std::vector<std::string> unknownTypes_;
    std::vector<RaisedException> raised_;
    std::vector<std::int32_t> pluginVersions_;
    std::vector<std::string> faults_;
    std::vector<Misuse> misuses_;
};

inline SubstituteHost& host() {
    return SubstituteHost::instance();
}

// Text of a host string, or nullopt for nil.
std::optional<std::string> stringBytes(HostString string);

// Renders bytes as a C-like literal for messages: "abc\xE9".
std::string quoted(std::string_view bytes);

} // namespace zqvhost
