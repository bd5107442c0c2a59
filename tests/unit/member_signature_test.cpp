// The C++ signature a table entry gets from its declaration text. Checked at
// compile time: a wrong reading fails the build of the tests.
#include "class_registration/member_signature.h"

#include <type_traits>

namespace {

static_assert(std::is_same_v<InstanceFunction<"Constructor">, void(HostObject)>,
              "an instance sub gets the object alone");
static_assert(std::is_same_v<SharedFunction<"NSGeneralPboard as string">, HostString()>,
              "a shared function gets nothing");
static_assert(std::is_same_v<InstanceFunction<"types as string()">, HostObject(HostObject)>,
              "an array result is an object");
static_assert(std::is_same_v<InstanceFunction<"addTypes(types() as string) as integer">,
                             HostInteger(HostObject, HostObject)>,
              "an array parameter is an object, Integer as wide as an address");
static_assert(sizeof(HostInteger) == sizeof(void*), "Integer: 64 bits, or 32 on 32-bit targets");
static_assert(
    std::is_same_v<InstanceFunction<"setDataProviderForType(dataProvider as "
                                    "NSPasteboardItemDataProviderZQV, types() as string) as "
                                    "boolean">,
                   HostBool(HostObject, HostObject, HostObject)>,
    "a class is an object, Boolean one byte");
static_assert(std::is_same_v<InstanceAssignment<"dataForType(type as string) as memoryblock">,
                             void(HostObject, HostString, HostObject)>,
              "an assignment gets the parameters, then the value");
static_assert(std::is_same_v<SharedFunction<"ratio(scale as Double) as Single">, float(double)>,
              "Double and Single as the C++ floating types");
static_assert(std::is_same_v<SharedFunction<"f(x as STRING) as Boolean">, HostBool(HostString)>,
              "type names in any case");
static_assert(!declaredSignature(literal("f(x AS String)")).valid,
              "the keyword 'as' in lower case, as the tables write it");
static_assert(!declaredSignature(literal("f(ByRef x as integer)")).valid, "ByRef is refused");
static_assert(!declaredSignature(literal("broken(x integer)")).valid, "no 'as' is refused");
static_assert(!declaredSignature(literal("f(x as integer")).valid, "an open list is refused");

} // namespace
