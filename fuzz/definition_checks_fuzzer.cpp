// Fuzzes the definition checks through registerClass. Each input becomes one
// class record with fuzzed version, flags, sizes, counts, texts and tables,
// registered after a start-up against the substitute host: the plug-in's own,
// with its description but none of its classes, which would be the same
// records registered again on every input. Every table the
// record points at is allocated exactly as long as its count, so a read past a
// table, a read through a null pointer or undefined behaviour is reported by
// the sanitizers; the target itself stops on a wrong line or a record that does
// not reach the host as registration leaves it.
//
// The plug-in's lines are captured during each run. Run with -close_fd_mask=2
// so that libFuzzer's own report of a finding is not captured with them; set
// ZQVFUZZ_SHOW_LINES=1 to see the lines of each run (for one input, say).
#include "fuzz_support.h"
#include "fuzzed_tables.h"

#include "class_registration/debugging_property.h"
#include "class_registration/registration.h"
#include "classes/plugin_classes.h"
#include "host/platform_support.h"
#include "host/substitute_host.h"
#include "shell/diagnostics.h"
#include "shell/plugin_state.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iterator>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

// Entries one input may allocate over all its tables, so memory stays small.
constexpr std::size_t kEntryBudget = 5000;
// The record's bytes as the host reads them, without the padding after them.
constexpr std::size_t kRecordBytes = offsetof(ClassDefinition, enumCount) + sizeof(std::size_t);
// Longest table one input may allocate: past both check limits.
constexpr std::size_t kLongestTable = 2100;

void doNothing() {}

// Texts the checks treat specially, next to texts taken from the input.
const char* const kKnownTexts[] = {
    "Sample", "BaseZQV", "ZQV", "zqv", "Debugging", "debugging", "%s%n%d%%", "run()",
};

// Builds a record and owns everything it points at. Every choice reads the
// input; an input that has run out reads as zeros, and zero always picks the
// plain, valid option, so the end of a short input fills long tables with
// sound entries.
class RecordBuilder {
  public:
    explicit RecordBuilder(FuzzedDataProvider& input) : input_(input) {}
    RecordBuilder(const RecordBuilder&) = delete;
    RecordBuilder& operator=(const RecordBuilder&) = delete;

    void build(ClassDefinition& record) {
        record.version = unusual() ? input_.ConsumeIntegral<std::uint32_t>()
                                   : static_cast<std::uint32_t>(kCurrentREALControlVersion);
        record.name = text();
        record.superclassName = unusual() ? text() : nullptr;
        record.dataSize = size();
        record.forSystemUse = unusual() ? input_.ConsumeIntegral<std::size_t>() : 0;
        record.constructor = code();
        record.destructor = code();
        record.flags = flags();
        table(record.properties, record.propertyCount,
              [this](PropertyDefinition& entry) { property(entry); });
        table(record.methods, record.methodCount,
              [this](MethodDefinition& entry) { method(entry); });
        table(record.events, record.eventCount, [this](EventDefinition& entry) {
            entry.declaration = text();
            attributes(entry.attributes, entry.attributeCount);
        });
        opaqueTable(record.eventInstances, record.eventInstanceCount);
        attributes(record.attributes, record.attributeCount);
        table(record.constants, record.constantCount, [this](ConstantDefinition& entry) {
            entry.declaration = text();
            attributes(entry.attributes, entry.attributeCount);
        });
        table(record.sharedProperties, record.sharedPropertyCount,
              [this](PropertyDefinition& entry) { property(entry); });
        table(record.sharedMethods, record.sharedMethodCount,
              [this](MethodDefinition& entry) { method(entry); });
        opaqueTable(record.delegates, record.delegateCount);
        opaqueTable(record.enums, record.enumCount);
    }

  private:
    bool unusual() { return input_.ConsumeBool(); }

    // One of `options` choices, 0 when the input has run out.
    int choice(int options) { return input_.ConsumeIntegralInRange(0, options - 1); }

    template <typename T, std::size_t N> T pick(const T (&list)[N]) {
        return list[input_.ConsumeIntegralInRange<std::size_t>(0, N - 1)];
    }

