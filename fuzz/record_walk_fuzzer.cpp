// Fuzzes how the substitute host reads a class record handed to it, and how
// zqvhost lists and writes out what it read. Each input becomes one record
// whose every pointer-and-count pair is one of: a null table with any count,
// a table exactly as long as its count (within the host's limit), or a short
// table whose count claims more than the limit. Every table is allocated
// exactly as long as it is, so a read past one is reported by the sanitizers;
// the target itself stops when a table within the limit is not read whole, a
// table past it is read at all, or a table not followed goes unreported.
#include "fuzz_support.h"

#include "host/substitute_host.h"
#include "tools/zqvhost/exercise.h"
#include "tools/zqvhost/help_page.h"
#include "tools/zqvhost/json_report.h"
#include "tools/zqvhost/plugin_report.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <string>
#include <vector>

namespace {

// Entries one input may allocate over all its tables.
constexpr std::size_t kEntryBudget = 2500;

void nothing() {}

class RecordMaker {
  public:
    explicit RecordMaker(FuzzedDataProvider& input) : input_(input) {}

    // The number of table pointers left null or past the limit with a count:
    // the lines the host must write.
    std::size_t unread = 0;

    void make(ClassDefinition& record) {
        record.version = input_.ConsumeIntegral<std::uint32_t>();
        record.name = text();
        record.superclassName = text();
        record.dataSize = input_.ConsumeIntegral<std::size_t>();
        record.forSystemUse = input_.ConsumeBool() ? input_.ConsumeIntegral<std::size_t>() : 0;
        record.constructor = code();
        record.destructor = code();
        record.flags = input_.ConsumeIntegral<std::uint32_t>();
        expect_.properties = table(record.properties, record.propertyCount, CheckLimit,
                                   [this](PropertyDefinition& p) { property(p); });
        expect_.methods = table(record.methods, record.methodCount, CheckLimit,
                                [this](MethodDefinition& m) { method(m); });
        expect_.events = table(record.events, record.eventCount, CheckLimit,
                               [this](EventDefinition& e) { e.declaration = text(); });
        expect_.constants = table(record.constants, record.constantCount, kConstantCheckLimit,
                                  [this](ConstantDefinition& c) { c.declaration = text(); });
        expect_.sharedProperties =
            table(record.sharedProperties, record.sharedPropertyCount, CheckLimit,
                  [this](PropertyDefinition& p) { property(p); });
        expect_.sharedMethods = table(record.sharedMethods, record.sharedMethodCount, CheckLimit,
                                      [this](MethodDefinition& m) { method(m); });
        expect_.eventInstances = opaque(record.eventInstances, record.eventInstanceCount);
        expect_.attributes = opaqueAttributes(record.attributes, record.attributeCount);
        expect_.delegates = opaque(record.delegates, record.delegateCount);
        expect_.enums = opaque(record.enums, record.enumCount);
    }

    void check(const zqvhost::ClassSnapshot& s) const {
        const auto same = [](std::size_t read, std::size_t expected, const char* table) {
            if (read != expected) {
                fuzzFinding(std::string("the host read ") + std::to_string(read) + " entries of " +
                            table + ", not " + std::to_string(expected));
            }
        };
        same(s.properties.size(), expect_.properties, "properties");
        same(s.methods.size(), expect_.methods, "methods");
        same(s.events.size(), expect_.events, "events");
        same(s.constants.size(), expect_.constants, "constants");
        same(s.sharedProperties.size(), expect_.sharedProperties, "sharedProperties");
        same(s.sharedMethods.size(), expect_.sharedMethods, "sharedMethods");
        same(s.eventInstanceCount, expect_.eventInstances, "eventInstances");
        same(s.attributeCount, expect_.attributes, "attributes");
        same(s.delegateCount, expect_.delegates, "delegates");
        same(s.enumCount, expect_.enums, "enums");
        if (s.recordFaults.size() != unread) {
            fuzzFinding("the host reported " + std::to_string(s.recordFaults.size()) +
                        " tables not read, not " + std::to_string(unread));
        }
        for (const std::string& line : s.recordFaults) {
            if (line.rfind("Error: ", 0) != 0) {
                fuzzFinding("a table not read is reported as " + line);
            }
        }
    }

  private:
    struct Expected {
        std::size_t properties = 0, methods = 0, events = 0, constants = 0, sharedProperties = 0,
                    sharedMethods = 0, eventInstances = 0, attributes = 0, delegates = 0, enums = 0;
    };

