// The three pasteboard classes as the host receives them: their records, and
// every member called through the function the host was given, the way the
// host calls it (an instance member gets the object first, then its declared
// arguments; a shared member gets only its declared arguments).
#include "plugin_test.h"

#include "members.h"

#include "classes/member_behaviours.h"
#include "classes/plugin_classes.h"
#include "pasteboard_rows.h"
#include "shell/plugin_state.h"
#include "tools/zqvhost/read/declaration.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

namespace zqvtest {
namespace {

using Lines = std::vector<std::string>;

// ---------------------------------------------------------------------------
// How the host calls a member, read from its declaration.

// How a Xojo value crosses: strings as HostString, Integer as 64 bits,
// Boolean as one byte, objects and arrays as HostObject.
enum class Kind { String, Integer, Boolean, Object };
using Value = std::variant<HostString, HostInteger, HostBool, HostObject>;

// The two fields serve different steps: `kind` picks the C++ type in withTypes, while `type` lets
// argumentFor tell an array from a single object and find the class to make, since both cross as
// HostObject.
struct Parameter {
    Kind kind;
    std::string type; // the Xojo type, "()" appended for an array
};

// The order of `parameters` is the order of the C++ arguments, so the value at index i of an
// argument list must hold the alternative that belongs to parameters[i].kind.
struct Signature {
    std::vector<Parameter> parameters; // the object first for an instance member
    std::optional<Parameter> result;   // none for a sub
};

// Translates the parser's type into the four kinds a call can carry. The array mark stays in the
// name because the kind loses it: `types() as string` must come out as "string()" for argumentFor
// to pass an array of strings.
Parameter parameterOf(const zqvhost::XojoType& type) {
    const std::string name = type.name + (type.isArray ? "()" : "");
    switch (type.valueClass) {
    case zqvhost::ValueClass::String:
        return {Kind::String, name};
    case zqvhost::ValueClass::Integer:
        return {Kind::Integer, name};
    case zqvhost::ValueClass::Boolean:
        return {Kind::Boolean, name};
    // These two leave the switch and share the final return, so whatever is not a string, an
    // Integer or a Boolean is passed as a HostObject.
    case zqvhost::ValueClass::Object:
    case zqvhost::ValueClass::Floating: // no member of the classes takes one
        break;
    }
    return {Kind::Object, name};
}

// The declaration as zqvhost reads it, to call the member as a host does.
Signature signatureOf(const char* declaration, bool instance) {
    Signature signature;
    // The object takes the first slot even though the declaration does not mention it. "self" is
    // just a label: runAsTabled fills this slot with the object it made, so argumentFor does not
    // see the name.
    if (instance) {
        signature.parameters.push_back({Kind::Object, "self"});
    }
    std::string error;
    const std::optional<zqvhost::XojoDeclaration> read =
        zqvhost::parseDeclaration(declaration, error);
    // ADD_FAILURE marks the test as failed but does not stop it. The caller goes on with a
    // signature that has no result and at most the object as parameter.
    if (!read) {
        ADD_FAILURE() << "\"" << declaration << "\": " << error;
        return signature;
    }
    for (const zqvhost::XojoParameter& parameter : read->parameters) {
        signature.parameters.push_back(parameterOf(parameter.type));
    }
    // A sub leaves `result` empty, and that emptiness is what makes withTypes choose `void` as the
    // C++ return type.
    if (read->result) {
        signature.result = parameterOf(*read->result);
    }
    return signature;
}

// What an assignment through the member receives: its parameters, then the
// value assigned.
Signature assignmentOf(const Signature& member) {
    // An assignment is itself a sub, whatever the member returns. For `stringForType(type as
    // string) as string` on an instance, the call (object, string) giving a string becomes
    // (object, string, string) giving nothing.
    Signature assignment{member.parameters, std::nullopt};
    // The member must have a result, since its type is the type of the value assigned. Calling
    // this for a sub would dereference an empty optional; runAsTabled gets here only for rows
    // marked `assigns`.
    assignment.parameters.push_back(*member.result);
    return assignment;
}

// Visits the C++ types of a signature: visitor.operator()<Result, Parameters...>().
constexpr std::size_t kMostParameters = 3;

// Turns kinds known at run time into types known at compile time. Each recursion reads the kind of
// the next parameter and appends its C++ type to the pack; once the pack is as long as the
// signature, the result type is chosen and the visitor runs. Object, string and string giving
// nothing goes through <>, <HostObject>, <HostObject, HostString> and <HostObject, HostString,
// HostString>, then calls the visitor with void in front.
template <typename... Parameters, typename Visitor>
void withTypes(const Signature& signature, Visitor& visitor) {
    constexpr std::size_t next = sizeof...(Parameters);
    // The bound must be checked at compile time, because each level instantiates four more and the
    // recursion would otherwise not end. With a limit of 3 there are 1 + 4 + 16 + 64 = 85 packs,
    // each with five result types, so the visitor is compiled 425 times. Raising the limit by one
    // roughly quadruples that.
    if constexpr (next < kMostParameters) {
        if (next < signature.parameters.size()) {
            switch (signature.parameters[next].kind) {
            case Kind::String:
                return withTypes<Parameters..., HostString>(signature, visitor);
            case Kind::Integer:
                return withTypes<Parameters..., HostInteger>(signature, visitor);
            case Kind::Boolean:
                return withTypes<Parameters..., HostBool>(signature, visitor);
            case Kind::Object:
                return withTypes<Parameters..., HostObject>(signature, visitor);
            }
        }
    }
    // The lengths differ here when the signature has more parameters than the limit. The visitor
    // is then not run, so call() returns an empty optional and inertBehaviourFor() returns null.
    if (next != signature.parameters.size()) {
        ADD_FAILURE() << "the test calls members with at most " << kMostParameters << " parameters";
        return;
    }
    // The visitor's call operator takes no arguments from which types could be deduced, so they
    // are spelled out, and `template` is needed because the visitor's type depends on a template
    // parameter.
    if (!signature.result) {
        return visitor.template operator()<void, Parameters...>();
    }
    switch (signature.result->kind) {
    case Kind::String:
        return visitor.template operator()<HostString, Parameters...>();
    case Kind::Integer:
        return visitor.template operator()<HostInteger, Parameters...>();
    case Kind::Boolean:
        return visitor.template operator()<HostBool, Parameters...>();
    case Kind::Object:
        return visitor.template operator()<HostObject, Parameters...>();
    }
}

// Calls `function` as the host calls code of that signature.
std::optional<Value> call(void* function, const Signature& signature,
                          const std::vector<Value>& arguments) {
    // Stays empty in two cases: the member is a sub, or withTypes refused the signature.
    // runAsTabled tells them apart by asking first whether the signature has a result.
    std::optional<Value> result;
    auto visitor = [&]<typename R, typename... P>() {
        // Calling through a pointer is defined only if its type matches the function's real type.
        // The type comes from the declaration alone, so the declaration text and the C++ signature
        // behind the entry have to agree.
        auto typed = reinterpret_cast<R (*)(P...)>(function);
        // Pairs the n-th type with the n-th argument. at() throws if the list is too short and
        // std::get throws if a value is of another kind, so a badly built argument list ends the
        // test before the member is entered. Surplus arguments would go unnoticed.
        [&]<std::size_t... I>(std::index_sequence<I...>) {
            // A void call has no value to put in the variant, so the two forms need separate
            // branches, and `if constexpr` keeps the second from being compiled for a sub.
            if constexpr (std::is_void_v<R>) {
                typed(std::get<P>(arguments.at(I))...);
            } else {
                result = Value{typed(std::get<P>(arguments.at(I))...)};
            }
        }
        (std::index_sequence_for<P...>{});
    };
    withTypes(signature, visitor);
    return result;
}

// The inert behaviour with exactly this signature: the default result for a
// function, no effect for a sub. An entry that points at it hands the host
// code whose parameters and result match the declaration.
void* inertBehaviourFor(const Signature& signature) {
    // Remains null if withTypes refuses the signature. The comparison in runAsTabled then fails,
    // because the member's own function was asserted to be non-null before.
    void* address = nullptr;
    // Naming the specialization is enough to get its address; nothing is called. The comparison by
    // address works because one set of template arguments names one function, so an inert
    // behaviour made for other types has another address.
    auto visitor = [&]<typename R, typename... P>() {
        if constexpr (std::is_void_v<R>) {
            address = codeAddress(noEffect<P...>);
        } else {
            address = codeAddress(defaultResult<R, P...>);
        }
    };
    withTypes(signature, visitor);
    return address;
}

// The value a member gives when it does nothing. The alternative matters as much as the content:
// variants of different alternatives compare unequal, so a nil string does not pass for a nil
// object.
Value neutralValue(Kind kind) {
    switch (kind) {
    case Kind::String:
        return HostString{nullptr};
    case Kind::Integer:
        return HostInteger{0};
    case Kind::Boolean:
        return HostBool{0};
    case Kind::Object:
        break;
    }
    return HostObject{nullptr};
}

// The cases follow the order of the alternatives in Value: 0 string, 1 integer, 2 boolean, 3
// object. Reordering the variant means reordering them too. A boolean is printed as its number, so
// that a byte such as 2 shows up in a failure message and is not taken for plain true.
std::string describe(const std::optional<Value>& value) {
    if (!value) {
        return "nothing";
    }
    switch (value->index()) {
    case 0:
        return std::get<HostString>(*value) == nullptr ? "nil string" : "a string";
    case 1:
        return "integer " + std::to_string(std::get<HostInteger>(*value));
    case 2:
        return "boolean byte " + std::to_string(std::get<HostBool>(*value));
    default:
        return std::get<HostObject>(*value) == nullptr ? "nil object" : "an object";
    }
}

// ---------------------------------------------------------------------------
// The fixture: the plug-in started in a host from 2020.02 on, so that the
// flags reach the host as the tables hold them.

class PasteboardClasses : public PluginTest {
  protected:
    void start() {
        startPlugin();
        // ASSERT leaves just this helper, not the test that called it. The tests therefore check
        // the pointers and table sizes they depend on again before using them.
        ASSERT_EQ(host().registered().size(), 3u);
        // Starting the plug-in makes host calls of its own. Dropping them lets a test compare the
        // log with what a single member did, so changes to the host's configuration have to be
        // made before start().
        host().clearCalls();
    }

