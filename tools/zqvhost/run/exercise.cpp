#include "tools/zqvhost/run/exercise.h"

#include "host/platform_support.h"
#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/read/lint.h"
#include "tools/zqvhost/read/members.h"
#include "tools/zqvhost/run/gui_host.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cctype>
#include <cstdint>
#include <functional>
#include <initializer_list>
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
constexpr std::size_t kMaxArguments = 8;

template <std::size_t Index> using WordParameter = Word;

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

constexpr auto kCallers = callTable(std::make_index_sequence<kMaxArguments + 1>{});

std::string integerText(Word value, const XojoType& type) {
    if (type.bits >= 64) {
        return type.isSigned ? std::to_string(value)
                             : std::to_string(static_cast<std::uint64_t>(value));
    }
    const std::uint64_t mask = (std::uint64_t{1} << type.bits) - 1;
    const std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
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
    const std::optional<std::string> bytes = stringBytes(string);
    host().adopt(string);
    return bytes ? "string " + zqvhost::quoted(*bytes) : "unknown string";
}

std::string takeObject(HostObject object) {
    if (object == nullptr) {
        return "nil";
    }
    std::string text = "unknown object";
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

std::string resultText(Word value, const XojoType& type, bool unknown) {
    // A type no one registered may be a reference or not: only a nil or an
    // object the host knows is read as one.
    if (unknown && value != 0 &&
        host().findObject(reinterpret_cast<HostObject>(value)) == nullptr) {
        return "a value of " + type.name + ", a type this host does not know (not read)";
    }
    if (unknown) {
        return takeObject(reinterpret_cast<HostObject>(value));
    }
    switch (type.valueClass) {
    case ValueClass::Boolean:
        return (value & 0xFF) != 0 ? "true" : "false";
    case ValueClass::Integer:
        return integerText(value, type);
    case ValueClass::String:
        return takeString(reinterpret_cast<HostString>(value));
    case ValueClass::Object:
        return takeObject(reinterpret_cast<HostObject>(value));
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

std::string lowercase(std::string name) {
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// A declared type as the library registered it: an enum passes as its
// integer type; a structure is passed in memory, which the neutral call
// cannot do, and neither can a value of a type no one registered, which may
// be either (empty problem otherwise). Where `unknown` is given, a type no
// one registered is no problem: it is marked so, for a result read with care.
std::string resolveType(XojoType& type, const HostedMembers& hosted, bool* unknown) {
    if (type.isIntrinsic || type.isArray) {
        return {};
    }
    const std::string key = lowercase(type.name);
    if (hosted.structures.count(key) != 0) {
        return "a structure, passed in memory";
    }
    if (const auto found = hosted.enums.find(key); found != hosted.enums.end()) {
        const std::string name = type.name;
        type = classifyType(found->second.empty() ? "Integer" : found->second, false);
        type.name = name;
        return type.valueClass == ValueClass::Integer
                   ? std::string()
                   : "an enum of type " + found->second + ", not an integer type";
    }
    if (hosted.objectTypes.count(key) == 0 && !xojo_types::isFrameworkClass(type.name)) {
        if (unknown == nullptr) {
            return "a type this host does not know";
        }
        *unknown = true;
    }
    return {};
}

// Why a value of the type cannot pass as one neutral word, or empty.
std::string valueProblem(XojoType& type, const HostedMembers& hosted, bool* unknown = nullptr) {
    if (std::string problem = resolveType(type, hosted, unknown); !problem.empty()) {
        return problem;
    }
    if (type.valueClass == ValueClass::Floating) {
        return type.name + ", passed in floating-point registers";
    }
    if (type.valueClass == ValueClass::Integer && type.bits > kWordBits) {
        return type.name + ", two words on this target";
    }
    return {};
}

// Why a member cannot be called with neutral integer arguments, or empty.
std::string unsupportedShape(XojoDeclaration& declaration, bool assign, const HostedMembers& hosted,
                             bool& resultUnknown) {
    for (XojoParameter& parameter : declaration.parameters) {
        if (parameter.byRef) {
            return "argument " + parameter.name + " is ByRef";
        }
        if (std::string problem = valueProblem(parameter.type, hosted); !problem.empty()) {
            return "argument " + parameter.name + " is " + problem;
        }
    }
    if (assign && !declaration.result) {
        return "assigns to a member without a type";
    }
    if (declaration.result) {
        if (std::string problem =
                valueProblem(*declaration.result, hosted, assign ? nullptr : &resultUnknown);
            !problem.empty()) {
            return std::string(assign ? "assigned value" : "result") + " is " + problem;
        }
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
    bool resultUnknown = false; // the result is of a type no one registered
    std::size_t words = 0;
    std::string problem;
};

CallShape methodShape(const MethodSnapshot& method, bool instance, bool assign,
                      const HostedMembers& hosted) {
    CallShape shape;
    if (!method.hasDeclaration) {
        shape.problem = "no declaration";
        return shape;
    }
    std::string error;
    std::optional<XojoDeclaration> declaration = parseDeclaration(method.declaration, error);
    if (!declaration) {
        shape.problem = "declaration does not parse (" + error + ")";
        return shape;
    }
    shape.function = assign ? method.assignFunction : method.function;
    if (shape.function == nullptr) {
        shape.problem = "no function";
        return shape;
    }
    shape.problem = unsupportedShape(*declaration, assign, hosted, shape.resultUnknown);
    shape.words = (instance ? 1 : 0) + declaration->parameters.size() + (assign ? 1 : 0);
    if (shape.problem.empty() && shape.words > kMaxArguments) {
        // Appended rather than "text" + string: GCC 12 sees a false overlap
        // in that form on 32-bit targets (-Wrestrict).
        std::string reason = "more than ";
        reason += std::to_string(kMaxArguments);
        shape.problem = reason + " arguments";
    }
    if (!assign) {
        shape.result = declaration->result;
    }
    return shape;
}

// An instance's getter takes (instance, parameter), its setter (instance,
// parameter, value); without an instance (shared, or a module's) a getter
// takes nothing and a setter the value.
CallShape accessorShape(const PropertySnapshot& property, bool instance, bool setter,
                        const HostedMembers& hosted) {
    CallShape shape;
    shape.function = setter ? property.setter : property.getter;
    std::optional<XojoType> type = parseTypeText(property.type);
    if (!type) {
        shape.problem = "type does not parse";
    } else if (std::string problem =
                   valueProblem(*type, hosted, setter ? nullptr : &shape.resultUnknown);
               !problem.empty()) {
        shape.problem = "value is " + problem;
    }
    shape.words = instance ? (setter ? 3 : 2) : (setter ? 1 : 0);
    if (!setter) {
        shape.result = type;
    }
    return shape;
}

// Whether a member of the holder runs on an instance.
bool onInstance(const MemberHolder& holder, const MemberRef& member) {
    return holder.kind != HolderKind::Module && !member.shared;
}

// Why the host calls no behaviour slot but those that take only the instance.
std::string slotNeeds(BehaviourSlot slot) {
    switch (slot) {
    case BehaviourSlot::redraw:
    case BehaviourSlot::drawOffscreen:
    case BehaviourSlot::redrawWithRects:
        return "needs a graphics object";
    case BehaviourSlot::click:
    case BehaviourSlot::mouseDrag:
    case BehaviourSlot::mouseUp:
    case BehaviourSlot::mouseMove:
    case BehaviourSlot::mouseWheel:
        return "needs a position";
    case BehaviourSlot::keyDown:
    case BehaviourSlot::keyUp:
    case BehaviourSlot::unfilteredKeyDown:
        return "needs a key";
    case BehaviourSlot::menuItemAction:
        return "needs a menu item";
    case BehaviourSlot::reserved30:
    case BehaviourSlot::reserved31:
        return "a reserved slot";
    case BehaviourSlot::controlHandleGetter:
        if (guiPlan().toolkit != GuiToolkit::None) {
            return "called as each instance is made, for the widget the host parents";
        }
        break;
    default:
        break;
    }
    return "not called by this host";
}

bool calledInOrder(std::size_t slot) {
    return std::any_of(std::begin(kInstanceOnlySlotsInOrder), std::end(kInstanceOnlySlotsInOrder),
                       [slot](BehaviourSlot s) { return static_cast<std::size_t>(s) == slot; });
}

CallShape memberShape(const HostedMembers& hosted, const MemberRef& member) {
    const MemberHolder& holder = hosted.holders[member.holder];
    const bool instance = onInstance(holder, member);
    const MemberTables& tables = holder.members;
    const auto& methods = member.shared ? tables.sharedMethods : tables.methods;
    const auto& properties = member.shared ? tables.sharedProperties : tables.properties;
    CallShape shape;
    switch (member.kind) {
    case MemberKind::Method:
    case MemberKind::Assign:
        return methodShape(methods[member.index], instance, member.kind == MemberKind::Assign,
                           hosted);
    case MemberKind::Getter:
    case MemberKind::Setter:
        return accessorShape(properties[member.index], instance, member.kind == MemberKind::Setter,
                             hosted);
    case MemberKind::Behaviour:
        shape.function = holder.behaviour[member.index];
        if (!calledInOrder(member.index)) {
            shape.problem = slotNeeds(static_cast<BehaviourSlot>(member.index));
        }
        break;
    case MemberKind::Constructor:
    case MemberKind::Destructor:
        shape.function =
            member.kind == MemberKind::Constructor ? holder.constructor : holder.destructor;
        break;
    }
    shape.words = 1;
    return shape;
}

void addAccessors(std::vector<MemberRef>& out, std::size_t holder,
                  const std::vector<PropertySnapshot>& properties, bool shared) {
    for (std::size_t i = 0; i < properties.size(); ++i) {
        const std::string name =
            std::string(shared ? "Shared " : "") + "Property " + propertyDeclaration(properties[i]);
        if (accessorHasCode(properties[i].getter)) {
            out.push_back({holder, MemberKind::Getter, shared, i, name + " getter"});
        }
        if (accessorHasCode(properties[i].setter)) {
            out.push_back({holder, MemberKind::Setter, shared, i, name + " setter"});
        }
    }
}

void addMethods(std::vector<MemberRef>& out, std::size_t holder,
                const std::vector<MethodSnapshot>& methods, bool shared) {
    for (std::size_t i = 0; i < methods.size(); ++i) {
        out.push_back(
            {holder, MemberKind::Method, shared, i, methodLabel(methods[i], shared, false)});
        if (methods[i].assignFunction != nullptr) {
            out.push_back(
                {holder, MemberKind::Assign, shared, i, methodLabel(methods[i], shared, true)});
        }
    }
}

// A control's slots that hold code: those the host calls, in the IDE's order,
// then the others in slot order.
void addBehaviour(std::vector<MemberRef>& out, std::size_t holder,
                  const std::vector<void*>& behaviour) {
    const auto add = [&](std::size_t slot) {
        out.push_back({holder, MemberKind::Behaviour, false, slot,
                       "Behaviour " + std::string(kBehaviourSlotNames[slot])});
    };
    for (BehaviourSlot slot : kInstanceOnlySlotsInOrder) {
        if (behaviour[static_cast<std::size_t>(slot)] != nullptr) {
            add(static_cast<std::size_t>(slot));
        }
    }
    for (std::size_t slot = 0; slot < behaviour.size(); ++slot) {
        if (behaviour[slot] != nullptr && !calledInOrder(slot)) {
            add(slot);
        }
    }
}

using Hook = void (*)(HostObject);

void callSlot(const MemberHolder& holder, BehaviourSlot slot, HostObject instance) {
    if (auto hook = reinterpret_cast<Hook>(holder.behaviour[static_cast<std::size_t>(slot)])) {
        hook(instance);
    }
}

} // namespace

MemberHolder classHolder(const ClassSnapshot& s) {
    return {HolderKind::Class, s.name, s.members, s.constructor, s.destructor, {}};
}

HostedMembers hostedMembers() {
    std::vector<ClassSnapshot> classes;
    for (const RegisteredClass& registered : host().registered()) {
        classes.push_back(registered.snapshot);
    }
    std::vector<ControlSnapshot> controls;
    for (const RegisteredControl& registered : host().registeredControls()) {
        controls.push_back(registered.snapshot);
    }
    return hostedMembers(classes, controls, host().topLevel());
}

HostedMembers hostedMembers(const std::vector<ClassSnapshot>& classes,
                            const std::vector<ControlSnapshot>& controls,
                            const RegisteredTopLevel& top) {
    HostedMembers hosted;
    for (const ClassSnapshot& s : classes) {
        hosted.holders.push_back(classHolder(s));
    }
    for (const ControlSnapshot& s : controls) {
        hosted.holders.push_back(
            {HolderKind::Control, s.name, s.members, nullptr, nullptr, s.behaviour});
    }
    for (const StructureSnapshot& s : top.structures) {
        hosted.structures.insert(lowercase(s.name));
    }
    for (const EnumSnapshot& e : top.enums) {
        hosted.enums.emplace(lowercase(e.name), e.type);
    }
    for (const ModuleSnapshot& m : top.modules) {
        hosted.holders.push_back({HolderKind::Module, m.name, m.members, nullptr, nullptr, {}});
        for (const StructureSnapshot& s : m.structures) {
            hosted.structures.insert(lowercase(s.name));
            hosted.structures.insert(lowercase(m.name + "." + s.name));
        }
        for (const EnumSnapshot& e : m.enums) {
            hosted.enums.emplace(lowercase(e.name), e.type);
            hosted.enums.emplace(lowercase(m.name + "." + e.name), e.type);
        }
    }
    // Every other type a declaration may name: those the linter knows.
    for (const MemberHolder& holder : hosted.holders) {
        if (holder.kind != HolderKind::Module) {
            hosted.objectTypes.insert(lowercase(holder.name));
        }
    }
    for (const std::string& name : typesBesideClasses(top)) {
        hosted.objectTypes.insert(lowercase(name));
    }
    return hosted;
}

std::vector<MemberRef> callableMembers(const HostedMembers& hosted, bool everything) {
    std::vector<MemberRef> members;
    for (std::size_t h = 0; h < hosted.holders.size(); ++h) {
        const MemberHolder& holder = hosted.holders[h];
        if (everything && holder.constructor != nullptr) {
            members.push_back({h, MemberKind::Constructor, false, 0, "Class constructor hook"});
        }
        const MemberTables& tables = holder.members;
        addAccessors(members, h, tables.properties, false);
        addMethods(members, h, tables.methods, false);
        addAccessors(members, h, tables.sharedProperties, true);
        addMethods(members, h, tables.sharedMethods, true);
        if (everything && holder.destructor != nullptr) {
            members.push_back({h, MemberKind::Destructor, false, 0, "Class destructor hook"});
        }
        if (!holder.behaviour.empty()) {
            addBehaviour(members, h, holder.behaviour);
        }
    }
    return members;
}

CallOutcome callMember(const HostedMembers& hosted, const MemberRef& member) {
    CallOutcome outcome;
    const MemberHolder& holder = hosted.holders[member.holder];
    if (holder.kind == HolderKind::Control && guiPlan().toolkit != GuiToolkit::None &&
        !guiPlan().unavailable.empty()) {
        outcome.skipped = guiPlan().unavailable;
        return outcome;
    }
    const CallShape shape = memberShape(hosted, member);
    if (!shape.problem.empty()) {
        outcome.skipped = shape.problem;
        return outcome;
    }
    std::vector<Word> words(shape.words, 0);
    // An instance member runs on an object made and ended as the IDE does:
    // the class's constructor hooks (a control's behaviour constructor) run
    // when it is made, the destructor hooks when the host lets go of it; the
    // hooks' own cases are that life alone. A control is opened after it is
    // made and closed before it ends; the open and close slots' own cases
    // are that life.
    const bool instance = onInstance(holder, member);
    const auto slotIs = [&](std::initializer_list<BehaviourSlot> slots) {
        return member.kind == MemberKind::Behaviour &&
               std::any_of(slots.begin(), slots.end(), [&](BehaviourSlot slot) {
                   return member.index == static_cast<std::size_t>(slot);
               });
    };
    const bool madeAndEnded = slotIs({BehaviourSlot::constructor, BehaviourSlot::destructor});
    const bool hook = member.kind == MemberKind::Constructor ||
                      member.kind == MemberKind::Destructor || madeAndEnded ||
                      slotIs({BehaviourSlot::open, BehaviourSlot::close});
    const bool opened = holder.kind == HolderKind::Control && instance && !madeAndEnded;
    Word value = 0;
    {
        DiagnosticCapture capture;
        // Goes after the instance: its widget is the framework's to end.
        ControlWindow window;
        HostObject self = nullptr;
        if (instance) {
            self = host().construct(holder.name);
            words[0] = reinterpret_cast<Word>(self);
            window.parent(holder, self);
        }
        try {
            if (opened) {
                callSlot(holder, BehaviourSlot::open, self);
            }
            if (!hook) {
                value = kCallers[shape.words](shape.function, words.data());
            }
            if (opened) {
                callSlot(holder, BehaviourSlot::close, self);
            }
        } catch (...) {
            outcome.lines = capture.lines();
            try {
                host().destroy(self);
            } catch (...) {
            }
            throw;
        }
        host().destroy(self);
        outcome.lines = capture.lines();
    }
    outcome.result =
        shape.result ? "-> " + resultText(value, *shape.result, shape.resultUnknown) : "-> done";
    return outcome;
}

namespace {

// One member called in this process: its outcome and what it did to the
// host, as the line a child hands its parent once the threads the call
// started have settled.
nlohmann::json exerciseMember(const HostedMembers& hosted, const MemberRef& member,
                              std::size_t item, ContainedWriter& writer) {
    SubstituteHost& h = host();
    const std::size_t threadsBefore = threadCount();
    const std::size_t raisedBefore = h.raised().size();
    const std::size_t faultsBefore = h.faults().size();
    const std::vector<std::string> unreleasedBefore = h.unreleased();
    const std::map<std::string, int> lookupsBefore = h.lookupCounts();
    const std::size_t unknownTypesBefore = h.unknownTypesAsked().size();
    std::string escaped;
    CallOutcome call;
    std::vector<std::string> asked;
    const std::function<void(const std::string&)> passOn = h.config().onLookup;
    h.config().onLookup = [&asked, &passOn](const std::string& name) {
        asked.push_back(name);
        if (passOn) {
            passOn(name);
        }
    };
    try {
        call = callMember(hosted, member);
    } catch (const std::exception& thrown) {
        escaped = thrown.what();
    } catch (...) {
        escaped = "an exception of a type the host does not know";
    }
    h.config().onLookup = passOn;
    for (std::string& line : writer.returned(item, threadsBefore)) {
        call.lines.push_back(std::move(line));
    }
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
    const std::set<std::string> before(unreleasedBefore.begin(), unreleasedBefore.end());
    for (const std::string& line : h.unreleased()) {
        if (before.count(line) == 0) {
            notes.push_back("left unreleased: " + line);
        }
    }
    nlohmann::json lookups = nlohmann::json::object();
    for (const auto& [name, count] : h.lookupCounts()) {
        const auto found = lookupsBefore.find(name);
        const int earlier = found != lookupsBefore.end() ? found->second : 0;
        if (count != earlier) {
            lookups[name] = count - earlier;
        }
    }
    const std::string result = !escaped.empty()
                                   ? "[exception escaped into the host: " + escaped + "]"
                               : call.skipped.empty() ? call.result
                                                      : skipped(call.skipped);
    nlohmann::json line = {{"result", result},    {"notes", notes},
                           {"wrote", call.lines}, {"unreleased", h.unreleased()},
                           {"misuse", misuse},    {"lookups", lookups},
                           {"asked", asked}};
    if (!escaped.empty()) {
        line["escaped"] = true;
    }
    line["unknownTypes"] = std::vector<std::string>(
        h.unknownTypesAsked().begin() + static_cast<std::ptrdiff_t>(unknownTypesBefore),
        h.unknownTypesAsked().end());
    return line;
}

// Exercises the members from `from` on, one result each to `channel`.
void exerciseFrom(const HostedMembers& hosted, std::size_t from, Channel channel,
                  int settleMilliseconds) {
    ContainedWriter writer(channel, settleMilliseconds);
    host().config().onLookup = writer.lookupHook();
    const std::vector<MemberRef> members = callableMembers(hosted, false);
    for (std::size_t i = from; i < members.size(); ++i) {
        writer.begin(i);
        writer.call(i);
        writer.result(i, exerciseMember(hosted, members[i], i, writer));
    }
    host().config().onLookup = nullptr;
}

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

void appendNew(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (std::find(to.begin(), to.end(), line) == to.end()) {
            to.push_back(line);
        }
    }
}

ExerciseRun exerciseRegisteredMembers(const HostedMembers& hosted, const RunSetup& setup) {
    ExerciseRun run;
    for (const MemberHolder& holder : hosted.holders) {
        run.holders.push_back({holder.kind, holder.name, {}});
    }
    const std::vector<MemberRef> members = callableMembers(hosted, false);
    ChildWork work;
    work.inChild = [&](std::size_t from, Channel channel) {
        runExerciseWorker(setup, from, channel);
    };
    work.command = setup.command;
    work.command.insert(work.command.end(), {"--worker", "exercise"});
    // Each holder's members begin on a child of their own, side by side.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i == 0 || members[i].holder != members[i - 1].holder) {
            starts.push_back(i);
        }
    }
    const std::vector<ContainedResult> results =
        runContainedInParts(work, starts, members.size(), setup.caseTimeout, setup.jobs);

    // A child's references at its last member are what it left; a new child
    // begins from the state at start-up again.
    std::vector<std::string> left;
    const auto keep = [&](const std::vector<std::string>& lines) {
        appendNew(run.unreleased, lines);
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ContainedResult& contained = results[i];
        MemberOutcome outcome{members[i].label, {}, {}, {}, {}, {}};
        if (std::binary_search(starts.begin(), starts.end(), i)) {
            keep(left);
            left.clear();
        }
        if (contained.ended()) {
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
            appendNew(run.unknownTypes, stringsOf(line, "unknownTypes"));
        }
        run.holders[members[i].holder].members.push_back(std::move(outcome));
    }
    keep(left);
    return run;
}

std::unique_ptr<PluginLibrary> loadAndStart(const std::string& path, const HostConfig& config,
                                            std::string& error) {
    std::unique_ptr<PluginLibrary> library = PluginLibrary::load(path, error);
    if (library != nullptr) {
        host().reset(config);
        initialiseGuiHere();
        DiagnosticCapture quiet;
        library->entry()(&SubstituteHost::resolve);
    }
    return library;
}

std::unique_ptr<PluginLibrary> startWorkerLibrary(const RunSetup& setup) {
    endProcessOnCrash();
    std::string error;
    return loadAndStart(setup.library, setup.host, error);
}

int runExerciseWorker(const RunSetup& setup, std::size_t from, Channel channel) {
    const std::unique_ptr<PluginLibrary> library = startWorkerLibrary(setup);
    if (library == nullptr) {
        return 2;
    }
    // Registration may go on while members run; walk what is known now.
    exerciseFrom(hostedMembers(), from, channel, setup.settleMilliseconds);
    return 0;
}

} // namespace zqvhost
