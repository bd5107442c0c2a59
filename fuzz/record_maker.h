// One class record made from a fuzzer's input, its tables made as
// fuzzed_tables.h makes them, and what the host must read of it: the record
// walk checks that, the record reports write out what the host read.
#pragma once

#include "fuzz_support.h"
#include "fuzzed_tables.h"

#include "host/substitute_host.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace fuzzed {

// Turns fuzzer bytes into a class record and remembers what a correct reader must find in it.
// make() fills the record and stores one expected count per table, and check() then holds a host
// snapshot against those counts. make() has to run first, since until then every expected count is
// zero.
class RecordMaker {
  public:
    // `entryBudget`: the entries the input may allocate over all its tables.
    RecordMaker(FuzzedDataProvider& input, std::size_t entryBudget) : t_(input, entryBudget) {}

    // The tables left null or past the limit with a count.
    std::size_t unread() const { return t_.unread; }

    void make(ClassDefinition& record) {
        FuzzedDataProvider& input = t_.input();
        // Each field takes its bytes from the input in this order, so moving, adding or dropping a
        // step changes the record that a saved input reproduces.
        record.version = input.ConsumeIntegral<std::uint32_t>();
        record.name = t_.text();
        record.superclassName = t_.text();
        record.dataSize = input.ConsumeIntegral<std::size_t>();
        // The bool gives the zero case its own branch; when it is false no integer is consumed and
        // the later fields start earlier in the input.
        record.forSystemUse = input.ConsumeBool() ? input.ConsumeIntegral<std::size_t>() : 0;
        record.constructor = t_.code();
        record.destructor = t_.code();
        record.flags = input.ConsumeIntegral<std::uint32_t>();
        const auto property = [this](PropertyDefinition& p) { t_.property(p); };
        const auto method = [this](MethodDefinition& m) { t_.method(m); };
        // The value returned by each table call is the number of entries the host should read,
        // which check() compares with the size of the matching snapshot list.
        expect_.properties =
            t_.table(record.properties, record.propertyCount, CheckLimit, property);
        expect_.methods = t_.table(record.methods, record.methodCount, CheckLimit, method);
        expect_.events = t_.table(record.events, record.eventCount, CheckLimit,
                                  [this](EventDefinition& e) { e.declaration = t_.text(); });
        // Constants have a limit of their own, and it must be the one readInstanceMembers()
        // applies, or check() would expect the wrong count.
        expect_.constants = t_.table(record.constants, record.constantCount, kConstantCheckLimit,
                                     [this](ConstantDefinition& c) { c.declaration = t_.text(); });
        expect_.sharedProperties =
            t_.table(record.sharedProperties, record.sharedPropertyCount, CheckLimit, property);
        expect_.sharedMethods =
            t_.table(record.sharedMethods, record.sharedMethodCount, CheckLimit, method);
        expect_.eventInstances = t_.opaque(record.eventInstances, record.eventInstanceCount);
        expect_.attributes = t_.counted(record.attributes, record.attributeCount);
        expect_.delegates = t_.opaque(record.delegates, record.delegateCount);
        expect_.enums = t_.opaque(record.enums, record.enumCount);
    }

    // Compares counts and fault lines only; the contents of the entries are not compared.
    void check(const zqvhost::ClassSnapshot& s) const {
        const auto same = [](std::size_t read, std::size_t expected, const char* table) {
            if (read != expected) {
                fuzzFinding(std::string("the host read ") + std::to_string(read) + " entries of " +
                            table + ", not " + std::to_string(expected));
            }
        };
        same(s.members.properties.size(), expect_.properties, "properties");
        same(s.members.methods.size(), expect_.methods, "methods");
        same(s.members.events.size(), expect_.events, "events");
        same(s.members.constants.size(), expect_.constants, "constants");
        same(s.members.sharedProperties.size(), expect_.sharedProperties, "sharedProperties");
        same(s.members.sharedMethods.size(), expect_.sharedMethods, "sharedMethods");
        same(s.eventInstanceCount, expect_.eventInstances, "eventInstances");
        same(s.attributeCount, expect_.attributes, "attributes");
        same(s.delegateCount, expect_.delegates, "delegates");
        same(s.enumCount, expect_.enums, "enums");
        // The host writes one line per refused table, so one null table with a count of 3 and one
        // table past its limit must give exactly two. A null table with a count of zero gives
        // none.
        if (s.members.recordFaults.size() != unread()) {
            fuzzFinding("the host reported " + std::to_string(s.members.recordFaults.size()) +
                        " tables not read, not " + std::to_string(unread()));
        }
        for (const std::string& line : s.members.recordFaults) {
            // With a start position of 0, rfind can match only at the beginning, which makes this
            // a prefix test.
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

    fuzzed::Tables t_;
    Expected expect_;
};

} // namespace fuzzed