    // Gives the contents copied at registration. An unknown class is reported without stopping the
    // test, and the caller gets an empty snapshot, whose tables have size 0, in place of a null
    // pointer.
    const zqvhost::ClassSnapshot& registered(const char* className) {
        const zqvhost::RegisteredClass* found = host().registeredClass(className);
        EXPECT_NE(found, nullptr) << className << " is registered";
        // The function returns a reference, so the stand-by snapshot has to outlive the call; a
        // plain local would leave the caller with a dangling reference.
        static const zqvhost::ClassSnapshot none;
        return found != nullptr ? found->snapshot : none;
    }

    // The code the host received for a member, by its declaration.
    template <typename Function>
    Function* method(const char* className, const std::string& declaration, bool shared = false) {
        Function* function = memberFunction<Function>(className, declaration, shared);
        // Reports a missing member by name but still returns null, which is why callers repeat the
        // check with ASSERT_NE before calling through the pointer.
        EXPECT_NE(function, nullptr) << className << " has no member \"" << declaration << "\"";
        return function;
    }

    // Checks that exactly one host exception was raised, and how; whatever the
    // raise made is released again.
    void expectRaised(const char* className, const char* message, const std::string& row,
                      const Lines& stillHeld = {}) {
        // This one must be an ASSERT: with no exception raised, reading element 0 below would run
        // past the end of the list.
        ASSERT_EQ(host().raised().size(), 1u) << row;
        const zqvhost::RaisedException& raised = host().raised()[0];
        EXPECT_EQ(raised.className, className) << row;
        EXPECT_EQ(raised.message, message) << row;
        EXPECT_EQ(raised.messageEncoding, kREALTextEncodingUTF8) << row;
        EXPECT_EQ(raised.errorNumber, 0) << row;
        EXPECT_EQ(host().callsNamed("RuntimeRaiseException").size(), 1u) << row;
        // `stillHeld` names the references that existed before the call and rightly survive it,
        // such as a provider assigned to an item earlier. With the default, nothing may remain
        // held at all.
        EXPECT_EQ(host().unreleased(), stillHeld) << row << ": every reference made is released";
    }

