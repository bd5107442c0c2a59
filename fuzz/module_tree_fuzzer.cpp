// Fuzzes how the substitute host registers a module handed to it together
// with everything it holds. Each input becomes a pool of records as
// module_pool.h makes them; the first module goes to PluginRegisterModule as
// a plug-in hands it over; the target stops when the call does not return, a
// module reachable within the limit is not registered exactly once, a held
// class or control is not registered once for each entry of a registered
// module that holds it, or a record fault the host must write is missing or
// not an "Error: " line. What zqvhost writes of it is module_reports'
// business.
#include "fuzz_support.h"
#include "module_pool.h"

#include "host/substitute_host.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <map>
#include <string>
#include <vector>

namespace {

using fuzzed::kNull;
using fuzzed::PoolMaker;
using fuzzed::PoolModule;
using zqvhost::kModuleNestingLimit;

// Entries one input may allocate over all its tables: fewer than the record
// walk's, since long tables are that target's business.
constexpr std::size_t kEntryBudget = 400;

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
        for (const std::string& line : m.members.recordFaults) {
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

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzReports("module_tree_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    PoolMaker maker(input, kEntryBudget);
    maker.make();
    fuzzed::registerFirstModule(maker);
    check(maker);
    // The records go with the maker: the host forgets them first.
    zqvhost::host().reset();
    return 0;
}
