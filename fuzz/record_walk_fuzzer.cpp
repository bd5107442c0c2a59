// Fuzzes how the substitute host reads a class record handed to it. Each
// input becomes one record whose tables are made as fuzzed_tables.h makes
// them; the target itself stops when a table within the limit is not read
// whole, a table past it is read at all, or a table not followed goes
// unreported. What zqvhost writes of the record is record_reports' business.
#include "fuzz_support.h"
#include "record_maker.h"

#include "host/substitute_host.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>

namespace {

// Entries one input may allocate over all its tables: tables up to the
// host's limits.
constexpr std::size_t kEntryBudget = 2500;

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzReports("record_walk_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    ClassDefinition record{};
    fuzzed::RecordMaker maker(input, kEntryBudget);
    maker.make(record);
    maker.check(zqvhost::snapshotClass(*hostRecord(&record)));
    return 0;
}