    // Stricter than its name: a call to the host of whatever sort makes it fail, not just a raise.
    // It looks at the log since the last clearCalls(), so one check can cover several member calls
    // in a row.
    void expectNothingRaised(const std::string& row) {
        EXPECT_EQ(host().raised().size(), 0u) << row;
        EXPECT_EQ(host().calls(), Lines{}) << row << ": no host call";
    }

    // The instance data block, to see that a member leaves it alone.
    std::vector<unsigned char> data(HostObject object) {
        // The object must be one the host knows, since its record supplies the length. The bytes
        // are copied, so a result taken before a call can be compared with one taken after it.
        const zqvhost::ObjectRecord* record = host().findObject(object);
        const auto* begin = reinterpret_cast<const unsigned char*>(host().dataOf(object));
        return {begin, begin + record->dataSize};
    }
};

// ---------------------------------------------------------------------------
// Every member of the three classes.

class EveryMember : public PasteboardClasses, public ::testing::WithParamInterface<MemberCase> {
  protected:
    // What the host passes for a declared parameter.
    Value argumentFor(const Parameter& parameter) {
        // The values are chosen to differ from neutralValue: 7 rather than 0, 1 rather than 0, and
        // references that are not nil. A member that handed an argument back would therefore not
        // pass for one that returns its default.
        switch (parameter.kind) {
        case Kind::String:
            return host().makeString("public.utf8-plain-text");
        case Kind::Integer:
            return HostInteger{7};
        case Kind::Boolean:
            return HostBool{1};
        case Kind::Object:
            break;
        }
        // The array test must come first, since a name ending in "()" is not a class name from
        // which an object could be made.
        if (parameter.type.ends_with("()")) {
            // Anything but exactly "string()" is taken as an array of objects. The upper bound 1
            // gives two elements, because indexes start at 0.
            const bool strings = parameter.type == "string()";
            return host().makeArray(strings ? kStringArrayElementType : kObjectArrayElementType, 1);
        }
        return host().makeObject(parameter.type);
    }

