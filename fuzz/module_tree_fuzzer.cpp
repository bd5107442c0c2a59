// Fuzzes how the substitute host registers a module handed to it together
// with everything it holds, and how zqvhost lists, lints and documents the
// result. Each input becomes a small pool of module records, each allocated
// only as long as its version's extent, with tables made as fuzzed_tables.h
// makes them, and held tables whose entries are null or point into pools of
// modules, classes and controls: so modules hold themselves, hold one another
// in loops and diamonds, and chain past the host's nesting limit. The first
// module goes to PluginRegisterModule as a plug-in hands it over; the target
// stops when the call does not return, a module reachable within the limit is
// not registered exactly once, a held class or control is not registered once
// for each entry of a registered module that holds it, or a record fault the
// host must write is missing or not an "Error: " line.
#include "fuzz_support.h"
#include "fuzzed_tables.h"

#include "host/substitute_host.h"
#include "tools/zqvhost/exercise.h"
#include "tools/zqvhost/help_page.h"
#include "tools/zqvhost/json_report.h"
#include "tools/zqvhost/lint.h"
#include "tools/zqvhost/module_report.h"
#include "tools/zqvhost/plugin_report.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

using zqvhost::kModuleNestingLimit;

// Entries one input may allocate over all its tables: fewer than the record
// walk's, since long tables are that target's business and the reports of
// a whole pool of records take long to write.
constexpr std::size_t kEntryBudget = 400;
// A pool is mostly this small; now and then long enough to chain past the
// nesting limit.
constexpr std::size_t kSmallPool = 8;
constexpr std::size_t kLongPool = kModuleNestingLimit + 4;
constexpr std::size_t kClassPool = 4;
constexpr std::size_t kControlPool = 4;

// A held entry that is null.
constexpr std::size_t kNull = ~std::size_t{0};

// The extent of a control record of `version`: the shared members, delegates
// and enums are there from version 11.
std::size_t controlRecordExtent(std::uint32_t version) {
    return version >= kControlSharedMembersVersion ? sizeof(ControlDefinition)
                                                   : offsetof(ControlDefinition, sharedProperties);
}

std::uint32_t moduleVersion(FuzzedDataProvider& input) {
    static constexpr std::uint32_t kVersions[] = {0, 10, 11, 13, 14, 15};
    if (input.ConsumeIntegralInRange(0, 7) == 0) {
        return input.ConsumeIntegral<std::uint32_t>();
    }
    return kVersions[input.ConsumeIntegralInRange<std::size_t>(0, std::size(kVersions) - 1)];
}

// A module of the pool as the host must read it.
struct PoolModule {
    std::uint32_t version = 0;
    ModuleDefinition* record = nullptr;
    std::string name; // as the host reads it: empty for null
    // The tables the host must report, and the null entries of held tables.
    std::size_t unread = 0;
    std::size_t nulls = 0;
    // The pool entries of the held tables the host reads, kNull for null.
    std::vector<std::size_t> classes, modules, controls;
};

class PoolMaker {
  public:
    explicit PoolMaker(FuzzedDataProvider& input) : t_(input, kEntryBudget), input_(input) {}

    std::vector<PoolModule> modules;
    std::vector<ClassDefinition*> classes;
    std::vector<ControlDefinition*> controls;

