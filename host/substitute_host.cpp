// The host's store of the strings, objects and arrays it hands out, the
// registered classes, the calls made, and its audit of what the plug-in
// still holds or misused.
#include "host/substitute_host.h"

#include "host/database_host.h"
#include "host/record_walk.h"
#include "host/tcp_support.h"
#include "platform/xojo_types.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <type_traits>

namespace zqvhost {
// Keeps a record behind each string, object and Text handle it gives out and counts there the
// references the plug-in holds. Handles are plain addresses looked up in index maps, so one the
// host does not know is found out without being dereferenced. An object also carries a flag for
// the host's own hold, and the destructor hooks of a constructed object run once neither side
// holds it. Records outlive their release and go at reset, so a late use can still be named and
// leftovers listed. The single instance is made on the first call and shared by the process;
// methods that lock may call one another because the lock nests.
SubstituteHost& SubstituteHost::instance() {
    static SubstituteHost host;
    return host;
}

// Frees all records of the previous scenario, so no handle, buffer or registration pointer from
// before may be used afterwards. The new configuration goes in together with the clearing, as the
// header size it sets must match the objects made under it. The project folder is kept for the
// life of the process.
void SubstituteHost::reset(HostConfig config) {
    const auto held = lock();
    config_ = std::move(config);
    lookups_.clear();
    calls_.clear();
    strings_.clear();
    objects_.clear();
    texts_.clear();
    textIndex_.clear();
    stringData_.clear();
    textData_.clear();
    unknownFunctions_.clear();
    messages_.clear();
    tasks_.clear();
    nextTaskId_ = 1;
    globalMethods_.clear();
    eventHandlers_.clear();
    dataSources_.clear();
    dialogs_.clear();
    nextRecordId_ = 1;
    // These indexes hold raw pointers into the records freed above; the lock keeps other threads
    // from looking one up in between.
    stringIndex_.clear();
    objectIndex_.clear();
    registered_.clear();
    topLevel_ = {};
    controls_.clear();
    unknownTypes_.clear();
    raised_.clear();
    pluginVersions_.clear();
    faults_.clear();
    misuses_.clear();
    resetDatabaseRegistry();
    resetSockets();
}

void SubstituteHost::askedUnknownType(const std::string& name) {
    if (std::find(unknownTypes_.begin(), unknownTypes_.end(), name) == unknownTypes_.end()) {
        unknownTypes_.push_back(name);
    }
}

// Reports a handle whose last reference the plug-in gave up. The released flag alone is not
// enough, since the plug-in may have obtained the string again, so the count must be zero too. Nil
// and unknown handles pass without a fault here.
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

// Uses find rather than the subscript operator, which would add the name with a zero count and
// change lookupCounts.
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
        // The opening parenthesis is part of the comparison, so asking for "Lock" finds
        // "Lock(...)" but not "LockString(...)".
        if (call.compare(0, name.size() + 1, name + "(") == 0) {
            found.push_back(call);
        }
    }
    return found;
}

// Logs the call before running the scenario's hook, so a call whose hook throws still appears in
// calls().
bool SubstituteHost::enter(const char* name, std::string arguments) {
    calls_.push_back(std::string(name) + "(" + arguments + ")");
    if (auto hook = config_.beforeCall.find(name); hook != config_.beforeCall.end()) {
        hook->second();
    }
    return true;
}

// The handle is the address of the record itself and stays valid as strings_ grows, because the
// vector moves the owning pointers and not the records. The string starts with one reference held
// by the plug-in, which unreleased() lists until it is given back.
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

// The handle is the address of the object's memory, not of its record as for strings, because
// instance data is reached by an offset from it. The object starts with no references on either
// side; callers such as construct set who holds it.
HostObject SubstituteHost::newObject(const std::string& className, std::size_t dataSize) {
    const auto held = lock();
    auto record = std::make_unique<ObjectRecord>();
    record->id = static_cast<int>(objects_.size()) + 1;
    record->className = className;
    record->dataSize = dataSize;
    // make_unique zeroes the array, so the data block starts out as zeros; the fill below touches
    // the header alone.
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
    // newString counts a reference for the plug-in; here the host keeps the string, so the count
    // goes back to zero and it is not listed as unreleased.
    findString(string)->pluginReferences = 0;
    return string;
}