    // Runs the row's member as the host calls it and checks what it does.
    void runAsTabled();
};

// Every member again, on a host that fills each record's forSystemUse in with a
// header of its own, so that instance data sits further into the object.
class EveryMemberOnAHostWithItsOwnHeader : public EveryMember {
  protected:
    // The header size has to be in the configuration before the test body reaches start(), because
    // the records receive it during registration.
    void SetUp() override {
        EveryMember::SetUp();
        host().config().systemUse = zqvhost::kOwnHeaderSize;
    }
};

TEST_P(EveryMember, IsDeclaredAndBehavesAsTabled) {
    runAsTabled();
}

// GoogleTest runs a TEST_P for the fixture it names and not for classes derived from it, so the
// second host needs this test of its own.
TEST_P(EveryMemberOnAHostWithItsOwnHeader, IsDeclaredAndBehavesAsTabled) {
    runAsTabled();
    // Proves that the host really wrote its header size into the record; otherwise this run could
    // silently repeat the one without a header.
    EXPECT_EQ(host().registeredClass(GetParam().className)->record->forSystemUse,
              zqvhost::kOwnHeaderSize);
}

void EveryMember::runAsTabled() {
    const MemberCase& row = GetParam();
    const std::string name = describe(row);
    start();
    const zqvhost::ClassSnapshot& snapshot = registered(row.className);
    // M stands for the table of instance methods and the other value for the shared ones. The same
    // choice decides below whether an object is passed first.
    const auto& table = row.table == M ? snapshot.members.methods : snapshot.members.sharedMethods;
    ASSERT_LT(row.index, table.size()) << name;
    const zqvhost::MethodSnapshot& member = table[row.index];

    EXPECT_EQ(member.declaration, row.declaration) << name;
    EXPECT_EQ(member.flags, row.flags) << name;
    EXPECT_EQ(member.assignFunction != nullptr, row.assigns) << name << ": assignFunction";
    // Fatal, unlike the checks above it, because the pointer is called further down.
    ASSERT_NE(member.function, nullptr) << name;

    // The object first for an instance member, then a value for each
    // declared parameter: strings, non-nil arrays, objects of the named class.
    const bool instance = row.table == M;
    const Signature signature = signatureOf(row.declaration, instance);
    // For a shared member this stays nil, which also switches off the comparison of instance data
    // at the end.
    HostObject self = instance ? host().makeObject(row.className) : nullptr;
    std::vector<Value> arguments;
    for (const Parameter& parameter : signature.parameters) {
        // The object goes in exactly once: the list is empty only on the first pass. An instance
        // member declared with one string gets {object, string}, a shared one with the same
        // declaration gets {string}.
        arguments.push_back(self != nullptr && arguments.empty() ? Value{self}
                                                                 : argumentFor(parameter));
    }
    // Taken after the object is complete and before the call, so a difference found later can only
    // come from the member.
    const std::vector<unsigned char> before =
        self != nullptr ? data(self) : std::vector<unsigned char>{};
    host().clearCalls();

    const std::optional<Value> result = call(member.function, signature, arguments);

    // The array cases below dereference the result without asking again, so a missing one has to
    // end the test here.
    if (signature.result) {
        ASSERT_TRUE(result.has_value()) << name;
    }
    switch (row.behaviour) {
    case EmptyStringArray:
    case EmptyObjectArray: {
        const std::int32_t elementType =
            row.behaviour == EmptyStringArray ? kStringArrayElementType : kObjectArrayElementType;
        // std::get throws if the declaration gave the member another kind of result, so an array
        // row placed on the wrong member fails here.
        const HostObject array = std::get<HostObject>(*result);
        const zqvhost::ObjectRecord* record = host().findObject(array);
        ASSERT_NE(record, nullptr) << name << " returns a new array";
        EXPECT_TRUE(record->isArray) << name;
        EXPECT_EQ(record->elementType, elementType) << name;
        // The upper bound is the last index, not a count: 0 would mean one element, so an empty
        // array has -1.
        EXPECT_EQ(record->upperBound, -1) << name << " returns an array without elements";
        // Compares the whole log, so this fails if the member makes a second host call as well as
        // if it passes a wrong element type or bound.
        EXPECT_EQ(host().calls(), Lines{"RuntimeArrayCreateSingleDimBoundedArray(" +
                                        std::to_string(elementType) + ", -1)"})
            << name;
        // The member hands its reference over to the caller. The test takes it as the host would;
        // until then the array counts as held by the plug-in.
        host().adopt(array);
        break;
    }
    case DefaultResult:
    case NoEffect:
        // Identity is checked as well as effect. A function with fewer parameters might return the
        // right default by chance, but its address would not be that of the behaviour made for
        // this signature.
        EXPECT_EQ(member.function, inertBehaviourFor(signature))
            << name << " runs the inert behaviour of its own signature";
        [[fallthrough]];
    case ConstructorGuard: // Handle 0: a first construction
    case ItemsCheck:       // a non-nil array
    case ProviderCheck:    // a non-nil provider
    case ProviderRelease:  // no provider assigned
        // The guarded members are called here with input that passes their checks, so they must
        // look just like the inert ones. What happens when a check refuses is covered by the edge
        // cases further down.
        if (signature.result) {
            // The optional equals the value only if it is set, holds the same alternative and has
            // equal content, so a nil result of the wrong kind fails too.
            EXPECT_EQ(result, neutralValue(signature.result->kind))
                << name << " gives " << describe(result);
        } else {
            EXPECT_FALSE(result.has_value()) << name;
        }
        expectNothingRaised(name);
        break;
    }
    if (self != nullptr) {
        // Holds for each behaviour, the release included: the fresh item has no provider, so its
        // slot is nil before and after.
        EXPECT_EQ(data(self), before) << name << " leaves the instance data alone";
    }

    if (row.assigns) {
        const Signature assignment = assignmentOf(signature);
        std::vector<Value> assigned = arguments;
        // The assigned value goes last, after the object and the declared arguments, in the order
        // assignmentOf lays down.
        assigned.push_back(argumentFor(*signature.result));
        // The first call may have left an entry in the log, as creating an array does, and
        // expectNothingRaised would blame the assignment for it.
        host().clearCalls();
        EXPECT_FALSE(call(member.assignFunction, assignment, assigned).has_value()) << name;
        // The setter must be the inert sub of the longer signature. For stringForType that is the
        // one taking object, string and string, not the inert function behind the getter.
        EXPECT_EQ(member.assignFunction, inertBehaviourFor(assignment))
            << name << ": assigning through it has no effect";
        expectNothingRaised(name + ", assigned");
    }
}

INSTANTIATE_TEST_SUITE_P(Table, EveryMember, ::testing::ValuesIn(kMembers), rowName<MemberCase>);
INSTANTIATE_TEST_SUITE_P(Table, EveryMemberOnAHostWithItsOwnHeader, ::testing::ValuesIn(kMembers),
                         rowName<MemberCase>);

// The tests above go from row to entry, so an entry without a row would escape them. This goes the
// other way: the rows of each table must number 0, 1, 2 and so on, and end where the table does.
TEST_F(PasteboardClasses, TheTableCoversEveryRegisteredMember) {
    start();
    for (const ClassCase& classRow : kClasses) {
        const char* className = classRow.name;
        for (Table table : {M, S}) {
            std::size_t rows = 0;
            for (const MemberCase& row : kMembers) {
                // The string_view makes this a comparison of text; two plain character pointers
                // would be compared by address.
                if (std::string_view(row.className) == className && row.table == table) {
                    // `rows` is the number of matching rows already seen, so the third one must
                    // carry index 2. A gap, a duplicate or a swapped pair breaks the sequence at
                    // that point.
                    EXPECT_EQ(row.index, rows) << describe(row) << " is in table order";
                    ++rows;
                }
            }
            const zqvhost::ClassSnapshot& snapshot = registered(className);
            EXPECT_EQ(
                (table == M ? snapshot.members.methods : snapshot.members.sharedMethods).size(),
                rows)
                << className << (table == M ? " methods" : " shared methods");
        }
    }
}

// ---------------------------------------------------------------------------
// The records.

class EveryClass : public PasteboardClasses, public ::testing::WithParamInterface<ClassCase> {};

// The record as the host reads it once registration has handed it over.
TEST_P(EveryClass, ReachesTheHostAsTabled) {
    const ClassCase& row = GetParam();
    start();
    const zqvhost::RegisteredClass* registration = host().registeredClass(row.name);
    ASSERT_NE(registration, nullptr) << row.name;
    // Reads the plug-in's live record rather than the snapshot, and so sees the values as
    // registration left them.
    const auto& r = *registration->record;
    EXPECT_EQ(r.version, static_cast<std::uint32_t>(kTopInterfaceLevel)) << row.name;
    EXPECT_STREQ(r.name, row.name);
    EXPECT_EQ(r.superclassName, nullptr) << row.name;
    EXPECT_EQ(r.dataSize, 16u) << row.name;
    EXPECT_EQ(r.forSystemUse, 0u) << row.name;
    EXPECT_NE(r.constructor, nullptr) << row.name;
    EXPECT_NE(r.destructor, nullptr) << row.name;
    EXPECT_EQ(r.flags, 0x308u) << row.name;
    EXPECT_EQ(r.propertyCount, row.properties) << row.name;
    EXPECT_EQ(r.methodCount, row.methods) << row.name;
    EXPECT_EQ(r.eventCount, row.events) << row.name;
    // Pointer and count must agree in both directions: a count of 0 with a table fails, and so
    // does a count above 0 without one.
    EXPECT_EQ(r.events == nullptr, row.events == 0) << row.name;
    EXPECT_EQ(r.sharedMethodCount, row.sharedMethods) << row.name;
    EXPECT_EQ(r.sharedMethods == nullptr, row.sharedMethods == 0) << row.name;
    EXPECT_EQ(r.eventInstances, nullptr) << row.name;
    EXPECT_EQ(r.eventInstanceCount, 0u) << row.name;
    EXPECT_EQ(r.auxText, nullptr) << row.name;
    EXPECT_EQ(r.attributes, nullptr) << row.name;
    EXPECT_EQ(r.attributeCount, 0u) << row.name;
    EXPECT_EQ(r.constants, nullptr) << row.name;
    EXPECT_EQ(r.constantCount, 0u) << row.name;
    EXPECT_EQ(r.sharedProperties, nullptr) << row.name;
    EXPECT_EQ(r.sharedPropertyCount, 0u) << row.name;
    EXPECT_EQ(r.delegates, nullptr) << row.name;
    EXPECT_EQ(r.delegateCount, 0u) << row.name;
    EXPECT_EQ(r.enums, nullptr) << row.name;
    EXPECT_EQ(r.enumCount, 0u) << row.name;
    // A table that is absent passes as well, since a null pointer converts to 0 here and 0 % 16 is
    // 0.
    for (const void* start :
         {static_cast<const void*>(&r), static_cast<const void*>(r.methods),
          static_cast<const void*>(r.properties), static_cast<const void*>(r.events),
          static_cast<const void*>(r.sharedMethods)}) {
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(start) % 16, 0u)
            << row.name << ": records and tables start on a 16-byte boundary";
    }
    for (std::size_t i = 0; i < r.methodCount; ++i) {
        EXPECT_EQ(r.methods[i].attributeCount, 0u) << row.name << " method " << i;
        EXPECT_EQ(r.methods[i].attributes, nullptr) << row.name << " method " << i;
    }
    for (std::size_t i = 0; i < r.sharedMethodCount; ++i) {
        EXPECT_EQ(r.sharedMethods[i].attributeCount, 0u) << row.name << " shared " << i;
        EXPECT_EQ(r.sharedMethods[i].attributes, nullptr) << row.name << " shared " << i;
    }
}

TEST_P(EveryClass, HasHooksThatDoNothing) {
    const char* className = GetParam().name;
    start();
    const zqvhost::ClassSnapshot& snapshot = registered(className);
    HostObject object = host().makeObject(className);
    host().clearCalls();
    // The snapshot keeps the hooks as untyped addresses, so they are cast to the form the test
    // calls them in: the object in, nothing out.
    reinterpret_cast<void (*)(HostObject)>(snapshot.constructor)(object);
    reinterpret_cast<void (*)(HostObject)>(snapshot.destructor)(object);
    expectNothingRaised(className);
    // The parentheses matter: they build sixteen zero bytes, as long as the data block, where
    // braces would build a list of the two values 16 and 0.
    EXPECT_EQ(data(object), std::vector<unsigned char>(16, 0)) << className;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryClass, ::testing::ValuesIn(kClasses), rowName<ClassCase>);

// The rows above and the class list are one list in one order.
TEST_F(PasteboardClasses, HostReceivesTheClassesInOrderStampedAndPadded) {
    start();
    // Both lengths are settled before the loop, because one index walks the host's list, the
    // expected rows and the plug-in's own list together.
    ASSERT_EQ(host().registered().size(), std::size(kPluginClasses));
    ASSERT_EQ(std::size(kClasses), std::size(kPluginClasses));
    for (std::size_t i = 0; i < std::size(kPluginClasses); ++i) {
        const zqvhost::RegisteredClass& registration = host().registered()[i];
        // Compares addresses: the host must have been given the plug-in's own record, not a copy
        // of it.
        EXPECT_EQ(registration.record, hostRecord(kPluginClasses[i])) << "class " << i;
        EXPECT_EQ(registration.snapshot.name, kClasses[i].name) << "class " << i;
        EXPECT_EQ(registration.snapshot.version, static_cast<std::uint32_t>(kTopInterfaceLevel))
            << registration.snapshot.name;
        EXPECT_EQ(registration.snapshot.dataSize, 16u) << registration.snapshot.name;
        EXPECT_EQ(registration.snapshot.flags, 0x308u) << registration.snapshot.name;
    }
    EXPECT_EQ(lines(), Lines{}) << "the records pass the definition checks";
}

class EveryProperty : public PasteboardClasses,
                      public ::testing::WithParamInterface<PropertyCase> {};

TEST_P(EveryProperty, IsStoredByTheHostInTheInstanceData) {
    const PropertyCase& row = GetParam();
    const std::string name = describe(row);
    start();
    const zqvhost::RegisteredClass* registration = host().registeredClass(row.className);
    ASSERT_NE(registration, nullptr) << name;
    ASSERT_LT(row.index, registration->snapshot.members.properties.size()) << name;
    const zqvhost::PropertySnapshot& seen = registration->snapshot.members.properties[row.index];
    EXPECT_EQ(seen.name, row.name) << name;
    EXPECT_EQ(seen.type, row.type) << name;
    EXPECT_EQ(seen.flags, row.flags) << name;
    // With the standard accessor on both sides no plug-in function takes part in reading or
    // writing. The offset is then all that ties the property to its bytes, which is why it is
    // checked along with the accessors.
    EXPECT_EQ(seen.getter, StandardAccessor) << name;
    EXPECT_EQ(seen.setter, StandardAccessor) << name;
    EXPECT_EQ(seen.dataOffset, row.dataOffset) << name;
    // These fields are read from the live entry. The index was checked against the snapshot's
    // property list above.
    const auto& entry = registration->record->properties[row.index];
    EXPECT_EQ(entry.auxText, nullptr) << name;
    EXPECT_EQ(entry.editor, nullptr) << name;
    EXPECT_EQ(entry.enumCount, 0u) << name;
    EXPECT_EQ(entry.enumEntries, nullptr) << name;
    EXPECT_EQ(entry.attributeCount, 0u) << name;
    EXPECT_EQ(entry.attributes, nullptr) << name;
}

INSTANTIATE_TEST_SUITE_P(Table, EveryProperty, ::testing::ValuesIn(kProperties),
                         rowName<PropertyCase>);

// Compares counts per class, so a property added to a record without a row of its own is noticed
// here.
TEST_F(PasteboardClasses, ThePropertyRowsCoverEveryProperty) {
    start();
    for (const ClassCase& row : kClasses) {
        std::size_t rows = 0;
        for (const PropertyCase& property : kProperties) {
            rows += std::string_view(property.className) == row.name ? 1 : 0;
        }
        EXPECT_EQ(registered(row.name).members.properties.size(), rows) << row.name;
    }
}

TEST_F(PasteboardClasses, DataProviderDeclaresTwoEventsItNeverRaises) {
    start();
    EXPECT_EQ(registered(kProvider).members.events,
              (Lines{"provideDataForType(Pasteboard as NSPasteboardZQV, item as "
                     "NSPasteboardItemZQV, type as string)",
                     "Finished(Pasteboard as NSPasteboardZQV)"}));
    // The remaining event fields are read straight from the plug-in's definition, since the
    // snapshot is compared above as declaration text.
    for (std::size_t i = 0; i < NSPasteboardItemDataProviderZQVDefinition.eventCount; ++i) {
        const EventDefinition& event = NSPasteboardItemDataProviderZQVDefinition.events[i];
        EXPECT_EQ(event.reserved, nullptr) << "event " << i;
        EXPECT_EQ(event.attributeCount, 0u) << "event " << i;
        EXPECT_EQ(event.attributes, nullptr) << "event " << i;
    }
    EXPECT_EQ(registered(kPasteboard).members.events, Lines{});
    EXPECT_EQ(registered(kItem).members.events, Lines{});
}

// ---------------------------------------------------------------------------
// The edge cases of the behaviours.

struct ArrayCase {
    const char* description;
    const char* className;
    const char* declaration;
    // False takes the array function out of the host, and the member must then return nil without
    // making a call.
    bool hostMakesArrays;
    std::int32_t elementType;
};

class EmptyArray : public PasteboardClasses, public ::testing::WithParamInterface<ArrayCase> {};

TEST_P(EmptyArray, OrNilWhenTheHostCannotMakeArrays) {
    const ArrayCase& row = GetParam();
    zqvhost::HostConfig config;
    if (!row.hostMakesArrays) {
        config.missing.insert("RuntimeArrayCreateSingleDimBoundedArray");
    }
    // The host has to be replaced before start(), so that the plug-in starts against one that
    // lacks the function.
    host().reset(std::move(config));
    start();
    const std::string name = row.description;
    auto function = method<HostObject(HostObject)>(row.className, row.declaration);
    ASSERT_NE(function, nullptr) << name;
    HostObject array = function(host().makeObject(row.className));
    if (!row.hostMakesArrays) {
        EXPECT_EQ(array, nullptr) << name;
        EXPECT_EQ(host().calls(), Lines{}) << name;
        return;
    }
    const zqvhost::ObjectRecord* record = host().findObject(array);
    ASSERT_NE(record, nullptr) << name << " is never nil";
    EXPECT_EQ(record->elementType, row.elementType) << name;
    EXPECT_EQ(record->upperBound, -1) << name;
    // One reference belongs to the plug-in when the member returns. adopt() below passes it to the
    // host, after which nothing may be left unreleased.
    EXPECT_EQ(record->pluginReferences, 1) << name << " hands over a new array";
    host().adopt(array);
    EXPECT_EQ(host().unreleased(), Lines{}) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Table, EmptyArray,
    ::testing::Values(ArrayCase{"NSPasteboardZQV types is an empty string array", kPasteboard,
                                "types as string()", true, kStringArrayElementType},
                      ArrayCase{"NSPasteboardZQV pasteboardItems is an empty object array",
                                kPasteboard, "pasteboardItems as NSPasteboardItemZQV()", true,
                                kObjectArrayElementType},
                      ArrayCase{"NSPasteboardItemZQV types is an empty string array", kItem,
                                "types as string()", true, kStringArrayElementType},
                      ArrayCase{"NSPasteboardZQV types is nil in a host without arrays",
                                kPasteboard, "types as string()", false, kStringArrayElementType},
                      ArrayCase{"NSPasteboardZQV pasteboardItems is nil in a host without arrays",
                                kPasteboard, "pasteboardItems as NSPasteboardItemZQV()", false,
                                kObjectArrayElementType},
                      ArrayCase{"NSPasteboardItemZQV types is nil in a host without arrays", kItem,
                                "types as string()", false, kStringArrayElementType}),
    rowName<ArrayCase>);

// A Handle with only its top bit set: the guard reads the whole Integer.
constexpr HostInteger kTopBitOnly = std::numeric_limits<HostInteger>::min();

struct ConstructorCase {
    const char* className;
    const char* declaration;
    // Written into the first eight bytes of the instance data before the constructor runs.
    HostInteger handle;
    bool raises;
};

std::string describe(const ConstructorCase& row) {
    return std::string(row.className) + " \"" + row.declaration + "\" with Handle " +
           std::to_string(row.handle) + (row.raises ? " refuses" : " accepts");
}

class SetHandle : public PasteboardClasses,
                  public ::testing::WithParamInterface<ConstructorCase> {};

TEST_P(SetHandle, IsRefusedOnlyByTheGuardedConstructors) {
    const ConstructorCase& row = GetParam();
    start();
    const std::string name = describe(row);
    HostObject object = host().makeObject(row.className);
    // Handle sits at offset 0 of the instance data. Filling it by hand imitates an object that is
    // already initialized, a state the constructors do not produce themselves.
    host().storeField<HostInteger>(object, 0, row.handle);
    const std::vector<unsigned char> before = data(object);
    // The two constructors differ in C++ signature, so the declaration decides which pointer type
    // is used. The one with a name expects a second argument.
    if (std::string_view(row.declaration) == "Constructor") {
        auto constructor = method<void(HostObject)>(row.className, row.declaration);
        ASSERT_NE(constructor, nullptr) << name;
        constructor(object);
    } else {
        auto constructor = method<void(HostObject, HostString)>(row.className, row.declaration);
        ASSERT_NE(constructor, nullptr) << name;
        constructor(object, host().makeString("Apple CFPasteboard general"));
    }
    if (row.raises) {
        expectRaised("UnsupportedOperationException",
                     "Constructor called too often. Object is already initialized.", name);
    } else {
        expectNothingRaised(name);
    }
    // Checked after a refusal and after an acceptance alike: the constructors read Handle at most
    // and do not write it.
    EXPECT_EQ(data(object), before) << name << ": Handle is left as it was";
}

// The values rule out narrower guards. -1 would slip past a test for Handle above 0, and the value
// with just the top bit set has 32 zero low bits, so a guard reading half of the Integer would
// take it for 0. The last two rows use 5 to show which constructors have no guard.
INSTANTIATE_TEST_SUITE_P(
    Table, SetHandle,
    ::testing::Values(ConstructorCase{kPasteboard, "Constructor", 0, false},
                      ConstructorCase{kPasteboard, "Constructor", 5, true},
                      ConstructorCase{kPasteboard, "Constructor", -1, true},
                      // every bit but the top one zero
                      ConstructorCase{kPasteboard, "Constructor", kTopBitOnly, true},
                      ConstructorCase{kProvider, "Constructor", 0, false},
                      ConstructorCase{kProvider, "Constructor", 5, true},
                      ConstructorCase{kProvider, "Constructor", kTopBitOnly, true},
                      ConstructorCase{kPasteboard, "Constructor(name as string)", 5, false},
                      ConstructorCase{kItem, "Constructor", 5, false}),
    rowName<ConstructorCase>);

TEST_F(PasteboardClasses, AFreshObjectCanBeConstructedAnyNumberOfTimes) {
    start();
    for (const char* className : {kPasteboard, kProvider}) {
        auto constructor = method<void(HostObject)>(className, "Constructor");
        ASSERT_NE(constructor, nullptr) << className;
        HostObject object = host().makeObject(className);
        // Repeating works because an accepted construction leaves Handle at 0, so the guard sees a
        // fresh object each time. A constructor that set Handle would be refused on the second
        // round.
        for (int i = 0; i < 3; ++i) {
            constructor(object);
        }
        expectNothingRaised(className);
    }
}

struct ItemsCase {
    const char* description;
    bool nilArray;
    // The last index: 1 means two elements, 2 means three and -1 none. It has no effect when
    // `nilArray` is true.
    std::int64_t upperBound; // of the array the host passes
    bool raises;
};

class SetPasteboardItems : public PasteboardClasses,
                           public ::testing::WithParamInterface<ItemsCase> {};

TEST_P(SetPasteboardItems, LooksOnlyAtTheArrayReference) {
    const ItemsCase& row = GetParam();
    const std::string name = std::string("SetPasteboardItems with ") + row.description;
    start();
    auto setItems = method<HostBool(HostObject, HostObject)>(
        kPasteboard, "SetPasteboardItems(items() as NSPasteboardItemZQV) as boolean");
    ASSERT_NE(setItems, nullptr);
    HostObject pasteboard = host().makeObject(kPasteboard);
    HostObject items =
        row.nilArray ? nullptr : host().makeArray(kObjectArrayElementType, row.upperBound);
    host().clearCalls();
    // The result is 0 whether the array is accepted or refused, so the exception is the one thing
    // that tells the two apart.
    EXPECT_EQ(setItems(pasteboard, items), 0) << name;
    if (row.raises) {
        expectRaised("NilObjectException", "Items is nil", name);
    } else {
        expectNothingRaised(name);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, SetPasteboardItems,
                         ::testing::Values(ItemsCase{"a nil array", true, 0, true},
                                           ItemsCase{"an array of two items", false, 1, false},
                                           ItemsCase{"an array of three nil elements", false, 2,
                                                     false},
                                           ItemsCase{"an empty array", false, -1, false}),
                         rowName<ItemsCase>);

struct ProviderCase {
    const char* description;
    bool provider;
    // False passes nil for the list of types, which is accepted: the rows show that the provider
    // alone decides about the exception.
    bool types;
    bool assignedBefore; // Xojo code assigned dataProvider earlier
    bool raises;
};

class SetDataProviderForType : public PasteboardClasses,
                               public ::testing::WithParamInterface<ProviderCase> {};

TEST_P(SetDataProviderForType, ChecksTheProviderAndStoresNothing) {
    const ProviderCase& row = GetParam();
    start();
    const std::string name = std::string("setDataProviderForType with ") + row.description;
    auto setProvider = method<HostBool(HostObject, HostObject, HostObject)>(
        kItem, "setDataProviderForType(dataProvider as NSPasteboardItemDataProviderZQV, "
               "types() as string) as boolean");
    auto destructor = method<void(HostObject)>(kItem, "Destructor");
    ASSERT_NE(setProvider, nullptr);
    ASSERT_NE(destructor, nullptr);
    HostObject item = host().makeObject(kItem);
    HostObject earlier = row.assignedBefore ? host().makeObject(kProvider) : nullptr;
    if (earlier != nullptr) {
        // Puts the earlier provider into the item's slot together with a reference, the state that
        // an assignment in Xojo code would leave.
        host().assignObjectField(item, kProviderSlot, earlier);
    }
    HostObject provider = row.provider ? host().makeObject(kProvider) : nullptr;
    HostObject types = row.types ? host().makeArray(kStringArrayElementType, 0) : nullptr;
    // Recorded before the call, because an item that already has a provider holds a reference to
    // it throughout. Without this list, the row with a nil provider on such an item would be
    // reported as leaking.
    const Lines heldByTheItem = host().unreleased();
    host().clearCalls();

    EXPECT_EQ(setProvider(item, provider, types), 0) << name;
    if (row.raises) {
        expectRaised("NilObjectException", "dataProvider is nil", name, heldByTheItem);
    } else {
        expectNothingRaised(name);
    }
    // Applies when the new provider is accepted too: the slot still holds the earlier one, or nil
    // if there was none.
    EXPECT_EQ(host().loadField<HostObject>(item, kProviderSlot), earlier)
        << name << ": dataProvider keeps its old value";
    // Gives back the reference to the earlier provider, if there is one, so that the test does not
    // end with it held.
    destructor(item);
}

INSTANTIATE_TEST_SUITE_P(
    Table, SetDataProviderForType,
    ::testing::Values(ProviderCase{"a nil provider", false, true, false, true},
                      ProviderCase{"a nil provider and nil types", false, false, false, true},
                      ProviderCase{"a nil provider on an item with a provider", false, true, true,
                                   true},
                      ProviderCase{"a provider", true, true, false, false},
                      ProviderCase{"a provider and nil types", true, false, false, false},
                      ProviderCase{"a provider on an item with another", true, true, true, false}),
    rowName<ProviderCase>);

// Goes through the three states an item can be in when its destructor runs: no provider, a
// provider, and a provider already released.
TEST_F(PasteboardClasses, ItemDestructorGivesUpTheProviderOnce) {
    start();
    auto destructor = method<void(HostObject)>(kItem, "Destructor");
    ASSERT_NE(destructor, nullptr);

    HostObject lonely = host().makeObject(kItem);
    host().clearCalls();
    destructor(lonely);
    EXPECT_EQ(host().calls(), Lines{}) << "an item without a provider makes no host call";

    HostObject item = host().makeObject(kItem);
    HostObject provider = host().makeObject(kProvider);
    host().assignObjectField(item, kProviderSlot, provider);
    // A value other than 0 makes it visible if the destructor cleared more than the provider's
    // slot.
    host().storeField<HostInteger>(item, 0, 5);
    host().clearCalls();
    destructor(item);
    EXPECT_EQ(host().calls(), Lines{"REALUnlockObject(" + host().describe(provider) + ")"})
        << "exactly one release of the provider";
    // The assignment accounted for one reference, so a single release brings the count to 0.
    EXPECT_EQ(host().findObject(provider)->pluginReferences, 0);
    EXPECT_EQ(host().loadField<HostObject>(item, kProviderSlot), nullptr)
        << "the slot is nil afterwards";
    EXPECT_EQ(host().loadField<HostInteger>(item, 0), 5) << "Handle is left alone";

    // Clearing the slot is what makes the second run harmless. If the old pointer stayed there,
    // the destructor would release a reference it no longer owns.
    host().clearCalls();
    destructor(item);
    EXPECT_EQ(host().calls(), Lines{}) << "a second Destructor releases nothing";
}

TEST_F(PasteboardClasses, AssigningThroughStringForTypeIsAcceptedAndForgotten) {
    start();
    for (const char* className : {kPasteboard, kItem}) {
        const char* declaration = "stringForType(type as string) as string";
        // Looks up the whole entry, because the test needs both of its functions, the one that
        // reads and the one that assigns.
        const zqvhost::MethodSnapshot* member = findMember(className, declaration);
        ASSERT_NE(member, nullptr) << className;
        HostObject object = host().makeObject(className);
        HostString type = host().makeString("public.utf8-plain-text");
        host().clearCalls();
        // The assigning function takes the arguments of the reading one and then the new value, as
        // in assignmentOf.
        reinterpret_cast<void (*)(HostObject, HostString, HostString)>(member->assignFunction)(
            object, type, host().makeString("some text"));
        // Reads with the same object and type as the assignment, so a stored text would have to
        // come back here.
        const HostString read = reinterpret_cast<HostString (*)(HostObject, HostString)>(
            member->function)(object, type);
        EXPECT_EQ(read, nullptr) << className << ": reading gives an empty string";
        expectNothingRaised(className);
    }
}

TEST_F(PasteboardClasses, AHostWithoutTheExceptionClassGetsARuntimeException) {
    // Has to happen before the plug-in starts. The member's own check is unchanged; what is tested
    // is which class the raise falls back to.
    host().config().exceptionClasses.erase("NilObjectException");
    start();
    auto setItems = method<HostBool(HostObject, HostObject)>(
        kPasteboard, "SetPasteboardItems(items() as NSPasteboardItemZQV) as boolean");
    ASSERT_NE(setItems, nullptr);
    EXPECT_EQ(setItems(host().makeObject(kPasteboard), nullptr), 0);
    // The fallback changes the class alone: the message, its encoding and the single raise remain
    // as they are with NilObjectException.
    expectRaised("RuntimeException", "Items is nil", "a host without NilObjectException");
}

} // namespace
} // namespace zqvtest