    void make() {
        // A long pool is mostly a chain: each module holds the next one first.
        const bool longPool = input_.ConsumeIntegralInRange(0, 15) == 15;
        chained_ = longPool && input_.ConsumeIntegralInRange(0, 3) != 0;
        const std::size_t moduleCount =
            longPool ? input_.ConsumeIntegralInRange<std::size_t>(kSmallPool + 1, kLongPool)
                     : input_.ConsumeIntegralInRange<std::size_t>(1, kSmallPool);
        const std::size_t classCount = input_.ConsumeIntegralInRange<std::size_t>(0, kClassPool);
        const std::size_t controlCount =
            input_.ConsumeIntegralInRange<std::size_t>(0, kControlPool);
        // Every record has its place before any table points at it.
        modules.resize(moduleCount);
        for (PoolModule& m : modules) {
            m.version = chained_ ? input_.ConsumeIntegralInRange<std::uint32_t>(13, 15)
                                 : moduleVersion(input_);
            m.record = t_.truncated(ModuleDefinition{}, moduleRecordExtent(m.version));
        }
        for (std::size_t i = 0; i < classCount; ++i) {
            classes.push_back(t_.allocate<ClassDefinition>(1));
        }
        std::vector<std::uint32_t> controlVersions;
        for (std::size_t i = 0; i < controlCount; ++i) {
            controlVersions.push_back(input_.ConsumeBool() ? 13 : moduleVersion(input_));
            controls.push_back(
                t_.truncated(ControlDefinition{}, controlRecordExtent(controlVersions.back())));
        }
        for (std::size_t i = 0; i < classCount; ++i) {
            makeClass(*classes[i], i);
        }
        for (std::size_t i = 0; i < controlCount; ++i) {
            makeControl(*controls[i], i, controlVersions[i]);
        }
        for (std::size_t i = 0; i < moduleCount; ++i) {
            makeModule(i);
        }
    }

  private:
    template <typename T, typename Fill>
    std::size_t table(T*& entries, std::size_t& count, std::size_t limit, const Fill& fill) {
        return t_.table(entries, count, limit, fill);
    }
    void property(PropertyDefinition& p) { t_.property(p); }
    void method(MethodDefinition& m) { t_.method(m); }

    // A name the pool's records are told apart by, or what the input says.
    const char* name(char kind, std::size_t index) {
        if (input_.ConsumeBool()) {
            return t_.keep(kind + std::to_string(index));
        }
        return t_.text();
    }

    // The member tables classes and controls share.
    template <typename Record> void members(Record& record) {
        table(record.properties, record.propertyCount, CheckLimit,
              [this](PropertyDefinition& p) { property(p); });
        table(record.methods, record.methodCount, CheckLimit,
              [this](MethodDefinition& m) { method(m); });
        table(record.events, record.eventCount, CheckLimit,
              [this](EventDefinition& e) { e.declaration = t_.text(); });
        table(record.constants, record.constantCount, kConstantCheckLimit,
              [this](ConstantDefinition& c) { c.declaration = t_.text(); });
        t_.counted(record.attributes, record.attributeCount);
    }
    template <typename Record> void sharedMembers(Record& record) {
        table(record.sharedProperties, record.sharedPropertyCount, CheckLimit,
              [this](PropertyDefinition& p) { property(p); });
        table(record.sharedMethods, record.sharedMethodCount, CheckLimit,
              [this](MethodDefinition& m) { method(m); });
    }

    void makeClass(ClassDefinition& record, std::size_t index) {
        record.version = input_.ConsumeBool() ? 13 : input_.ConsumeIntegral<std::uint32_t>();
        record.name = name('C', index);
        record.superclassName = input_.ConsumeBool() ? nullptr : t_.text();
        record.dataSize = input_.ConsumeIntegralInRange<std::size_t>(0, 64);
        record.constructor = t_.code();
        record.destructor = t_.code();
        record.flags = input_.ConsumeIntegral<std::uint32_t>();
        members(record);
        sharedMembers(record);
        t_.opaque(record.eventInstances, record.eventInstanceCount);
    }

