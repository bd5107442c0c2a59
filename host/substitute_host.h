// A substitute for the Xojo host, written from the table of host entry points:
// it resolves entry points by name, models strings, objects, arrays and
// exceptions, keeps what the plug-in registers, and audits every reference the
// plug-in obtains. One host per process; reset() begins a new scenario. The
// entry points and the methods that make, find or release values hold the
// host's lock, so that plug-in code may call the host from several threads.
#pragma once

#include "host/platform_support.h"

#include "host/database_host.h"
#include "host/member_tables.h"
#include "host/module_snapshots.h"
#include "host/records.h"
#include "platform/entry_points.h"
#include "platform/interface.h"

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace zqvhost {

// The entry points the substitute offers are the rows of the platform's table
// (platform/entry_points.h) marked Offered; each is implemented in namespace
// entry, with the table's signature, and the resolver answers it by name.
namespace entry {
#define ZQV_DECLARE_ENTRY_POINT(name, R, params, kind, release, offered)                           \
    ZQV_IF_OFFERED(offered, R name params;)
ZQV_PLATFORM_ENTRY_POINTS(ZQV_DECLARE_ENTRY_POINT)
#undef ZQV_DECLARE_ENTRY_POINT
} // namespace entry

using ::EntryPointFacts;
using ::kEntryPointFacts;

// The facts of the entry point `name`, or null for one the table does not know.
const EntryPointFacts* entryPointFacts(const std::string& name);

// Every host entry point the substitute provides, by name: the table's rows
// marked Offered, in the table's order.
const std::vector<std::string>& entryPointNames();

// Whether the substitute provides the entry point `name`.
bool offersEntryPoint(const std::string& name);

// Of the names looked up, those the substitute does not provide, each once,
// in the order first asked; the macOS-only entry points are not among them.
std::vector<std::string> notOffered(const std::vector<std::string>& lookedUp);

// Whether `name` is an entry point the glue asks for on macOS and iOS alone.
bool macOnlyEntryPoint(const std::string& name);

// A framework function asked for by a declaration the host does not offer,
// as a look-up: "framework function `Left(s as String) as String`"; and the
// declaration of such a look-up, or empty for an entry point's name.
std::string frameworkFunctionAsk(const std::string& declaration);
std::string frameworkFunctionAsked(const std::string& ask);

// The note or warning text of a name not offered: "asked for X, a
// macOS-only entry point", "asked for the framework function `D`, which this
// host does not offer", "asked for X, which this host does not offer".
std::string notOfferedText(const std::string& name);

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

// An event a class or control declared, by the number the host gave it at
// registration (its record's events[index].forSystemUse).
struct RegisteredEvent {
    const void* record = nullptr; // the class or control record that declares it
    std::size_t index = 0;
    std::string holder; // the class or control's name
    std::string declaration;
};

// The event numbered `id`, or null.
const RegisteredEvent* registeredEvent(HostInteger id);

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
    // Whether GetEventInstance answers a handler (made by eventHandler, for
    // an instance of the class or control that declares the event) or nil,
    // as a host with no Xojo code for any event does.
    bool eventHandlers = true;
    std::function<void*(HostObject instance, const RegisteredEvent& event)> eventHandler;
    // A database object's settings (Host, UserName, Password, DatabaseName).
    std::map<std::string, std::string> databaseSettings;
};

// The most elements an array the host makes may have: past it, it answers
// nil, as a host without the memory does.
inline constexpr HostInteger kMaxArrayElements = HostInteger{1} << 20;

// A host whose objects have a header of its own: eight pointer-sized words,
// 64 bytes on 64-bit targets and 32 on 32-bit ones.
inline constexpr std::size_t kOwnHeaderSize = 8 * sizeof(void*);

// A string's or a Text value's record: Text is a handle kind of its own,
// held as UTF-8.
struct StringRecord {
    int id = 0;
    std::string bytes;
    EncodingCode encoding = 0;
    int pluginReferences = 0;
    bool released = false;   // the plug-in let go of its last reference
    std::string pascalBytes; // its bytes as a Pascal string, once asked for
};

// A value the host keeps: a property's set on one of its objects by name,
// an array's element, a variant's.
struct PropertyValue {
    enum class Kind {
        Integer,
        Double,
        Boolean,
        Color,
        String,
        Object,
        Text,
        Currency,
        Ptr,
        Structure
    };
    Kind kind = Kind::Integer;
    bool isNil = false; // a nil string or object
    std::string bytes;  // string value
    EncodingCode encoding = 0;
    std::int64_t integer = 0;    // integer, boolean and colour value
    double real = 0;             // double and single value
    HostObject object = nullptr; // object value, which the host holds
    bool isSingle = false;       // a double value that is a Single
    bool isUnsigned = false;     // an integer value of an unsigned type
    // The bytes as a wide and as a Pascal string, made when a plug-in reads
    // them so; they live as long as the value.
    mutable std::wstring wide;
    mutable std::string pascalBytes;
};

struct ObjectRecord {
    int id = 0;
    std::string className;
    bool isArray = false;
    std::int32_t elementType = 0;
    std::int64_t upperBound = -1;
    std::vector<PropertyValue> elements;  // an array's, upperBound + 1 of them
    std::optional<PropertyValue> variant; // a variant's value
    std::int32_t variantType = 0;         // its VarType code
    std::size_t dataSize = 0;
    std::unique_ptr<std::byte[]> memory; // the host's header, then the data block
    int pluginReferences = 0;
    bool released = false;    // the plug-in let go of its last reference
    bool hostHolds = false;   // the host keeps a reference of its own
    bool constructed = false; // made as the IDE makes one: its constructor hooks ran
    bool destroyed = false;   // its destructor hooks ran
    std::map<std::string, PropertyValue> properties;
    // A MemoryBlock's bytes: its own zero-filled ones, or the plug-in's
    // memory (PtrToMemoryBlock), which the host never frees.
    std::unique_ptr<std::byte[]> block;
    void* blockData = nullptr;
    std::size_t blockSize = 0;
    bool blockSizeKnown = false;
};

