/*
 * Calls members of the registered classes with all-zero arguments and records what each call did
 * to the host. The parent lists the members and hands the work to runContained; a child walks the
 * same list, derives a call shape from each declaration, calls through a table of function types
 * and writes one JSON result per member. The parent then folds these results, and the members that
 * ended their process, into an ExerciseRun. Parent and child know a member only by its position in
 * the list, so both have to build it from the same classes in the same order.
 */
#include "tools/zqvhost/exercise.h"

#include "host/platform_support.h"
#include "tools/zqvhost/declaration.h"
#include "tools/zqvhost/plugin_report.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

namespace zqvhost {

namespace {

// Every neutral argument is zero and passes as one address-sized integer:
// HostString, HostObject and Integer fill a register or stack slot, and a
// Boolean is the low byte of one. So a call through a function type of N
// word parameters is correct on the x86-64, x86-32 (cdecl), ARM and AArch64
// conventions. Results come back in the integer register; a Boolean is its
// low byte. A 64-bit value on a 32-bit target takes two words, so members with
// one are skipped there.
using Word = std::intptr_t;
constexpr int kWordBits = 8 * sizeof(Word);
// Counts words, not declared parameters: the instance and an assigned value take up places too.
constexpr std::size_t kMaxArguments = 8;

// Ignores its index; it exists so that a pack of N indices expands into N parameters of type Word.
template <std::size_t Index> using WordParameter = Word;

// With indices 0 and 1 this casts to Word (*)(Word, Word) and passes words[0] and words[1]. The
// array must hold at least as many words as there are indices.
template <std::size_t... Index>
Word callWith(void* function, const Word* words, std::index_sequence<Index...>) {
    using Function = Word (*)(WordParameter<Index>...);
    return reinterpret_cast<Function>(function)(words[Index]...);
}

template <std::size_t Count> Word callWithCount(void* function, const Word* words) {
    return callWith(function, words, std::make_index_sequence<Count>{});
}

template <std::size_t... Count> constexpr auto callTable(std::index_sequence<Count...>) {
    return std::array<Word (*)(void*, const Word*), sizeof...(Count)>{&callWithCount<Count>...};
}

// Entry N calls with N words, from 0 to kMaxArguments inclusive, hence the + 1. A word count can
// therefore be used directly as the index once methodShape has limited it.
constexpr auto kCallers = callTable(std::make_index_sequence<kMaxArguments + 1>{});

std::string integerText(Word value, const XojoType& type) {
    // Handled apart because shifting a 64-bit one by 64 places, as the mask below would need, is
    // undefined.
    if (type.bits >= 64) {
        return type.isSigned ? std::to_string(value)
                             : std::to_string(static_cast<std::uint64_t>(value));
    }
    // The register may hold anything above the declared width, so only the low bits count.
    const std::uint64_t mask = (std::uint64_t{1} << type.bits) - 1;
    const std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
    // The sign bit is set, so the value is rebuilt without overflowing. For 8 bits and 0xFE the
    // mask is 255 and bits is 254, which gives -(255 - 254) - 1 = -2.
    if (type.isSigned && (bits >> (type.bits - 1)) != 0) {
        return std::to_string(-static_cast<std::int64_t>(mask - bits) - 1);
    }
    return std::to_string(bits);
}

// Describes a returned reference and hands it to the host, which now owns it.
std::string takeString(HostString string) {
    if (string == nullptr) {
        return "nil";
    }
    // The bytes are read while the reference is still the caller's; after adopt it belongs to the
    // host.
    const std::optional<std::string> bytes = stringBytes(string);
    host().adopt(string);
    return bytes ? "string " + zqvhost::quoted(*bytes) : "unknown string";
}

std::string takeObject(HostObject object) {
    if (object == nullptr) {
        return "nil";
    }
    std::string text = "unknown object";
    // The text is completed before destroy, since it is read from the host's record of the object.
    // An object without a record keeps the "unknown object" text but is still adopted and
    // destroyed.
    if (const ObjectRecord* record = host().findObject(object)) {
        text = record->isArray
                   ? record->className + " array, upper bound " + std::to_string(record->upperBound)
                   : record->className + " object";
    }
    // Xojo code takes the object and, here, lets go of it at once.
    host().adopt(object);
    host().destroy(object);
    return text;
}

std::string resultText(Word value, const XojoType& type) {
    switch (type.valueClass) {
    case ValueClass::Boolean:
        return (value & 0xFF) != 0 ? "true" : "false";
    case ValueClass::Integer:
        return integerText(value, type);
    case ValueClass::String:
        return takeString(reinterpret_cast<HostString>(value));
    case ValueClass::Object:
        return takeObject(reinterpret_cast<HostObject>(value));
    // Methods and getters with a floating result are given a problem when their shape is made, so
    // callMember does not get this far with one.
    case ValueClass::Floating:
        break;
    }
    return "?";
}

std::string raisedText(const RaisedException& raised) {
    std::string text =
        "raised " + raised.className + " " +
        (raised.message ? zqvhost::quoted(*raised.message) : std::string("with nil message"));
    if (raised.errorNumber) {
        text += ", ErrorNumber " + std::to_string(*raised.errorNumber);
    }
    return text;
}

// Why a member cannot be called with neutral integer arguments, or empty.
std::string unsupportedShape(const XojoDeclaration& declaration, bool assign) {
    // The first obstacle found is the one reported, and parameters are looked at before the
    // result.
    for (const XojoParameter& parameter : declaration.parameters) {
        if (parameter.type.valueClass == ValueClass::Floating) {
            return "argument " + parameter.name + " is " + parameter.type.name +
                   ", passed in floating-point registers";
        }
        if (parameter.byRef) {
            return "argument " + parameter.name + " is ByRef";
        }
        // On a 32-bit target kWordBits is 32, so a 64-bit Integer is refused; on a 64-bit target
        // it fits one word.
        if (parameter.type.valueClass == ValueClass::Integer && parameter.type.bits > kWordBits) {
            return "argument " + parameter.name + " is " + parameter.type.name +
                   ", two words on this target";
        }
    }
    // An assign function takes its value in the type the declaration gives as result, so without a
    // result the value has no known type.
    if (assign && !declaration.result) {
        return "assigns to a member without a type";
    }
    if (declaration.result && declaration.result->valueClass == ValueClass::Integer &&
        declaration.result->bits > kWordBits) {
        return std::string(assign ? "assigned value" : "result") + " is " +
               declaration.result->name + ", two words on this target";
    }
    if (declaration.result && declaration.result->valueClass == ValueClass::Floating) {
        return std::string(assign ? "assigned value" : "result") + " is " +
               declaration.result->name + ", passed in floating-point registers";
    }
    return {};
}

std::string skipped(const std::string& reason) {
    return "[skipped: " + reason + "]";
}

std::string methodLabel(const MethodSnapshot& method, bool shared, bool assign) {
    const char* keyword = method.hasDeclaration ? declarationKeyword(method.declaration) : "Method";
    return std::string(shared ? "Shared " : "") + (assign ? "Assign" : keyword) + " " +
           methodDeclaration(method);
}

// The call's shape: the function, the type of the result (if any) and the
// number of words passed, or why it cannot be called.
struct CallShape {
    void* function = nullptr;
    std::optional<XojoType> result;
    std::size_t words = 0;
    std::string problem;
};

// Early returns leave words at 0 and result empty. That is harmless as long as callers look at
// problem first, as callMember does.
CallShape methodShape(const MethodSnapshot& method, bool shared, bool assign) {
    CallShape shape;
    if (!method.hasDeclaration) {
        shape.problem = "no declaration";
        return shape;
    }
    std::string error;
    const std::optional<XojoDeclaration> declaration = parseDeclaration(method.declaration, error);
    if (!declaration) {
        shape.problem = "declaration does not parse (" + error + ")";
        return shape;
    }
    shape.function = assign ? method.assignFunction : method.function;
    if (shape.function == nullptr) {
        shape.problem = "no function";
        return shape;
    }
    shape.problem = unsupportedShape(*declaration, assign);
    // One word for the instance, one per parameter and one for an assigned value: an instance
    // assign with two parameters needs 1 + 2 + 1 = 4.
    shape.words = (shared ? 0 : 1) + declaration->parameters.size() + (assign ? 1 : 0);
    // Keeps the count within kCallers. An obstacle already found is kept rather than overwritten.
    if (shape.problem.empty() && shape.words > kMaxArguments) {
        // Appended rather than "text" + string: GCC 12 sees a false overlap
        // in that form on 32-bit targets (-Wrestrict).
        std::string reason = "more than ";
        reason += std::to_string(kMaxArguments);
        shape.problem = reason + " arguments";
    }
    // For an assign the declared type describes the value passed in, so result stays empty and the
    // call is reported as "-> done".
    if (!assign) {
        shape.result = declaration->result;
    }
    return shape;
}

// A getter takes (instance, parameter), a setter (instance, parameter, value);
// shared accessors have no instance.
CallShape accessorShape(const PropertySnapshot& property, bool shared, bool setter) {
    CallShape shape;
    shape.function = setter ? property.setter : property.getter;
    const std::optional<XojoType> type = parseTypeText(property.type);
    if (!type) {
        shape.problem = "type does not parse";
    } else if (type->valueClass == ValueClass::Floating) {
        shape.problem = "value is " + type->name + ", passed in floating-point registers";
    }
    // An instance getter passes 2 words and an instance setter 3; the shared forms pass 1 and 2.
    shape.words = (shared ? 0 : 1) + (setter ? 2 : 1);
    if (!setter) {
        shape.result = type;
    }
    return shape;
}

CallShape memberShape(const ClassSnapshot& snapshot, const MemberRef& member) {
    const auto& methods = member.shared ? snapshot.sharedMethods : snapshot.methods;
    const auto& properties = member.shared ? snapshot.sharedProperties : snapshot.properties;
    switch (member.kind) {
    case MemberKind::Method:
    case MemberKind::Assign:
        return methodShape(methods[member.index], member.shared, member.kind == MemberKind::Assign);
    case MemberKind::Getter:
    case MemberKind::Setter:
        return accessorShape(properties[member.index], member.shared,
                             member.kind == MemberKind::Setter);
    case MemberKind::Constructor:
    case MemberKind::Destructor:
        break;
    }
    // callMember does not call this function itself, since making and ending the object runs the
    // hooks. The single word is still needed as the place for the instance.
    CallShape shape;
    shape.function =
        member.kind == MemberKind::Constructor ? snapshot.constructor : snapshot.destructor;
    shape.words = 1;
    return shape;
}

// accessorShape does not look for a missing function, so addAccessors relies on this test to keep
// null and StandardAccessor out of the list.
bool hasCode(const void* accessor) {
    return accessor != nullptr && accessor != StandardAccessor;
}

void addAccessors(std::vector<MemberRef>& out, std::size_t classIndex,
                  const std::vector<PropertySnapshot>& properties, bool shared) {
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const std::string name =
            std::string(shared ? "Shared " : "") + "Property " + propertyDeclaration(properties[i]);
        if (hasCode(properties[i].getter)) {
            // The index is a position within this one table; memberShape uses the shared flag to
            // choose the same table again.
            out.push_back({classIndex, MemberKind::Getter, shared, i, name + " getter"});
        }
        if (hasCode(properties[i].setter)) {
            out.push_back({classIndex, MemberKind::Setter, shared, i, name + " setter"});
        }
    }
}

void addMethods(std::vector<MemberRef>& out, std::size_t classIndex,
                const std::vector<MethodSnapshot>& methods, bool shared) {
    for (std::size_t i = 0; i < methods.size(); ++i) {
        // A method is listed even without a function or a readable declaration, so that the report
        // shows it as skipped with the reason. An assign entry appears only when there is a
        // function for it.
        out.push_back(
            {classIndex, MemberKind::Method, shared, i, methodLabel(methods[i], shared, false)});
        if (methods[i].assignFunction != nullptr) {
            out.push_back(
                {classIndex, MemberKind::Assign, shared, i, methodLabel(methods[i], shared, true)});
        }
    }
}

} // namespace