// A name that is not a registered class gives an object with an empty data block. No constructor
// hooks run and the object is not marked constructed, so endIfUnheld leaves it alone; construct
// makes the full kind.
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
        // A superclass the plug-in did not register, such as one of the framework's, is not found
        // and ends the chain.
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
    // The largest size is taken, not the sum, because the blocks overlap: a superclass of 16 bytes
    // and a subclass of 40 need 40 bytes, not 56.
    for (const RegisteredClass* each : chain) {
        dataSize = std::max<std::size_t>(dataSize, each->record->dataSize);
    }
    // A control instance: its data after the header, its behaviour's
    // constructor run when it is made.
    const RegisteredControl* control = chain.empty() ? registeredControl(className) : nullptr;
    if (control != nullptr) {
        dataSize = control->snapshot.dataSize;
    }
    HostObject object = newObject(className, dataSize);
    ObjectRecord* record = findObject(object);
    // The hold is set before the hooks run, so a constructor that takes a reference and gives it
    // back does not leave the object unheld and ready for its destructors.
    record->hostHolds = true;
    record->constructed = true;
    // The chain lists the object's own class first, so walking it backwards runs the superclass
    // constructors before those of the classes built on them.
    for (auto each = chain.rbegin(); each != chain.rend(); ++each) {
        if (auto hook = reinterpret_cast<Hook>((*each)->snapshot.constructor)) {
            hook(object);
        }
    }
    if (control != nullptr) {
        if (auto hook = reinterpret_cast<Hook>(control->snapshot.behaviour[static_cast<std::size_t>(
                BehaviourSlot::constructor)])) {
            hook(object);
        }
    }
    return object;
}

// Moves the host's hold to the plug-in without ending the object in between, as endIfUnheld is not
// called here. The object must be one this host made, since its record is used without a null
// check.
HostObject SubstituteHost::handOver(HostObject object) {
    const auto held = lock();
    ObjectRecord* record = findObject(object);
    record->hostHolds = false;
    ++record->pluginReferences;
    return object;
}

// Does nothing for an unknown object or one the host no longer holds. If the plug-in still has
// references, the destructors do not run here but wait for a later endIfUnheld that finds the
// count at zero.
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
    // Marked before the hooks run, because a destructor may call back into the host and bring the
    // object here again; the check above then stops a second round. The memory stays allocated, so
    // the hooks can read their data and a later use is still recognised.
    record.destroyed = true;
    record.released = true;
    const auto object = reinterpret_cast<HostObject>(record.memory.get());
    for (const RegisteredClass* each : classChain(*this, record.className)) {
        if (auto hook = reinterpret_cast<Hook>(each->snapshot.destructor)) {
            hook(object);
        }
    }
    // A class registered under the same name takes precedence, as in construct, so the destructor
    // that runs matches the constructor that ran.
    if (const RegisteredControl* control = registeredControl(record.className);
        control != nullptr && registeredClass(record.className) == nullptr) {
        if (auto hook = reinterpret_cast<Hook>(
                control->snapshot.behaviour[static_cast<std::size_t>(BehaviourSlot::destructor)])) {
            hook(object);
        }
    }
}

namespace {

// The element types of arrays by their number, as Xojo code names them.
constexpr const char* kElementTypeNames[] = {
    "Int32",  "Single", "Double", "String",    "Object", "UInt8", "Int8",     "UInt16",  "Int16",
    "UInt32", "UInt64", "Int64",  "Structure", "Ptr",    "Color", "Currency", "Boolean", "Text"};

} // namespace

