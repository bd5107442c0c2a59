// The records a database plug-in hands the host: its engine, with the hooks
// the host calls on a database's own data, and its cursor definitions, with
// the hooks the host walks a result through. Both are laid out as the host
// reads them: a version word, a few fields, then one pointer-sized slot per
// hook in a fixed order.
#pragma once

#include "platform/interface.h"

#include <cstddef>
#include <cstdint>
#include <string_view>

// What the engine and cursor hooks work on: the plug-in's own data, opaque
// to the host.
struct dbDatabase;
// Declared apart from dbDatabase and left incomplete, so the compiler rejects a cursor pointer
// passed to an engine hook, and code that sees just this header can hold or pass the pointer but
// not read through it or take the size of what it points to.
struct dbCursor;
// The table records a plug-in may hand over: opaque here.
struct REALdbTableDefinition;

// A row added with addTableRecord or AddRowWithReturnValue: one node a
// column, each value as text with its field type; the host's for the call.
struct REALcolumnValue {
    REALcolumnValue* nextColumn;
    HostString columnName;
    HostString columnValue; // nil for NULL
    std::int32_t columnType;
};

// A row's changed columns for cursorUpdate: one node a column, 0-based.
struct REALcursorUpdate {
    REALcursorUpdate* next;
    std::int32_t fieldIndex;
    HostString columnValue;
    std::int32_t type; // the value's field type
};

// The host's objects a database plug-in meets.
using REALdbDatabase = HostObject;
using REALdbCursor = HostObject;

// The field types of a cursor's columns and values.
enum DatabaseFieldType : unsigned char {
    // The numbers are fixed because a value crosses as a bare byte through the type parameter of
    // cursorColumnValue. Give a new type an unused number instead of renumbering its neighbours.
    kFieldNull = 0,
    kFieldByte = 1,
    kFieldShort = 2,
    kFieldLong = 3,
    kFieldChar = 4,
    kFieldText = 5,
    kFieldFloat = 6,
    kFieldDouble = 7,
    kFieldDate = 8,
    kFieldTime = 9,
    kFieldTimeStamp = 10,
    kFieldCurrency = 11,
    kFieldBoolean = 12,
    kFieldDecimal = 13,
    kFieldBinary = 14,
    kFieldLongText = 15,
    kFieldLongBinary = 16,
    kFieldMacPICT = 17,
    kFieldREALstring = 18,
    kFieldInt64 = 19,
    kFieldUInt64 = 20,
    kFieldInt8 = 21,
    kFieldUInt16 = 22,
    kFieldInt32 = 23,
    kFieldUInt32 = 24,
    // The largest value one unsigned byte holds, well clear of the run from 0 to 23, so types can
    // be added after 23 without meeting it.
    kFieldUnknown = 255,
};

// The engine version the host knows; one that reads another (13 is seen) is
// accepted as well.
inline constexpr std::uint32_t kCurrentDBEngineVersion = 2;

// Bits of an engine's flags1.
struct EngineFlag {
    std::uint8_t bit;
    const char* name;
};
// One bit per row, so flags combine by addition: a flags1 of 5 is 1 + 4, PrimaryKey with
// DontUseBrackets. The six rows cover the bits up to 32; 64 and 128 have no name here.
inline constexpr EngineFlag kEngineFlags[] = {
    {1, "PrimaryKey"},   {2, "AlterTableAddParens"}, {4, "DontUseBrackets"},
    {8, "ColumnDelete"}, {16, "ColumnModification"}, {32, "ColumnOptions"},
};

struct REALdbEngineDefinition {
    std::uint32_t version;
    unsigned char forSystemUse;
    unsigned char flags1;
    unsigned char flags2;
    unsigned char flags3;
    void (*closeDatabase)(dbDatabase* db);
    REALdbCursor (*getTableSchemaCursor)(dbDatabase* db);
    REALdbCursor (*getFieldSchemaCursor)(dbDatabase* db, HostString table);
    REALdbCursor (*directSQLSelect)(dbDatabase* db, HostString sql);
    void (*directSQLExecute)(dbDatabase* db, HostString sql);
    void* createTable;
    void (*addTableRecord)(dbDatabase* db, HostString table, REALcolumnValue* values);
    REALdbCursor (*SelectSQL)(dbDatabase* db, HostString sql, HostObject params);
    void* updateFields;
    void* addTableColumn;
    REALdbCursor (*getDatabaseIndexes)(dbDatabase* db, HostString table);
    long (*getLastErrorCode)(dbDatabase* db);
    HostString (*getLastErrorString)(dbDatabase* db);
    void (*commit)(dbDatabase* db);
    void (*rollback)(dbDatabase* db);
    void (*BeginTransaction)(dbDatabase* db);
    void (*getSupportedTypes)(std::int32_t** dataTypes, char** dataNames, std::size_t* count);
    void* dropTable;
    void* dropColumn;
    void* alterTableName;
    void* alterColumnName;
    void* alterColumnType;
    void* alterColumnConstraint;
    HostObject (*PrepareStatement)(dbDatabase* db, HostString sql);
    void (*ExecuteSQL)(dbDatabase* db, HostString sql, HostObject params);
    // Null in records of engine versions before it, whose slot was reserved.
    HostInteger (*AddRowWithReturnValue)(dbDatabase* db, HostString table, REALcolumnValue* values,
                                         HostString idColumnName);
};

