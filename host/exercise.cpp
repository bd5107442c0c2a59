/*
 * Calls the methods that registered classes declare, with zero for every declared argument, and
 * records what came of each call. exerciseRegisteredClasses sends the instance and shared method
 * tables of each class through exerciseTable; exerciseMethod then parses the declaration, turns
 * away shapes it cannot call, picks a caller by word count and compares the host's records from
 * before and after the call. Those records belong to one shared host, so calls have to run one
 * after another for a note to land on the member that caused it. Members that cannot be called
 * stay in the results with the reason.
 */
#include "host/exercise.h"

#include "host/declaration.h"
#include "host/platform_support.h"
#include "host/plugin_report.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <set>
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

// Expands to one parameter and one array element per index, so words must hold at least that many
// entries: indexes 0 to 2 give function(words[0], words[1], words[2]).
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

// Indexed by word count: entry 0 passes nothing and entry 8 passes eight words, hence the one
// added. A count must be checked against kMaxArguments before it is used here.
constexpr auto kCallers = callTable(std::make_index_sequence<kMaxArguments + 1>{});

std::string integerText(Word value, const XojoType& type) {
    if (type.bits >= 64) {
        return type.isSigned ? std::to_string(value)
                             : std::to_string(static_cast<std::uint64_t>(value));
    }
    // A narrow result fills just the low bits of the word, so the rest is masked off. Widths of 64
    // have returned above, as shifting a 64-bit value by 64 is undefined.
    const std::uint64_t mask = (std::uint64_t{1} << type.bits) - 1;
    const std::uint64_t bits = static_cast<std::uint64_t>(value) & mask;
    // Rebuilds a negative value from its distance to the mask. For an Int8 of 0x80, mask is 255
    // and bits is 128, so -(255 - 128) - 1 gives -128; for 0xFF it gives -0 - 1, which is -1.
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
    // The bytes are copied before the reference is handed over, so the text does not depend on
    // what the host does with it afterwards.
    const std::optional<std::string> bytes = stringBytes(string);
    host().adopt(string);
    return bytes ? "string " + quoted(*bytes) : "unknown string";
}

// Builds the description from the host's record before the reference is adopted. A reference
// without a record is adopted too and reads "unknown object".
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
    host().adopt(object);
    return text;
}

std::string resultText(Word value, const XojoType& type) {
    switch (type.valueClass) {
    case ValueClass::Boolean:
        // The upper bytes of the register are not part of a Boolean and may hold leftovers.
        return (value & 0xFF) != 0 ? "true" : "false";
    case ValueClass::Integer:
        return integerText(value, type);
    case ValueClass::String:
        return takeString(reinterpret_cast<HostString>(value));
    case ValueClass::Object:
        return takeObject(reinterpret_cast<HostObject>(value));
    // Not reached from exerciseMethod, because unsupportedShape turns floating results away before
    // the call.
    case ValueClass::Floating:
        break;
    }
    return "?";
}

// An absent message reads "with nil message", which keeps it apart from an empty one, shown in
// quotes.
std::string raisedText(const RaisedException& raised) {
    std::string text = "raised " + raised.className + " " +
                       (raised.message ? quoted(*raised.message) : std::string("with nil message"));
    if (raised.errorNumber) {
        text += ", ErrorNumber " + std::to_string(*raised.errorNumber);
    }
    return text;
}

