// The host's entry points, one table: each a plug-in may reach by name, with
// its C signature and what a host is known to do with it.
//
// X(name, result type, (parameters), facts, release, offered)
//   facts     the bits below: whether it releases a reference, hands out a new
//             one (and so may answer nil), or can fail with an exception (it
//             allocates, looks something up by name or runs Xojo code;
//             nothing else throws in a real host)
//   release   the release of the platform that brought it ("2011r4"), or
//             nullptr for one every host that loads plug-ins has
//   offered   Offered when the substitute host implements it, NotOffered
//             when it does not
// Lengths and encoding codes cross as 32-bit values, Integer as HostInteger.
// The String, Double, Object and Int32 property getters answer in a
// full-width integer, as the platform's glue reads them.
#pragma once

#include "platform/control_records.h"
#include "platform/database_records.h"
#include "platform/interface.h"
#include "platform/module_records.h"
#include "platform/records.h"

#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

// The three facts are separate bits, so a row joins them with | and a reader tests them with &.
// This one stands alone in its rows, such as REALUnlockObject and REALUnlockString, whose kind is
// therefore 1.
inline constexpr unsigned kReleasesReference = 1; // never fails; missing only if every one may be
// In the table this bit comes together with kMayFail, giving 2 | 4 = 6, as for REALBuildString. A
// caller of such a function has two outcomes to handle besides success: a null result and an
// exception.
inline constexpr unsigned kNewReference = 2;      // may answer nil
// Also used without kNewReference, giving 4, for lookups such as REALLoadObjectMethod and for
// RuntimeRaiseException. A row with 0, such as REALLockString, neither throws nor changes hands on
// a new or released reference.
inline constexpr unsigned kMayFail = 4;           // may throw