// Goes class by class, and within a class in a fixed order. The position in the returned list is
// the number by which a child and its parent refer to a member, so both must pass the same value
// for everything.
std::vector<MemberRef> callableMembers(const std::vector<ClassSnapshot>& classes, bool everything) {
    std::vector<MemberRef> members;
    for (std::size_t c = 0; c < classes.size(); ++c) {
        const ClassSnapshot& snapshot = classes[c];
        if (everything && snapshot.constructor != nullptr) {
            members.push_back({c, MemberKind::Constructor, false, 0, "Class constructor hook"});
        }
        if (everything) {
            addAccessors(members, c, snapshot.properties, false);
        }
        addMethods(members, c, snapshot.methods, false);
        if (everything) {
            addAccessors(members, c, snapshot.sharedProperties, true);
        }
        addMethods(members, c, snapshot.sharedMethods, true);
        if (everything && snapshot.destructor != nullptr) {
            members.push_back({c, MemberKind::Destructor, false, 0, "Class destructor hook"});
        }
    }
    return members;
}

CallOutcome callMember(const ClassSnapshot& snapshot, const MemberRef& member) {
    CallOutcome outcome;
    const CallShape shape = memberShape(snapshot, member);
    // Decided before an object is made, so a skipped member runs no hooks and leaves no trace in
    // the host.
    if (!shape.problem.empty()) {
        outcome.skipped = shape.problem;
        return outcome;
    }
    // Zero is the neutral value of every argument. Members that are not shared have at least one
    // word, so words[0] exists for the instance.
    std::vector<Word> words(shape.words, 0);
    // An instance member runs on an object made and ended as the IDE does:
    // the class's constructor hooks run when it is made, its destructor hooks
    // when the host lets go of it; the hooks' own cases are that life alone.
    const bool hook =
        member.kind == MemberKind::Constructor || member.kind == MemberKind::Destructor;
    Word value = 0;
    {
        // Opened before the object is made and read after it is destroyed, so lines written by the
        // hooks belong to the call as well.
        DiagnosticCapture capture;
        HostObject self = nullptr;
        if (!member.shared) {
            self = host().construct(snapshot.name);
            words[0] = reinterpret_cast<Word>(self);
        }
        try {
            if (!hook) {
                value = kCallers[shape.words](shape.function, words.data());
            }
        } catch (...) {
            outcome.lines = capture.lines();
            // The object is let go of even when the member threw. An exception from this clean-up
            // is swallowed so that the caller receives the first one.
            try {
                host().destroy(self);
            } catch (...) {
            }
            throw;
        }
        host().destroy(self);
        outcome.lines = capture.lines();
    }
    outcome.result = shape.result ? "-> " + resultText(value, *shape.result) : "-> done";
    return outcome;
}