    template <typename T> T* allocate(std::size_t count) {
        auto block = std::make_unique<T[]>(count);
        T* entries = block.get();
        blocks_.push_back(
            std::shared_ptr<void>(block.release(), [](void* p) { delete[] static_cast<T*>(p); }));
        return entries;
    }

    const char* text() {
        switch (input_.ConsumeIntegralInRange(0, 7)) {
        case 0:
            return nullptr;
        case 1:
            return "run(x as integer) as string";
        case 2:
            return "Integer";
        default:
            return texts_.emplace_back(input_.ConsumeRandomLengthString(48)).c_str();
        }
    }

    CodeAddress code() {
        switch (input_.ConsumeIntegralInRange(0, 2)) {
        case 0:
            return nullptr;
        case 1:
            return StandardAccessor;
        default:
            return codeAddress(&nothing);
        }
    }

    void property(PropertyDefinition& p) {
        p.name = text();
        p.type = text();
        p.flags = input_.ConsumeIntegral<std::uint32_t>();
        p.getter = code();
        p.setter = code();
        p.dataOffset = input_.ConsumeIntegral<std::size_t>();
    }

    void method(MethodDefinition& m) {
        m.function = code();
        m.assignFunction = input_.ConsumeBool() ? codeAddress(&nothing) : nullptr;
        m.declaration = text();
        m.flags = input_.ConsumeIntegral<std::uint32_t>();
    }

    // How long a pair's table is and what its count says; returns the entries
    // the host should read.
    template <typename T, typename Fill>
    std::size_t table(T*& entries, std::size_t& count, std::size_t limit, const Fill& fill) {
        switch (input_.ConsumeIntegralInRange(0, 3)) {
        case 0: // null, with any count
            entries = nullptr;
            count = input_.ConsumeBool() ? 0 : input_.ConsumeIntegral<std::size_t>();
            unread += count != 0 ? 1 : 0;
            return 0;
        case 1: { // short, claiming more than the limit
            const std::size_t length = input_.ConsumeIntegralInRange<std::size_t>(0, 2);
            entries = allocate<T>(length);
            for (std::size_t i = 0; i < length; ++i) {
                fill(entries[i]);
            }
            count = input_.ConsumeIntegralInRange<std::size_t>(limit + 1, ~std::size_t{0});
            ++unread;
            return 0;
        }
        default: { // as long as its count
            // Mostly short; now and then up to the limit, or just at it.
            std::size_t length = input_.ConsumeIntegralInRange<std::size_t>(0, 8);
            if (const int kind = input_.ConsumeIntegralInRange(0, 255); kind == 254) {
                length = input_.ConsumeIntegralInRange<std::size_t>(0, limit);
            } else if (kind == 255) {
                length = limit;
            }
            length = std::min(length, budget_);
            budget_ -= length;
            entries = allocate<T>(length);
            for (std::size_t i = 0; i < length; ++i) {
                fill(entries[i]);
            }
            count = length;
            return length;
        }
        }
    }

    // A table of the host's own layout, only counted.
    template <typename T> std::size_t counted(T*& entries, std::size_t& count) {
        return table(entries, count, CheckLimit, [](T&) {});
    }
    std::size_t opaque(void*& entries, std::size_t& count) {
        std::uint64_t* words = nullptr;
        const std::size_t read = counted(words, count);
        entries = words;
        return read;
    }
    std::size_t opaqueAttributes(AttributeEntry*& entries, std::size_t& count) {
        return counted(entries, count);
    }

    FuzzedDataProvider& input_;
    Expected expect_;
    std::size_t budget_ = kEntryBudget;
    std::deque<std::string> texts_;
    std::vector<std::shared_ptr<void>> blocks_;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    startFuzzReports("record_walk_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    ClassDefinition record{};
    RecordMaker maker(input);
    maker.make(record);

    const zqvhost::ClassSnapshot snapshot = zqvhost::snapshotClass(record);
    maker.check(snapshot);
    // What zqvhost makes of it: the listing, the JSON, the help page and the
    // members it would call.
    static_cast<void>(zqvhost::classListing(snapshot));
    static_cast<void>(zqvhost::jsonText(zqvhost::toJson(snapshot)));
    static_cast<void>(zqvhost::helpPage("Fuzzed", {snapshot}));
    zqvhost::HostedMembers hosted;
    hosted.holders.push_back(zqvhost::classHolder(snapshot));
    static_cast<void>(zqvhost::callableMembers(hosted, true));
    return 0;
}