// The array element procs of one element type T, which hand out the element
// functions get T(array, index), set void(array, value, index) and insert
// void(array, index, value); none of them fails.
#define ZQV_ARRAY_ELEMENT_PROC_ROWS(X, T)                                                          \
    X(Plugin##T##ArrayGetProc, void*, (HostObject array), 0, nullptr, Offered)                     \
    X(Plugin##T##ArraySetProc, void*, (HostObject array), 0, nullptr, Offered)                     \
    X(Plugin##T##ArrayInsertProc, void*, (HostObject array), 0, nullptr, Offered)

// The caller passes a macro as X, and it is expanded once per row, so data and signatures come
// from the same list and cannot drift apart. Parameters stay in parentheses so that their commas
// do not split the row into more arguments. Notes between rows must be block comments: lines are
// joined before comments are removed, so a // would swallow the rest of the table. The array
// helper adds three rows for each of seven element types, 21 in all; with String it yields
// PluginStringArrayGetProc, PluginStringArraySetProc and PluginStringArrayInsertProc. Row order
// becomes the index order of kEntryPointFacts.
#define ZQV_PLATFORM_ENTRY_POINTS(X)                                                               \
    /* Start-up and registration. */                                                               \
    X(REALGetRBVersion, double, (), 0, nullptr, Offered)                                           \
    X(RegisterPluginVersion, void, (std::int32_t level), 0, nullptr, Offered)                      \
    /* Strings, objects and Xojo code. */                                                          \
    X(REALLockString, void, (HostString string), 0, nullptr, Offered)                              \
    X(StringGetCString, void*, (HostString string), 0, nullptr, Offered)                           \
    X(CreateInstance, HostObject, (HostClassRef classRef), kNewReference | kMayFail, nullptr,      \
      Offered)                                                                                     \
    X(REALLoadObjectMethod, void*, (HostObject object, const char* declaration), kMayFail,         \
      nullptr, Offered)                                                                            \
    X(REALLoadGlobalMethod, void*, (const char* module, const char* declaration), kMayFail,        \
      nullptr, Offered)                                                                            \
    /* Records beside the classes, and controls. */                                                \
    X(PluginRegisterModule, void, (xojo::ModuleDefinition * definition), 0, nullptr, Offered)      \
    X(PluginRegisterInterface, void, (xojo::InterfaceDefinition * definition), 0, nullptr,         \
      Offered)                                                                                     \
    X(PluginRegisterStructure, void, (StructureDefinition * definition), 0, nullptr, Offered)      \
    X(PluginRegisterEnum, void, (EnumDefinition * definition), 0, nullptr, Offered)                \
    X(PluginRegisterControl, void, (xojo::ControlDefinition * control), 0, nullptr, Offered)       \
    X(GetEventInstance, void*, (HostObject instance, HostInteger event), kMayFail, nullptr,        \
      Offered)                                                                                     \
    X(pluginObjectType, HostClassRef, (const char* name), kMayFail, nullptr, Offered)              \
    X(GetControlBounds, void, (HostObject instance, ControlRect * bounds), 0, nullptr, Offered)    \
    X(REALInvalidateControl, void, (HostObject instance), 0, nullptr, Offered)                     \
    X(REALLockObject, void, (HostObject object), 0, nullptr, Offered)                              \
    /* Arrays. */                                                                                  \
    X(RuntimeUBound, HostInteger, (HostObject array), 0, nullptr, Offered)                         \
    ZQV_ARRAY_ELEMENT_PROC_ROWS(X, String)                                                         \
    ZQV_ARRAY_ELEMENT_PROC_ROWS(X, Integer)                                                        \
    ZQV_ARRAY_ELEMENT_PROC_ROWS(X, Int32)                                                          \
    ZQV_ARRAY_ELEMENT_PROC_ROWS(X, Int64)                                                          \
    ZQV_ARRAY_ELEMENT_PROC_ROWS(X, Double)                                                         \
    ZQV_ARRAY_ELEMENT_PROC_ROWS(X, Boolean)                                                        \
    ZQV_ARRAY_ELEMENT_PROC_ROWS(X, Object)                                                         \
    /* Property values, looked up by name. */                                                      \
    X(REALGetPropValueInt, HostInteger,                                                            \
      (HostObject object, const char* propertyName, std::int32_t* value), kMayFail, nullptr,       \
      Offered)                                                                                     \
    X(REALSetPropValueInt, HostBool,                                                               \
      (HostObject object, const char* propertyName, std::int32_t value), kMayFail, nullptr,        \
      Offered)                                                                                     \
    X(REALGetPropValueInteger, HostBool,                                                           \
      (HostObject object, const char* propertyName, HostInteger* value), kMayFail, nullptr,        \
      Offered)                                                                                     \
    X(REALGetPropValueInt64, HostBool,                                                             \
      (HostObject object, const char* propertyName, std::int64_t* value), kMayFail, nullptr,       \
      Offered)                                                                                     \
    X(REALSetPropValueInt64, HostBool,                                                             \
      (HostObject object, const char* propertyName, std::int64_t value), kMayFail, nullptr,        \
      Offered)                                                                                     \
    X(REALGetPropValueBool, HostBool,                                                              \
      (HostObject object, const char* propertyName, HostBool* value), kMayFail, nullptr, Offered)  \
    X(REALSetPropValueBoolean, HostBool,                                                           \
      (HostObject object, const char* propertyName, HostBool value), kMayFail, nullptr, Offered)   \
    X(REALGetPropValueDouble, HostInteger,                                                         \
      (HostObject object, const char* propertyName, double* value), kMayFail, nullptr, Offered)    \
    X(REALSetPropValueDouble, HostBool,                                                            \
      (HostObject object, const char* propertyName, double value), kMayFail, nullptr, Offered)     \
    X(REALGetPropValueString, HostInteger,                                                         \
      (HostObject object, const char* propertyName, HostString* value), kMayFail, nullptr,         \
      Offered)                                                                                     \
    X(REALGetPropValueObject, HostInteger,                                                         \
      (HostObject object, const char* propertyName, HostObject* value), kMayFail, nullptr,         \
      Offered)                                                                                     \
    X(REALSetPropValueObject, HostBool,                                                            \
      (HostObject object, const char* propertyName, HostObject value), kMayFail, nullptr, Offered) \
    /* Variants. */                                                                                \
    X(StringToVariant, HostObject, (HostString value), kNewReference | kMayFail, nullptr, Offered) \
    X(Int32ToVariant, HostObject, (std::int32_t value), kNewReference | kMayFail, nullptr,         \
      Offered)                                                                                     \
    X(IntegerToVariant, HostObject, (HostInteger value), kNewReference | kMayFail, nullptr,        \
      Offered)                                                                                     \
    X(Int64ToVariant, HostObject, (std::int64_t value), kNewReference | kMayFail, nullptr,         \
      Offered)                                                                                     \
    X(DoubleToVariant, HostObject, (double value), kNewReference | kMayFail, nullptr, Offered)     \
    X(BooleanToVariant, HostObject, (HostBool value), kNewReference | kMayFail, nullptr, Offered)  \
    X(ColorToVariant, HostObject, (std::uint32_t value), kNewReference | kMayFail, nullptr,        \
      Offered)                                                                                     \
    X(RuntimeObjectIsa, HostBool, (HostObject object, HostClassRef classRef), 0, "2011r4",         \
      Offered)                                                                                     \
    /* What a plug-in on the framework binds at its first use. */                                  \
    X(REALinRuntime, HostBool, (), 0, nullptr, Offered)                                            \
    X(PluginRegisterClass, void, (xojo::ClassDefinition * definition), 0, nullptr, Offered)        \
    X(REALBuildString, HostString, (const char* bytes, std::int32_t length),                       \
      kNewReference | kMayFail, nullptr, Offered)                                                  \
    X(REALBuildStringWithEncoding, HostString,                                                     \
      (const char* bytes, std::int32_t length, EncodingCode encoding), kNewReference | kMayFail,   \
      nullptr, Offered)                                                                            \
    X(REALUnlockObject, void, (HostObject object), kReleasesReference, nullptr, Offered)           \
    X(REALUnlockString, void, (HostString string), kReleasesReference, nullptr, Offered)           \
    X(RuntimeRaiseException, void, (HostObject exception), kMayFail, nullptr, Offered)             \
    X(REALSetPropValueString, HostBool,                                                            \
      (HostObject object, const char* propertyName, HostString value), kMayFail, nullptr, Offered) \
    X(REALSetPropValueInteger, HostBool,                                                           \
      (HostObject object, const char* propertyName, HostInteger value), kMayFail, nullptr,         \
      Offered)                                                                                     \
    X(RuntimeArrayCreateSingleDimBoundedArray, HostObject,                                         \
      (std::int32_t elementType, HostInteger upperBound), kNewReference | kMayFail, nullptr,       \
      Offered)                                                                                     \
    X(REALConvertString, HostString, (HostString string, EncodingCode encoding),                   \
      kNewReference | kMayFail, nullptr, Offered)                                                  \
    X(REALSetStringEncoding, void, (HostString string, EncodingCode encoding), 0, nullptr,         \
      Offered)                                                                                     \
    X(PluginNewInstance, HostObject, (const char* className), kNewReference | kMayFail, nullptr,   \
      Offered)                                                                                     \
    /* Database plug-ins: their records, the objects and cursors the host */                       \
    /* makes of their data, a database's settings and background tasks. */                         \
    X(PluginRegisterDBEngine, void, (REALdbEngineDefinition * engine), 0, nullptr, Offered)        \
    X(PluginRegisterDBCursor, void, (REALdbCursorDefinition * definition), 0, nullptr, Offered)    \
    X(PluginRegisterDBTable, void, (REALdbTableDefinition * table), 0, nullptr, Offered)           \
    X(REALConstructDBDatabase, void,                                                               \
      (REALdbDatabase database, dbDatabase * data, REALdbEngineDefinition * engine), 0, nullptr,   \
      Offered)                                                                                     \
    X(REALdbDatabaseFromDBDatabase, REALdbDatabase,                                                \
      (dbDatabase * data, REALdbEngineDefinition * engine), kNewReference | kMayFail, nullptr,     \
      Offered)                                                                                     \
    X(REALGetDBFromREALdbDatabase, dbDatabase*, (REALdbDatabase database), 0, nullptr, Offered)    \
    X(REALdbCursorFromDBCursor, REALdbCursor,                                                      \
      (dbCursor * cursor, REALdbCursorDefinition * definition), kNewReference | kMayFail, nullptr, \
      Offered)                                                                                     \
    X(NewRowSetFromDBCursor, REALdbCursor,                                                         \
      (dbCursor * cursor, REALdbCursorDefinition * definition), kNewReference | kMayFail,          \
      "2019r2", Offered)                                                                           \
    X(REALGetCursorFromREALdbCursor, dbCursor*, (REALdbCursor cursor), 0, nullptr, Offered)        \
    X(REALSetDBIsConnected, void, (REALdbDatabase database, HostBool connected), 0, nullptr,       \
      Offered)                                                                                     \
    X(REALGetDBHost, HostString, (REALdbDatabase database), kNewReference | kMayFail, nullptr,     \
      Offered)                                                                                     \
    X(REALGetDBUserName, HostString, (REALdbDatabase database), kNewReference | kMayFail, nullptr, \
      Offered)                                                                                     \
    X(REALGetDBPassword, HostString, (REALdbDatabase database), kNewReference | kMayFail, nullptr, \
      Offered)                                                                                     \
    X(REALGetDBDatabaseName, HostString, (REALdbDatabase database), kNewReference | kMayFail,      \
      nullptr, Offered)                                                                            \
    X(REALRegisterBackgroundTask, void, (void* task, std::uint32_t period, void* data), 0,         \
      nullptr, Offered)                                                                            \
    X(REALUnregisterBackgroundTask, void, (void* task), 0, nullptr, Offered)                       \
    /* Not offered by the substitute, brought by a release. Texts, string */                       \
    /* data, delegates and pictures are opaque handles here. */                                    \
    X(REALGetStringCFString, void*, (HostString string), kNewReference | kMayFail, "2011r4",       \
      NotOffered)                                                                                  \
    X(RuntimeStringCompare, std::int32_t, (HostString left, HostString right), 0, "2011r4",        \
      NotOffered)                                                                                  \
    X(RuntimeAddString, HostString, (HostString left, HostString right), kNewReference | kMayFail, \
      "2011r4", NotOffered)                                                                        \
    X(PluginGetStringData, HostBool, (HostString string, EncodingCode encoding, void* data),       \
      kMayFail, "2012r1", NotOffered)                                                              \
    X(PluginDisposeStringData, void, (void* data), kReleasesReference, "2012r1", NotOffered)       \
    X(PluginGetPluginData, void*, (HostObject object, void* definition), 0, "2012r1", NotOffered)  \
    X(PluginCallFunctionWithExceptionHandler, HostObject,                                          \
      (void (*function)(void* data), void* data), kMayFail, "2012r1", NotOffered)                  \
    X(PluginGetDelegateInvoker, void*, (HostObject delegate), kMayFail, "2013r1", NotOffered)      \
    X(PluginNewInstanceOfClass, HostObject, (HostClassRef classRef), kNewReference | kMayFail,     \
      "2014r2", NotOffered)                                                                        \
    X(PluginLockText, void, (void* text), 0, "2015r1", NotOffered)                                 \
    X(PluginCopyTextCFString, void*, (void* text), kNewReference | kMayFail, "2015r1", NotOffered) \
    X(PluginGetPropValueText, HostBool,                                                            \
      (HostObject object, const char* propertyName, void** value), kMayFail, "2015r1", NotOffered) \
    X(PluginSetPropValueText, HostBool,                                                            \
      (HostObject object, const char* propertyName, void* value), kMayFail, "2015r1", NotOffered)  \
    X(PluginNewVariantText, HostObject, (void* text), kNewReference | kMayFail, "2015r1",          \
      NotOffered)                                                                                  \
    X(PluginLoadSharedMethod, void*, (HostClassRef classRef, const char* declaration), kMayFail,   \
      "2016r1", NotOffered)                                                                        \
    X(PluginPictureGetType, std::int32_t, (HostObject picture), 0, "2016r1", NotOffered)           \
    X(PluginAddEventHandler, HostBool,                                                             \
      (HostObject instance, const char* event, void* handler, void* data), kMayFail, "2020r1",     \
      NotOffered)                                                                                  \
    X(PluginRemoveEventHandler, HostBool, (HostObject instance, const char* event), kMayFail,      \
      "2020r1", NotOffered)                                                                        \
    X(PluginIsEventHandled, HostBool, (HostObject instance, const char* event), kMayFail,          \
      "2020r1", NotOffered)                                                                        \
    X(PluginRegisterMobileControl, void, (ControlRecordName * control), 0, "2020r2", NotOffered)   \
    X(IsDarkMode, HostBool, (), 0, "2021r3", NotOffered)                                           \
    X(IsXojoThread, HostBool, (), 0, "2021r3", NotOffered)                                         \
    X(IsXojoMainThread, HostBool, (), 0, "2021r3", NotOffered)                                     \
    /* Not offered by the substitute, in every host. */                                            \
    X(RuntimeUnlockText, void, (void* text), kReleasesReference, nullptr, NotOffered)

// Picks a row's text by its offered column: ZQV_IF_OFFERED(offered, text).
#define ZQV_IF_OFFERED(offered, ...) ZQV_IF_OFFERED_##offered(__VA_ARGS__)
// Variadic so that the text may itself contain commas: ZQV_IF_OFFERED(Offered, a, b) becomes a, b
// with both parts kept.
#define ZQV_IF_OFFERED_Offered(...) __VA_ARGS__
// Expands to nothing, so the compiler does not see the text of a NotOffered row. That text may
// therefore name a function the substitute host does not define, as long as the place it is used
// in accepts an empty expansion.
#define ZQV_IF_OFFERED_NotOffered(...)
// Pastes the column's word onto the prefix to pick one of the two macros below. The word must be
// exactly Offered or NotOffered; another spelling leaves an undeclared identifier and the build
// stops. Neither word may be defined as a macro, because it would be replaced on its way through a
// row macro before the pasting happens.
#define ZQV_IS_OFFERED(offered) ZQV_IS_OFFERED_##offered
// Gives a plain bool, for use as a value in an initializer, where ZQV_IF_OFFERED instead keeps or
// drops whole pieces of source text.
#define ZQV_IS_OFFERED_Offered true
#define ZQV_IS_OFFERED_NotOffered false

// One row of the table as data.
struct EntryPointFacts {
    // Points at the string literal made from the row's name, so it is not null, lasts for the
    // whole program and ends in NUL, the form an EntryResolver takes.
    const char* name;
    // The facts column of the table under another name. Test single bits with &, since a plain
    // comparison with kMayFail misses rows whose value is 6.
    unsigned kind;                 // the bits above
    // A text, not a number, so it cannot be compared directly with the host version constants,
    // which are doubles such as 2012.0. Check for null before reading it: most rows have none.
    const char* release = nullptr; // "2011r4", or null: in every host
    // Independent of release: NewRowSetFromDBCursor has a release and is offered, while
    // RuntimeUnlockText has none and is not.
    bool offered = false;          // by the substitute host
};

// The order in the braces must follow the members of EntryPointFacts, and the result type and
// parameters are dropped. The name is turned into text as it is spelled. NewRowSetFromDBCursor,
// for example, becomes {"NewRowSetFromDBCursor", 6, "2019r2", true}, and PluginDisposeStringData
// becomes {"PluginDisposeStringData", 1, "2012r1", false}. The comma at the end separates the
// rows, as the table itself puts nothing between them.
#define ZQV_ENTRY_POINT_FACTS_ROW(name, R, params, kind, release, offered)                         \
    {#name, kind, release, ZQV_IS_OFFERED(offered)},
// The array takes its length from the rows, so a new row needs no count changed, but code must use
// std::size and not a fixed number. Inserting a row shifts the index of those after it, so an
// index is good within one build and should not be stored beyond it.
inline constexpr EntryPointFacts kEntryPointFacts[] = {
    ZQV_PLATFORM_ENTRY_POINTS(ZQV_ENTRY_POINT_FACTS_ROW)};
#undef ZQV_ENTRY_POINT_FACTS_ROW

// Each entry point's C signature, by name: entry_point_signatures::REALBuildString.
namespace entry_point_signatures {
// Makes a function type, not a pointer: the row of REALGetRBVersion gives using REALGetRBVersion =
// double (), and a variable that holds the address needs a * after the name. The ... takes up the
// facts, release and offered columns, which play no part in the signature.
#define ZQV_ENTRY_POINT_SIGNATURE(name, R, params, ...) using name = R params;
// This expansion is where the result and parameter types of the rows are compiled, since the facts
// table discards them; a misspelled type shows up here. The surrounding namespace is needed
// because an alias and a function of the same name cannot share a scope. Repeating an alias with
// the same type is legal, so a duplicated row would get through at this point and is left to the
// assert at the end.
ZQV_PLATFORM_ENTRY_POINTS(ZQV_ENTRY_POINT_SIGNATURE)
#undef ZQV_ENTRY_POINT_SIGNATURE
} // namespace entry_point_signatures

// The row of the entry point `name`, or the table's size for a name it does
// not have.
constexpr std::size_t entryPointRow(std::string_view name) {
    // Counted by hand because the range loop yields the rows themselves and not their positions.
    std::size_t row = 0;
    for (const EntryPointFacts& facts : kEntryPointFacts) {
        // Compares contents and length, with case taken into account, so "REALLockStr" does not
        // find REALLockString and neither does "reallockstring". The argument is a view and need
        // not end in NUL.
        if (name == facts.name) {
            // Stops at the first match. entryPointRowsUnique relies on this: for a repeated name
            // the answer is the earlier position.
            return row;
        }
        // Reached just for rows that did not match, so row stays equal to the position of the
        // entry under test.
        ++row;
    }
    // After a full pass row has been raised once per entry and equals std::size(kEntryPointFacts).
    // An empty name ends here too, as no entry has one. The value is one past the last row, so a
    // caller must compare it with the size before using it as an index.
    return row;
}

// Answers whether the table lists the name, not whether a given host has the function.
// "IsDarkMode" gives true although its row is NotOffered and carries the release "2021r3"; for
// those questions read the offered and release fields of the row.
constexpr bool isPlatformEntryPoint(std::string_view name) {
    // Strictly less than, because the size itself is the answer for an unknown name.
    return entryPointRow(name) < std::size(kEntryPointFacts);
}

// No entry point has two rows.
constexpr bool entryPointRowsUnique() {
    // Looks each name up again from the top, so the work grows with the square of the number of
    // rows. Used in the assert below, it costs compile time and counts towards the compiler's
    // limit on constant evaluation, but costs nothing at run time.
    for (std::size_t row = 0; row < std::size(kEntryPointFacts); ++row) {
        // A name must lead back to its own position. If rows 3 and 7 had the same name, row 3
        // would pass, but the lookup for row 7 would stop at 3, and 3 != 7 reveals the repeat.
        if (entryPointRow(kEntryPointFacts[row].name) != row) {
            return false;
        }
    }
    // Reached when each row is the first with its name, which leaves no room for a second one. An
    // empty range would also end here.
    return true;
}
// Turns a repeated name into a build error. Without it the lookup would keep answering with the
// first row, and the facts in the second, perhaps a different release or kind, would be ignored
// without notice. The rows made by the array helper are checked as well, so writing one of them
// out by hand in the table fails here.
static_assert(entryPointRowsUnique(), "an entry point with two rows");
