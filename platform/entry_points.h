// The host's entry points, one table: each a plug-in may reach by name, with
// its C signature and what a host is known to do with it.
//
// X(name, result type, (parameter types), facts, release, target)
//   facts     the bits below: whether it releases a reference, hands out a new
//             one (and so may answer nil), or can fail with an exception (it
//             allocates, looks something up by name or runs Xojo code;
//             nothing else throws in a real host)
//   release   the release of the platform that brought it ("2011r4"), or
//             nullptr for one every host that loads plug-ins has
//   target    where the platform's glue asks for it: AllTargets, WindowsOnly,
//             X11Only (Linux) or AppleOnly (macOS and iOS); the substitute
//             host offers each row on the targets it is asked on, the Apple
//             ones nowhere
// The rows are in the order the glue asks for them; the glue's own list, in
// platform/glue_entry_points.h, holds the table to its signatures.
// Lengths and encoding codes cross as 32-bit values, Integer as HostInteger.
// The property getters the glue declares answering a C `long` (Int32,
// String, Double, Object, Ptr and the C, wide and Pascal strings) answer in
// a full-width integer, which every caller reads its part of.
#pragma once

#include "platform/control_records.h"
#include "platform/database_records.h"
#include "platform/interface.h"
#include "platform/module_records.h"
#include "platform/records.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <string_view>

// The rows below are turned at compile time into two things: a constant table of facts that can be
// searched by name, and one C signature alias per entry point. Both are built from the same macro,
// so a row added or changed there reaches the facts, the signatures and the lookup together. A
// row's target word also decides, through a small family of macros, whether the build being
// compiled offers it. Lookups walk the table in row order and answer a row number, with the
// table's size standing for no match. A compile-time check keeps names unique, which the lookup
// relies on. The three constants here are separate bits, so that one number can carry several
// facts.
inline constexpr unsigned kReleasesReference = 1; // never fails; missing only if every one may be
// Whether a result is a new reference has to be read from this bit and not from the result type:
// CreateInstance and REALGetControlGraphics both answer a HostObject, yet only the first carries
// the bit. In the table it stands together with kMayFail, giving 2 | 4 = 6, so code that tests a
// row's facts should mask with & and not compare the whole value with 2.
inline constexpr unsigned kNewReference = 2;      // may answer nil
// This bit also stands alone, as 4, on rows that hand out no new reference but can still throw,
// such as the property getters and setters and RuntimeRaiseException. A row that releases a
// reference does not carry it, in line with the rule that a release does not fail. A row with
// facts 0 neither releases, hands out a new reference nor throws.
inline constexpr unsigned kMayFail = 4;           // may throw

