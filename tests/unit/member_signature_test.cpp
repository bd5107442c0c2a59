// The C++ signature a table entry gets from its declaration text. Checked at
// compile time: a wrong reading fails the build of the tests.
#include "class_registration/member_signature.h"

#include <cstdint>
#include <type_traits>

namespace {

// is_same_v compares whole function types, so the result, the number of parameters and their order
// are all checked at once. The leading HostObject is the instance and does not appear in the
// declaration text.
static_assert(std::is_same_v<InstanceFunction<"Constructor">, void(HostObject)>,
              "an instance sub gets the object alone");
static_assert(std::is_same_v<SharedFunction<"NSGeneralPboard as string">, HostString()>,
              "a shared function gets nothing");
// In a result the brackets follow the type, as in "string()"; in a parameter they follow the name,
// as in "types() as string". Both forms must be recognised as arrays.
static_assert(std::is_same_v<InstanceFunction<"types as string()">, HostObject(HostObject)>,
              "an array result is an object");
static_assert(std::is_same_v<InstanceFunction<"addTypes(types() as string) as integer">,
                             HostInteger(HostObject, HostObject)>,
              "an array parameter is an object, Integer as wide as an address");
static_assert(sizeof(HostInteger) == sizeof(void*), "Integer: 64 bits, or 32 on 32-bit targets");
// The adjacent literals are joined into one declaration before it is read. The three objects are,
// in order, the instance, the class parameter and the string array.
static_assert(
    std::is_same_v<InstanceFunction<"setDataProviderForType(dataProvider as "
                                    "NSPasteboardItemDataProviderZQV, types() as string) as "
                                    "boolean">,
                   HostBool(HostObject, HostObject, HostObject)>,
    "a class is an object, Boolean one byte");
// The declared result becomes the last parameter and the function itself returns void. Here
// memoryblock turns into the final HostObject, after the instance and the string key.
static_assert(std::is_same_v<InstanceAssignment<"dataForType(type as string) as memoryblock">,
                             void(HostObject, HostString, HostObject)>,
              "an assignment gets the parameters, then the value");
static_assert(std::is_same_v<SharedFunction<"ratio(scale as Double) as Single">, float(double)>,
              "Double and Single as the C++ floating types");
static_assert(std::is_same_v<SharedFunction<"f(x as STRING) as Boolean">, HostBool(HostString)>,
              "type names in any case");
// Every type of the language goes by its row of the shared table: on a 32-bit
// target an Int64 or a Color passed as an object would be another call.
static_assert(std::is_same_v<SharedFunction<"f(c as Color, n as Int64) as UInt64">,
                             std::uint64_t(std::uint32_t, std::int64_t)>,
              "Color is a 32-bit word, Int64 and UInt64 64 bits on every target");
static_assert(std::is_same_v<SharedFunction<"f(a as Int8, b as uint8, c as Int16) as UInt16">,
                             std::uint16_t(std::int8_t, std::uint8_t, std::int16_t)>,
              "narrow integers keep their width and sign");
static_assert(std::is_same_v<SharedFunction<"f(a as Int32, b as UInt32) as Currency">,
                             std::int64_t(std::int32_t, std::uint32_t)>,
              "Currency is a 64-bit integer");
// The unsigned type is derived from HostInteger instead of being spelled out, so the check holds
// on 32-bit and 64-bit targets alike.
static_assert(std::is_same_v<SharedFunction<"f(n as UInteger) as Integer">,
                             HostInteger(std::make_unsigned_t<HostInteger>)>,
              "Integer and UInteger as wide as an address");
static_assert(
    std::is_same_v<SharedFunction<"f(p as Ptr, s as CString) as WString">, void*(void*, void*)>,
    "addresses as pointers");
static_assert(std::is_same_v<SharedFunction<"f(v as Variant, t as Text, o as Object) as Byte">,
                             std::uint8_t(HostObject, HostObject, HostObject)>,
              "Variant, Text and Object are references, a Byte eight bits");
// The element type plays no part once the brackets are seen: Color and Int64 would be numbers on
// their own, yet both arrays pass as HostObject.
static_assert(std::is_same_v<SharedFunction<"f(c() as Color) as Int64()">, HostObject(HostObject)>,
              "an array of any type is an object");
// The type name is a valid one, so the capital letters of the keyword alone cause the refusal.
// Compare "x as STRING" above, which is accepted.
static_assert(!declaredSignature(literal("f(x AS String)")).valid,
              "the keyword 'as' in lower case, as the tables write it");
// The refusals ask declaredSignature for its valid flag instead of naming a function type. A
// rejected text is then a plain false that can be asserted, and the build of the tests goes on.
static_assert(!declaredSignature(literal("f(ByRef x as integer)")).valid, "ByRef is refused");
static_assert(!declaredSignature(literal("f(byref x as integer)")).valid,
              "ByRef in any letter case is refused");
static_assert(!declaredSignature(literal("f(ParamArray x as integer)")).valid,
              "ParamArray is refused");
static_assert(!declaredSignature(literal("f(x as integer = 5)")).valid,
              "a default value is refused");
static_assert(!declaredSignature(literal("broken(x integer)")).valid, "no 'as' is refused");
// The parameter itself is complete, so what is tested is the missing closing bracket.
static_assert(!declaredSignature(literal("f(x as integer")).valid, "an open list is refused");

} // namespace