    template <typename T> T* allocate(std::size_t count) { return blocks_.allocate<T>(count); }

    const char* text() {
        const int kind = choice(16);
        if (kind < 4) {
            return pick(kKnownTexts);
        }
        if (kind < 7) {
            return nullptr;
        }
        if (kind == 7) {
            // Longer than a diagnostic line, made once.
            static const std::string kLong(5000, 'x');
            return kLong.c_str();
        }
        // A newline would split the diagnostic line it is printed in.
        std::string bytes = input_.ConsumeRandomLengthString(40);
        std::replace(bytes.begin(), bytes.end(), '\n', ' ');
        return texts_.emplace_back(std::move(bytes)).c_str();
    }

    CodeAddress code() {
        switch (choice(3)) {
        case 0:
            return codeAddress(&doNothing);
        case 1:
            return StandardAccessor;
        default:
            return nullptr;
        }
    }

    std::uint32_t flags() {
        static constexpr std::uint32_t kKnown[] = {kDefaultMemberFlags,
                                                   0x0,
                                                   ConsoleSafeFlag,
                                                   0x388,
                                                   0x30a,
                                                   0x30c,
                                                   0x404,
                                                   0x26,
                                                   0x40084,
                                                   0xc,
                                                   LegacyConsoleSafeFlag,
                                                   LegacyConsoleSafeFlag | 0x308};
        return unusual() ? input_.ConsumeIntegral<std::uint32_t>() : pick(kKnown);
    }

    // A data size or offset: mostly small, sometimes any 64-bit value.
    std::size_t size() {
        return unusual() ? input_.ConsumeIntegral<std::size_t>()
                         : input_.ConsumeIntegralInRange<std::size_t>(0, 64);
    }

    // A count for a table that will be allocated, within the budget: mostly
    // small, now and then at or past a check limit.
    std::size_t allocatedCount() {
        static constexpr std::size_t kNearLimits[] = {999, 1000, 1001, 1999, 2000, 2001};
        std::size_t count = 0;
        const int kind = choice(16);
        if (kind < 12) {
            count = input_.ConsumeIntegralInRange<std::size_t>(0, 4);
        } else if (kind < 14) {
            count = input_.ConsumeIntegralInRange<std::size_t>(5, 64);
        } else if (kind == 14) {
            count = pick(kNearLimits);
        } else {
            count = input_.ConsumeIntegralInRange<std::size_t>(0, kLongestTable);
        }
        if (count > budget_) {
            count = budget_;
        }
        budget_ -= count;
        return count;
    }

    // A count for a null table: often none, else anything at all.
    std::size_t nullTableCount() {
        switch (choice(3)) {
        case 0:
            return 0;
        case 1:
            return input_.ConsumeIntegralInRange<std::size_t>(1, 3);
        default:
            return input_.ConsumeIntegral<std::size_t>();
        }
    }

    template <typename T, typename Fill>
    void table(T*& entries, std::size_t& count, const Fill& fill) {
        if (choice(3) == 0) {
            entries = nullptr;
            count = nullTableCount();
            return;
        }
        count = allocatedCount();
        entries = allocate<T>(count);
        for (std::size_t i = 0; i < count; ++i) {
            fill(entries[i]);
        }
    }

    // Tables whose entries have the host's layout; the plug-in never reads them.
    void opaqueTable(void*& entries, std::size_t& count) {
        if (choice(3) != 2) {
            entries = nullptr;
            count = nullTableCount();
            return;
        }
        count = allocatedCount();
        entries = allocate<std::uint64_t>(count * 2);
    }

    void attributes(AttributeEntry*& entries, std::size_t& count) {
        table(entries, count, [this](AttributeEntry& entry) {
            entry.name = text();
            entry.value = unusual() ? text() : "";
        });
    }

    void method(MethodDefinition& entry) {
        entry.function = unusual() ? nullptr : codeAddress(&doNothing);
        entry.assignFunction = unusual() ? codeAddress(&doNothing) : nullptr;
        entry.declaration = text();
        entry.flags = flags();
        attributes(entry.attributes, entry.attributeCount);
    }