namespace {

std::vector<ClassSnapshot> registeredSnapshots() {
    std::vector<ClassSnapshot> classes;
    for (const RegisteredClass& registered : host().registered()) {
        classes.push_back(registered.snapshot);
    }
    return classes;
}

// One member called in this process: its outcome and what it did to the
// host, as the line a child hands its parent.
nlohmann::json exerciseMember(const ClassSnapshot& snapshot, const MemberRef& member) {
    // The host's lists and counts keep growing from member to member, so their state is noted
    // first and only the difference is put down to this call.
    SubstituteHost& h = host();
    const std::size_t raisedBefore = h.raised().size();
    const std::size_t faultsBefore = h.faults().size();
    const std::vector<std::string> unreleasedBefore = h.unreleased();
    const std::map<std::string, int> lookupsBefore = h.lookupCounts();
    std::string escaped;
    CallOutcome call;
    std::vector<std::string> asked;
    // The hook already set still receives each name, after it was noted here. It must be put back
    // before returning, because the replacement refers to local variables.
    const std::function<void(const std::string&)> passOn = h.config().onLookup;
    h.config().onLookup = [&asked, &passOn](const std::string& name) {
        asked.push_back(name);
        if (passOn) {
            passOn(name);
        }
    };
    try {
        call = callMember(snapshot, member);
    } catch (const std::exception& thrown) {
        escaped = thrown.what();
    } catch (...) {
        escaped = "an exception of a type the host does not know";
    }
    h.config().onLookup = passOn;
    std::vector<std::string> notes;
    for (const std::string& name : notOffered(asked)) {
        notes.push_back("asked for " + name + ", which this host does not offer");
    }
    for (std::size_t i = raisedBefore; i < h.raised().size(); ++i) {
        notes.push_back(raisedText(h.raised()[i]));
    }
    std::vector<std::string> misuse;
    for (std::size_t i = faultsBefore; i < h.faults().size(); ++i) {
        notes.push_back("host misuse: " + h.faults()[i]);
        misuse.push_back(h.faults()[i]);
    }
    // References are compared by their text, so only lines that were not present before the call
    // become notes.
    const std::set<std::string> before(unreleasedBefore.begin(), unreleasedBefore.end());
    for (const std::string& line : h.unreleased()) {
        if (before.count(line) == 0) {
            notes.push_back("left unreleased: " + line);
        }
    }
    nlohmann::json lookups = nlohmann::json::object();
    for (const auto& [name, count] : h.lookupCounts()) {
        const auto found = lookupsBefore.find(name);
        // A name seen for the first time counts from 0. One that went from 3 to 5 is stored as 2,
        // and unchanged names are left out.
        const int earlier = found != lookupsBefore.end() ? found->second : 0;
        if (count != earlier) {
            lookups[name] = count - earlier;
        }
    }
    // An escaped exception takes precedence, as callMember then returned nothing; after that comes
    // a skip reason, then the normal result.
    const std::string result = !escaped.empty()
                                   ? "[exception escaped into the host: " + escaped + "]"
                               : call.skipped.empty() ? call.result
                                                      : skipped(call.skipped);
    // Here "unreleased" is the whole list as it stands after the call, not just this member's
    // share, because the parent takes the last such list as what the child left.
    nlohmann::json line = {{"result", result},    {"notes", notes},
                           {"wrote", call.lines}, {"unreleased", h.unreleased()},
                           {"misuse", misuse},    {"lookups", lookups},
                           {"asked", asked}};
    if (!escaped.empty()) {
        line["escaped"] = true;
    }
    return line;
}

// Exercises the members from `from` on, one line each to `out`.
void exerciseFrom(const std::vector<ClassSnapshot>& classes, std::size_t from, std::FILE* out) {
    ContainedWriter writer(out);
    host().config().onLookup = writer.lookupHook();
    const std::vector<MemberRef> members = callableMembers(classes, false);
    // A child that takes over starts in the middle but keeps the numbering: with from at 5, the
    // first result written is number 5.
    for (std::size_t i = from; i < members.size(); ++i) {
        writer.begin(i);
        writer.call(i);
        writer.result(i, exerciseMember(classes[members[i].classIndex], members[i]));
    }
    // The hook came from the local writer, so it is removed before the writer goes out of scope.
    host().config().onLookup = nullptr;
}

// A missing key or a value that is not an array gives an empty list; an item that is not a string
// makes get throw.
std::vector<std::string> stringsOf(const nlohmann::json& json, const char* key) {
    std::vector<std::string> out;
    if (json.contains(key) && json[key].is_array()) {
        for (const nlohmann::json& item : json[key]) {
            out.push_back(item.get<std::string>());
        }
    }
    return out;
}

} // namespace