// Makes an array object with no data block, whose contents live in the record's elements. It
// counts no reference for the plug-in, so a caller handing it over as a new reference must add
// one.
HostObject SubstituteHost::makeArray(std::int32_t elementType, std::int64_t upperBound) {
    const auto held = lock();
    // A number outside the table names the class "Object()", while elementType keeps the number as
    // given.
    const bool known = elementType >= 0 && elementType < std::ssize(kElementTypeNames);
    HostObject array =
        newObject(std::string(known ? kElementTypeNames[elementType] : "Object") + "()", 0);
    ObjectRecord* record = findObject(array);
    record->isArray = true;
    record->elementType = elementType;
    record->upperBound = upperBound;
    // String and object elements start as nil; those of other types keep the default, an integer
    // zero.
    PropertyValue empty;
    if (elementType == kStringArrayElementType || elementType == kObjectArrayElementType) {
        empty.kind = elementType == kStringArrayElementType ? PropertyValue::Kind::String
                                                            : PropertyValue::Kind::Object;
        empty.isNil = true;
    }
    // An upper bound of 4 gives 5 elements and -1 gives an empty array. Lower bounds are clamped
    // to zero, as a negative number cast to size_t would ask for an enormous array.
    record->elements.assign(static_cast<std::size_t>(std::max<std::int64_t>(upperBound + 1, 0)),
                            empty);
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

// Read from the configuration at each call, also by dataOf for objects that already exist.
// Changing systemUse while objects are alive would move where their data is looked for.
std::size_t SubstituteHost::headerSize() const {
    return config_.systemUse != 0 ? config_.systemUse : kDefaultInstanceDataOffset;
}

void SubstituteHost::assignObjectField(HostObject object, std::size_t offset, HostObject value) {
    const auto held = lock();
    storeField(object, offset, value);
    // Nil or an unknown handle is stored without being counted. Clearing the released flag lets an
    // object the plug-in had let go of be used again without a fault.
    if (ObjectRecord* record = findObject(value)) {
        ++record->pluginReferences;
        record->released = false;
    }
}

// Turns one of the plug-in's references into the host's hold, so the total hold on the object is
// unchanged. A handle with no reference left is reported as released twice, one with no record as
// unknown, and nil is accepted in silence.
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

// Strings have no flag for the host's hold, so taking one over just lowers the plug-in's count.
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

// Matches the name exactly, case included, and the first registration wins when a name is
// registered twice. The pointer leads into a vector, so it is good only until another class is
// registered.
const RegisteredClass* SubstituteHost::registeredClass(const std::string& name) const {
    for (const RegisteredClass& registration : registered_) {
        if (registration.snapshot.name == name) {
            return &registration;
        }
    }
    return nullptr;
}

const RegisteredControl* SubstituteHost::registeredControl(const std::string& name) const {
    for (const RegisteredControl& registration : controls_) {
        if (registration.snapshot.name == name) {
            return &registration;
        }
    }
    return nullptr;
}

const PropertySnapshot* SubstituteHost::findProperty(const std::string& className,
                                                     const std::string& name) const {
    const auto matches = [&](const std::vector<PropertySnapshot>& properties) {
        const auto found =
            std::find_if(properties.begin(), properties.end(), [&](const PropertySnapshot& p) {
                return xojo_types::sameName(p.name, name);
            });
        return found != properties.end() ? &*found : nullptr;
    };
    // The object's own class is searched first, so a property it declares hides one of the same
    // name in a superclass. Controls are tried last, when no class in the chain has it.
    for (const RegisteredClass* each : classChain(*this, className)) {
        if (const PropertySnapshot* property = matches(each->snapshot.members.properties)) {
            return property;
        }
    }
    const RegisteredControl* control = registeredControl(className);
    return control != nullptr ? matches(control->snapshot.members.properties) : nullptr;
}

// Compares record addresses rather than names, so two registrations under one name are still told
// apart.
bool SubstituteHost::isOfRecord(const std::string& className, const void* record) const {
    const std::vector<const RegisteredClass*> chain = classChain(*this, className);
    if (std::any_of(chain.begin(), chain.end(),
                    [&](const RegisteredClass* each) { return each->record == record; })) {
        return true;
    }
    const RegisteredControl* control = registeredControl(className);
    return control != nullptr && control->record == record;
}

StringRecord* SubstituteHost::findText(HostText text) {
    const auto held = lock();
    const auto found = textIndex_.find(text);
    return found != textIndex_.end() ? found->second : nullptr;
}

// Text values are numbered apart from strings, so "text#1" and "string#1" can both appear in one
// report.
HostText SubstituteHost::newText(std::string utf8) {
    const auto held = lock();
    auto record = std::make_unique<StringRecord>();
    record->id = static_cast<int>(texts_.size()) + 1;
    record->bytes = std::move(utf8);
    record->encoding = kREALTextEncodingUTF8;
    record->pluginReferences = 1;
    auto handle = reinterpret_cast<HostText>(record.get());
    textIndex_[record.get()] = record.get();
    texts_.push_back(std::move(record));
    return handle;
}

std::string SubstituteHost::describe(HostText text) {
    if (text == nullptr) {
        return "nil";
    }
    StringRecord* record = findText(text);
    return record != nullptr ? "text#" + std::to_string(record->id) : "text?";
}

const void* SubstituteHost::keepStringData(std::string bytes) {
    const auto held = lock();
    // A terminator after the bytes, as C code may expect one; the node keeps
    // the buffer where it is until it is disposed of.
    auto buffer = std::make_unique<std::string>(std::move(bytes));
    // The address is taken once the string is in its final place on the heap. A short string keeps
    // its bytes inside the string object, so moving the string itself afterwards would leave this
    // pointer behind.
    const void* data = buffer->c_str();
    stringData_.emplace(data, std::make_pair(nextRecordId_++, std::move(buffer)));
    return data;
}

// Answers false for a pointer that was not handed out or was already disposed of, which lets the
// caller tell a misuse from a proper disposal.
bool SubstituteHost::disposeStringData(const void* data) {
    const auto held = lock();
    return stringData_.erase(data) != 0;
}

HostTextDataRecord* SubstituteHost::keepTextData(std::string bytes) {
    const auto held = lock();
    auto kept = std::make_unique<std::pair<HostTextDataRecord, std::string>>();
    kept->second = std::move(bytes);
    // Set after the bytes have reached their final string, as moving them later could change their
    // address. The record and its bytes share one allocation owner, so erasing the entry frees
    // both.
    kept->first.data = kept->second.c_str();
    kept->first.length = kept->second.size();
    HostTextDataRecord* record = &kept->first;
    textData_.emplace(record, std::make_pair(nextRecordId_++, std::move(kept)));
    return record;
}

bool SubstituteHost::disposeTextData(HostTextDataRecord* record) {
    const auto held = lock();
    return textData_.erase(record) != 0;
}

void SubstituteHost::recordGlobalMethod(const MethodDefinition* method) {
    const auto held = lock();
    globalMethods_.push_back(methodSnapshot(*method));
    // Listed, linted and called as the members of a module of their own.
    auto global =
        std::find_if(topLevel_.modules.begin(), topLevel_.modules.end(),
                     [](const ModuleSnapshot& m) { return m.name == kGlobalMethodsModule; });
    if (global == topLevel_.modules.end()) {
        ModuleSnapshot module;
        module.name = kGlobalMethodsModule;
        topLevel_.modules.push_back(std::move(module));
        // push_back may move the vector's storage and invalidates the end iterator, so the new
        // module is found again from the end.
        global = topLevel_.modules.end() - 1;
    }
    global->members.methods.push_back(globalMethods_.back());
}

void SubstituteHost::recordClassExtension(const ClassDefinition* definition) {
    const auto held = lock();
    topLevel_.extensions.push_back(snapshotClass(*definition));
}

HostDialog SubstituteHost::newDialog() {
    const auto held = lock();
    // The byte is never read; it gives the dialog an address that no other live dialog has.
    auto dialog = std::make_unique<char>();
    auto handle = reinterpret_cast<HostDialog>(dialog.get());
    dialogs_.emplace(handle, std::make_pair(nextRecordId_++, std::move(dialog)));
    return handle;
}

const std::filesystem::path& SubstituteHost::projectFolder() {
    const auto held = lock();
    if (projectFolder_.empty()) {
        const std::string name = temporaryPath(".project");
        // Going through u8string makes the path read the bytes as UTF-8 instead of the system's
        // narrow encoding, which matters on Windows.
        std::filesystem::path folder(std::u8string(name.begin(), name.end()));
        std::error_code error;
        std::filesystem::create_directories(folder, error);
        projectFolder_ = folder;
    }
    return projectFolder_;
}

void SubstituteHost::askedUnknownFrameworkFunction(const std::string& declaration) {
    const auto held = lock();
    if (std::find(unknownFunctions_.begin(), unknownFunctions_.end(), declaration) ==
        unknownFunctions_.end()) {
        unknownFunctions_.push_back(declaration);
    }
    // Told as a look-up the host could not answer, so that it reaches the
    // report from every process that asked it.
    const std::string ask = frameworkFunctionAsk(declaration);
    // Counted and reported at each ask, while the list above keeps a declaration once.
    ++lookups_[ask];
    if (config_.onLookup) {
        config_.onLookup(ask);
    }
}

namespace {

// Uses the steady clock, so a change of the system time neither delays background tasks nor sets
// them off early.
std::uint64_t monotonicMilliseconds() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

} // namespace

std::int32_t SubstituteHost::addBackgroundTask(BackgroundTaskProc proc, std::uint32_t period,
                                               void* data) {
    const auto held = lock();
    BackgroundTask task;
    task.id = nextTaskId_++;
    task.proc = proc;
    task.period = period;
    task.data = data;
    // Ticks are sixtieths of a second: a period of 30 is due in 500 ms, and a period of 1 in 16 ms
    // after rounding down. The ULL factor makes the product 64 bits wide, so a long period does
    // not overflow.
    task.dueAtMs = monotonicMilliseconds() + period * 1000ULL / 60;
    tasks_.push_back(task);
    return task.id;
}

bool SubstituteHost::removeBackgroundTask(std::int32_t id) {
    const auto held = lock();
    return std::erase_if(tasks_, [&](const BackgroundTask& task) { return task.id == id; }) != 0;
}

std::size_t SubstituteHost::runBackgroundTasks(bool all) {
    const auto held = lock();
    const std::uint64_t now = monotonicMilliseconds();
    // The ids are collected before anything runs, because a task may change tasks_ and invalidate
    // an iterator over it. A task registered during the run therefore waits for the next one.
    std::vector<std::int32_t> due;
    for (const BackgroundTask& task : tasks_) {
        if (all || task.dueAtMs <= now) {
            due.push_back(task.id);
        }
    }
    std::size_t ran = 0;
    for (const std::int32_t id : due) {
        // Looked up again: an earlier task may have unregistered this one.
        const auto task = std::find_if(tasks_.begin(), tasks_.end(),
                                       [&](const BackgroundTask& each) { return each.id == id; });
        if (task == tasks_.end()) {
            continue;
        }
        // Counted from the start of this run, so missed periods are not made up: a task of 60
        // ticks that is 5 seconds late runs once and is next due one second after now.
        task->dueAtMs = now + task->period * 1000ULL / 60;
        ++task->runs;
        // Copied out before the call, and the entry is not touched after it, since the function
        // may remove its own task or add others that move the vector.
        const BackgroundTaskProc proc = task->proc;
        void* data = task->data;
        proc(data);
        ++ran;
    }
    return ran;
}

std::vector<SubstituteHost::HeldRecord> SubstituteHost::heldRecords() const {
    const auto held = lock();
    std::vector<HeldRecord> records;
    for (const auto& [data, kept] : stringData_) {
        records.push_back({kept.first, "string data of " + std::to_string(kept.second->size()) +
                                           " byte(s) from PluginGetStringData"});
    }
    for (const auto& [record, kept] : textData_) {
        records.push_back({kept.first, "Text data of " +
                                           std::to_string(kept.second->second.size()) +
                                           " byte(s) from PluginGetTextData"});
    }
    for (const auto& [dialog, kept] : dialogs_) {
        records.push_back({kept.first, "a database connection dialog"});
    }
    // The three maps are ordered by address, which varies between runs. The ids come from one
    // counter shared by all three kinds, so sorting by them gives the order of creation.
    std::sort(records.begin(), records.end(),
              [](const HeldRecord& a, const HeldRecord& b) { return a.id < b.id; });
    return records;
}

// Counts what the plug-in holds and leaves out the host's own hold, so an object kept by the host
// alone is not listed.
std::vector<std::string> SubstituteHost::unreleased() const {
    const auto held = lock();
    std::vector<std::string> lines;
    for (const auto& text : texts_) {
        if (text->pluginReferences != 0) {
            lines.push_back("text#" + std::to_string(text->id) + " " +
                            zqvhost::quoted(text->bytes) + " holds " +
                            std::to_string(text->pluginReferences) + " unreleased reference(s)");
        }
    }
    for (const HeldRecord& record : heldRecords()) {
        lines.push_back(record.what + " not disposed of");
    }
    for (const auto& string : strings_) {
        if (string->pluginReferences != 0) {
            lines.push_back("string#" + std::to_string(string->id) + " " +
                            zqvhost::quoted(string->bytes) + " holds " +
                            std::to_string(string->pluginReferences) + " unreleased reference(s)");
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

// Returns a copy, so the result stays good after the string's record is gone. An unknown handle
// gives nullopt just as nil does.
std::optional<std::string> stringBytes(HostString string) {
    if (StringRecord* record = host().findString(string)) {
        return record->bytes;
    }
    return std::nullopt;
}

// Keeps printable ASCII as it is, puts a backslash before quotes and backslashes, and writes other
// bytes in hexadecimal: the bytes 61 0A E9 come out as "a\x0A\xE9".
std::string quoted(std::string_view bytes) {
    std::string out = "\"";
    // Reading each byte as unsigned matters where char is signed: E9 would otherwise be negative
    // and print as FFFFFFE9, too long for the buffer below.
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
