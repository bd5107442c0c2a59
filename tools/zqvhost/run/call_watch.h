// What a call into the plug-in did to the host, worked out in one place and
// kept as data: each reference the plug-in took or let go of (by kind and
// id), each misuse by kind, each look-up, each entry point called, each
// exception raised and each name pluginObjectType knew no class by. The
// exercise, the fault matrix and database sessions watch their calls with
// it; the reports (report/) put what it found into words.
#pragma once

#include "host/substitute_host.h"

#include <nlohmann/json.hpp>

#include <cstddef>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zqvhost {

// What the host says of an exception it caught of a type it does not know.
inline constexpr const char* kUnknownException = "an exception of a type the host does not know";

// A Text value's references count as a string's do; a record is one the
// plug-in must give back once (string data, Text data, a connection dialog).
enum class ReferenceKind { String, Object, Text, Record };

// The references the plug-in held on one of the host's strings or objects
// before a call and after it.
struct ReferenceCount {
    ReferenceKind kind = ReferenceKind::String;
    int id = 0;
    std::string what;   // a string's bytes, an object's class
    int before = 0;     // references held before the call
    int after = 0;      // and when it ended
    std::string madeIn; // the hook the string or object was made in, or empty

    bool operator==(const ReferenceCount&) const = default;
};

// A misuse the host saw, of kind `kind`, in the host's words, and the hook
// it happened in (empty outside one).
struct MisuseSeen {
    Misuse kind = Misuse::Other;
    std::string text;
    std::string in;

    bool operator==(const MisuseSeen&) const = default;
};

// An exception the plug-in raised into the host.
struct RaisedSeen {
    std::string className;
    std::optional<std::string> message; // nullopt: nil message
    std::optional<std::int64_t> errorNumber;
};

struct CallRecord {
    std::vector<std::string> asked;  // every look-up, in order
    std::vector<std::string> called; // entry points called, each once, in order of name
    // Every string and object the call made, and every other whose count
    // it changed or that is held when it ended, in the host's order
    // (strings, then objects).
    std::vector<ReferenceCount> references;
    std::vector<MisuseSeen> misuse;
    std::vector<RaisedSeen> raised;
    // Names pluginObjectType was asked for and knew no class by, each once.
    std::vector<std::string> unknownTypes;
    // The events raised through the host's handlers, as raisedEvents()
    // shows them.
    std::vector<std::string> events;

    // The entry points looked up, each once, in order of name.
    std::vector<std::string> lookedUp() const;
    // Look-ups by name.
    std::map<std::string, int> lookups() const;
    // References the call took and did not release.
    std::vector<ReferenceCount> leftUnreleased() const;
    // Every reference held when the call ended.
    std::vector<ReferenceCount> held() const;
    // The misuse of one kind.
    std::vector<MisuseSeen> misuseOf(Misuse kind) const;
};

// Watches the host of this process from when it is made: every look-up is
// also passed on to the look-up hook that was set.
class CallWatch {
  public:
    CallWatch();
    ~CallWatch();
    CallWatch(const CallWatch&) = delete;
    CallWatch& operator=(const CallWatch&) = delete;

    // Names `hook` as the one the misuse and the strings and objects made
    // since the last mark came from.
    void markHook(const std::string& hook);
    // Stops watching and answers what the calls did.
    CallRecord finish();

  private:
    std::function<void(const std::string&)> passOn_;
    bool watching_ = true;
    CallRecord record_;
    std::size_t calls_;
    std::size_t misuse_;
    std::size_t marked_;
    std::size_t raised_;
    std::size_t unknownTypes_;
    std::size_t events_;
    std::size_t strings_;
    std::size_t objects_;
    std::size_t markedStrings_;
    std::size_t markedObjects_;
    std::map<int, int> stringsBefore_; // id -> references
    std::map<int, int> objectsBefore_;
    std::size_t texts_;
    std::map<int, int> textsBefore_;
    std::map<int, std::string> recordsBefore_; // id -> what
    std::map<int, std::string> stringMakers_;
    std::map<int, std::string> objectMakers_;
};

// Every reference the plug-in holds now.
std::vector<ReferenceCount> heldReferences();

// Every misuse the host has seen, as data.
std::vector<MisuseSeen> misuseSeen();

// A record as a child hands it to its parent, and back.
nlohmann::json toJson(const CallRecord& record);
CallRecord callRecordFromJson(const nlohmann::json& json);
void to_json(nlohmann::json& json, const ReferenceCount& count);
void from_json(const nlohmann::json& json, ReferenceCount& count);
void to_json(nlohmann::json& json, const MisuseSeen& misuse);
void from_json(const nlohmann::json& json, MisuseSeen& misuse);

} // namespace zqvhost
