/*
 * Finds what a call did by comparing the host's state before and after it. A CallWatch notes on
 * construction how long each of the host's logs is and which references are held; markHook assigns
 * what was added since the last mark to a hook, and finish gathers the rest into a CallRecord.
 * This works only while the logs keep their order and do not shrink during a watch. heldReferences
 * and misuseSeen read the host's present state without a watch, and the JSON functions turn
 * records into data and back.
 */
#include "tools/zqvhost/run/call_watch.h"

#include "tools/zqvhost/run/event_handlers.h"

#include <algorithm>
#include <set>

namespace zqvhost {

namespace {

// Records with no references are left out, which countIn reads back as 0.
template <typename Record> std::map<int, int> referencesOf(const std::vector<Record>& records) {
    std::map<int, int> counts;
    for (const auto& record : records) {
        if (record->pluginReferences != 0) {
            counts[record->id] = record->pluginReferences;
        }
    }
    return counts;
}

// An id made after the counts were taken is not in the map, so it counts as 0 before the call.
int countIn(const std::map<int, int>& counts, int id) {
    const auto found = counts.find(id);
    return found != counts.end() ? found->second : 0;
}

// Empty for anything made before the watch began or after the last mark.
std::string makerOf(const std::map<int, std::string>& makers, int id) {
    const auto found = makers.find(id);
    return found != makers.end() ? found->second : std::string();
}

} // namespace

// The set both sorts and drops repeats: look-ups of b, a, b give a, b.
std::vector<std::string> CallRecord::lookedUp() const {
    const std::set<std::string> names(asked.begin(), asked.end());
    return {names.begin(), names.end()};
}

// Look-ups of b, a, b give a: 1 and b: 2.
std::map<std::string, int> CallRecord::lookups() const {
    std::map<std::string, int> counts;
    for (const std::string& name : asked) {
        ++counts[name];
    }
    return counts;
}

// Only a rise counts: 0 to 1 or 1 to 2 is listed, while 1 to 1 and 2 to 1 are not, though held()
// lists both of those.
std::vector<ReferenceCount> CallRecord::leftUnreleased() const {
    std::vector<ReferenceCount> left;
    std::copy_if(references.begin(), references.end(), std::back_inserter(left),
                 [](const ReferenceCount& r) { return r.after > r.before; });
    return left;
}

// Includes references that were already held before the call, so this is not a list of what the
// call itself left behind.
std::vector<ReferenceCount> CallRecord::held() const {
    std::vector<ReferenceCount> out;
    std::copy_if(references.begin(), references.end(), std::back_inserter(out),
                 [](const ReferenceCount& r) { return r.after != 0; });
    return out;
}

std::vector<MisuseSeen> CallRecord::misuseOf(Misuse kind) const {
    std::vector<MisuseSeen> out;
    std::copy_if(misuse.begin(), misuse.end(), std::back_inserter(out),
                 [kind](const MisuseSeen& m) { return m.kind == kind; });
    return out;
}

// Takes the starting marks first and installs the look-up hook last. The hook holds a pointer to
// this object, so the watch must not be copied and must take the hook off before it dies. Watches
// may nest, each passing look-ups on to the one before, but they must end in reverse order, or an
// ended watch's hook would be put back.
CallWatch::CallWatch() {
    SubstituteHost& h = host();
    calls_ = h.calls().size();
    misuse_ = marked_ = h.faults().size();
    raised_ = h.raised().size();
    unknownTypes_ = h.unknownTypesAsked().size();
    events_ = raisedEvents().size();
    // Two marks with different lives: strings_ stays put so that finish can tell which strings are
    // new, while markedStrings_ moves forward with each markHook. The objects have the same pair.
    strings_ = markedStrings_ = h.strings().size();
    objects_ = markedObjects_ = h.objects().size();
    stringsBefore_ = referencesOf(h.strings());
    objectsBefore_ = referencesOf(h.objects());
    texts_ = h.texts().size();
    textsBefore_ = referencesOf(h.texts());
    // The description is kept along with the id, because a record given back during the call is no
    // longer in the host's list when finish has to name it.
    for (const SubstituteHost::HeldRecord& record : h.heldRecords()) {
        recordsBefore_[record.id] = record.what;
    }
    passOn_ = h.config().onLookup;
    h.config().onLookup = [this](const std::string& name) {
        record_.asked.push_back(name);
        if (passOn_) {
            passOn_(name);
        }
    };
}

// Restores the earlier hook only if finish has not done so; doing it again could overwrite a hook
// set in the meantime.
CallWatch::~CallWatch() {
    if (watching_) {
        host().config().onLookup = passOn_;
    }
}

// To be called after the hook has run, since it looks backwards. The first mark also takes in
// whatever happened between the start of the watch and that hook.
void CallWatch::markHook(const std::string& hook) {
    SubstituteHost& h = host();
    // misuses() and faults() are read as parallel lists: the same index gives the kind and the
    // text of one misuse.
    for (std::size_t i = marked_; i < h.faults().size(); ++i) {
        record_.misuse.push_back({h.misuses()[i], h.faults()[i], hook});
    }
    marked_ = h.faults().size();
    for (std::size_t i = markedStrings_; i < h.strings().size(); ++i) {
        stringMakers_[h.strings()[i]->id] = hook;
    }
    markedStrings_ = h.strings().size();
    for (std::size_t i = markedObjects_; i < h.objects().size(); ++i) {
        objectMakers_[h.objects()[i]->id] = hook;
    }
    markedObjects_ = h.objects().size();
}

// Good for one call, as the record is moved out at the end. Look-ups stop being recorded before
// anything is gathered.
CallRecord CallWatch::finish() {
    SubstituteHost& h = host();
    if (watching_) {
        h.config().onLookup = passOn_;
        watching_ = false;
    }
    // Whatever came after the last mark belongs to no hook, so its hook name is left empty.
    for (std::size_t i = marked_; i < h.faults().size(); ++i) {
        record_.misuse.push_back({h.misuses()[i], h.faults()[i], {}});
    }
    marked_ = h.faults().size();
    std::set<std::string> called;
    for (std::size_t i = calls_; i < h.calls().size(); ++i) {
        // Keeps the part before the first parenthesis, so "f(1)" and "f(2)" both become "f" and
        // are listed once. An entry without a parenthesis is kept whole.
        called.insert(h.calls()[i].substr(0, h.calls()[i].find('(')));
    }
    record_.called.assign(called.begin(), called.end());
    for (std::size_t i = raised_; i < h.raised().size(); ++i) {
        const RaisedException& raised = h.raised()[i];
        record_.raised.push_back({raised.className, raised.message, raised.errorNumber});
    }
    // Copies from the starting mark to the end, so the list must not have become shorter since the
    // watch began.
    record_.events.assign(raisedEvents().begin() + static_cast<std::ptrdiff_t>(events_),
                          raisedEvents().end());
    record_.unknownTypes.assign(h.unknownTypesAsked().begin() +
                                    static_cast<std::ptrdiff_t>(unknownTypes_),
                                h.unknownTypesAsked().end());
    for (std::size_t i = 0; i < h.strings().size(); ++i) {
        const StringRecord* string = h.strings()[i].get();
        const int before = countIn(stringsBefore_, string->id);
        // Three reasons to list a string: its count changed (2 to 0), it is still held (1 to 1),
        // or it is new, even if it was released again (0 to 0). An old string that was unheld
        // before and after is skipped. The test for new goes by position, so it needs released
        // strings to keep their place in the host's list.
        if (before != string->pluginReferences || string->pluginReferences != 0 || i >= strings_) {
            record_.references.push_back({ReferenceKind::String, string->id, string->bytes, before,
                                          string->pluginReferences,
                                          makerOf(stringMakers_, string->id)});
        }
    }
    for (std::size_t i = 0; i < h.objects().size(); ++i) {
        const ObjectRecord* object = h.objects()[i].get();
        const int before = countIn(objectsBefore_, object->id);
        if (before != object->pluginReferences || object->pluginReferences != 0 || i >= objects_) {
            record_.references.push_back({ReferenceKind::Object, object->id, object->className,
                                          before, object->pluginReferences,
                                          makerOf(objectMakers_, object->id)});
        }
    }
    // Texts follow the same rule, but markHook does not track them, so their maker stays empty.
    for (std::size_t i = 0; i < h.texts().size(); ++i) {
        const StringRecord* text = h.texts()[i].get();
        const int before = countIn(textsBefore_, text->id);
        if (before != text->pluginReferences || text->pluginReferences != 0 || i >= texts_) {
            record_.references.push_back(
                {ReferenceKind::Text, text->id, text->bytes, before, text->pluginReferences, {}});
        }
    }
    // Starts with the records held before the call and strikes out those still held; what remains
    // was given back. With 4 held before and 4 and 5 held now, 4 is listed as 1 to 1 and 5 as 0 to
    // 1; had 4 been released, it would be 1 to 0. A record both taken and given back during the
    // call leaves no entry.
    std::map<int, std::string> gone = recordsBefore_;
    for (const SubstituteHost::HeldRecord& held : h.heldRecords()) {
        const bool before = gone.erase(held.id) != 0;
        record_.references.push_back(
            {ReferenceKind::Record, held.id, held.what, before ? 1 : 0, 1, {}});
    }
    for (const auto& [id, what] : gone) {
        record_.references.push_back({ReferenceKind::Record, id, what, 1, 0, {}});
    }
    // The move is written out because record_ is a member, which a plain return would copy.
    return std::move(record_);
}

// There is no earlier state to compare with, so before is 0 throughout and each entry looks as if
// it had been taken from nothing.
std::vector<ReferenceCount> heldReferences() {
    std::vector<ReferenceCount> held;
    for (const auto& string : host().strings()) {
        if (string->pluginReferences != 0) {
            held.push_back({ReferenceKind::String,
                            string->id,
                            string->bytes,
                            0,
                            string->pluginReferences,
                            {}});
        }
    }
    for (const auto& object : host().objects()) {
        if (object->pluginReferences != 0) {
            held.push_back({ReferenceKind::Object,
                            object->id,
                            object->className,
                            0,
                            object->pluginReferences,
                            {}});
        }
    }
    for (const auto& text : host().texts()) {
        if (text->pluginReferences != 0) {
            held.push_back(
                {ReferenceKind::Text, text->id, text->bytes, 0, text->pluginReferences, {}});
        }
    }
    for (const SubstituteHost::HeldRecord& record : host().heldRecords()) {
        held.push_back({ReferenceKind::Record, record.id, record.what, 0, 1, {}});
    }
    return held;
}

// Goes through the host's whole list, not just what a watch covers, and so cannot name a hook.
std::vector<MisuseSeen> misuseSeen() {
    std::vector<MisuseSeen> seen;
    for (std::size_t i = 0; i < host().faults().size(); ++i) {
        seen.push_back({host().misuses()[i], host().faults()[i], {}});
    }
    return seen;
}

// The bytes go as a binary value because a string's contents need not be valid UTF-8. The JSON
// must therefore travel in a form that keeps binary values, such as CBOR; after a trip through
// JSON text, get_binary in from_json would throw.
void to_json(nlohmann::json& j, const ReferenceCount& r) {
    j = {{"kind", static_cast<int>(r.kind)},
         {"id", r.id},
         {"what", nlohmann::json::binary(std::vector<std::uint8_t>(r.what.begin(), r.what.end()))},
         {"before", r.before},
         {"after", r.after},
         {"madeIn", r.madeIn}};
}

void from_json(const nlohmann::json& j, ReferenceCount& r) {
    const int kind = j.at("kind").get<int>();
    // A number outside the enum becomes Object instead of an invalid value. The upper bound is
    // Record, so a kind added after it needs this test changed too.
    r.kind = kind >= 0 && kind <= static_cast<int>(ReferenceKind::Record)
                 ? static_cast<ReferenceKind>(kind)
                 : ReferenceKind::Object;
    r.id = j.at("id").get<int>();
    const auto& bytes = j.at("what").get_binary();
    r.what.assign(bytes.begin(), bytes.end());
    r.before = j.at("before").get<int>();
    r.after = j.at("after").get<int>();
    r.madeIn = j.at("madeIn").get<std::string>();
}

void to_json(nlohmann::json& j, const MisuseSeen& m) {
    j = {{"kind", m.kind}, {"text", m.text}, {"in", m.in}};
}

void from_json(const nlohmann::json& j, MisuseSeen& m) {
    m.kind = j.at("kind").get<Misuse>();
    m.text = j.at("text").get<std::string>();
    m.in = j.at("in").get<std::string>();
}

// Exceptions are written out by hand so that a missing message or error number becomes null, which
// keeps a nil message apart from an empty one.
nlohmann::json toJson(const CallRecord& r) {
    nlohmann::json raised = nlohmann::json::array();
    for (const RaisedSeen& each : r.raised) {
        raised.push_back(
            {{"class", each.className},
             {"message", each.message ? nlohmann::json(*each.message) : nlohmann::json(nullptr)},
             {"errorNumber",
              each.errorNumber ? nlohmann::json(*each.errorNumber) : nlohmann::json(nullptr)}});
    }
    return {{"asked", r.asked},   {"called", r.called}, {"references", r.references},
            {"misuse", r.misuse}, {"raised", raised},   {"unknownTypes", r.unknownTypes},
            {"events", r.events}};
}

// The keys must match those toJson writes: at() throws if one is missing, so an incomplete record
// is refused, not filled with defaults.
CallRecord callRecordFromJson(const nlohmann::json& j) {
    CallRecord r;
    r.asked = j.at("asked").get<std::vector<std::string>>();
    r.called = j.at("called").get<std::vector<std::string>>();
    r.references = j.at("references").get<std::vector<ReferenceCount>>();
    r.misuse = j.at("misuse").get<std::vector<MisuseSeen>>();
    for (const nlohmann::json& each : j.at("raised")) {
        RaisedSeen raised;
        raised.className = each.at("class").get<std::string>();
        // Null leaves the optional empty, the reverse of what toJson does.
        if (!each.at("message").is_null()) {
            raised.message = each.at("message").get<std::string>();
        }
        if (!each.at("errorNumber").is_null()) {
            raised.errorNumber = each.at("errorNumber").get<std::int64_t>();
        }
        r.raised.push_back(std::move(raised));
    }
    r.unknownTypes = j.at("unknownTypes").get<std::vector<std::string>>();
    r.events = j.at("events").get<std::vector<std::string>>();
    return r;
}

} // namespace zqvhost