    void makeControl(ControlDefinition& block, std::size_t index, std::uint32_t version) {
        ControlDefinition record{};
        record.version = version;
        record.name = name('K', index);
        record.dataSize = input_.ConsumeIntegralInRange<std::size_t>(0, 64);
        record.flags = input_.ConsumeIntegral<std::uint32_t>();
        record.defaultWidth = input_.ConsumeIntegral<std::uint32_t>();
        record.defaultHeight = input_.ConsumeIntegral<std::uint32_t>();
        members(record);
        if (input_.ConsumeBool()) {
            record.behaviour = t_.allocate<ControlBehaviour>(1);
            for (CodeAddress& slot : record.behaviour->slots) {
                slot = t_.code();
            }
        }
        t_.counted(record.eventInstances, record.eventInstanceCount);
        record.interfaces = t_.text();
        if (version >= kControlSharedMembersVersion) {
            sharedMembers(record);
            t_.opaque(record.delegates, record.delegateCount);
            t_.opaque(record.enums, record.enumCount);
        }
        std::memcpy(static_cast<void*>(&block), &record, controlRecordExtent(version));
    }

    // The entries of a held table of record pointers, `pick` choosing each
    // one's pool place or kNull; what the host reads of them goes to `read`.
    template <typename Record, typename Pick, typename Place>
    void held(Record**& entries, std::size_t& count, std::vector<std::size_t>& read,
              PoolModule& module, const Pick& pick, const Place& place) {
        std::vector<std::size_t> made;
        const std::size_t length = table(entries, count, CheckLimit, [&](Record*& entry) {
            const std::size_t at = pick();
            made.push_back(at);
            entry = at == kNull ? nullptr : place(at);
        });
        if (length == 0) {
            return;
        }
        module.nulls += static_cast<std::size_t>(std::count(made.begin(), made.end(), kNull));
        read.insert(read.end(), made.begin(), made.end());
    }

    std::size_t anyOf(std::size_t size) {
        if (size == 0 || input_.ConsumeIntegralInRange(0, 4) == 0) {
            return kNull;
        }
        return input_.ConsumeIntegralInRange<std::size_t>(0, size - 1);
    }

    // Mostly the next module, so that chains arise; else null, itself, the
    // first one or any.
    std::size_t moduleFor(std::size_t self) {
        switch (input_.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return kNull;
        case 1:
            return self;
        case 2:
            return 0;
        case 3:
        case 4:
        case 5:
            return (self + 1) % modules.size();
        default:
            return input_.ConsumeIntegralInRange<std::size_t>(0, modules.size() - 1);
        }
    }

    // A link of a chain: the next module (none after the last), then a few
    // more of any kind.
    void chainLink(ModuleDefinition& record, std::size_t index) {
        PoolModule& m = modules[index];
        m.modules.push_back(index + 1 < modules.size() ? index + 1 : kNull);
        for (std::size_t more = input_.ConsumeIntegralInRange<std::size_t>(0, 2); more != 0;
             --more) {
            m.modules.push_back(moduleFor(index));
        }
        record.moduleCount = m.modules.size();
        record.modules = t_.allocate<ModuleDefinition*>(record.moduleCount);
        for (std::size_t i = 0; i < record.moduleCount; ++i) {
            const std::size_t at = m.modules[i];
            record.modules[i] = at == kNull ? nullptr : modules[at].record;
            m.nulls += at == kNull ? 1 : 0;
        }
    }

