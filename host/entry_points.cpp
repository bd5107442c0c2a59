// The table the resolver answers from, made of the platform's rows the host
// offers, what the host knows of each entry point, and the resolver.
#include "host/substitute_host.h"
#include "host/value_entry_points.h"

#include "host/database_host.h"

#include "platform/xojo_types.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <optional>
#include <type_traits>

namespace zqvhost {

namespace {

struct EntryPoint {
    const char* name;
    void* address;
};

template <typename Function> void* address(Function* function) {
    return reinterpret_cast<void*>(function);
}

// The table is made from the platform's rows marked Offered, so such a row
// without its implementation in `entry` does not link, and an implementation
// there with no such row has no declaration, which does not compile
// (-Wmissing-declarations).
#define ZQV_ENTRY_POINT_ROW(name, R, params, kind, release, offered)                               \
    ZQV_IF_OFFERED(offered, {#name, address(entry::name)}, )
const std::vector<EntryPoint>& entryPoints() {
    static const std::vector<EntryPoint> table = {ZQV_PLATFORM_ENTRY_POINTS(ZQV_ENTRY_POINT_ROW)};
    return table;
}
#undef ZQV_ENTRY_POINT_ROW

// Each implementation has the signature its row gives.
#define ZQV_CHECK_SIGNATURE(name, R, params, kind, release, offered)                               \
    ZQV_IF_OFFERED(offered, static_assert(std::is_same_v<decltype(&entry::name), R(*) params>);)
ZQV_PLATFORM_ENTRY_POINTS(ZQV_CHECK_SIGNATURE)
#undef ZQV_CHECK_SIGNATURE

} // namespace

const std::vector<std::string>& entryPointNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> list;
        for (const EntryPoint& entry : entryPoints()) {
            list.emplace_back(entry.name);
        }
        return list;
    }();
    return names;
}

bool offersEntryPoint(const std::string& name) {
    const std::vector<std::string>& names = entryPointNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

std::vector<std::string> notOffered(const std::vector<std::string>& lookedUp) {
    std::vector<std::string> names;
    for (const std::string& name : lookedUp) {
        if (!offersEntryPoint(name) && !macOnlyEntryPoint(name) &&
            std::find(names.begin(), names.end(), name) == names.end()) {
            names.push_back(name);
        }
    }
    return names;
}

bool macOnlyEntryPoint(const std::string& name) {
    const EntryPointFacts* facts = entryPointFacts(name);
    return facts != nullptr && facts->target == EntryPointTarget::AppleOnly;
}

namespace {

constexpr std::string_view kFrameworkFunctionPrefix = "framework function `";

} // namespace

std::string frameworkFunctionAsk(const std::string& declaration) {
    return std::string(kFrameworkFunctionPrefix) + declaration + "`";
}

std::string frameworkFunctionAsked(const std::string& ask) {
    if (ask.size() > kFrameworkFunctionPrefix.size() && ask.back() == '`' &&
        ask.compare(0, kFrameworkFunctionPrefix.size(), kFrameworkFunctionPrefix) == 0) {
        return ask.substr(kFrameworkFunctionPrefix.size(),
                          ask.size() - kFrameworkFunctionPrefix.size() - 1);
    }
    return {};
}

std::string notOfferedText(const std::string& name) {
    if (macOnlyEntryPoint(name)) {
        return "asked for " + name + ", a macOS-only entry point";
    }
    if (const std::string declaration = frameworkFunctionAsked(name); !declaration.empty()) {
        return "asked for the framework function `" + declaration +
               "`, which this host does not offer";
    }
    return "asked for " + name + ", which this host does not offer";
}

const EntryPointFacts* entryPointFacts(const std::string& name) {
    for (const EntryPointFacts& facts : kEntryPointFacts) {
        if (name == facts.name) {
            return &facts;
        }
    }
    return nullptr;
}

namespace {

// The offered entry points whose facts have `kind`.
std::vector<std::string> offeredOfKind(unsigned kind) {
    std::vector<std::string> names;
    for (const std::string& name : entryPointNames()) {
        if (const EntryPointFacts* facts = entryPointFacts(name);
            facts != nullptr && (facts->kind & kind) != 0) {
            names.push_back(name);
        }
    }
    return names;
}

} // namespace

const std::vector<std::string>& newReferenceEntryPoints() {
    static const std::vector<std::string> names = offeredOfKind(kNewReference);
    return names;
}

const std::vector<std::string>& releaseEntryPoints() {
    static const std::vector<std::string> names = offeredOfKind(kReleasesReference);
    return names;
}

bool entryPointMayFail(const std::string& name) {
    const EntryPointFacts* facts = entryPointFacts(name);
    return facts != nullptr && (facts->kind & kMayFail) != 0;
}

bool broughtByARelease(const std::string& name) {
    const EntryPointFacts* facts = entryPointFacts(name);
    return facts != nullptr && facts->release != nullptr && (facts->kind & kReleasesReference) == 0;
}

HostClassRef frameworkClassRef(std::size_t row) {
    // One byte per framework class stands for it: its address is the reference.
    static unsigned char frameworkClasses[std::size(xojo_types::kFrameworkClasses)];
    return reinterpret_cast<HostClassRef>(&frameworkClasses[row]);
}

std::optional<std::size_t> frameworkClassRow(HostClassRef classRef) {
    const auto* first = reinterpret_cast<const unsigned char*>(frameworkClassRef(0));
    const auto* ref = reinterpret_cast<const unsigned char*>(classRef);
    for (std::size_t row = 0; row < std::size(xojo_types::kFrameworkClasses); ++row) {
        if (ref == first + row) {
            return row;
        }
    }
    return std::nullopt;
}

std::string nameText(const char* name) {
    return name != nullptr ? quoted(name) : "null";
}

const std::set<std::string>& standardExceptionClasses() {
    static const std::set<std::string> classes = {
        "RuntimeException",     "OutOfMemoryException", "OutOfBoundsException",
        "IllegalCastException", "NilObjectException",   "UnsupportedOperationException"};
    return classes;
}

void* SubstituteHost::resolve(const char* name) {
    SubstituteHost& self = instance();
    const auto held = self.lock();
    const std::string key = name != nullptr ? name : "";
    ++self.lookups_[key];
    if (self.config_.onLookup) {
        self.config_.onLookup(key);
    }
    if (self.config_.missing.count(key) != 0) {
        return nullptr;
    }
    for (const EntryPoint& entry : entryPoints()) {
        if (key == entry.name) {
            return entry.address;
        }
    }
    return nullptr;
}

} // namespace zqvhost