    void property(PropertyDefinition& entry) {
        if (choice(8) == 7) {
            entry = debuggingProperty();
            entry.flags = flags();
            return;
        }
        entry.name = text();
        entry.type = unusual() ? text() : "Integer";
        entry.flags = flags();
        entry.getter = code();
        entry.setter = code();
        entry.dataOffset = size();
        entry.editor = unusual() ? allocate<std::uint64_t>(1) : nullptr;
        if (choice(4) == 3) {
            entry.enumCount = allocatedCount();
            entry.enumEntries = allocate<std::uint64_t>(entry.enumCount * 2);
        } else {
            entry.enumEntries = nullptr;
            entry.enumCount = nullTableCount();
        }
        attributes(entry.attributes, entry.attributeCount);
    }

    FuzzedDataProvider& input_;
    std::size_t budget_ = kEntryBudget;
    std::deque<std::string> texts_;
    fuzzed::Blocks blocks_;
};

bool startsWith(const std::string& line, const char* start) {
    return line.compare(0, std::strlen(start), start) == 0;
}

// Lines registration may write: the checks' errors and warnings, the
// console-safety warnings and, with the switch on, the loading line.
bool expectedLine(const std::string& line) {
    return line.size() < kDiagnosticBufferSize &&
           (startsWith(line, "Error: ") || startsWith(line, "Warning: ") ||
            startsWith(line, "ZQV Debug: Console-safe ") || startsWith(line, "Loading "));
}

bool showLines = false;

// The plug-in's description with no class to register: the checks read its
// class-name suffix.
constexpr PluginDescription kNoClasses = [] {
    PluginDescription description = kPluginDescription;
    description.classes = {};
    return description;
}();

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    showLines = std::getenv("ZQVFUZZ_SHOW_LINES") != nullptr;
    // The plug-in's lines are captured during each run; sanitizer reports go
    // to the real standard error all the same.
    startFuzzReports("definition_checks_fuzzer");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    zqvhost::HostConfig config;
    config.version = fuzzedHostVersion(input);
    config.inRuntime = input.ConsumeBool();
    const bool debug = input.ConsumeBool();

    ClassDefinition record{};
    RecordBuilder builder(input);
    builder.build(record);
    const ClassDefinition before = record;

    std::vector<std::string> lines;
    std::size_t registeredBefore = 0;
    {
        zqvhost::DiagnosticCapture capture;
        resetStartupState();
        zqvhost::host().reset(config);
        setDebugEnabled(debug ? 1 : 0);
        startPlugin(&zqvhost::SubstituteHost::resolve, kNoClasses);
        registeredBefore = zqvhost::host().registered().size();
        registerClass(&record);
        lines = capture.lines();
    }

    for (const std::string& line : lines) {
        if (showLines) {
            showFuzzLine(line);
        }
        if (!expectedLine(line)) {
            fuzzFinding("unexpected diagnostic line: " + line.substr(0, 200));
        }
    }
    const auto& registered = zqvhost::host().registered();
    if (registered.size() != registeredBefore + 1 ||
        registered.back().record != hostRecord(&record)) {
        fuzzFinding("the record did not reach the host");
    }
    if (record.version != static_cast<std::uint32_t>(sdkLevel)) {
        fuzzFinding("the record does not carry the negotiated level");
    }
    if (record.dataSize % 16 != 0 ||
        (before.dataSize <= ~std::size_t{0} - 15 && record.dataSize < before.dataSize)) {
        fuzzFinding("the data size is not padded");
    }
    // Registration changes the version, the data size and flag words only.
    ClassDefinition unchanged = record;
    unchanged.version = before.version;
    unchanged.dataSize = before.dataSize;
    unchanged.flags = before.flags;
    if (std::memcmp(&unchanged, &before, kRecordBytes) != 0) {
        fuzzFinding("registration changed the record beyond version, size and flags");
    }

    resetStartupState();
    zqvhost::host().reset();
    return 0;
}