ExerciseRun exerciseRegisteredClasses(const RunSetup& setup) {
    // Registration may go on while members run; walk the classes known now.
    const std::vector<ClassSnapshot> classes = registeredSnapshots();
    ExerciseRun run;
    // Every class gets an entry, even one without members, so that a member's classIndex is valid
    // in run.classes too.
    for (const ClassSnapshot& snapshot : classes) {
        run.classes.push_back({snapshot.name, {}});
    }
    const std::vector<MemberRef> members = callableMembers(classes, false);
    ChildWork work;
    // A forked child uses the classes it inherited in memory. Where a command is run instead, the
    // worker loads the library anew and runInChild adds the starting position after these
    // arguments.
    work.inChild = [&](std::size_t from, std::FILE* out) { exerciseFrom(classes, from, out); };
    work.command = setup.command;
    work.command.insert(work.command.end(), {"--worker", "exercise"});
    const std::vector<ContainedResult> results =
        runContained(work, members.size(), setup.caseTimeout);

    // A child's references at its last member are what it left; a new child
    // begins from the state at start-up again.
    std::vector<std::string> left;
    // Each line is kept once, since children that start from the same state may report the same
    // references.
    const auto keep = [&](const std::vector<std::string>& lines) {
        for (const std::string& line : lines) {
            if (std::find(run.unreleased.begin(), run.unreleased.end(), line) ==
                run.unreleased.end()) {
                run.unreleased.push_back(line);
            }
        }
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ContainedResult& contained = results[i];
        MemberOutcome outcome{members[i].label, {}, {}, {}, {}, {}};
        if (contained.ended()) {
            // This member ended its child, so the list from the last member that returned is
            // final. If members 0 to 2 return and 3 crashes, the list of 2 is kept and the next
            // child's begins empty.
            keep(left);
            left.clear();
            outcome.result = "[" + contained.endText(setup.caseTimeout) + "]";
            outcome.notes.push_back("asked for before it: " +
                                    askedForText(contained.askedFor, setup.host));
            outcome.ended = contained.hung ? "hanging" : "crashed";
            outcome.asked = contained.askedFor;
            for (const std::string& name : contained.askedFor) {
                ++run.lookups[name]; // at least once; the count went with the process
            }
            run.crashed += contained.hung ? 0 : 1;
            run.hanging += contained.hung ? 1 : 0;
        } else {
            const nlohmann::json& line = contained.result;
            outcome.result = line.value("result", "");
            outcome.notes = stringsOf(line, "notes");
            outcome.lines = stringsOf(line, "wrote");
            outcome.asked = stringsOf(line, "asked");
            // Replaces the earlier list instead of adding to it, as each result carries the
            // child's full list.
            left = stringsOf(line, "unreleased");
            for (const std::string& misuse : stringsOf(line, "misuse")) {
                run.misuse.push_back(misuse);
            }
            if (line.contains("lookups")) {
                for (const auto& [name, count] : line["lookups"].items()) {
                    run.lookups[name] += count.get<int>();
                }
            }
            run.escaped += line.value("escaped", false) ? 1 : 0;
        }
        run.classes[members[i].classIndex].members.push_back(std::move(outcome));
    }
    // The last child may finish without an ended member behind it, so its list is still waiting
    // here.
    keep(left);
    return run;
}

int runExerciseWorker(const RunSetup& setup, std::size_t from, std::FILE* out) {
    endProcessOnCrash();
    std::string error;
    std::unique_ptr<PluginLibrary> library = PluginLibrary::load(setup.library, error);
    if (library == nullptr) {
        return 2;
    }
    // The host has to be configured before the library's entry runs, because the entry receives
    // the host's resolve function and may look things up at once.
    host().reset(setup.host);
    {
        // Lines written while the library starts are caught here, so they do not count towards the
        // first member.
        DiagnosticCapture quiet;
        library->entry()(&SubstituteHost::resolve);
    }
    // The library must stay loaded until this returns, as the snapshots hold pointers to its
    // functions.
    exerciseFrom(registeredSnapshots(), from, out);
    return 0;
}

} // namespace zqvhost