inline constexpr std::size_t kEngineSlotCount = 26;
inline constexpr std::size_t kEngineSlotsAt = 8;
inline constexpr std::string_view kEngineSlotNames[kEngineSlotCount] = {"closeDatabase",
                                                                        "getTableSchemaCursor",
                                                                        "getFieldSchemaCursor",
                                                                        "directSQLSelect",
                                                                        "directSQLExecute",
                                                                        "createTable",
                                                                        "addTableRecord",
                                                                        "SelectSQL",
                                                                        "updateFields",
                                                                        "addTableColumn",
                                                                        "getDatabaseIndexes",
                                                                        "getLastErrorCode",
                                                                        "getLastErrorString",
                                                                        "commit",
                                                                        "rollback",
                                                                        "BeginTransaction",
                                                                        "getSupportedTypes",
                                                                        "dropTable",
                                                                        "dropColumn",
                                                                        "alterTableName",
                                                                        "alterColumnName",
                                                                        "alterColumnType",
                                                                        "alterColumnConstraint",
                                                                        "PrepareStatement",
                                                                        "ExecuteSQL",
                                                                        "AddRowWithReturnValue"};

// The literal sizes are worked out apart from the constants, 8 + 26 * 8 = 216 and 8 + 26 * 4 =
// 112, so a wrong slot count cannot agree with itself. The next assert then ties the count to the
// struct.
static_assert(sizeof(REALdbEngineDefinition) == (sizeof(void*) == 8 ? 216 : 112));
static_assert(sizeof(REALdbEngineDefinition) == kEngineSlotsAt + kEngineSlotCount * sizeof(void*));
static_assert(offsetof(REALdbEngineDefinition, flags3) == 7);
static_assert(offsetof(REALdbEngineDefinition, closeDatabase) == kEngineSlotsAt);
// Checks at slots 7 and 24 catch two hooks swapped across these points, which would leave the
// total size unchanged.
static_assert(offsetof(REALdbEngineDefinition, SelectSQL) == kEngineSlotsAt + 7 * sizeof(void*));
static_assert(offsetof(REALdbEngineDefinition, ExecuteSQL) == kEngineSlotsAt + 24 * sizeof(void*));

struct REALdbCursorDefinition {
    std::uint32_t version;
    HostInteger forSystemUse;
    void (*closeCursor)(dbCursor* cursor);
    int (*cursorColumnCount)(dbCursor* cursor);
    HostString (*cursorColumnName)(dbCursor* cursor, int column);
    int (*cursorRowCount)(dbCursor* cursor);
    void (*cursorColumnValue)(dbCursor* cursor, int column, void** value, unsigned char* type,
                              int* length);
    void (*cursorReleaseValue)(dbCursor* cursor);
    HostBool (*cursorNextRow)(dbCursor* cursor);
    void (*cursorDelete)(dbCursor* cursor);
    void* cursorDeleteAll;
    void* cursorFieldKey;
    void (*cursorUpdate)(dbCursor* cursor, REALcursorUpdate* fields);
    void (*cursorEdit)(dbCursor* cursor);
    void (*cursorPrevRow)(dbCursor* cursor);
    void (*cursorFirstRow)(dbCursor* cursor);
    void (*cursorLastRow)(dbCursor* cursor);
    int (*cursorColumnType)(dbCursor* cursor, int column);
    HostBool (*CursorIsBOF)(dbCursor* cursor);
    HostBool (*CursorIsEOF)(dbCursor* cursor);
    void* reserved;
};

inline constexpr std::size_t kCursorSlotCount = 19;
// Two pointer widths, not the engine's fixed 8: the hooks start at 16 on 64-bit targets and at 8
// on 32-bit ones, as forSystemUse grows with the target.
inline constexpr std::size_t kCursorSlotsAt = 2 * sizeof(void*);
inline constexpr std::string_view kCursorSlotNames[kCursorSlotCount] = {
    "closeCursor",       "cursorColumnCount",  "cursorColumnName", "cursorRowCount",
    "cursorColumnValue", "cursorReleaseValue", "cursorNextRow",    "cursorDelete",
    "cursorDeleteAll",   "cursorFieldKey",     "cursorUpdate",     "cursorEdit",
    "cursorPrevRow",     "cursorFirstRow",     "cursorLastRow",    "cursorColumnType",
    "CursorIsBOF",       "CursorIsEOF",        "reserved"};

// 16 + 19 * 8 = 168 and 8 + 19 * 4 = 84, again written as literals to check the slot count
// independently.
static_assert(sizeof(REALdbCursorDefinition) == (sizeof(void*) == 8 ? 168 : 84));
static_assert(sizeof(REALdbCursorDefinition) == kCursorSlotsAt + kCursorSlotCount * sizeof(void*));
static_assert(offsetof(REALdbCursorDefinition, forSystemUse) == sizeof(void*));
static_assert(offsetof(REALdbCursorDefinition, closeCursor) == kCursorSlotsAt);
static_assert(offsetof(REALdbCursorDefinition, cursorColumnType) ==
              kCursorSlotsAt + 15 * sizeof(void*));

static_assert(sizeof(REALcolumnValue) == (sizeof(void*) == 8 ? 32 : 16));
static_assert(offsetof(REALcolumnValue, columnType) == 3 * sizeof(void*));
static_assert(sizeof(REALcursorUpdate) == (sizeof(void*) == 8 ? 32 : 16));
static_assert(offsetof(REALcursorUpdate, columnValue) == 2 * sizeof(void*));
static_assert(offsetof(REALcursorUpdate, type) == 3 * sizeof(void*));

// The engine versions whose records have no SelectSQL, BeginTransaction and
// ExecuteSQL yet: the slots hold something else.
inline constexpr std::uint32_t kDBEngineWithRowSetVersion = 2;

// dbDate, dbTime and dbTimeStamp: 16-bit fields, big-endian as handed over.
inline constexpr int kDateFields = 3;
inline constexpr int kTimeStampFields = 6;
