// A small pool of module records made from a fuzzer's input, each allocated
// only as long as its version's extent, with tables made as fuzzed_tables.h
// makes them, and held tables whose entries are null or point into pools of
// modules, classes and controls: so modules hold themselves, hold one another
// in loops and diamonds, and chain past the host's nesting limit. The module
// tree checks how the host registers the first of them, the module reports
// write out what it registered.
#pragma once

#include "fuzzed_tables.h"

#include "host/substitute_host.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

namespace fuzzed {

using zqvhost::kModuleNestingLimit;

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
    // `entryBudget`: the entries the input may allocate over all its tables.
    PoolMaker(FuzzedDataProvider& input, std::size_t entryBudget)
        : t_(input, entryBudget), input_(input) {}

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

// Hands the pool's first module to PluginRegisterModule as a plug-in does, on
// a fresh host that fills in its own object header. Reset the host before the
// maker goes: its records go with it.
inline void registerFirstModule(const PoolMaker& maker) {
    zqvhost::HostConfig config;
    config.systemUse = zqvhost::kOwnHeaderSize;
    zqvhost::host().reset(config);
    // The entry point's own signature: the record as the host reads it.
    using RegisterModule = entry_point_signatures::PluginRegisterModule*;
    reinterpret_cast<RegisterModule>(zqvhost::SubstituteHost::resolve("PluginRegisterModule"))(
        reinterpret_cast<xojo::ModuleDefinition*>(maker.modules.front().record));
}

} // namespace fuzzed