    void makeModule(std::size_t index) {
        PoolModule& m = modules[index];
        ModuleDefinition record{};
        record.version = m.version;
        record.name = name('M', index);
        m.name = record.name != nullptr ? record.name : "";
        const std::size_t unreadBefore = t_.unread;
        table(record.methods, record.methodCount, CheckLimit,
              [this](MethodDefinition& method) { this->method(method); });
        table(record.constants, record.constantCount, kConstantCheckLimit,
              [this](ConstantDefinition& c) { c.declaration = t_.text(); });
        table(record.properties, record.propertyCount, CheckLimit,
              [this](PropertyDefinition& p) { property(p); });
        const auto texts = [this](const char**& fields, std::size_t& count) {
            table(fields, count, CheckLimit, [this](const char*& field) { field = t_.text(); });
        };
        table(record.structures, record.structureCount, CheckLimit, [&](StructureDefinition& s) {
            s.name = t_.text();
            texts(s.fields, s.fieldCount);
        });
        table(record.enums, record.enumCount, CheckLimit, [&](EnumDefinition& e) {
            e.name = t_.text();
            e.type = t_.text();
            texts(e.fields, e.fieldCount);
        });
        t_.counted(record.attributes, record.attributeCount);
        if (m.version >= 11) {
            table(record.delegates, record.delegateCount, CheckLimit,
                  [this](DelegateDefinition& d) { d.declaration = t_.text(); });
        }
        if (m.version >= 13) {
            held(
                record.classes, record.classesCount, m.classes, m,
                [&] { return anyOf(classes.size()); }, [&](std::size_t at) { return classes[at]; });
            // Only an interface's name is read here: its own tables are the
            // business of PluginRegisterInterface, and go unreported.
            table(record.interfaces, record.interfaceCount, CheckLimit,
                  [this](InterfaceDefinition& i) {
                      i.version = input_.ConsumeIntegral<std::uint32_t>();
                      i.name = t_.text();
                      const std::size_t before = t_.unread;
                      t_.table(i.methods, i.methodCount, CheckLimit,
                               [this](MethodDefinition& method) { this->method(method); });
                      t_.unread = before;
                  });
            if (chained_) {
                chainLink(record, index);
            } else {
                held(
                    record.modules, record.moduleCount, m.modules, m,
                    [&] { return moduleFor(index); },
                    [&](std::size_t at) { return modules[at].record; });
            }
            held(
                record.controls, record.controlCount, m.controls, m,
                [&] { return anyOf(controls.size()); },
                [&](std::size_t at) { return controls[at]; });
        }
        if (m.version >= 14) {
            record.flags = input_.ConsumeIntegral<std::uint32_t>();
        }
        if (m.version >= 15) {
            std::vector<std::size_t> mobile;
            held(
                record.mobileControls, record.mobileControlCount, mobile, m,
                [&] { return anyOf(controls.size() + 1); },
                [&](std::size_t at) -> ControlRecordName* {
                    if (at < controls.size()) {
                        return reinterpret_cast<ControlRecordName*>(controls[at]);
                    }
                    ControlRecordName* own = t_.allocate<ControlRecordName>(1);
                    own->name = t_.text();
                    return own;
                });
        }
        m.unread = t_.unread - unreadBefore;
        std::memcpy(static_cast<void*>(m.record), &record, moduleRecordExtent(m.version));
    }

    fuzzed::Tables t_;
    FuzzedDataProvider& input_;
    bool chained_ = false;
};

template <typename Key> std::map<Key, std::size_t> tally(const std::vector<Key>& keys) {
    std::map<Key, std::size_t> counts;
    for (const Key& key : keys) {
        ++counts[key];
    }
    return counts;
}

// The modules of the pool within the nesting limit of the first, by the
// shortest way there through entries the host reads.
std::vector<bool> withinLimit(const std::vector<PoolModule>& pool, std::size_t limit) {
    std::vector<std::size_t> depth(pool.size(), kNull);
    std::deque<std::size_t> next{0};
    depth[0] = 0;
    while (!next.empty()) {
        const std::size_t at = next.front();
        next.pop_front();
        for (std::size_t inner : pool[at].modules) {
            if (inner != kNull && depth[inner] == kNull && depth[at] + 1 <= limit) {
                depth[inner] = depth[at] + 1;
                next.push_back(inner);
            }
        }
    }
    std::vector<bool> within;
    for (std::size_t d : depth) {
        within.push_back(d != kNull);
    }
    return within;
}

// What a record-fault line of a module says, by its closing words.
enum class Fault { Unread, Null, Loop, TooDeep, Other };

