// Fuzzes what zqvhost makes of a class record the host read: the listing,
// the JSON, the help page and the members it would call (none is called).
// Each input becomes one record as for the record walk, with fewer entries:
// the writers treat each entry alike, and long tables are the walk's
// business. The sanitizers are the oracle: a read past a text or a table,
// or undefined behaviour on any field.
#include "fuzz_support.h"
#include "record_maker.h"

#include "host/substitute_host.h"
#include "tools/zqvhost/report/help_page.h"
#include "tools/zqvhost/report/json_report.h"
#include "tools/zqvhost/report/plugin_report.h"
#include "tools/zqvhost/run/exercise.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

// Entries one input may allocate over all its tables.
constexpr std::size_t kEntryBudget = 40;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzReports("record_reports_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    ClassDefinition record{};
    fuzzed::RecordMaker maker(input, kEntryBudget);
    maker.make(record);

    const zqvhost::ClassSnapshot snapshot = zqvhost::snapshotClass(*hostRecord(&record));
    static_cast<void>(zqvhost::classListing(snapshot));
    static_cast<void>(zqvhost::jsonText(zqvhost::toJson(snapshot)));
    static_cast<void>(zqvhost::helpPage("Fuzzed", {.classes = {snapshot}}));
    zqvhost::HostedMembers hosted;
    hosted.holders.push_back(zqvhost::classHolder(snapshot));
    static_cast<void>(zqvhost::callableMembers(hosted, true));
    return 0;
}
