// Every name the platform's glue code asks the host's resolver for, in the
// glue's order, with the C signature the glue casts the answer to (written in
// this interface's types) and the targets on which the glue asks for it:
// X(name, result type, (parameter types), target). Where the glue casts one
// name to several shapes, the row is the shape of the current glue on a
// current host (doubles for the graphics measures, the 64-bit forms of the
// integer property functions). The host's table (platform/entry_points.h)
// has a row of the same signature for each.
#pragma once

#include "platform/entry_points.h"

#define ZQV_GLUE_ENTRY_POINTS(X)                                                                   \
    X(PluginGetStringData, HostBool, (HostString, EncodingCode, HostStringDataRecord*),            \
      AllTargets)                                                                                  \
    X(PluginDisposeStringData, void, (HostStringDataRecord*), AllTargets)                          \
    X(REALGetStringCFString, void*, (HostString, HostBool), AppleOnly)                             \
    X(PluginGetPluginData, void*, (HostObject, HostClassRef), AllTargets)                          \
    X(RuntimeObjectIsa, HostBool, (HostObject, HostClassRef), AllTargets)                          \
    X(PluginCallFunctionWithExceptionHandler, HostObject, (void (*)(void*), void*), AllTargets)    \
    X(RuntimeStringCompare, HostInteger, (HostString, HostString), AllTargets)                     \
    X(RuntimeAddString, HostString, (HostString, HostString), AllTargets)                          \
    X(PluginGetDelegateInvoker, void*, (HostObject), AllTargets)                                   \
    X(REALGetSystemTextEncoding, EncodingCode, (), AllTargets)                                     \
    X(REALinRuntime, HostBool, (), AllTargets)                                                     \
    X(PluginRegisterBackgroundTask, std::int32_t, (BackgroundTaskProc, std::uint32_t, void*),      \
      AllTargets)                                                                                  \
    X(PluginUnregisterBackgroundTask, void, (std::int32_t), AllTargets)                            \
    X(PluginRegisterControl, void, (xojo::ControlDefinition*), AllTargets)                         \
    X(PluginRegisterMobileControl, void, (ControlRecordName*), AllTargets)                         \
    X(PluginRegisterDBEngine, void, (REALdbEngineDefinition*), AllTargets)                         \
    X(PluginRegisterDBTable, void, (REALdbTableDefinition*), AllTargets)                           \
    X(PluginRegisterDBCursor, void, (REALdbCursorDefinition*), AllTargets)                         \
    X(PluginRegisterClass, void, (xojo::ClassDefinition*), AllTargets)                             \
    X(PluginDefaultControlFont, HostString, (), AllTargets)                                        \
    X(PluginDefaultControlFontSize, std::uint32_t, (), AllTargets)                                 \
    X(REALBuildString, HostString, (const char*, std::int32_t), AllTargets)                        \
    X(REALBuildStringWithEncoding, HostString, (const char*, std::int32_t, EncodingCode),          \
      AllTargets)                                                                                  \
    X(StringGetCString, void*, (HostString), AllTargets)                                           \
    X(REALLockObject, void, (HostObject), AllTargets)                                              \
    X(REALUnlockObject, void, (HostObject), AllTargets)                                            \
    X(REALLockString, void, (HostString), AllTargets)                                              \
    X(REALUnlockString, void, (HostString), AllTargets)                                            \
    X(PluginLockText, void, (HostText), AllTargets)                                                \
    X(PluginUnlockText, void, (HostText), AllTargets)                                              \
    X(PluginBuildText, HostText, (const void*, std::size_t, const char*), AllTargets)              \
    X(PluginCompareText, HostInteger, (HostText, HostText, HostInteger), AllTargets)               \
    X(PluginConcatenateText, HostText, (HostText, HostText), AllTargets)                           \
    X(PluginNewVariantText, HostObject, (HostText), AllTargets)                                    \
    X(PluginGetPropValueText, HostBool, (HostObject, const char*, HostText*), AllTargets)          \
    X(PluginGetTextData, HostTextDataRecord*, (HostText, const char*, HostBool), AllTargets)       \
    X(PluginDisposeTextData, void, (HostTextDataRecord*), AllTargets)                              \
    X(PluginCopyTextCFString, void*, (HostText), AppleOnly)                                        \
    X(REALBuildPictureFromPictureDescription, HostObject, (void*, HostBool), AllTargets)           \
    X(lockPictureDescription, void, (HostObject, void*), AllTargets)                               \
    X(unlockPictureDescription, void, (HostObject), AllTargets)                                    \
    X(REALdbCursorFromDBCursor, REALdbCursor, (dbCursor*, REALdbCursorDefinition*), AllTargets)    \
    X(NewRowSetFromDBCursor, REALdbCursor, (dbCursor*, REALdbCursorDefinition*), AllTargets)       \
    X(REALdbDatabaseFromDBDatabase, REALdbDatabase, (dbDatabase*, REALdbEngineDefinition*),        \
      AllTargets)                                                                                  \
    X(GetEventInstance, void*, (HostObject, HostInteger), AllTargets)                              \
    X(REALBuildAppleEvent, HostObject, (const void*, HostBool), AppleOnly)                         \
    X(REALBuildAEDescList, HostObject, (const void*, HostBool), AppleOnly)                         \
    X(REALBuildAEObjSpecifier, HostObject, (const void*, HostBool), AppleOnly)                     \
    X(REALAccessAppleEvent, void*, (HostObject), AppleOnly)                                        \
    X(REALAccessAppleEventReply, void*, (HostObject), AppleOnly)                                   \
    X(RegisterDataSourceInterface, void, (const char*, void*), AllTargets)                         \
    X(RegisterDataSource, void, (const char*, void*), AllTargets)                                  \
    X(RegisterDatabaseConnection, void, (void*), AllTargets)                                       \
    X(DesignAddDataSource, void, (const char*, const char*, void*, int), AllTargets)               \
    X(REALBuildPictureFromDIB, HostObject, (void*, HostBool), WindowsOnly)                         \
    X(REALGetRBVersion, double, (), AllTargets)                                                    \
    X(RuntimeRaiseException, void, (HostObject), AllTargets)                                       \
    X(RuntimeUBound, HostInteger, (HostObject), AllTargets)                                        \
    X(RuntimeDirectReadStructureArray, void, (HostObject, HostInteger, void*), AllTargets)         \
    X(PluginStructureFromVariant, HostBool, (HostObject, void*, std::size_t), AllTargets)          \
    X(REALYieldToRB, void, (), AllTargets)                                                         \
    X(pluginObjectType, HostClassRef, (const char*), AllTargets)                                   \
    X(CreateInstance, HostObject, (HostClassRef), AllTargets)                                      \
    X(PluginNewInstanceOfClass, HostObject, (xojo::ClassDefinition*), AllTargets)                  \
    X(PluginRegisterInterface, void, (xojo::InterfaceDefinition*), AllTargets)                     \
    X(REALGetDBHost, HostString, (REALdbDatabase), AllTargets)                                     \
    X(REALGetDBDatabaseName, HostString, (REALdbDatabase), AllTargets)                             \
    X(REALGetDBPassword, HostString, (REALdbDatabase), AllTargets)                                 \
    X(REALGetDBUserName, HostString, (REALdbDatabase), AllTargets)                                 \
    X(REALGetDBFromREALdbDatabase, dbDatabase*, (REALdbDatabase), AllTargets)                      \
    X(REALConstructDBDatabase, void, (REALdbDatabase, dbDatabase*, REALdbEngineDefinition*),       \
      AllTargets)                                                                                  \
    X(REALDBConnectionDialogCreate, HostDialog, (), AllTargets)                                    \
    X(REALDBConnectionDialogAddField, void, (HostDialog, HostString, HostString, HostBool),        \
      AllTargets)                                                                                  \
    X(REALDBConnectionDialogShow, HostString, (HostDialog, HostString), AllTargets)                \
    X(REALDBConnectionDialogDelete, void, (HostDialog), AllTargets)                                \
    X(REALBuildPictureFromBuffer, HostObject,                                                      \
      (std::uint32_t, std::uint32_t, std::int32_t, void*, std::uint32_t), AllTargets)              \
    X(REALInDebugMode, HostBool, (), AllTargets)                                                   \
    X(REALStripAmpersands, void, (HostString*), AllTargets)                                        \
    X(REALGetProjectFolder, HostObject, (), AllTargets)                                            \
    X(PluginRegisterModule, void, (xojo::ModuleDefinition*), AllTargets)                           \
    X(REALLoadGlobalMethod, void*, (const char*, const char*), AllTargets)                         \
    X(REALLoadObjectMethod, void*, (HostObject, const char*), AllTargets)                          \
    X(PluginLoadSharedMethod, void*, (HostClassRef, const char*), AllTargets)                      \
    X(REALGetPropValueInt, HostInteger, (HostObject, const char*, std::int32_t*), AllTargets)      \
    X(REALGetPropValueString, HostInteger, (HostObject, const char*, HostString*), AllTargets)     \
    X(REALGetPropValueDouble, HostInteger, (HostObject, const char*, double*), AllTargets)         \
    X(REALGetPropValueObject, HostInteger, (HostObject, const char*, HostObject*), AllTargets)     \
    X(REALGetPropValuePtr, HostInteger, (HostObject, const char*, void**), AllTargets)             \
    X(REALGetPropValueCString, HostInteger, (HostObject, const char*, const char**), AllTargets)   \
    X(REALGetPropValueWString, HostInteger, (HostObject, const char*, const wchar_t**),            \
      AllTargets)                                                                                  \
    X(REALGetPropValuePString, HostInteger, (HostObject, const char*, const unsigned char**),      \
      AllTargets)                                                                                  \
    X(REALGetPropValueCFStringRef, HostInteger, (HostObject, const char*, void**), AppleOnly)      \
    X(REALSetDBIsConnected, void, (REALdbDatabase, HostBool), AllTargets)                          \
    X(StringToVariant, HostObject, (HostString), AllTargets)                                       \
    X(PluginStructureToVariant, HostObject, (const void*, std::size_t), AllTargets)                \
    X(PtrToVariant, HostObject, (void*), AllTargets)                                               \
    X(CStringToVariant, HostObject, (const char*), AllTargets)                                     \
    X(WStringToVariant, HostObject, (const wchar_t*), AllTargets)                                  \
    X(PStringToVariant, HostObject, (const unsigned char*), AllTargets)                            \
    X(OSTypeToVariant, HostObject, (std::uint32_t), AllTargets)                                    \
    X(CFStringRefToVariant, HostObject, (void*), AppleOnly)                                        \
    X(Int32ToVariant, HostObject, (std::int32_t), AllTargets)                                      \
    X(IntegerToVariant, HostObject, (HostInteger), AllTargets)                                     \
    X(DoubleToVariant, HostObject, (double), AllTargets)                                           \
    X(BooleanToVariant, HostObject, (HostBool), AllTargets)                                        \
    X(ColorToVariant, HostObject, (HostColor), AllTargets)                                         \
    X(REALSetPropValueInt, HostBool, (HostObject, const char*, std::int32_t), AllTargets)          \
    X(REALSetPropValueString, HostBool, (HostObject, const char*, HostString), AllTargets)         \
    X(REALSetPropValueDouble, HostBool, (HostObject, const char*, double), AllTargets)             \
    X(REALSetPropValueObject, HostBool, (HostObject, const char*, HostObject), AllTargets)         \
    X(REALGetCursorFromREALdbCursor, dbCursor*, (REALdbCursor), AllTargets)                        \
    X(REALLockPictureDescription, HostBool, (HostObject, void*, std::uint32_t), AllTargets)        \
    X(UInt32ToVariant, HostObject, (std::uint32_t), AllTargets)                                    \
    X(Int64ToVariant, HostObject, (std::int64_t), AllTargets)                                      \
    X(UInt64ToVariant, HostObject, (std::uint64_t), AllTargets)                                    \
    X(SingleToVariant, HostObject, (float), AllTargets)                                            \
    X(CurrencyToVariant, HostObject, (HostCurrency), AllTargets)                                   \
    X(REALGetPropValueInt64, HostBool, (HostObject, const char*, std::int64_t*), AllTargets)       \
    X(REALGetPropValueUInt64, HostBool, (HostObject, const char*, std::uint64_t*), AllTargets)     \
    X(REALGetPropValueUInt32, HostBool, (HostObject, const char*, std::uint32_t*), AllTargets)     \
    X(REALGetPropValueUInt16, HostBool, (HostObject, const char*, std::uint16_t*), AllTargets)     \
    X(REALGetPropValueInt16, HostBool, (HostObject, const char*, std::int16_t*), AllTargets)       \
    X(REALGetPropValueInt8, HostBool, (HostObject, const char*, char*), AllTargets)                \
    X(REALGetPropValueUInt8, HostBool, (HostObject, const char*, unsigned char*), AllTargets)      \
    X(REALGetPropValueBool, HostBool, (HostObject, const char*, HostBool*), AllTargets)            \
    X(REALGetPropValueSingle, HostBool, (HostObject, const char*, float*), AllTargets)             \
    X(REALGetPropValueColor, HostBool, (HostObject, const char*, HostColor*), AllTargets)          \
    X(REALGetPropValueCurrency, HostBool, (HostObject, const char*, HostCurrency*), AllTargets)    \
    X(REALGetPropValueInteger, HostBool, (HostObject, const char*, HostInteger*), AllTargets)      \
    X(REALGetPropValueUInteger, HostBool, (HostObject, const char*, HostUInteger*), AllTargets)    \
    X(REALSetPropValueColor, HostBool, (HostObject, const char*, HostColor), AllTargets)           \
    X(REALSetPropValueCurrency, HostBool, (HostObject, const char*, HostCurrency), AllTargets)     \
    X(REALSetPropValueInt64, HostBool, (HostObject, const char*, std::int64_t), AllTargets)        \
    X(REALSetPropValueInteger, HostBool, (HostObject, const char*, HostInteger), AllTargets)       \
    X(REALSetPropValueUInteger, HostBool, (HostObject, const char*, HostUInteger), AllTargets)     \
    X(REALSetPropValueUInt32, HostBool, (HostObject, const char*, std::uint32_t), AllTargets)      \
    X(REALSetPropValueUInt64, HostBool, (HostObject, const char*, std::uint64_t), AllTargets)      \
    X(REALSetPropValueInt16, HostBool, (HostObject, const char*, std::int16_t), AllTargets)        \
    X(REALSetPropValueUInt16, HostBool, (HostObject, const char*, std::uint16_t), AllTargets)      \
    X(REALSetPropValueInt8, HostBool, (HostObject, const char*, char), AllTargets)                 \
    X(REALSetPropValueBoolean, HostBool, (HostObject, const char*, unsigned char), AllTargets)     \
    X(REALSetPropValueSingle, HostBool, (HostObject, const char*, float), AllTargets)              \
    X(REALSetPropValuePtr, HostBool, (HostObject, const char*, void*), AllTargets)                 \
    X(REALSetPropValueCString, HostBool, (HostObject, const char*, const char*), AllTargets)       \
    X(REALSetPropValueWString, HostBool, (HostObject, const char*, const wchar_t*), AllTargets)    \
    X(REALSetPropValuePString, HostBool, (HostObject, const char*, const unsigned char*),          \
      AllTargets)                                                                                  \
    X(REALSetPropValueCFStringRef, HostBool, (HostObject, const char*, void*), AppleOnly)          \
    X(PluginSetPropValueText, HostBool, (HostObject, const char*, HostText), AllTargets)           \
    X(PluginColorArrayInsertProc, void*, (HostObject), AllTargets)                                 \
    X(RuntimeArrayDirectGetInsertProc, void*, (HostObject), AllTargets)                            \
    X(PluginIntegerArrayInsertProc, void*, (HostObject), AllTargets)                               \
    X(PluginUIntegerArrayInsertProc, void*, (HostObject), AllTargets)                              \
    X(PluginBooleanArrayInsertProc, void*, (HostObject), AllTargets)                               \
    X(PluginCurrencyArrayInsertProc, void*, (HostObject), AllTargets)                              \
    X(PluginInt64ArrayInsertProc, void*, (HostObject), AllTargets)                                 \
    X(PluginInt32ArrayInsertProc, void*, (HostObject), AllTargets)                                 \
    X(PluginInt16ArrayInsertProc, void*, (HostObject), AllTargets)                                 \
    X(PluginInt8ArrayInsertProc, void*, (HostObject), AllTargets)                                  \
    X(PluginUInt64ArrayInsertProc, void*, (HostObject), AllTargets)                                \
    X(PluginUInt32ArrayInsertProc, void*, (HostObject), AllTargets)                                \
    X(PluginUInt16ArrayInsertProc, void*, (HostObject), AllTargets)                                \
    X(PluginUInt8ArrayInsertProc, void*, (HostObject), AllTargets)                                 \
    X(PluginSingleArrayInsertProc, void*, (HostObject), AllTargets)                                \
    X(PluginDoubleArrayInsertProc, void*, (HostObject), AllTargets)                                \
    X(PluginStringArrayInsertProc, void*, (HostObject), AllTargets)                                \
    X(PluginTextArrayInsertProc, void*, (HostObject), AllTargets)                                  \
    X(PluginObjectArrayInsertProc, void*, (HostObject), AllTargets)                                \
    X(PluginColorArrayGetProc, void*, (HostObject), AllTargets)                                    \
    X(RuntimeArrayDirectGetGetProc, void*, (HostObject), AllTargets)                               \
    X(PluginIntegerArrayGetProc, void*, (HostObject), AllTargets)                                  \
    X(PluginUIntegerArrayGetProc, void*, (HostObject), AllTargets)                                 \
    X(PluginBooleanArrayGetProc, void*, (HostObject), AllTargets)                                  \
    X(PluginCurrencyArrayGetProc, void*, (HostObject), AllTargets)                                 \
    X(PluginInt64ArrayGetProc, void*, (HostObject), AllTargets)                                    \
    X(PluginInt32ArrayGetProc, void*, (HostObject), AllTargets)                                    \
    X(PluginInt16ArrayGetProc, void*, (HostObject), AllTargets)                                    \
    X(PluginInt8ArrayGetProc, void*, (HostObject), AllTargets)                                     \
    X(PluginUInt64ArrayGetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginUInt32ArrayGetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginUInt16ArrayGetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginUInt8ArrayGetProc, void*, (HostObject), AllTargets)                                    \
    X(PluginSingleArrayGetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginDoubleArrayGetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginStringArrayGetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginTextArrayGetProc, void*, (HostObject), AllTargets)                                     \
    X(PluginObjectArrayGetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginColorArraySetProc, void*, (HostObject), AllTargets)                                    \
    X(RuntimeArrayDirectGetSetProc, void*, (HostObject), AllTargets)                               \
    X(PluginIntegerArraySetProc, void*, (HostObject), AllTargets)                                  \
    X(PluginUIntegerArraySetProc, void*, (HostObject), AllTargets)                                 \
    X(PluginBooleanArraySetProc, void*, (HostObject), AllTargets)                                  \
    X(PluginCurrencyArraySetProc, void*, (HostObject), AllTargets)                                 \
    X(PluginInt64ArraySetProc, void*, (HostObject), AllTargets)                                    \
    X(PluginInt32ArraySetProc, void*, (HostObject), AllTargets)                                    \
    X(PluginInt16ArraySetProc, void*, (HostObject), AllTargets)                                    \
    X(PluginInt8ArraySetProc, void*, (HostObject), AllTargets)                                     \
    X(PluginUInt64ArraySetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginUInt32ArraySetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginUInt16ArraySetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginUInt8ArraySetProc, void*, (HostObject), AllTargets)                                    \
    X(PluginSingleArraySetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginDoubleArraySetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginStringArraySetProc, void*, (HostObject), AllTargets)                                   \
    X(PluginTextArraySetProc, void*, (HostObject), AllTargets)                                     \
    X(PluginObjectArraySetProc, void*, (HostObject), AllTargets)                                   \
    X(RuntimeArrayCreateSingleDimBoundedArray, HostObject, (std::int32_t, HostInteger),            \
      AllTargets)                                                                                  \
    X(REALGetStringEncoding, EncodingCode, (HostString), AllTargets)                               \
    X(REALConvertString, HostString, (HostString, EncodingCode), AllTargets)                       \
    X(REALSetStringEncoding, void, (HostString, EncodingCode), AllTargets)                         \
    X(StringToOSType, std::uint32_t, (HostString), AllTargets)                                     \
    X(REALGetGraphicsOrigin, void, (HostObject, std::int32_t*, std::int32_t*), AllTargets)         \
    X(REALSetGraphicsOrigin, void, (HostObject, std::int32_t, std::int32_t), AllTargets)           \
    X(REALSetAccelerator, void, (HostObject, HostString), AllTargets)                              \
    X(REALGetControlGraphics, HostObject, (HostObject), AllTargets)                                \
    X(RegisterPluginVersion, void, (std::int32_t), AllTargets)                                     \
    X(PluginDefaultControlCaption, HostString, (), AllTargets)                                     \
    X(PluginNewInstance, HostObject, (const char*), AllTargets)                                    \
    X(PluginRegisterStructure, void, (StructureDefinition*), AllTargets)                           \
    X(PluginRegisterEnum, void, (EnumDefinition*), AllTargets)                                     \
    X(RuntimeGraphicsDrawLine, void, (HostObject, double, double, double, double), AllTargets)     \
    X(PluginRegisterMethod, void, (xojo::MethodDefinition*), AllTargets)                           \
    X(PluginRegisterClassExtension, void, (xojo::ClassDefinition*), AllTargets)                    \
    X(StringGetPString, unsigned char*, (HostString), AllTargets)                                  \
    X(GetInterfaceRoutine, void*, (HostObject, const char*, const char*), AllTargets)              \
    X(REALPictureClearCache, void, (HostObject), AllTargets)                                       \
    X(drawPicturePrimitive, void, (void*, HostObject, const ControlRect*, int), WindowsOnly)       \
    X(GetControlBounds, void, (HostObject, ControlRect*), AllTargets)                              \
    X(GetControlVisible, HostBool, (HostObject), AllTargets)                                       \
    X(REALGetControlEnabled, HostBool, (HostObject), AllTargets)                                   \
    X(SetControlVisible, void, (HostObject, HostBool), AllTargets)                                 \
    X(REALGetWin32Charset, int, (), WindowsOnly)                                                   \
    X(FolderItemFromPath, HostObject, (const char*), WindowsOnly)                                  \
    X(REALpathFromFolderItem, HostString, (HostObject), AllTargets)                                \
    X(REALGraphicsDC, void*, (HostObject), AllTargets)                                             \
    X(REALGraphicsReleaseDC, void, (HostObject), WindowsOnly)                                      \
    X(GetControlHWND, void*, (HostObject), WindowsOnly)                                            \
    X(REALInvalidateControl, void, (HostObject), AllTargets)                                       \
    X(REALInvalidateControlRect, void, (HostObject, int, int, int, int), AllTargets)               \
    X(REALSetSpecialBackground, void, (HostObject, std::uint32_t*), WindowsOnly)                   \
    X(getControlWindow, HostObject, (HostObject), AllTargets)                                      \
    X(REALGetWindowHandle, void*, (HostObject), AllTargets)                                        \
    X(REALGetControlHandle, void*, (HostObject), AllTargets)                                       \
    X(PluginMarkSocketUsage, void, (), AllTargets)                                                 \
    X(socketDirectConnect, void, (HostObject, HostString, int), AllTargets)                        \
    X(socketClose, void, (HostObject), AllTargets)                                                 \
    X(pluginSocketReadAll, HostString, (HostObject), AllTargets)                                   \
    X(pluginSocketRead, HostString, (HostObject, int), AllTargets)                                 \
    X(SocketWrite, void, (HostObject, HostString), AllTargets)                                     \
    X(socketLastErrorCode, int, (HostObject, int), AllTargets)                                     \
    X(pluginSocketLookahead, HostString, (HostObject, int), AllTargets)                            \
    X(socketLocalAddressGetter, HostString, (HostObject), AllTargets)                              \
    X(socketPoll, void, (HostObject), AllTargets)                                                  \
    X(socketGetEvents, int, (HostObject, int), AllTargets)                                         \
    X(RuntimeMsgBox, void, (HostString), AllTargets)                                               \
    X(controlEnabledSetter, void, (HostObject, HostInteger, HostBool), AllTargets)                 \
    X(ctlPosGetter, HostInteger, (HostObject, HostInteger), AllTargets)                            \
    X(ctlPosSetter, void, (HostObject, HostInteger, HostInteger), AllTargets)                      \
    X(pluginPictureGraphicsGetter, HostObject, (HostObject), AllTargets)                           \
    X(newPicture, HostObject, (HostInteger, HostInteger, HostInteger), AllTargets)                 \
    X(newMemoryBlock, HostObject, (int), AllTargets)                                               \
    X(memoryBlockGetPtr, void*, (HostObject), AllTargets)                                          \
    X(memoryBlockGetSize, HostInteger, (HostObject), AllTargets)                                   \
    X(PtrToMemoryBlock, HostObject, (void*), AllTargets)                                           \
    X(RuntimeDirectReadIntArray, std::int32_t, (HostObject, HostInteger), AllTargets)              \
    X(RuntimeDirectReadStringArray, HostString, (HostObject, HostInteger), AllTargets)             \
    X(RuntimeDirectReadObjectArray, HostObject, (HostObject, HostInteger), AllTargets)             \
    X(GetTabPanelVisible, HostBool, (HostObject), AllTargets)                                      \
    X(REALGetControlFocus, HostBool, (HostObject), AllTargets)                                     \
    X(REALSetControlFocus, void, (HostObject, HostBool), AllTargets)                               \
    X(REALGetControlParent, HostObject, (HostObject), AllTargets)                                  \
    X(REALGetControlName, HostString, (HostObject), AllTargets)                                    \
    X(REALGetFontEncoding, EncodingCode, (const char*), AllTargets)                                \
    X(REALGetPictureMask, HostObject, (HostObject, HostBool), AllTargets)                          \
    X(RuntimeGraphicsDrawString, void, (HostObject, HostString, double, double, double),           \
      AllTargets)                                                                                  \
    X(REALGetStringSystemStr, void, (HostString, HostBool, unsigned char*), AppleOnly)             \
    X(REALGetGraphicsFontStyle, void, (HostObject, void*), AllTargets)                             \
    X(REALSetGraphicsStyle, void, (HostObject, void*), AllTargets)                                 \
    X(RuntimeGraphicsStringWidth, double, (HostObject, HostString), AllTargets)                    \
    X(RuntimeGraphicsStringHeight, double, (HostObject, HostString, double), AllTargets)           \
    X(RuntimeGraphicsTextHeight, double, (HostObject), AllTargets)                                 \
    X(RuntimeGraphicsTextAscent, double, (HostObject), AllTargets)                                 \
    X(pluginSocketListen, void, (HostObject), AllTargets)                                          \
    X(REALDrawPicturePrimitive, void, (HostObject, HostObject, const ControlRect*, int), X11Only)  \
    X(REALGraphicsGdkDrawable, void*, (HostObject), X11Only)                                       \
    X(REALGetControlGraphicsWithDC, HostObject, (HostObject, void*), WindowsOnly)                  \
    X(REALCopyPictureCGImage, void*, (HostObject), AppleOnly)                                      \
    X(PluginPictureGetType, HostInteger, (HostObject), AllTargets)                                 \
    X(GetRBScriptResolver, void*, (const char*), AllTargets)                                       \
    X(PluginAddEventHandler, HostBool, (HostObject, HostString, void*), AllTargets)                \
    X(PluginRemoveEventHandler, HostBool, (HostObject, HostString, void*), AllTargets)             \
    X(PluginIsEventHandled, HostBool, (HostObject, HostString), AllTargets)                        \
    X(IsDarkMode, HostBool, (), AllTargets)                                                        \
    X(IsXojoThread, HostBool, (), AllTargets)                                                      \
    X(IsXojoMainThread, HostBool, (), AllTargets)                                                  \
    X(UseNativeControlSizes, HostBool, (), AllTargets)                                             \
    X(UsesWinUI, HostBool, (), AllTargets)