// Why a member cannot be called with neutral integer arguments, or empty.
std::string unsupportedShape(const XojoDeclaration& declaration, bool assign) {
    for (const XojoParameter& parameter : declaration.parameters) {
        if (parameter.type.valueClass == ValueClass::Floating) {
            return "argument " + parameter.name + " is " + parameter.type.name +
                   ", passed in floating-point registers";
        }
        // The neutral zero would be a null address where the member expects a variable.
        if (parameter.byRef) {
            return "argument " + parameter.name + " is ByRef";
        }
        if (parameter.type.valueClass == ValueClass::Integer && parameter.type.bits > kWordBits) {
            return "argument " + parameter.name + " is " + parameter.type.name +
                   ", two words on this target";
        }
    }
    // For an assign, the declared result type is the type of the value assigned; without one there
    // is no telling how to pass it.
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

MemberOutcome exerciseMethod(const std::string& className, const MethodSnapshot& method,
                             bool shared, bool assign) {
    MemberOutcome outcome;
    const char* keyword = method.hasDeclaration ? declarationKeyword(method.declaration) : "Method";
    // Filled in before the checks, so that a skipped member is still named in the results.
    outcome.member = std::string(shared ? "Shared " : "") + (assign ? "Assign" : keyword) + " " +
                     methodDeclaration(method);
    if (!method.hasDeclaration) {
        outcome.result = skipped("no declaration");
        return outcome;
    }
    std::string error;
    const std::optional<XojoDeclaration> declaration = parseDeclaration(method.declaration, error);
    if (!declaration) {
        outcome.result = skipped("declaration does not parse (" + error + ")");
        return outcome;
    }
    void* function = assign ? method.assignFunction : method.function;
    if (function == nullptr) {
        outcome.result = skipped("no function");
        return outcome;
    }
    if (const std::string shape = unsupportedShape(*declaration, assign); !shape.empty()) {
        outcome.result = skipped(shape);
        return outcome;
    }
    // The instance comes first, then the declared parameters, then the assigned value. An instance
    // assign with one parameter takes 1 + 1 + 1 = 3 words, and a shared one takes 2.
    const std::size_t count = (shared ? 0 : 1) + declaration->parameters.size() + (assign ? 1 : 0);
    if (count > kMaxArguments) {
        // Appended rather than "text" + string: GCC 12 sees a false overlap
        // in that form on 32-bit targets (-Wrestrict).
        std::string reason = "more than ";
        reason += std::to_string(kMaxArguments);
        outcome.result = skipped(reason + " arguments");
        return outcome;
    }

    std::vector<Word> words(count, 0);
    if (!shared) {
        // The one word that is not zero. The object is made before the counts below are taken, so
        // that what its making leaves in the host's records is not charged to the member.
        words[0] = reinterpret_cast<Word>(host().makeObject(className));
    }
    SubstituteHost& h = host();
    const std::size_t raisedBefore = h.raised().size();
    const std::size_t faultsBefore = h.faults().size();
    const std::vector<std::string> unreleasedBefore = h.unreleased();

    Word value = 0;
    {
        // Lives for the call alone: its lines are copied out before the scope ends, and describing
        // the result falls outside it.
        DiagnosticCapture capture;
        value = kCallers[count](function, words.data());
        outcome.lines = capture.lines();
    }
    // The word an assign returns is ignored, since the declared type then describes its argument.
    // A returned string or object is adopted here, ahead of the second look at the unreleased
    // references.
    outcome.result = (assign || !declaration->result)
                         ? "-> done"
                         : "-> " + resultText(value, *declaration->result);

    // Entries from the earlier size onwards are the ones added since the call began.
    for (std::size_t i = raisedBefore; i < h.raised().size(); ++i) {
        outcome.notes.push_back(raisedText(h.raised()[i]));
    }
    for (std::size_t i = faultsBefore; i < h.faults().size(); ++i) {
        outcome.notes.push_back("host misuse: " + h.faults()[i]);
    }
    // Unreleased references can vanish as well as appear, so old lines are matched by their text
    // and not by a starting index.
    const std::set<std::string> before(unreleasedBefore.begin(), unreleasedBefore.end());
    for (const std::string& line : h.unreleased()) {
        if (before.count(line) == 0) {
            outcome.notes.push_back("left unreleased: " + line);
        }
    }
    return outcome;
}

void exerciseTable(ClassExercise& exercise, const std::vector<MethodSnapshot>& methods,
                   bool shared) {
    for (const MethodSnapshot& method : methods) {
        exercise.members.push_back(exerciseMethod(exercise.className, method, shared, false));
        // A method with an assign function gives two outcomes, the plain call first.
        if (method.assignFunction != nullptr) {
            exercise.members.push_back(exerciseMethod(exercise.className, method, shared, true));
        }
    }
}

} // namespace

std::vector<ClassExercise> exerciseRegisteredClasses() {
    // Registration may go on while members run; walk the classes known now.
    std::vector<ClassSnapshot> classes;
    for (const RegisteredClass& registered : host().registered()) {
        classes.push_back(registered.snapshot);
    }
    std::vector<ClassExercise> result;
    for (const ClassSnapshot& snapshot : classes) {
        // A class without methods still gets an entry, with no members in it.
        ClassExercise exercise;
        exercise.className = snapshot.name;
        exerciseTable(exercise, snapshot.methods, false);
        exerciseTable(exercise, snapshot.sharedMethods, true);
        result.push_back(std::move(exercise));
    }
    return result;
}

} // namespace zqvhost