// A background task the plug-in registered: its function is called every
// `period` ticks (1/60 s) while the host runs, with its data.
struct BackgroundTask {
    std::int32_t id = 0;
    BackgroundTaskProc proc = nullptr;
    std::uint32_t period = 0;
    void* data = nullptr;
    std::uint64_t dueAtMs = 0; // on the host's clock
    std::size_t runs = 0;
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

// The module the global methods a plug-in registers with PluginRegisterMethod
// are listed, linted and called in.
inline constexpr const char* kGlobalMethodsModule = "(global methods)";

// What the plug-in registered beside its classes: modules, and interfaces,
// structures and enums of its own at the top level.
struct RegisteredTopLevel {
    std::vector<ModuleSnapshot> modules;
    std::vector<InterfaceSnapshot> interfaces;
    std::vector<StructureSnapshot> structures;
    std::vector<EnumSnapshot> enums;
    // Members added to a framework class (PluginRegisterClassExtension),
    // each record as a class of the extended class's name.
    std::vector<ClassSnapshot> extensions;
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
    StringRecord* findText(HostText text);
    const std::vector<std::unique_ptr<StringRecord>>& texts() const { return texts_; }
    // A new Text value the plug-in holds, of UTF-8 bytes.
    HostText newText(std::string utf8);
    std::string describe(HostText text);

    // The buffers PluginGetStringData put in records and the Text data
    // records PluginGetTextData handed out, until they are disposed of.
    const void* keepStringData(std::string bytes);
    bool disposeStringData(const void* data);
    HostTextDataRecord* keepTextData(std::string bytes);
    bool disposeTextData(HostTextDataRecord* record);

    // The records the plug-in holds and must give back: string data, Text
    // data and connection dialogs, each with an id of its own and a
    // description ("string data of 5 byte(s) from PluginGetStringData").
    struct HeldRecord {
        int id = 0;
        std::string what;
    };
    std::vector<HeldRecord> heldRecords() const;

    // Framework functions asked for by a declaration this host does not
    // offer, each once, in the order first asked.
    const std::vector<std::string>& unknownFrameworkFunctions() const { return unknownFunctions_; }
    void askedUnknownFrameworkFunction(const std::string& declaration);
    // Messages the plug-in showed with RuntimeMsgBox, never shown.
    const std::vector<std::string>& messagesShown() const { return messages_; }
    void recordMessage(std::string text) { messages_.push_back(std::move(text)); }

    // An exception raised from `count` on was caught by the host.
    void dropRaisedFrom(std::size_t count) {
        raised_.erase(raised_.begin() + static_cast<std::ptrdiff_t>(count), raised_.end());
    }
    // Global methods and class extensions handed over, as they were then.
    void recordGlobalMethod(const MethodDefinition* method);
    void recordClassExtension(const ClassDefinition* definition);
    const std::vector<MethodSnapshot>& globalMethods() const { return globalMethods_; }
    const std::vector<ClassSnapshot>& classExtensions() const { return topLevel_.extensions; }
    // Handlers attached to an object's events by name.
    std::multimap<std::pair<HostObject, std::string>, void*>& eventHandlers() {
        return eventHandlers_;
    }
    // The IDE's data sources and connections registered, one line each.
    const std::vector<std::string>& dataSources() const { return dataSources_; }
    void recordDataSource(std::string line) { dataSources_.push_back(std::move(line)); }
    // Connection dialogs made and not deleted.
    HostDialog newDialog();
    bool knowsDialog(HostDialog dialog) const { return dialogs_.count(dialog) != 0; }
    bool endDialog(HostDialog dialog) { return dialogs_.erase(dialog) != 0; }
    // A scratch folder of the run, made on first use, that a project's
    // folder stands for.
    const std::filesystem::path& projectFolder();

    // Background tasks registered and not unregistered, in registration order.
    const std::vector<BackgroundTask>& backgroundTasks() const { return tasks_; }
    std::int32_t addBackgroundTask(BackgroundTaskProc proc, std::uint32_t period, void* data);
    bool removeBackgroundTask(std::int32_t id);
    // Calls each task that is due (every task with `all`) once; answers how
    // many ran. A task may register or unregister tasks as it runs.
    std::size_t runBackgroundTasks(bool all);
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
    std::vector<std::unique_ptr<StringRecord>> texts_;
    std::map<const void*, StringRecord*> textIndex_;
    std::map<const void*, std::pair<int, std::unique_ptr<std::string>>> stringData_;
    std::map<const HostTextDataRecord*,
             std::pair<int, std::unique_ptr<std::pair<HostTextDataRecord, std::string>>>>
        textData_;
    int nextRecordId_ = 1;
    std::vector<std::string> unknownFunctions_;
    std::vector<std::string> messages_;
    std::vector<BackgroundTask> tasks_;
    std::vector<MethodSnapshot> globalMethods_;
    std::multimap<std::pair<HostObject, std::string>, void*> eventHandlers_;
    std::filesystem::path projectFolder_;
    std::vector<std::string> dataSources_;
    std::map<HostDialog, std::pair<int, std::unique_ptr<char>>> dialogs_;
    std::int32_t nextTaskId_ = 1;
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
