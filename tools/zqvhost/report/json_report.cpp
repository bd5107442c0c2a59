/*
 * Puts the findings of a run into one JSON document and returns it as indented text. jsonReport
 * fills in the keys, leaving the larger parts to the toJson overloads, which in turn use the small
 * helpers for properties and methods. Some keys are written only when their option was set or
 * there is something to tell, so a reader of the document must allow for their absence. The text
 * is made in jsonText at the very end.
 */
#include "tools/zqvhost/report/json_report.h"

#include "tools/zqvhost/report/call_report.h"
#include "tools/zqvhost/report/database_report.h"
#include "tools/zqvhost/report/explore_report.h"
#include "tools/zqvhost/report/module_report.h"
#include "tools/zqvhost/report/plugin_report.h"

namespace zqvhost {

namespace {

using nlohmann::json;

// Null is tested first; then StandardAccessor serves as a marker that is compared by address, and
// every other pointer counts as "code".
const char* accessorText(const void* accessor) {
    if (accessor == nullptr) {
        return "none";
    }
    return accessor == StandardAccessor ? "stored" : "code";
}

json property(const PropertySnapshot& p) {
    return {{"name", p.name},
            {"type", p.type},
            {"flags", p.flags},
            {"getter", accessorText(p.getter)},
            {"setter", accessorText(p.setter)},
            {"offset", p.dataOffset}};
}

json method(const MethodSnapshot& m) {
    // The function pointers become booleans, so no addresses get into the document.
    json out = {{"declaration", methodDeclaration(m)},
                {"flags", m.flags},
                {"function", m.function != nullptr},
                {"assignable", m.assignFunction != nullptr}};
    return out;
}

// A module's property and method, as the document has always shown them:
// whether there is an accessor or a function, not which.
json moduleProperty(const PropertySnapshot& p) {
    // Differs from property in that the accessors are true or false instead of "stored" or "code",
    // and that there is no offset. Readers of the document depend on the two shapes staying apart.
    return {{"name", p.name},
            {"type", p.type},
            {"flags", p.flags},
            {"getter", p.getter != nullptr},
            {"setter", p.setter != nullptr}};
}

json moduleMethod(const MethodSnapshot& m) {
    return {{"declaration", methodDeclaration(m)},
            {"flags", m.flags},
            {"function", m.function != nullptr}};
}

template <typename T, typename F> json each(const std::vector<T>& items, F make) {
    // Starts as an array so that an empty vector is written as [] and not as null, which a default
    // json value would give.
    json out = json::array();
    for (const T& item : items) {
        out.push_back(make(item));
    }
    return out;
}

} // namespace

// Gives one of two shapes. A module's has neither the shared tables nor events, and its keys are
// left out instead of being written empty; classes and controls get the full set.
json toJson(const MemberTables& t, HolderKind kind) {
    if (kind == HolderKind::Module) {
        // A module has no shared members and no events.
        return {{"properties", each(t.properties, moduleProperty)},
                {"methods", each(t.methods, moduleMethod)},
                {"constants", t.constants},
                {"recordFaults", t.recordFaults}};
    }
    return {{"properties", each(t.properties, property)},
            {"methods", each(t.methods, method)},
            {"sharedProperties", each(t.sharedProperties, property)},
            {"sharedMethods", each(t.sharedMethods, method)},
            {"events", t.events},
            {"constants", t.constants},
            {"recordFaults", t.recordFaults}};
}

std::string jsonText(const json& value, int indent) {
    // The replace handler puts the Unicode replacement character in place of invalid UTF-8, where
    // the default handler would throw and lose the whole report. The false keeps other non-ASCII
    // text as it is instead of escaping it.
    return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

json toJson(const ClassSnapshot& s) {
    json out = toJson(s.members, HolderKind::Class);
    // update adds these keys beside those of the member tables, in the same object, and would
    // overwrite a key of the same name.
    out.update(
        {{"name", s.name}, {"flags", s.flags}, {"dataSize", s.dataSize}, {"version", s.version}});
    // The key is there for every class, with null for one without a superclass.
    out["superclass"] = s.superclassName ? json(*s.superclassName) : json(nullptr);
    return out;
}

json toJson(const ControlSnapshot& s) {
    json out = toJson(s.members, HolderKind::Control);
    // A control without behaviour has null under "behaviour", which sets it apart from one whose
    // behaviour fills no slots.
    out.update({{"name", s.name},
                {"flags", s.flags},
                {"flagNames", controlFlagNames(s.flags)},
                {"dataSize", s.dataSize},
                {"version", s.version},
                {"defaultWidth", s.defaultWidth},
                {"defaultHeight", s.defaultHeight},
                {"behaviour", s.hasBehaviour ? json(behaviourSlotsSet(s)) : json(nullptr)},
                {"delegates", s.delegateCount},
                {"enums", s.enumCount}});
    return out;
}

json toJson(const LintFinding& f) {
    return {{"severity", severityName(f.severity)},
            {"class", f.className},
            {"member", f.member},
            {"text", findingLine(f)}};
}

json toJson(const FaultMatrix& matrix) {
    json cases = json::array();
    // results runs parallel to cases, so index i must mean the same case in both. A case refers to
    // its member by index, and the member to its holder in the same way.
    for (std::size_t i = 0; i < matrix.cases.size(); ++i) {
        const FaultCase& fault = matrix.cases[i];
        const MemberRef& member = matrix.members[fault.member];
        json item = caseJson(matrix.results[i], matrix.timeout);
        const MemberHolder& holder = matrix.holders[member.holder];
        // The key itself is the holder's kind, so a reader has to look for the name under the key
        // for that kind. The holders in "exercise" are written likewise.
        item[holderKindName(holder.kind)] = holder.name;
        item["member"] = member.label;
        item["fault"] = faultKindName(fault.kind);
        item["entryPoint"] = fault.entryPoint.empty() ? json(nullptr) : json(fault.entryPoint);
        item["failed"] = matrix.results[i].failed();
        cases.push_back(std::move(item));
    }
    return {
        {"members", matrix.members.size()}, {"cases", std::move(cases)},
        {"failures", matrix.failures()},    {"skipped", matrix.skipped()},
        {"throwing", matrix.throwing},      {"missing", missingEntryPointsName(matrix.missing)}};
}

std::string jsonReport(const RunRequest& options, const Findings& f) {
    using nlohmann::json;
    // Made an object up front so that an empty environment is written as {} and not as null.
    json environment = json::object();
    for (const auto& [name, value] : options.environment) {
        environment[name] = value;
    }
    json document = {
        {"version", versionNumber()},
        {"library", options.library},
        {"host",
         {{"version", options.host.version},
          {"runtime", options.host.inRuntime},
          {"environment", environment},
          {"without", options.host.missing},
          {"systemUse", options.host.systemUse},
          {"events", options.host.eventHandlers ? "all" : "none"}}},
        {"interfaceLevels", f.registered.levels},
        {"diagnostics", f.startLines},
        {"unreleased", referenceLines(f.unreleased)},
        {"misuse", misuseLines(f.misuse)},
        {"status", f.status},
        {"result", resultText(f)},
        {"problems", f.problems},
    };
    if (options.package) {
        document["package"] = {{"path", options.package->path},
                               {"targets", options.package->targets},
                               {"target", options.package->target}};
    }
    json classes = json::array();
    for (const ClassSnapshot& snapshot : f.registered.classes) {
        classes.push_back(toJson(snapshot));
    }
    document["classes"] = classes;
    // Merges the top-level records into the document's own keys instead of nesting them under one.
    document.update(topLevelJson(f.registered.topLevel));
    document["controls"] =
        each(f.registered.controls, [](const ControlSnapshot& c) { return toJson(c); });
    json notOffered = json::array();
    for (const NotOfferedName& name : f.notOffered) {
        notOffered.push_back(
            {{"name", name.name}, {"lookups", name.lookups}, {"where", name.where}});
    }
    document["notOffered"] = notOffered;
    document["hostingNotes"] = f.hostingNotes;
    document["warnings"] = f.warnings;
    // The order of the tests decides: a start-up that hung is "hanging" even if text of an escaped
    // exception is present, and "crashed" is what remains for one that ended in neither way.
    document["startUp"] = {{"result", !f.startUp.ended()           ? "ok"
                                      : f.startUp.hung             ? "hanging"
                                      : !f.startUp.escaped.empty() ? "exceptionEscaped"
                                                                   : "crashed"},
                           {"askedFor", f.startUp.askedFor}};
    // From here on a key appears only when it has something to say, so its absence means that
    // nothing of the kind was recorded.
    if (!f.startUp.phase.empty()) {
        document["startUp"]["phase"] = f.startUp.phase;
    }
    if (!f.startUp.unloadCrashed.empty()) {
        document["startUp"]["unloading"] = unloadEnd(f.startUp);
    }
    if (f.startUp.wroteOnChannel) {
        document["startUp"]["wroteOnChannel"] = true;
    }
    if (!f.startUp.leftovers.empty()) {
        document["startUp"]["leftovers"] = f.startUp.leftovers;
    }
    if (f.startUp.ended()) {
        document["startUp"]["ended"] = f.startUp.endText(options.caseTimeout);
    }
    if (!f.registered.database.empty()) {
        document["database"] = toJson(f.registered.database);
    }
    if (!f.sessions.empty()) {
        document["sql"] = toJson(f.sessions);
    }
    // Tests the option and not the results, so a run that exercised no holders has an empty array,
    // while a run without the option has no key at all.
    if (options.exercise) {
        json exercised = json::array();
        for (const HolderExercise& exercise : f.exercise.holders) {
            json members = json::array();
            for (const MemberOutcome& member : exercise.members) {
                // notOffered is qualified with the namespace because the local array of that name
                // hides the function here.
                members.push_back({{"member", member.member},
                                   {"result", memberResult(member, options.caseTimeout)},
                                   {"notes", memberNotes(member, options.host)},
                                   {"wrote", member.lines},
                                   {"notOffered", zqvhost::notOffered(member.record.asked)}});
                // The entry was just appended, so members.back() is the one that gets the optional
                // keys.
                if (member.ended) {
                    members.back()["ended"] = memberEnd(member);
                }
                if (member.leaksPerCall != 0) {
                    members.back()["leaksPerCall"] = member.leaksPerCall;
                }
                if (member.wroteOnChannel) {
                    members.back()["wroteOnChannel"] = true;
                }
            }
            exercised.push_back(
                {{holderKindName(exercise.kind), exercise.name}, {"members", members}});
        }
        document["exercise"] = exercised;
    }
    if (f.explore.ran || f.explore.replayed) {
        // A replay takes precedence when both flags are set, so the document holds "replay" or
        // "explore" but not both.
        document[f.explore.replayed ? "replay" : "explore"] = exploreJson(options, f.explore);
    }
    // With the option set, an empty array says that linting found nothing.
    if (options.lint) {
        json findings = json::array();
        for (const LintFinding& finding : f.lint.findings) {
            findings.push_back(toJson(finding));
        }
        document["lint"] = findings;
    }
    if (options.faults) {
        document["faults"] = toJson(f.matrix);
    }
    // dump ends without a newline, so one is added to close the last line.
    return jsonText(document, 2) + "\n";
}

} // namespace zqvhost