Fault faultKind(const std::string& line) {
    const std::size_t last = line.rfind("; ");
    const std::string tail = last == std::string::npos ? "" : line.substr(last + 2);
    if (tail == "the table is not read" || tail == "nothing is read") {
        return Fault::Unread;
    }
    if (tail == "it is skipped") {
        return Fault::Null;
    }
    if (tail == "it is registered once and not followed again") {
        return Fault::Loop;
    }
    const std::string deep = " is not registered";
    if (tail.size() >= deep.size() &&
        tail.compare(tail.size() - deep.size(), deep.size(), deep) == 0 &&
        line.find(": modules nest deeper than the host's limit of ") != std::string::npos) {
        return Fault::TooDeep;
    }
    return Fault::Other;
}

// How often each record of `pool` is held by the modules `within` reaches,
// through the entries `entries` gives of each.
template <typename Record, typename Entries>
std::map<const void*, std::size_t>
heldTally(const std::vector<PoolModule>& modules, const std::vector<bool>& within,
          const std::vector<Record*>& pool, const Entries& entries) {
    std::map<const void*, std::size_t> counts;
    for (std::size_t i = 0; i < modules.size(); ++i) {
        for (std::size_t at : within[i] ? entries(modules[i]) : std::vector<std::size_t>{}) {
            if (at != kNull) {
                ++counts[pool[at]];
            }
        }
    }
    return counts;
}

void check(const PoolMaker& made) {
    const std::vector<PoolModule>& pool = made.modules;
    const zqvhost::SubstituteHost& h = zqvhost::host();
    if (h.calls().size() != 1 || h.callsNamed("PluginRegisterModule").size() != 1) {
        fuzzFinding("registering a module made " + std::to_string(h.calls().size()) +
                    " host calls, not the one PluginRegisterModule");
    }
    if (!h.faults().empty()) {
        fuzzFinding("registering a module is reported as misuse: " + h.faults().front());
    }

    const std::vector<bool> within = withinLimit(pool, kModuleNestingLimit);
    std::vector<std::string> expectedNames;
    std::size_t nulls = 0, unread = 0, moduleEntries = 0, selfHeld = 0;
    for (std::size_t i = 0; i < pool.size(); ++i) {
        if (within[i]) {
            const PoolModule& m = pool[i];
            expectedNames.push_back(m.name);
            nulls += m.nulls;
            unread += m.unread;
            selfHeld += static_cast<std::size_t>(std::count(m.modules.begin(), m.modules.end(), i));
            moduleEntries += static_cast<std::size_t>(
                std::count_if(m.modules.begin(), m.modules.end(),
                              [](std::size_t entry) { return entry != kNull; }));
        }
    }
    const std::vector<zqvhost::ModuleSnapshot>& registered = h.topLevel().modules;
    std::vector<std::string> names;
    std::map<Fault, std::size_t> faults;
    for (const zqvhost::ModuleSnapshot& m : registered) {
        names.push_back(m.name);
        for (const std::string& line : m.recordFaults) {
            if (line.rfind("Error: ", 0) != 0) {
                fuzzFinding("a record fault of module " + m.name + " is not an error: " + line);
            }
            const Fault kind = faultKind(line);
            if (kind == Fault::Other) {
                fuzzFinding("a record fault of module " + m.name + " says what it is not: " + line);
            }
            ++faults[kind];
        }
    }
    if (registered.empty() || registered.front().name != pool.front().name) {
        fuzzFinding("the module handed over is not the first registered");
    }
    if (tally(names) != tally(expectedNames)) {
        fuzzFinding("the host registered " + std::to_string(names.size()) + " modules, not the " +
                    std::to_string(expectedNames.size()) + " within its nesting limit");
    }
    if (faults[Fault::Unread] != unread) {
        fuzzFinding("the host reported " + std::to_string(faults[Fault::Unread]) +
                    " module tables not read, not " + std::to_string(unread));
    }
    if (faults[Fault::Null] != nulls) {
        fuzzFinding("the host reported " + std::to_string(faults[Fault::Null]) +
                    " null held entries, not " + std::to_string(nulls));
    }
    // Each entry for a module is a registration, one of a module already
    // registered, a loop or nesting too deep.
    if (faults[Fault::Loop] + faults[Fault::TooDeep] + registered.size() - 1 > moduleEntries) {
        fuzzFinding("the host reported more loops and nesting than modules held");
    }
    // A module that holds itself is a loop each time.
    if (faults[Fault::Loop] < selfHeld) {
        fuzzFinding("the host reported " + std::to_string(faults[Fault::Loop]) +
                    " loops of modules, fewer than the " + std::to_string(selfHeld) +
                    " entries of modules holding themselves");
    }
    // Nesting past the limit takes more distinct modules than the limit.
    const std::vector<bool> anywhere = withinLimit(pool, pool.size());
    if (faults[Fault::TooDeep] != 0 &&
        static_cast<std::size_t>(std::count(anywhere.begin(), anywhere.end(), true)) <=
            kModuleNestingLimit + 1) {
        fuzzFinding("the host reported nesting past its limit with too few modules for it");
    }

    // A class or control is registered once for each entry of a registered
    // module that holds it, as if each had been handed over on its own.
    const auto heldOnce = [&](const char* kind, const auto& registrations, const auto& records,
                              const auto& entries) {
        std::vector<const void*> registered;
        for (const auto& r : registrations) {
            registered.push_back(r.record);
        }
        if (tally(registered) != heldTally(pool, within, records, entries)) {
            fuzzFinding("the host registered " + std::to_string(registered.size()) + " " + kind +
                        ", not one for each held entry of a registered module");
        }
    };
    heldOnce("classes", h.registered(), made.classes,
             [](const PoolModule& m) { return m.classes; });
    heldOnce("controls", h.registeredControls(), made.controls,
             [](const PoolModule& m) { return m.controls; });
}