// The macro has no effect until it is given another macro as X, which it then applies to each row;
// a use has to come after the types named in the rows are declared. The parameter list is kept in
// its own parentheses so that its commas do not split it: (HostString, HostString) reaches X as
// one argument. Each line but the last must end in a backslash, and a // comment inside would
// swallow the rows after it, because lines are joined before comments are removed. Row order
// matters too, since it sets the row numbers that entryPointRow answers.
#define ZQV_PLATFORM_ENTRY_POINTS(X)                                                               \
    X(PluginGetStringData, HostBool, (HostString, EncodingCode, HostStringDataRecord*), kMayFail,  \
      "2012r1", AllTargets)                                                                        \
    X(PluginDisposeStringData, void, (HostStringDataRecord*), kReleasesReference, "2012r1",        \
      AllTargets)                                                                                  \
    X(REALGetStringCFString, void*, (HostString, HostBool), kNewReference | kMayFail, "2011r4",    \
      AppleOnly)                                                                                   \
    X(PluginGetPluginData, void*, (HostObject, HostClassRef), 0, "2012r1", AllTargets)             \
    X(RuntimeObjectIsa, HostBool, (HostObject, HostClassRef), 0, "2011r4", AllTargets)             \
    X(PluginCallFunctionWithExceptionHandler, HostObject, (void (*)(void*), void*),                \
      kNewReference | kMayFail, "2012r1", AllTargets)                                              \
    X(RuntimeStringCompare, HostInteger, (HostString, HostString), 0, "2011r4", AllTargets)        \
    X(RuntimeAddString, HostString, (HostString, HostString), kNewReference | kMayFail, "2011r4",  \
      AllTargets)                                                                                  \
    X(PluginGetDelegateInvoker, void*, (HostObject), kMayFail, "2013r1", AllTargets)               \
    X(REALGetSystemTextEncoding, EncodingCode, (), 0, nullptr, AllTargets)                         \
    X(REALinRuntime, HostBool, (), 0, nullptr, AllTargets)                                         \
    X(PluginRegisterBackgroundTask, std::int32_t, (BackgroundTaskProc, std::uint32_t, void*), 0,   \
      nullptr, AllTargets)                                                                         \
    X(PluginUnregisterBackgroundTask, void, (std::int32_t), 0, nullptr, AllTargets)                \
    X(PluginRegisterControl, void, (xojo::ControlDefinition*), 0, nullptr, AllTargets)             \
    X(PluginRegisterMobileControl, void, (ControlRecordName*), 0, "2020r2", AllTargets)            \
    X(PluginRegisterDBEngine, void, (REALdbEngineDefinition*), 0, nullptr, AllTargets)             \
    X(PluginRegisterDBTable, void, (REALdbTableDefinition*), 0, nullptr, AllTargets)               \
    X(PluginRegisterDBCursor, void, (REALdbCursorDefinition*), 0, nullptr, AllTargets)             \
    X(PluginRegisterClass, void, (xojo::ClassDefinition*), 0, nullptr, AllTargets)                 \
    X(PluginDefaultControlFont, HostString, (), kNewReference | kMayFail, nullptr, AllTargets)     \
    X(PluginDefaultControlFontSize, std::uint32_t, (), 0, nullptr, AllTargets)                     \
    X(REALBuildString, HostString, (const char*, std::int32_t), kNewReference | kMayFail, nullptr, \
      AllTargets)                                                                                  \
    X(REALBuildStringWithEncoding, HostString, (const char*, std::int32_t, EncodingCode),          \
      kNewReference | kMayFail, nullptr, AllTargets)                                               \
    X(StringGetCString, void*, (HostString), 0, nullptr, AllTargets)                               \
    X(REALLockObject, void, (HostObject), 0, nullptr, AllTargets)                                  \
    X(REALUnlockObject, void, (HostObject), kReleasesReference, nullptr, AllTargets)               \
    X(REALLockString, void, (HostString), 0, nullptr, AllTargets)                                  \
    X(REALUnlockString, void, (HostString), kReleasesReference, nullptr, AllTargets)               \
    X(PluginLockText, void, (HostText), 0, "2015r1", AllTargets)                                   \
    X(PluginUnlockText, void, (HostText), kReleasesReference, nullptr, AllTargets)                 \
    X(PluginBuildText, HostText, (const void*, std::size_t, const char*),                          \
      kNewReference | kMayFail, nullptr, AllTargets)                                               \
    X(PluginCompareText, HostInteger, (HostText, HostText, HostInteger), 0, nullptr, AllTargets)   \
    X(PluginConcatenateText, HostText, (HostText, HostText), kNewReference | kMayFail, nullptr,    \
      AllTargets)                                                                                  \
    X(PluginNewVariantText, HostObject, (HostText), kNewReference | kMayFail, "2015r1",            \
      AllTargets)                                                                                  \
    X(PluginGetPropValueText, HostBool, (HostObject, const char*, HostText*), kMayFail, "2015r1",  \
      AllTargets)                                                                                  \
    X(PluginGetTextData, HostTextDataRecord*, (HostText, const char*, HostBool), kMayFail,         \
      nullptr, AllTargets)                                                                         \
    X(PluginDisposeTextData, void, (HostTextDataRecord*), kReleasesReference, nullptr, AllTargets) \
    X(PluginCopyTextCFString, void*, (HostText), kNewReference | kMayFail, "2015r1", AppleOnly)    \
    X(REALBuildPictureFromPictureDescription, HostObject, (void*, HostBool),                       \
      kNewReference | kMayFail, nullptr, AllTargets)                                               \
    X(lockPictureDescription, void, (HostObject, void*), 0, nullptr, AllTargets)                   \
    X(unlockPictureDescription, void, (HostObject), kReleasesReference, nullptr, AllTargets)       \
    X(REALdbCursorFromDBCursor, REALdbCursor, (dbCursor*, REALdbCursorDefinition*),                \
      kNewReference | kMayFail, nullptr, AllTargets)                                               \
    X(NewRowSetFromDBCursor, REALdbCursor, (dbCursor*, REALdbCursorDefinition*),                   \
      kNewReference | kMayFail, "2019r2", AllTargets)                                              \
    X(REALdbDatabaseFromDBDatabase, REALdbDatabase, (dbDatabase*, REALdbEngineDefinition*),        \
      kNewReference | kMayFail, nullptr, AllTargets)                                               \
    X(GetEventInstance, void*, (HostObject, HostInteger), 0, nullptr, AllTargets)                  \
    X(REALBuildAppleEvent, HostObject, (const void*, HostBool), kNewReference | kMayFail, nullptr, \
      AppleOnly)                                                                                   \
    X(REALBuildAEDescList, HostObject, (const void*, HostBool), kNewReference | kMayFail, nullptr, \
      AppleOnly)                                                                                   \
    X(REALBuildAEObjSpecifier, HostObject, (const void*, HostBool), kNewReference | kMayFail,      \
      nullptr, AppleOnly)                                                                          \
    X(REALAccessAppleEvent, void*, (HostObject), 0, nullptr, AppleOnly)                            \
    X(REALAccessAppleEventReply, void*, (HostObject), 0, nullptr, AppleOnly)                       \
    X(RegisterDataSourceInterface, void, (const char*, void*), 0, nullptr, AllTargets)             \
    X(RegisterDataSource, void, (const char*, void*), 0, nullptr, AllTargets)                      \
    X(RegisterDatabaseConnection, void, (void*), 0, nullptr, AllTargets)                           \
    X(DesignAddDataSource, void, (const char*, const char*, void*, int), 0, nullptr, AllTargets)   \
    X(REALBuildPictureFromDIB, HostObject, (void*, HostBool), kNewReference | kMayFail, nullptr,   \
      WindowsOnly)                                                                                 \
    X(REALGetRBVersion, double, (), 0, nullptr, AllTargets)                                        \
    X(RuntimeRaiseException, void, (HostObject), kMayFail, nullptr, AllTargets)                    \
    X(RuntimeUBound, HostInteger, (HostObject), 0, nullptr, AllTargets)                            \
    X(RuntimeDirectReadStructureArray, void, (HostObject, HostInteger, void*), 0, nullptr,         \
      AllTargets)                                                                                  \
    X(PluginStructureFromVariant, HostBool, (HostObject, void*, std::size_t), 0, nullptr,          \
      AllTargets)                                                                                  \
    X(REALYieldToRB, void, (), 0, nullptr, AllTargets)                                             \
    X(pluginObjectType, HostClassRef, (const char*), kMayFail, nullptr, AllTargets)                \
    X(CreateInstance, HostObject, (HostClassRef), kNewReference | kMayFail, nullptr, AllTargets)   \
    X(PluginNewInstanceOfClass, HostObject, (xojo::ClassDefinition*), kNewReference | kMayFail,    \
      "2014r2", AllTargets)                                                                        \
    X(PluginRegisterInterface, void, (xojo::InterfaceDefinition*), 0, nullptr, AllTargets)         \
    X(REALGetDBHost, HostString, (REALdbDatabase), kNewReference | kMayFail, nullptr, AllTargets)  \
    X(REALGetDBDatabaseName, HostString, (REALdbDatabase), kNewReference | kMayFail, nullptr,      \
      AllTargets)                                                                                  \
    X(REALGetDBPassword, HostString, (REALdbDatabase), kNewReference | kMayFail, nullptr,          \
      AllTargets)                                                                                  \
    X(REALGetDBUserName, HostString, (REALdbDatabase), kNewReference | kMayFail, nullptr,          \
      AllTargets)                                                                                  \
    X(REALGetDBFromREALdbDatabase, dbDatabase*, (REALdbDatabase), 0, nullptr, AllTargets)          \
    X(REALConstructDBDatabase, void, (REALdbDatabase, dbDatabase*, REALdbEngineDefinition*), 0,    \
      nullptr, AllTargets)                                                                         \
    X(REALDBConnectionDialogCreate, HostDialog, (), kNewReference | kMayFail, nullptr, AllTargets) \
    X(REALDBConnectionDialogAddField, void, (HostDialog, HostString, HostString, HostBool), 0,     \
      nullptr, AllTargets)                                                                         \
    X(REALDBConnectionDialogShow, HostString, (HostDialog, HostString), kNewReference | kMayFail,  \
      nullptr, AllTargets)                                                                         \
    X(REALDBConnectionDialogDelete, void, (HostDialog), kReleasesReference, nullptr, AllTargets)   \
    X(REALBuildPictureFromBuffer, HostObject,                                                      \
      (std::uint32_t, std::uint32_t, std::int32_t, void*, std::uint32_t),                          \
      kNewReference | kMayFail, nullptr, AllTargets)                                               \
    X(REALInDebugMode, HostBool, (), 0, nullptr, AllTargets)                                       \
    X(REALStripAmpersands, void, (HostString*), 0, nullptr, AllTargets)                            \
    X(REALGetProjectFolder, HostObject, (), kNewReference | kMayFail, nullptr, AllTargets)         \
    X(PluginRegisterModule, void, (xojo::ModuleDefinition*), 0, nullptr, AllTargets)               \
    X(REALLoadGlobalMethod, void*, (const char*, const char*), kMayFail, nullptr, AllTargets)      \
    X(REALLoadObjectMethod, void*, (HostObject, const char*), kMayFail, nullptr, AllTargets)       \
    X(PluginLoadSharedMethod, void*, (HostClassRef, const char*), kMayFail, "2016r1", AllTargets)  \
    X(REALGetPropValueInt, HostInteger, (HostObject, const char*, std::int32_t*), kMayFail,        \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValueString, HostInteger, (HostObject, const char*, HostString*), kMayFail,       \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValueDouble, HostInteger, (HostObject, const char*, double*), kMayFail, nullptr,  \
      AllTargets)                                                                                  \
    X(REALGetPropValueObject, HostInteger, (HostObject, const char*, HostObject*), kMayFail,       \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValuePtr, HostInteger, (HostObject, const char*, void**), kMayFail, nullptr,      \
      AllTargets)                                                                                  \
    X(REALGetPropValueCString, HostInteger, (HostObject, const char*, const char**), kMayFail,     \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValueWString, HostInteger, (HostObject, const char*, const wchar_t**), kMayFail,  \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValuePString, HostInteger, (HostObject, const char*, const unsigned char**),      \
      kMayFail, nullptr, AllTargets)                                                               \
    X(REALGetPropValueCFStringRef, HostInteger, (HostObject, const char*, void**), kMayFail,       \
      nullptr, AppleOnly)                                                                          \
    X(REALSetDBIsConnected, void, (REALdbDatabase, HostBool), 0, nullptr, AllTargets)              \
    X(StringToVariant, HostObject, (HostString), kNewReference | kMayFail, nullptr, AllTargets)    \
    X(PluginStructureToVariant, HostObject, (const void*, std::size_t), kNewReference | kMayFail,  \
      nullptr, AllTargets)                                                                         \
    X(PtrToVariant, HostObject, (void*), kNewReference | kMayFail, nullptr, AllTargets)            \
    X(CStringToVariant, HostObject, (const char*), kNewReference | kMayFail, nullptr, AllTargets)  \
    X(WStringToVariant, HostObject, (const wchar_t*), kNewReference | kMayFail, nullptr,           \
      AllTargets)                                                                                  \
    X(PStringToVariant, HostObject, (const unsigned char*), kNewReference | kMayFail, nullptr,     \
      AllTargets)                                                                                  \
    X(OSTypeToVariant, HostObject, (std::uint32_t), kNewReference | kMayFail, nullptr, AllTargets) \
    X(CFStringRefToVariant, HostObject, (void*), kNewReference | kMayFail, nullptr, AppleOnly)     \
    X(Int32ToVariant, HostObject, (std::int32_t), kNewReference | kMayFail, nullptr, AllTargets)   \
    X(IntegerToVariant, HostObject, (HostInteger), kNewReference | kMayFail, nullptr, AllTargets)  \
    X(DoubleToVariant, HostObject, (double), kNewReference | kMayFail, nullptr, AllTargets)        \
    X(BooleanToVariant, HostObject, (HostBool), kNewReference | kMayFail, nullptr, AllTargets)     \
    X(ColorToVariant, HostObject, (HostColor), kNewReference | kMayFail, nullptr, AllTargets)      \
    X(REALSetPropValueInt, HostBool, (HostObject, const char*, std::int32_t), kMayFail, nullptr,   \
      AllTargets)                                                                                  \
    X(REALSetPropValueString, HostBool, (HostObject, const char*, HostString), kMayFail, nullptr,  \
      AllTargets)                                                                                  \
    X(REALSetPropValueDouble, HostBool, (HostObject, const char*, double), kMayFail, nullptr,      \
      AllTargets)                                                                                  \
    X(REALSetPropValueObject, HostBool, (HostObject, const char*, HostObject), kMayFail, nullptr,  \
      AllTargets)                                                                                  \
    X(REALGetCursorFromREALdbCursor, dbCursor*, (REALdbCursor), 0, nullptr, AllTargets)            \
    X(REALLockPictureDescription, HostBool, (HostObject, void*, std::uint32_t), 0, nullptr,        \
      AllTargets)                                                                                  \
    X(UInt32ToVariant, HostObject, (std::uint32_t), kNewReference | kMayFail, nullptr, AllTargets) \
    X(Int64ToVariant, HostObject, (std::int64_t), kNewReference | kMayFail, nullptr, AllTargets)   \
    X(UInt64ToVariant, HostObject, (std::uint64_t), kNewReference | kMayFail, nullptr, AllTargets) \
    X(SingleToVariant, HostObject, (float), kNewReference | kMayFail, nullptr, AllTargets)         \
    X(CurrencyToVariant, HostObject, (HostCurrency), kNewReference | kMayFail, nullptr,            \
      AllTargets)                                                                                  \
    X(REALGetPropValueInt64, HostBool, (HostObject, const char*, std::int64_t*), kMayFail,         \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValueUInt64, HostBool, (HostObject, const char*, std::uint64_t*), kMayFail,       \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValueUInt32, HostBool, (HostObject, const char*, std::uint32_t*), kMayFail,       \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValueUInt16, HostBool, (HostObject, const char*, std::uint16_t*), kMayFail,       \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValueInt16, HostBool, (HostObject, const char*, std::int16_t*), kMayFail,         \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValueInt8, HostBool, (HostObject, const char*, char*), kMayFail, nullptr,         \
      AllTargets)                                                                                  \
    X(REALGetPropValueUInt8, HostBool, (HostObject, const char*, unsigned char*), kMayFail,        \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValueBool, HostBool, (HostObject, const char*, HostBool*), kMayFail, nullptr,     \
      AllTargets)                                                                                  \
    X(REALGetPropValueSingle, HostBool, (HostObject, const char*, float*), kMayFail, nullptr,      \
      AllTargets)                                                                                  \
    X(REALGetPropValueColor, HostBool, (HostObject, const char*, HostColor*), kMayFail, nullptr,   \
      AllTargets)                                                                                  \
    X(REALGetPropValueCurrency, HostBool, (HostObject, const char*, HostCurrency*), kMayFail,      \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValueInteger, HostBool, (HostObject, const char*, HostInteger*), kMayFail,        \
      nullptr, AllTargets)                                                                         \
    X(REALGetPropValueUInteger, HostBool, (HostObject, const char*, HostUInteger*), kMayFail,      \
      nullptr, AllTargets)                                                                         \
    X(REALSetPropValueColor, HostBool, (HostObject, const char*, HostColor), kMayFail, nullptr,    \
      AllTargets)                                                                                  \
    X(REALSetPropValueCurrency, HostBool, (HostObject, const char*, HostCurrency), kMayFail,       \
      nullptr, AllTargets)                                                                         \
    X(REALSetPropValueInt64, HostBool, (HostObject, const char*, std::int64_t), kMayFail, nullptr, \
      AllTargets)                                                                                  \
    X(REALSetPropValueInteger, HostBool, (HostObject, const char*, HostInteger), kMayFail,         \
      nullptr, AllTargets)                                                                         \
    X(REALSetPropValueUInteger, HostBool, (HostObject, const char*, HostUInteger), kMayFail,       \
      nullptr, AllTargets)                                                                         \
    X(REALSetPropValueUInt32, HostBool, (HostObject, const char*, std::uint32_t), kMayFail,        \
      nullptr, AllTargets)                                                                         \
    X(REALSetPropValueUInt64, HostBool, (HostObject, const char*, std::uint64_t), kMayFail,        \
      nullptr, AllTargets)                                                                         \
    X(REALSetPropValueInt16, HostBool, (HostObject, const char*, std::int16_t), kMayFail, nullptr, \
      AllTargets)                                                                                  \
    X(REALSetPropValueUInt16, HostBool, (HostObject, const char*, std::uint16_t), kMayFail,        \
      nullptr, AllTargets)                                                                         \
    X(REALSetPropValueInt8, HostBool, (HostObject, const char*, char), kMayFail, nullptr,          \
      AllTargets)                                                                                  \
    X(REALSetPropValueBoolean, HostBool, (HostObject, const char*, unsigned char), kMayFail,       \
      nullptr, AllTargets)                                                                         \
    X(REALSetPropValueSingle, HostBool, (HostObject, const char*, float), kMayFail, nullptr,       \
      AllTargets)                                                                                  \
    X(REALSetPropValuePtr, HostBool, (HostObject, const char*, void*), kMayFail, nullptr,          \
      AllTargets)                                                                                  \
    X(REALSetPropValueCString, HostBool, (HostObject, const char*, const char*), kMayFail,         \
      nullptr, AllTargets)                                                                         \
    X(REALSetPropValueWString, HostBool, (HostObject, const char*, const wchar_t*), kMayFail,      \
      nullptr, AllTargets)                                                                         \
    X(REALSetPropValuePString, HostBool, (HostObject, const char*, const unsigned char*),          \
      kMayFail, nullptr, AllTargets)                                                               \
    X(REALSetPropValueCFStringRef, HostBool, (HostObject, const char*, void*), kMayFail, nullptr,  \
      AppleOnly)                                                                                   \
    X(PluginSetPropValueText, HostBool, (HostObject, const char*, HostText), kMayFail, "2015r1",   \
      AllTargets)                                                                                  \
    X(PluginColorArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                     \
    X(RuntimeArrayDirectGetInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                \
    X(PluginIntegerArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                   \
    X(PluginUIntegerArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                  \
    X(PluginBooleanArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                   \
    X(PluginCurrencyArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                  \
    X(PluginInt64ArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                     \
    X(PluginInt32ArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                     \
    X(PluginInt16ArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                     \
    X(PluginInt8ArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                      \
    X(PluginUInt64ArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                    \
    X(PluginUInt32ArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                    \
    X(PluginUInt16ArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                    \
    X(PluginUInt8ArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                     \
    X(PluginSingleArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                    \
    X(PluginDoubleArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                    \
    X(PluginStringArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                    \
    X(PluginTextArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                      \
    X(PluginObjectArrayInsertProc, void*, (HostObject), 0, nullptr, AllTargets)                    \
    X(PluginColorArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                        \
    X(RuntimeArrayDirectGetGetProc, void*, (HostObject), 0, nullptr, AllTargets)                   \
    X(PluginIntegerArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                      \
    X(PluginUIntegerArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                     \
    X(PluginBooleanArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                      \
    X(PluginCurrencyArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                     \
    X(PluginInt64ArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                        \
    X(PluginInt32ArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                        \
    X(PluginInt16ArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                        \
    X(PluginInt8ArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                         \
    X(PluginUInt64ArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginUInt32ArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginUInt16ArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginUInt8ArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                        \
    X(PluginSingleArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginDoubleArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginStringArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginTextArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                         \
    X(PluginObjectArrayGetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginColorArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                        \
    X(RuntimeArrayDirectGetSetProc, void*, (HostObject), 0, nullptr, AllTargets)                   \
    X(PluginIntegerArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                      \
    X(PluginUIntegerArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                     \
    X(PluginBooleanArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                      \
    X(PluginCurrencyArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                     \
    X(PluginInt64ArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                        \
    X(PluginInt32ArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                        \
    X(PluginInt16ArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                        \
    X(PluginInt8ArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                         \
    X(PluginUInt64ArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginUInt32ArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginUInt16ArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginUInt8ArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                        \
    X(PluginSingleArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginDoubleArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginStringArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(PluginTextArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                         \
    X(PluginObjectArraySetProc, void*, (HostObject), 0, nullptr, AllTargets)                       \
    X(RuntimeArrayCreateSingleDimBoundedArray, HostObject, (std::int32_t, HostInteger),            \
      kNewReference | kMayFail, nullptr, AllTargets)                                               \
    X(REALGetStringEncoding, EncodingCode, (HostString), 0, nullptr, AllTargets)                   \
    X(REALConvertString, HostString, (HostString, EncodingCode), kNewReference | kMayFail,         \
      nullptr, AllTargets)                                                                         \
    X(REALSetStringEncoding, void, (HostString, EncodingCode), 0, nullptr, AllTargets)             \
    X(StringToOSType, std::uint32_t, (HostString), 0, nullptr, AllTargets)                         \
    X(REALGetGraphicsOrigin, void, (HostObject, std::int32_t*, std::int32_t*), 0, nullptr,         \
      AllTargets)                                                                                  \
    X(REALSetGraphicsOrigin, void, (HostObject, std::int32_t, std::int32_t), 0, nullptr,           \
      AllTargets)                                                                                  \
    X(REALSetAccelerator, void, (HostObject, HostString), 0, nullptr, AllTargets)                  \
    X(REALGetControlGraphics, HostObject, (HostObject), 0, nullptr, AllTargets)                    \
    X(RegisterPluginVersion, void, (std::int32_t), 0, nullptr, AllTargets)                         \
    X(PluginDefaultControlCaption, HostString, (), kNewReference | kMayFail, nullptr, AllTargets)  \
    X(PluginNewInstance, HostObject, (const char*), kNewReference | kMayFail, nullptr, AllTargets) \
    X(PluginRegisterStructure, void, (StructureDefinition*), 0, nullptr, AllTargets)               \
    X(PluginRegisterEnum, void, (EnumDefinition*), 0, nullptr, AllTargets)                         \
    X(RuntimeGraphicsDrawLine, void, (HostObject, double, double, double, double), 0, nullptr,     \
      AllTargets)                                                                                  \
    X(PluginRegisterMethod, void, (xojo::MethodDefinition*), 0, nullptr, AllTargets)               \
    X(PluginRegisterClassExtension, void, (xojo::ClassDefinition*), 0, nullptr, AllTargets)        \
    X(StringGetPString, unsigned char*, (HostString), 0, nullptr, AllTargets)                      \
    X(GetInterfaceRoutine, void*, (HostObject, const char*, const char*), kMayFail, nullptr,       \
      AllTargets)                                                                                  \
    X(REALPictureClearCache, void, (HostObject), 0, nullptr, AllTargets)                           \
    X(drawPicturePrimitive, void, (void*, HostObject, const ControlRect*, int), 0, nullptr,        \
      WindowsOnly)                                                                                 \
    X(GetControlBounds, void, (HostObject, ControlRect*), 0, nullptr, AllTargets)                  \
    X(GetControlVisible, HostBool, (HostObject), 0, nullptr, AllTargets)                           \
    X(REALGetControlEnabled, HostBool, (HostObject), 0, nullptr, AllTargets)                       \
    X(SetControlVisible, void, (HostObject, HostBool), 0, nullptr, AllTargets)                     \
    X(REALGetWin32Charset, int, (), 0, nullptr, WindowsOnly)                                       \
    X(FolderItemFromPath, HostObject, (const char*), kNewReference | kMayFail, nullptr,            \
      WindowsOnly)                                                                                 \
    X(REALpathFromFolderItem, HostString, (HostObject), kNewReference | kMayFail, nullptr,         \
      AllTargets)                                                                                  \
    X(REALGraphicsDC, void*, (HostObject), 0, nullptr, AllTargets)                                 \
    X(REALGraphicsReleaseDC, void, (HostObject), kReleasesReference, nullptr, WindowsOnly)         \
    X(GetControlHWND, void*, (HostObject), 0, nullptr, WindowsOnly)                                \
    X(REALInvalidateControl, void, (HostObject), 0, nullptr, AllTargets)                           \
    X(REALInvalidateControlRect, void, (HostObject, int, int, int, int), 0, nullptr, AllTargets)   \
    X(REALSetSpecialBackground, void, (HostObject, std::uint32_t*), 0, nullptr, WindowsOnly)       \
    X(getControlWindow, HostObject, (HostObject), 0, nullptr, AllTargets)                          \
    X(REALGetWindowHandle, void*, (HostObject), 0, nullptr, AllTargets)                            \
    X(REALGetControlHandle, void*, (HostObject), 0, nullptr, AllTargets)                           \
    X(PluginMarkSocketUsage, void, (), 0, nullptr, AllTargets)                                     \
    X(socketDirectConnect, void, (HostObject, HostString, int), 0, nullptr, AllTargets)            \
    X(socketClose, void, (HostObject), 0, nullptr, AllTargets)                                     \
    X(pluginSocketReadAll, HostString, (HostObject), kNewReference | kMayFail, nullptr,            \
      AllTargets)                                                                                  \
    X(pluginSocketRead, HostString, (HostObject, int), kNewReference | kMayFail, nullptr,          \
      AllTargets)                                                                                  \
    X(SocketWrite, void, (HostObject, HostString), 0, nullptr, AllTargets)                         \
    X(socketLastErrorCode, int, (HostObject, int), 0, nullptr, AllTargets)                         \
    X(pluginSocketLookahead, HostString, (HostObject, int), kNewReference | kMayFail, nullptr,     \
      AllTargets)                                                                                  \
    X(socketLocalAddressGetter, HostString, (HostObject), kNewReference | kMayFail, nullptr,       \
      AllTargets)                                                                                  \
    X(socketPoll, void, (HostObject), 0, nullptr, AllTargets)                                      \
    X(socketGetEvents, int, (HostObject, int), 0, nullptr, AllTargets)                             \
    X(RuntimeMsgBox, void, (HostString), 0, nullptr, AllTargets)                                   \
    X(controlEnabledSetter, void, (HostObject, HostInteger, HostBool), 0, nullptr, AllTargets)     \
    X(ctlPosGetter, HostInteger, (HostObject, HostInteger), 0, nullptr, AllTargets)                \
    X(ctlPosSetter, void, (HostObject, HostInteger, HostInteger), 0, nullptr, AllTargets)          \
    X(pluginPictureGraphicsGetter, HostObject, (HostObject), 0, nullptr, AllTargets)               \
    X(newPicture, HostObject, (HostInteger, HostInteger, HostInteger), kNewReference | kMayFail,   \
      nullptr, AllTargets)                                                                         \
    X(newMemoryBlock, HostObject, (int), kNewReference | kMayFail, nullptr, AllTargets)            \
    X(memoryBlockGetPtr, void*, (HostObject), 0, nullptr, AllTargets)                              \
    X(memoryBlockGetSize, HostInteger, (HostObject), 0, nullptr, AllTargets)                       \
    X(PtrToMemoryBlock, HostObject, (void*), kNewReference | kMayFail, nullptr, AllTargets)        \
    X(RuntimeDirectReadIntArray, std::int32_t, (HostObject, HostInteger), 0, nullptr, AllTargets)  \
    X(RuntimeDirectReadStringArray, HostString, (HostObject, HostInteger),                         \
      kNewReference | kMayFail, nullptr, AllTargets)                                               \
    X(RuntimeDirectReadObjectArray, HostObject, (HostObject, HostInteger),                         \
      kNewReference | kMayFail, nullptr, AllTargets)                                               \
    X(GetTabPanelVisible, HostBool, (HostObject), 0, nullptr, AllTargets)                          \
    X(REALGetControlFocus, HostBool, (HostObject), 0, nullptr, AllTargets)                         \
    X(REALSetControlFocus, void, (HostObject, HostBool), 0, nullptr, AllTargets)                   \
    X(REALGetControlParent, HostObject, (HostObject), 0, nullptr, AllTargets)                      \
    X(REALGetControlName, HostString, (HostObject), kNewReference | kMayFail, nullptr, AllTargets) \
    X(REALGetFontEncoding, EncodingCode, (const char*), 0, nullptr, AllTargets)                    \
    X(REALGetPictureMask, HostObject, (HostObject, HostBool), 0, nullptr, AllTargets)              \
    X(RuntimeGraphicsDrawString, void, (HostObject, HostString, double, double, double), 0,        \
      nullptr, AllTargets)                                                                         \
    X(REALGetStringSystemStr, void, (HostString, HostBool, unsigned char*), 0, nullptr, AppleOnly) \
    X(REALGetGraphicsFontStyle, void, (HostObject, void*), 0, nullptr, AllTargets)                 \
    X(REALSetGraphicsStyle, void, (HostObject, void*), 0, nullptr, AllTargets)                     \
    X(RuntimeGraphicsStringWidth, double, (HostObject, HostString), 0, nullptr, AllTargets)        \
    X(RuntimeGraphicsStringHeight, double, (HostObject, HostString, double), 0, nullptr,           \
      AllTargets)                                                                                  \
    X(RuntimeGraphicsTextHeight, double, (HostObject), 0, nullptr, AllTargets)                     \
    X(RuntimeGraphicsTextAscent, double, (HostObject), 0, nullptr, AllTargets)                     \
    X(pluginSocketListen, void, (HostObject), 0, nullptr, AllTargets)                              \
    X(REALDrawPicturePrimitive, void, (HostObject, HostObject, const ControlRect*, int), 0,        \
      nullptr, X11Only)                                                                            \
    X(REALGraphicsGdkDrawable, void*, (HostObject), 0, nullptr, X11Only)                           \
    X(REALGetControlGraphicsWithDC, HostObject, (HostObject, void*), 0, nullptr, WindowsOnly)      \
    X(REALCopyPictureCGImage, void*, (HostObject), kNewReference | kMayFail, nullptr, AppleOnly)   \
    X(PluginPictureGetType, HostInteger, (HostObject), 0, "2016r1", AllTargets)                    \
    X(GetRBScriptResolver, void*, (const char*), kMayFail, nullptr, AllTargets)                    \
    X(PluginAddEventHandler, HostBool, (HostObject, HostString, void*), kMayFail, "2020r1",        \
      AllTargets)                                                                                  \
    X(PluginRemoveEventHandler, HostBool, (HostObject, HostString, void*), kMayFail, "2020r1",     \
      AllTargets)                                                                                  \
    X(PluginIsEventHandled, HostBool, (HostObject, HostString), kMayFail, "2020r1", AllTargets)    \
    X(IsDarkMode, HostBool, (), 0, "2021r3", AllTargets)                                           \
    X(IsXojoThread, HostBool, (), 0, "2021r3", AllTargets)                                         \
    X(IsXojoMainThread, HostBool, (), 0, "2021r3", AllTargets)                                     \
    X(UseNativeControlSizes, HostBool, (), 0, nullptr, AllTargets)                                 \
    X(UsesWinUI, HostBool, (), 0, nullptr, AllTargets)

// Picks a row's text by its target column: ZQV_IF_OFFERED(target, text) is
// the text where the substitute host offers the row (in a build for that
// target), and nothing elsewhere.
#define ZQV_IF_OFFERED(target, ...) ZQV_IF_OFFERED_##target(__VA_ARGS__)
// The target word is pasted onto the macro's name, so ZQV_IF_OFFERED(AllTargets, text) turns into
// ZQV_IF_OFFERED_AllTargets(text), which hands the text back unchanged. The variadic parameter
// lets the text hold commas outside parentheses, as in a braced list or template arguments,
// without being cut at the first one. A target word without a macro of its own here would be left
// as an unknown name and stop the build where it is used.
#define ZQV_IF_OFFERED_AllTargets(...) __VA_ARGS__
// This stands outside the platform condition below, so the text of an AppleOnly row is dropped in
// every build, one for macOS included. Whatever such a row would have produced through
// ZQV_IF_OFFERED simply vanishes, while its facts and its signature are still generated, as those
// do not pass through this macro.
#define ZQV_IF_OFFERED_AppleOnly(...)
#if defined(_WIN32)
// Compilers for Windows define _WIN32 for 64-bit targets as well as 32-bit ones, so both widths
// take this branch. Here a WindowsOnly row such as GetControlHWND keeps its text.
#define ZQV_IF_OFFERED_WindowsOnly(...) __VA_ARGS__
// The X11 rows must expand to nothing here, for example REALGraphicsGdkDrawable. The macro still
// has to exist, because the pasted name is looked up for each row whatever the build; without the
// empty definition the row would leave a stray identifier behind.
#define ZQV_IF_OFFERED_X11Only(...)
#else
// Outside Windows the roles swap: the text of a row such as REALGraphicsDC, which is for all
// targets, stays, while that of GetControlHWND or REALGraphicsReleaseDC disappears. Code generated
// through ZQV_IF_OFFERED therefore cannot count on a WindowsOnly row's text being there unless it
// is itself under _WIN32.
#define ZQV_IF_OFFERED_WindowsOnly(...)
// The test is only for Windows or not Windows, so any other target takes this branch and offers
// the X11 rows, not just Linux. A further platform that should leave them out would need a branch
// of its own, both here and in the matching block for ZQV_IF_OFFERED_OR_NOT below.
#define ZQV_IF_OFFERED_X11Only(...) __VA_ARGS__
#endif
// Two halves are set side by side and just one of them yields a word. For AllTargets the first
// gives true and the second nothing; for AppleOnly the first gives nothing and the second false.
// The preprocessor cannot turn empty text into false by itself, hence the second family of macros,
// which must stay the exact opposite of the first. If both halves gave a word, the result would be
// "true false", which does not compile. If both were empty, the initializer in the facts row would
// be left out and the field would quietly take its default.
#define ZQV_IS_OFFERED(target) ZQV_IF_OFFERED(target, true) ZQV_IF_OFFERED_OR_NOT_##target
#define ZQV_IF_OFFERED_OR_NOT_AllTargets
// The counterpart of the empty ZQV_IF_OFFERED_AppleOnly, and like it outside the platform
// condition, so REALCopyPictureCGImage is marked as not offered in every build. Offering Apple
// rows somewhere would mean changing both macros under the same condition.
#define ZQV_IF_OFFERED_OR_NOT_AppleOnly false
#if defined(_WIN32)
#define ZQV_IF_OFFERED_OR_NOT_WindowsOnly
// In a Windows build the first half of ZQV_IS_OFFERED is empty for an X11 row, and this supplies
// the false. The WindowsOnly macro beside it is empty for the opposite reason: its first half has
// already given true.
#define ZQV_IF_OFFERED_OR_NOT_X11Only false
#else
// The mirror of the Windows branch. GetControlHWND, traced through a Linux build, gives nothing
// from ZQV_IF_OFFERED_WindowsOnly(true) and false from here, so its offered field is false;
// REALGraphicsGdkDrawable gives true from the first half and nothing from the second.
#define ZQV_IF_OFFERED_OR_NOT_WindowsOnly false
#define ZQV_IF_OFFERED_OR_NOT_X11Only
#endif

// Where the platform's glue asks for an entry point.
enum class EntryPointTarget {
    // The enumerators must be spelled exactly as the words in the table's last column, because the
    // facts row writes EntryPointTarget:: directly in front of that word. The same words are
    // pasted into the ZQV_IF_OFFERED names, so a new target needs an enumerator here and a macro
    // in both families, for each branch of the platform condition. Being first, this one has the
    // value 0.
    AllTargets,  // every target
    // An enumerator says where an entry point is asked for, not whether this build has it. Rows
    // with this target, such as REALAccessAppleEvent, stay in the table on all platforms, with
    // offered set to false.
    AppleOnly,   // macOS and iOS only: CoreFoundation, Apple events, Cocoa
    // Rows with this target are offered only when _WIN32 is defined; the target itself reads the
    // same in all builds, so a Linux build can still tell that REALGetWin32Charset belongs to
    // Windows.
    WindowsOnly, // Windows only
    // The macros treat this as anything that is not Windows, which is wider than the enumerator's
    // own description. Code that needs to know what this build really provides should read offered
    // and not work it out from the target.
    X11Only,     // Linux (X11) only
};

// One row of the table as data.
struct EntryPointFacts {
    // Made from the row's name with the # operator, so it is a string literal that lives as long
    // as the program and needs no freeing. The spelling, case included, is the one written in the
    // table, as in "lockPictureDescription" with its small first letter, and it is what
    // entryPointRow compares against.
    const char* name;
    // A combination of bits, to be tested one at a time: for REALBuildString the value is 2 | 4 =
    // 6, so kind & kMayFail is 4 and kind & kReleasesReference is 0. Zero is an ordinary value
    // here and does not mean that the facts are unknown.
    unsigned kind;                 // the bits above
    // Check for null before making a std::string_view or std::string from it, since building
    // either from a null pointer is undefined, and many rows are null. It is text and not a
    // number, and == on two such pointers compares addresses, so two rows with "2012r1" need their
    // characters compared.
    const char* release = nullptr; // "2011r4", or null: in every host
    // The rows of the table set this explicitly; the default only serves an object filled in with
    // fewer values, which then counts as being for every target.
    EntryPointTarget target = EntryPointTarget::AllTargets;
    // Unlike the other fields, this one can differ between builds of the same source: for
    // GetControlHWND it is true under _WIN32 and false elsewhere. It comes from ZQV_IS_OFFERED and
    // so agrees with whatever text ZQV_IF_OFFERED keeps or drops. The default of false means that
    // a row which does not say so is not taken as offered.
    bool offered = false; // by the substitute host, in this build
};

// The values are matched to the fields of EntryPointFacts by position, so their order has to
// follow the struct's. R and params are accepted and dropped, as the signature is handled
// separately. Traced for X(REALinRuntime, HostBool, (), 0, nullptr, AllTargets), the result is
// {"REALinRuntime", 0, nullptr, EntryPointTarget::AllTargets, true}. The comma at the end
// separates one row from the next, and a braced list allows the one left after the last row.
#define ZQV_ENTRY_POINT_FACTS_ROW(name, R, params, kind, release, target)                          \
    {#name, kind, release, EntryPointTarget::target, ZQV_IS_OFFERED(target)},
// The length is taken from the number of rows, so nothing else needs adjusting when one is added;
// code that needs the size should use std::size. Being inline, the array is a single object shared
// by all source files that include this header, and being constexpr it can be searched in constant
// expressions, as the uniqueness check does. Rows not offered in this build are present too, so a
// row number means the same entry point on every platform.
inline constexpr EntryPointFacts kEntryPointFacts[] = {
    ZQV_PLATFORM_ENTRY_POINTS(ZQV_ENTRY_POINT_FACTS_ROW)};
#undef ZQV_ENTRY_POINT_FACTS_ROW

// Each entry point's C signature, by name: entry_point_signatures::REALBuildString.
namespace entry_point_signatures {
// The alias names a function type and not a pointer: for RuntimeStringCompare it is
// HostInteger(HostString, HostString). An address obtained by name has to be cast to a pointer to
// it, as in entry_point_signatures::RuntimeStringCompare*. The trailing ... takes up the facts,
// release and target columns, which play no part here. Because params already brings its own
// parentheses, result type and parameters simply stand next to each other.
#define ZQV_ENTRY_POINT_SIGNATURE(name, R, params, ...) using name = R params;
// The aliases carry the same names as the entry points, and the namespace keeps them from clashing
// with functions or variables of those names outside it. All rows get one, whether offered or not,
// so the types in the Apple and Windows rows have to be declared in every build; they use void*
// and the host's own types for this reason to compile everywhere. Two rows with one name and an
// equal signature would pass here unnoticed, as repeating an identical alias is allowed, which
// leaves the static_assert at the end to catch them.
ZQV_PLATFORM_ENTRY_POINTS(ZQV_ENTRY_POINT_SIGNATURE)
#undef ZQV_ENTRY_POINT_SIGNATURE
} // namespace entry_point_signatures

// The row of the entry point `name`, or the table's size for a name it does
// not have.
constexpr std::size_t entryPointRow(std::string_view name) {
    // Counted by hand because the range-based loop gives the row but not its position. The count
    // includes rows that are not offered, so it is a direct index into kEntryPointFacts.
    std::size_t row = 0;
    // A plain search from the first row on, which suits a constexpr function and needs no second,
    // sorted table. The cost grows with the table, so a caller that needs the same row often may
    // prefer to keep the number. Rows are taken by reference, so none is copied.
    for (const EntryPointFacts& facts : kEntryPointFacts) {
        // The comparison is between a std::string_view and a C string, so it is the characters and
        // the length that count, not the pointers. Case matters and a prefix is not enough:
        // "realinruntime" and "REALin" both miss REALinRuntime. The name passed in need not end in
        // a zero byte, and an empty one matches no row.
        if (name == facts.name) {
            // The first match ends the search. As names are checked to be unique at compile time,
            // it is also the only one. For "REALinRuntime", ten rows come before it and the answer
            // is 10.
            return row;
        }
        // Reached only after a miss, so that at the top of each turn row is the index of the facts
        // being looked at. Moving it above the comparison would make every answer one too high.
        ++row;
    }
    // With every row missed, the counter has gone up once per row and equals
    // std::size(kEntryPointFacts). That is one past the last valid index, so a caller must compare
    // it with the size before using it on the table; zero is a real answer, the row of
    // PluginGetStringData, and must not be read as a failure.
    return row;
}

// Tells whether the table knows the name, not whether this build offers it: the answer for
// "REALCopyPictureCGImage" is true everywhere, though its offered field is false. A caller that
// wants to know whether the substitute host has it must look at that field of the row.
constexpr bool isPlatformEntryPoint(std::string_view name) {
    // The lookup answers the table's size for an unknown name, so only a strictly smaller number
    // is a hit. With <= every name would count as an entry point.
    return entryPointRow(name) < std::size(kEntryPointFacts);
}

// No entry point has two rows. The names are sorted and neighbours compared,
// so that the check stays within a compiler's budget for constant evaluation
// however long the table grows.
constexpr bool entryPointRowsUnique() {
    // A separate list is needed because the table is constant and its order fixes the row numbers,
    // so it cannot be sorted itself. Its length is that of the table, and the braces start every
    // element as an empty view until the loop fills it.
    std::array<std::string_view, std::size(kEntryPointFacts)> names{};
    // The bound is safe for both arrays, since names was given the table's length; every element
    // has to be filled, because two left empty would look like a duplicate.
    for (std::size_t row = 0; row < names.size(); ++row) {
        // Each view points at the table's string literal and copies no characters. Its length is
        // measured here once, so the comparisons while sorting need not look for the end of the
        // string again.
        names[row] = kEntryPointFacts[row].name;
    }
    // Sorting brings equal names next to each other, whatever rows they came from. For a list of
    // 200 names, comparing each pair would take 200 * 199 / 2 = 19,900 comparisons, while sorting
    // needs something in the order of 200 * 8 = 1,600. Calling std::sort in a constant expression
    // requires C++20. The order is by character code, which puts capitals before small letters;
    // that does not matter here, as only equality is asked for afterwards.
    std::sort(names.begin(), names.end());
    // std::adjacent_find answers the first of two equal neighbours, or the end when there are
    // none, so reaching the end means that all names differ. It looks at neighbours only and
    // depends on the sort before it: in B, A, B it would find nothing, but in the sorted A, B, B
    // it stops at the first B.
    return std::adjacent_find(names.begin(), names.end()) == names.end();
}
// Evaluated whenever a source file includes this header, so a duplicate stops the build and costs
// nothing at run time. Without it, entryPointRow would answer the first of two such rows and the
// facts of the second could not be reached by name. Names count as equal only when spelled exactly
// alike: lockPictureDescription and REALLockPictureDescription are two entry points with a row
// each, and names that differ only in case would pass as well.
static_assert(entryPointRowsUnique(), "an entry point with two rows");
