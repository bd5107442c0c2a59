// Fuzzes what zqvhost makes of the modules, classes and controls the host
// registered from a pool of records as module_pool.h makes them (the first
// module handed to PluginRegisterModule): listings, JSON, the lint, the help
// page and the members it would call (none is called). The sanitizers are
// the oracle: a read past a text or a table, or undefined behaviour on any
// field. How the host registers them is module_tree's business.
#include "fuzz_support.h"
#include "module_pool.h"

#include "host/substitute_host.h"
#include "tools/zqvhost/read/lint.h"
#include "tools/zqvhost/report/help_page.h"
#include "tools/zqvhost/report/json_report.h"
#include "tools/zqvhost/report/module_report.h"
#include "tools/zqvhost/report/plugin_report.h"
#include "tools/zqvhost/run/exercise.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

// Entries one input may allocate over all its tables: the writers treat each
// entry alike, and every report of a pool is written on each input.
constexpr std::size_t kEntryBudget = 60;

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
    const zqvhost::Registered registered{{}, classes, controls, top, {}};
    static_cast<void>(zqvhost::lintLibrary(registered));
    static_cast<void>(zqvhost::helpPage("Fuzzed", registered));
    static_cast<void>(zqvhost::callableMembers(zqvhost::hostedMembers(), true));
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzReports("module_reports_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    fuzzed::PoolMaker maker(input, kEntryBudget);
    maker.make();
    fuzzed::registerFirstModule(maker);
    report();
    zqvhost::host().reset();
    return 0;
}