// What zqvhost makes of what the host registered: listings, JSON, the lint,
// the help page and the members it would call (none is called).
void report() {
    const zqvhost::SubstituteHost& h = zqvhost::host();
    std::vector<zqvhost::ClassSnapshot> classes;
    for (const zqvhost::RegisteredClass& c : h.registered()) {
        classes.push_back(c.snapshot);
        static_cast<void>(zqvhost::classListing(c.snapshot));
    }
    std::vector<zqvhost::ControlSnapshot> controls;
    for (const zqvhost::RegisteredControl& c : h.registeredControls()) {
        controls.push_back(c.snapshot);
        static_cast<void>(zqvhost::controlListing(c.snapshot));
        static_cast<void>(zqvhost::jsonText(zqvhost::toJson(c.snapshot)));
    }
    const zqvhost::RegisteredTopLevel& top = h.topLevel();
    for (const zqvhost::ModuleSnapshot& m : top.modules) {
        static_cast<void>(zqvhost::moduleListing(m));
    }
    static_cast<void>(zqvhost::topLevelListing(top));
    static_cast<void>(zqvhost::jsonText(zqvhost::topLevelJson(top)));
    static_cast<void>(zqvhost::lintLibrary(classes, controls, top));
    static_cast<void>(zqvhost::helpPage("Fuzzed", classes, {}, {}, top, controls));
    static_cast<void>(zqvhost::callableMembers(zqvhost::hostedMembers(), true));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzReports("module_tree_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    PoolMaker maker(input);
    maker.make();

    zqvhost::HostConfig config;
    config.systemUse = zqvhost::kOwnHeaderSize;
    zqvhost::host().reset(config);
    using RegisterModule = void (*)(ModuleDefinition*);
    reinterpret_cast<RegisterModule>(zqvhost::SubstituteHost::resolve("PluginRegisterModule"))(
        maker.modules.front().record);
    check(maker);
    report();
    // The records go with the maker: the host forgets them first.
    zqvhost::host().reset();
    return 0;
}
