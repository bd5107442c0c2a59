// What start-up left in the host, as the child that ran it hands it to the
// parent: the records registered, as the host read them, and what the
// plug-in did to the host on the way. The parent lists, lints and plans from
// this alone; the addresses in it are the child's, used only as opaque
// values (which slot holds code, which accessor is the standard one).
#pragma once

#include "host/substitute_host.h"
#include "tools/zqvhost/run/database_session.h"

#include <nlohmann/json.hpp>

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace zqvhost {

struct HostSnapshot {
    Registered registered;
    std::vector<std::string> lines;     // diagnostic lines written
    std::map<std::string, int> lookups; // look-ups by name
    std::vector<std::string> unknownTypes;
    std::vector<ReferenceCount> unreleased; // references held when start-up ended
    std::vector<MisuseSeen> misuse;
    // The background tasks still registered when start-up ended, which stay
    // so until the library unloads: "background task 1 (every 60 ticks)".
    std::vector<std::string> backgroundTasks;
};

// Every record the host of this process holds now, the database listing too.
Registered registeredInHost();

// What the host of this process holds now; `lines` as given.
HostSnapshot takeHostSnapshot(std::vector<std::string> lines);

nlohmann::json toJson(const HostSnapshot& snapshot);
HostSnapshot hostSnapshotFromJson(const nlohmann::json& json);

} // namespace zqvhost
