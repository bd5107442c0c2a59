// zqvhost drives a database as the framework does: the object bound in its
// Connect, engine hooks on the plug-in's own data, cursor hooks on its
// cursor, one cursorNextRow before the first row, the cursor closed once
// before the database is, whatever a hook did; and each value read by the
// type it came with.
#include "tests/entry_point.h"
#include "tools/zqvhost/report/database_report.h"
#include "tools/zqvhost/run/database_session.h"
#include "tools/zqvhost/run/faults.h"

#include "platform/records.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

// The records as the host reads them, with plain code slots.
using namespace xojo;

namespace {

using zqvhost::host;
using zqvhost::SubstituteHost;

// What the fake plug-in's hooks do in one test, and what they were called with.
struct Scenario {
    // nextRow answers 1 this many times and then 0.
    int rows = 2;
    int columns = 1;
    int columnsFromRow2 = 1; // cursorColumnCount before the second row on
    // Makes selectSQL return nil without asking the host for a cursor object.
    bool nilCursor = false;
    // What getLastErrorCode answers. The session reads a nil cursor differently when this is 0 and
    // when it is not.
    long errorCode = 0;
    // This flag and the next take effect on the second cursorNextRow, when one row has already
    // been reached and a cursor is open that still has to be closed.
    bool throwInNextRow = false;
    bool hostFaultInNextRow = false;
    std::vector<std::string> calls;
    // Runs parallel to calls: entry i is the first argument of call i.
    std::vector<const void*> firstArguments;
    // Counts the cursorNextRow calls that returned, so it is 0 before the walk, 1 while the first
    // row is read, and rows + 1 once the end has been reported.
    int row = 0;
    // The string handed out by columnValue and not yet given back by releaseValue. It lives here
    // because the host receives its address and reads it after the hook has returned.
    HostString held = nullptr;
};
// The hooks are plain functions with no context argument, so they share this one object. startUp
// replaces it, and a test therefore changes it only after startUp.
Scenario scenario;

// This object and the cursor one below matter only for their addresses. Being two distinct
// objects, they let a test tell a hook given the database from one given the cursor.
struct dbDatabaseData {
    int unused = 0;
} databaseData;
struct dbCursorData {
    int unused = 0;
} cursorData;

dbDatabase* fakeDatabase() {
    return reinterpret_cast<dbDatabase*>(&databaseData);
}
dbCursor* fakeCursor() {
    return reinterpret_cast<dbCursor*>(&cursorData);
}

// Both lists must grow together, or the walk test would pair a name with another call's argument.
void called(const char* name, const void* first) {
    scenario.calls.emplace_back(name);
    scenario.firstArguments.push_back(first);
}

// These records have static storage because the host is given their addresses at registration and
// again when a database or cursor is bound. startUp fills them in.
REALdbCursorDefinition cursorDefinition{};
REALdbEngineDefinition engine{};

void closeCursor(dbCursor* c) {
    called("closeCursor", c);
}
void countRun(void* data) {
    called("backgroundTask", data);
}
// The walk calls nextRow first, so row already names the row about to be read: at 1 the answer is
// columns, from 2 on it is columnsFromRow2. With 1 and 2 in those fields the count changes between
// the first row and the second.
int columnCount(dbCursor* c) {
    called("cursorColumnCount", c);
    return scenario.row >= 2 ? scenario.columnsFromRow2 : scenario.columns;
}
// Column 0 is named "c0". The string is a new reference that goes to the caller, and the walk test
// finds it in leftUnreleased if nobody lets it go.
HostString columnName(dbCursor* c, int column) {
    called("cursorColumnName", c);
    const std::string name = "c" + std::to_string(column);
    return entry<entry_point::REALBuildString>(&SubstituteHost::resolve)(
        name.data(), static_cast<std::int32_t>(name.size()));
}
int columnType(dbCursor* c, int) {
    called("cursorColumnType", c);
    return kFieldText;
}
// With rows at 2 the answers are 1, 1, 0 and row ends at 3. The two throws come before the
// increment, so row stays at 1 when one of them leaves the hook.
HostBool nextRow(dbCursor* c) {
    called("cursorNextRow", c);
    if (scenario.throwInNextRow && scenario.row == 1) {
        throw std::runtime_error("the plug-in's own");
    }
    // A HostFault stands for an exception that began in the host and travels back through the
    // plug-in. The session must keep it apart from the plug-in's own exception above.
    if (scenario.hostFaultInNextRow && scenario.row == 1) {
        throw zqvhost::HostFault("the host's REALBuildString failed");
    }
    return ++scenario.row <= scenario.rows ? 1 : 0;
}
// Each value a variable holding a string the plug-in holds until
// cursorReleaseValue.
void columnValue(dbCursor* c, int, void** value, unsigned char* type, int* length) {
    called("cursorColumnValue", c);
    const std::string text = "row " + std::to_string(scenario.row);
    // One reference is made per call and the previous handle is overwritten, so releaseValue has
    // to run before the next value is asked for. For the first row the text is "row 1".
    scenario.held = entry<entry_point::REALBuildString>(&SubstituteHost::resolve)(
        text.data(), static_cast<std::int32_t>(text.size()));
    *value = &scenario.held;
    *type = kFieldREALstring;
    *length = sizeof(void*);
}
void releaseValue(dbCursor* c) {
    called("cursorReleaseValue", c);
    // Gives back the reference columnValue made. Clearing held afterwards keeps a stale handle
    // from being left in the variable.
    callEntry<entry_point::REALUnlockString>(&SubstituteHost::resolve, scenario.held);
    scenario.held = nullptr;
}

void closeDatabase(dbDatabase* db) {
    called("closeDatabase", db);
}
// Returns nil in two distinct ways: the scenario asks for it, or the host's own cursor maker gives
// nothing. The second must not be blamed on the plug-in.
REALdbCursor selectSQL(dbDatabase* db, HostString, HostObject) {
    called("SelectSQL", db);
    if (scenario.nilCursor) {
        return nullptr;
    }
    // The entry point is tested before use because a host may not offer it. The host object made
    // here ties the cursor's address to the definition whose hooks will walk it.
    auto make = entry<entry_point::NewRowSetFromDBCursor>(&SubstituteHost::resolve);
    return make != nullptr ? make(fakeCursor(), &cursorDefinition) : nullptr;
}
long lastErrorCode(dbDatabase* db) {
    called("getLastErrorCode", db);
    return scenario.errorCode;
}

// Binds lazily, as one real plug-in does: nil before the bind.
HostBool connect(HostObject self) {
    called("Connect", self);
    auto bound = entry<entry_point::REALGetDBFromREALdbDatabase>(&SubstituteHost::resolve);
    // A database already bound before Connect makes the connection fail, so a session that
    // connects proves the object came in unbound.
    if (bound(self) != nullptr) {
        return 0;
    }
    // From here on the host can find the engine's hooks and the data they take from the object
    // alone.
    callEntry<entry_point::REALConstructDBDatabase>(&SubstituteHost::resolve, self, fakeDatabase(),
                                                    &engine);
    // Success is claimed only if the host hands back the very pointer it was just given.
    return bound(self) == fakeDatabase() ? 1 : 0;
}

// The class definition below points at this array, so it must live as long as the class stays
// registered.
MethodDefinition methods[] = {
    {.function = codeAddress(connect), .declaration = "Connect() as Boolean", .flags = 0x308},
};
// "FakeDB" is the name by which query and the entry point test ask the host for an object of this
// class.
ClassDefinition databaseClass = {.version = kCurrentREALControlVersion,
                                 .name = "FakeDB",
                                 .superclassName = "Database",
                                 .methods = methods,
                                 .methodCount = 1};

// The fake plug-in's start-up: engine and cursor first, then the class.
void startUp(zqvhost::HostConfig config = {}) {
    // The scenario goes back to its defaults, two rows of one column with no faults, so nothing
    // recorded by an earlier test is counted.
    scenario = Scenario{};
    host().reset(std::move(config));
    // The records are rebuilt from zero because a test may have cleared hooks in them. Hooks not
    // set below stay null, and tests rely on that: directSQLSelect is missing for the older host,
    // and exactly three engine hooks are listed.
    engine = REALdbEngineDefinition{};
    engine.version = kCurrentDBEngineVersion;
    engine.closeDatabase = closeDatabase;
    engine.SelectSQL = selectSQL;
    engine.getLastErrorCode = lastErrorCode;
    cursorDefinition = REALdbCursorDefinition{};
    cursorDefinition.closeCursor = closeCursor;
    cursorDefinition.cursorColumnCount = columnCount;
    cursorDefinition.cursorColumnName = columnName;
    cursorDefinition.cursorColumnType = columnType;
    cursorDefinition.cursorColumnValue = columnValue;
    cursorDefinition.cursorReleaseValue = releaseValue;
    cursorDefinition.cursorNextRow = nextRow;
    callEntry<entry_point::PluginRegisterDBEngine>(&SubstituteHost::resolve, &engine);
    callEntry<entry_point::PluginRegisterDBCursor>(&SubstituteHost::resolve, &cursorDefinition);
    callEntry<entry_point::PluginRegisterClass>(&SubstituteHost::resolve, &databaseClass);
}

// Runs one session of a single statement: connect, run the query, walk the rows, close. Any change
// to the scenario must be made before this, since everything has been closed by the time it
// returns.
zqvhost::DatabaseSession query() {
    zqvhost::SqlStatement call;
    call.text = "SELECT c0 FROM t";
    return zqvhost::runDatabaseSession("FakeDB", {call});
}

std::size_t count(const std::string& name) {
    return static_cast<std::size_t>(std::count(scenario.calls.begin(), scenario.calls.end(), name));
}

// A name that was never called gives calls.size(). As the left side of EXPECT_LT that fails, so
// the order checks do not pass when the earlier call is missing.
std::size_t firstIndex(const std::string& name) {
    return static_cast<std::size_t>(std::find(scenario.calls.begin(), scenario.calls.end(), name) -
                                    scenario.calls.begin());
}

// Checks what was read and also the record of hook calls behind it: their order, their number and
// the pointer each was given.
TEST(DatabaseSession, WalksAsTheFrameworkDoesOnThePluginsOwnData) {
    startUp();
    const zqvhost::DatabaseSession session = query();
    EXPECT_TRUE(session.connected) << session.connection;
    ASSERT_EQ(session.statements.size(), 1u);
    const zqvhost::StatementOutcome& result = session.statements[0];
    EXPECT_EQ(result.via, "SelectSQL");
    EXPECT_EQ(result.columnNames, std::vector<std::string>{"c0"});
    EXPECT_EQ(result.columnTypes, std::vector<std::string>{"Text"});
    ASSERT_EQ(result.rows.size(), 2u);
    EXPECT_EQ(result.rows[0][0], "row 1");
    EXPECT_EQ(result.rows[1][0], "row 2");
    // One cursorNextRow before the columns are read.
    EXPECT_EQ(scenario.calls[firstIndex("SelectSQL") + 1], "cursorNextRow");
    // The column count is asked for only once the cursor stands on a row, which is also what lets
    // columnCount go by the row number.
    EXPECT_LT(firstIndex("cursorNextRow"), firstIndex("cursorColumnCount"));
    // Two rows of one column make two values, each read once and released once.
    EXPECT_EQ(count("cursorColumnValue"), 2u);
    EXPECT_EQ(count("cursorReleaseValue"), 2u);
    EXPECT_EQ(count("closeCursor"), 1u);
    EXPECT_EQ(count("closeDatabase"), 1u);
    // A cursor belongs to an open database, so it has to be closed while the database still is.
    EXPECT_LT(firstIndex("closeCursor"), firstIndex("closeDatabase"));
    for (std::size_t i = 0; i < scenario.calls.size(); ++i) {
        const std::string& name = scenario.calls[i];
        // Connect is given the host's object and not the plug-in's data, so neither expected
        // pointer fits it.
        if (name == "Connect") {
            continue;
        }
        // The hooks named here take the database. Whatever else was called in this scenario is a
        // cursor hook and takes the cursor.
        const bool engineHook =
            name == "SelectSQL" || name == "closeDatabase" || name == "getLastErrorCode";
        EXPECT_EQ(scenario.firstArguments[i],
                  engineHook ? static_cast<const void*>(fakeDatabase()) : fakeCursor())
            << name;
    }
    // A clean walk leaves nothing to report at any level: session, statement, misuse, or strings
    // and objects still held.
    EXPECT_TRUE(session.errors.empty() && result.errors.empty() && session.record.misuse.empty() &&
                session.record.leftUnreleased().empty());
}

// What a hook does wrong, and what the session says of it; the cursor and the
// database are closed once each, whatever happened.
struct WalkFault {
    const char* name;
    // A plain function pointer is enough because the lambdas capture nothing. It is called after
    // startUp, which would otherwise undo its changes.
    void (*arrange)(Scenario&);
    const char* error; // in the statement's or the session's errors, or ""
    // The message of a host exception that came back through a hook, or "" when none did. It is
    // kept out of the errors because the plug-in did not cause it.
    const char* passedBack;
};

// The two nil cursor rows differ only in the error code. With 0 the plug-in gave neither rows nor
// a reason, which is an error; with 5 it reported a failed query properly, so nothing is held
// against it. The two exception rows differ only in who threw: a plug-in exception becomes an
// error, a host exception only fills passedBack.
const WalkFault kWalkFaults[] = {
    {"ColumnCountChanges", [](Scenario& s) { s.columnsFromRow2 = 2; },
     "Error: cursorColumnCount answered 1 before row 1 and 2 before row 2", ""},
    {"NilCursorWithErrorCodeZero", [](Scenario& s) { s.nilCursor = true; },
     "Error: SelectSQL answered a nil cursor with error code 0", ""},
    {"NilCursorWithAnError",
     [](Scenario& s) {
         s.nilCursor = true;
         s.errorCode = 5;
     },
     "", ""},
    {"PluginExceptionOutOfAHook", [](Scenario& s) { s.throwInNextRow = true; },
     "Error: cursorNextRow let an exception into the host: the plug-in's own", ""},
    {"HostExceptionPassedBack", [](Scenario& s) { s.hostFaultInNextRow = true; }, "",
     "the host's REALBuildString failed"},
};

class DatabaseWalkFault : public testing::TestWithParam<WalkFault> {};

TEST_P(DatabaseWalkFault, IsReportedAndTheCloseStillHappensOnce) {
    startUp();
    GetParam().arrange(scenario);
    const zqvhost::DatabaseSession session = query();
    // A fault may be noted on the session or on its statement. Joining the two lists checks that
    // it is reported exactly once, wherever it landed.
    std::vector<std::string> errors = session.errors;
    for (const zqvhost::StatementOutcome& each : session.statements) {
        errors.insert(errors.end(), each.errors.begin(), each.errors.end());
    }
    const std::string expected = GetParam().error;
    EXPECT_EQ(errors,
              expected.empty() ? std::vector<std::string>{} : std::vector<std::string>{expected});
    EXPECT_EQ(session.passedBack, GetParam().passedBack);
    // With a nil cursor there is nothing to close. In the other rows the cursor is closed once,
    // even when cursorNextRow threw halfway through the walk.
    EXPECT_EQ(count("closeCursor"), scenario.nilCursor ? 0u : 1u);
    EXPECT_EQ(count("closeDatabase"), 1u);
    if (scenario.nilCursor) {
        ASSERT_EQ(session.statements.size(), 1u);
        // The outcome is recorded whether or not it is a fault: "error 0, nil" in one row and
        // "error 5, nil" in the other.
        EXPECT_EQ(session.statements[0].error,
                  "error " + std::to_string(scenario.errorCode) + ", nil");
    }
}

INSTANTIATE_TEST_SUITE_P(Faults, DatabaseWalkFault, testing::ValuesIn(kWalkFaults),
                         [](const auto& row) { return std::string(row.param.name); });

// A host that lets the cursor maker down: a nil cursor with error code 0 then
// is no fault of the plug-in's.
TEST(DatabaseSession, NilCursorAfterTheCursorMakerGaveNilIsNoFault) {
    zqvhost::HostConfig config;
    // Makes that entry point answer nil, so selectSQL returns nil with error code 0, just as in
    // the NilCursorWithErrorCodeZero row. Only the host's knowledge of its own failure separates
    // the two.
    config.nilResults.insert("NewRowSetFromDBCursor");
    startUp(config);
    const zqvhost::DatabaseSession session = query();
    ASSERT_EQ(session.statements.size(), 1u);
    EXPECT_TRUE(session.statements[0].errors.empty());
    // The statement still failed and says so; it is just not counted as an error of the plug-in.
    EXPECT_TRUE(session.statements[0].error.has_value());
}

// A host before 2019r2 makes no RowSets and runs directSQLSelect, which the
// fake engine does not set; 2019r2 runs SelectSQL.
TEST(DatabaseSession, AHostBeforeRowSetsRunsDirectSQLSelect) {
    // The release is written as hundredths, so 2019.02 is 2019r2, the first version that runs
    // SelectSQL.
    for (const double version : {2019.01, 2019.02}) {
        zqvhost::HostConfig config;
        config.version = version;
        startUp(config);
        const zqvhost::DatabaseSession session = query();
        ASSERT_EQ(session.statements.size(), 1u);
        // Both sides come from the same literal when version is 2019.02, so the comparison is
        // exact and false there.
        const bool older = version < 2019.02;
        // An empty via means no hook was run. The older host does not fall back to SelectSQL
        // although the engine sets it.
        EXPECT_EQ(session.statements[0].via, older ? "" : "SelectSQL") << version;
        EXPECT_EQ(session.statements[0].errors,
                  older ? std::vector<std::string>{"Error: the engine sets no hook this host runs "
                                                   "a query with"}
                        : std::vector<std::string>{})
            << version;
    }
}

// A value as the plug-in hands it over, and how it reads.
struct ValueRow {
    const char* name;
    int type;
    // Laid out exactly as a hook would leave it in memory, so the byte order is part of the test.
    std::vector<unsigned char> bytes; // the value's memory; empty: a nil value
    // Given separately from the size of bytes because the decoder judges a value by the length it
    // is told.
    int length;
    // No text means the value is nil, while "?" means there was a value that could not be read.
    std::optional<std::string> text;
    const char* fault; // the start of the fault, or ""
};

// Copies the first size bytes of the 64-bit value, which are its low bytes on a little-endian
// machine. There native(-5, 4) gives FB FF FF FF, a 32-bit -5. A size above 8 would read past the
// value.
std::vector<unsigned char> native(std::int64_t value, std::size_t size) {
    std::vector<unsigned char> bytes(size);
    std::memcpy(bytes.data(), &value, size);
    return bytes;
}

std::vector<unsigned char> nativeDouble(double value) {
    std::vector<unsigned char> bytes(sizeof value);
    std::memcpy(bytes.data(), &value, sizeof value);
    return bytes;
}

// Numbers are in the machine's own byte order, but dates and times are big-endian 16-bit pairs: 07
// E8 is 7 * 256 + 232 = 2024, followed by 0, 2 for the month and 0, 29 for the day. Currency is a
// 64-bit count of ten-thousandths, so -12345 reads as -1.2345. The later rows are faults: a length
// that does not fit the type, a number that is no field type, and a string variable filled with
// 0x5A bytes, which match no string of the host's.
const ValueRow kValues[] = {
    {"Null", kFieldNull, {}, 0, std::nullopt, ""},
    {"NilValueOfAType", kFieldLong, {}, 0, std::nullopt, ""},
    {"Long", kFieldLong, native(-5, 4), 4, "-5", ""},
    {"Int64", kFieldInt64, native(1LL << 40, 8), 8, "1099511627776", ""},
    {"UInt16", kFieldUInt16, native(65535, 2), 2, "65535", ""},
    {"Double", kFieldDouble, nativeDouble(2.5), 8, "2.5", ""},
    {"Boolean", kFieldBoolean, {1}, 1, "true", ""},
    {"Currency", kFieldCurrency, native(-12345, 8), 8, "-1.2345", ""},
    {"DateBigEndian", kFieldDate, {0x07, 0xE8, 0, 2, 0, 29}, 6, "2024-02-29", ""},
    {"TimeBigEndian", kFieldTime, {0, 13, 0, 45, 0, 56}, 6, "13:45:56", ""},
    {"TimeStamp",
     kFieldTimeStamp,
     {0x07, 0xE8, 0, 12, 0, 31, 0, 23, 0, 59, 0, 58},
     12,
     "2024-12-31 23:59:58",
     ""},
    {"TextBytes", kFieldText, {'a', 'b', 'c'}, 3, "abc", ""},
    {"BinaryRawBytes", kFieldBinary, {0, 0xFF}, 2, "x'00FF'", ""},
    {"LongOfLengthEight", kFieldLong, native(1, 8), 8, "?", "a Long value of length 8"},
    {"NoFieldType", 99, {1}, 1, "?", "a value of type 99, which is no field type"},
    {"REALstringVariableHoldingNoString", kFieldREALstring,
     std::vector<unsigned char>(sizeof(void*), 0x5A), static_cast<int>(sizeof(void*)), "?",
     "a value of type 18 whose variable holds no string"},
    {"TimeOfLengthFour", kFieldTime, {0, 1, 0, 2}, 4, "?", "a Time value of length 4"},
};

class DatabaseValue : public testing::TestWithParam<ValueRow> {};

TEST_P(DatabaseValue, ReadsByTheTypeItCameWith) {
    // The decoder looks strings up among those the host knows, so strings from an earlier test
    // must be gone.
    host().reset();
    // A copy, because the row is const and the decoder takes a pointer to writable memory.
    std::vector<unsigned char> memory = GetParam().bytes;
    // Nil is passed explicitly, since data() of an empty vector is not bound to be null.
    void* value = memory.empty() ? nullptr : memory.data();
    const zqvhost::DecodedValue decoded =
        zqvhost::decodeFieldValue(value, GetParam().type, GetParam().length);
    EXPECT_EQ(decoded.text, GetParam().text);
    // rfind with position 0 matches only at the start, so a row gives just the opening words of a
    // fault. An empty prefix matches every fault, which is why the next check is needed.
    EXPECT_EQ(decoded.fault.rfind(GetParam().fault, 0), 0u) << decoded.fault;
    EXPECT_EQ(decoded.fault.empty(), std::string(GetParam().fault).empty()) << decoded.fault;
}

INSTANTIATE_TEST_SUITE_P(Values, DatabaseValue, testing::ValuesIn(kValues),
                         [](const auto& row) { return std::string(row.param.name); });

// *value points at a variable holding the string: type 18 whatever *length
// says, a blob when *length is a pointer's size (each form noted); a string
// the plug-in let go of before the host read it is a fault.
TEST(DatabaseValueStrings, AreReadThroughTheirVariableAndJudgedWhenReleased) {
    host().reset();
    HostString string = entry<entry_point::REALBuildString>(&SubstituteHost::resolve)("blob", 4);
    // The decoder gets the address of the variable, not the handle, as columnValue hands it over
    // in *value.
    void* variable = &string;
    // The length of the text, zero and a pointer's size must all read alike, because for this type
    // the length plays no part.
    for (int length : {4, 0, static_cast<int>(sizeof(void*))}) {
        const zqvhost::DecodedValue text =
            zqvhost::decodeFieldValue(variable, kFieldREALstring, length);
        EXPECT_EQ(text.text, "blob");
        EXPECT_TRUE(text.fault.empty()) << text.fault;
    }
    // For a blob the length decides. At a pointer's size the memory is taken as a variable holding
    // a string, and "blob" comes out as its hexadecimal bytes 62 6C 6F 62.
    const zqvhost::DecodedValue blob =
        zqvhost::decodeFieldValue(variable, kFieldBinary, sizeof(void*));
    EXPECT_EQ(blob.text, "x'626C6F62'");
    EXPECT_EQ(blob.form, zqvhost::kBinaryAsString);
    // Two bytes is not a pointer's size, so these are the value itself, and the zero byte is kept
    // as data and does not end it.
    unsigned char bytes[] = {'b', 0};
    const zqvhost::DecodedValue raw = zqvhost::decodeFieldValue(bytes, kFieldBinary, 2);
    EXPECT_EQ(raw.text, "x'6200'");
    EXPECT_EQ(raw.form, zqvhost::kBinaryAsBytes);
    // Drops the only reference while the variable still holds the old handle, as a plug-in does
    // when it releases a value too early.
    callEntry<entry_point::REALUnlockString>(&SubstituteHost::resolve, string);
    const zqvhost::DecodedValue released =
        zqvhost::decodeFieldValue(variable, kFieldREALstring, sizeof(void*));
    // The text is still given so that a report can show which string it was; the fault beside it
    // says the read came too late.
    EXPECT_EQ(released.text, "blob");
    EXPECT_NE(released.fault.find("after the plug-in released it"), std::string::npos)
        << released.fault;
}

// The host's side of a database object: nil before it is bound, its settings
// as new references, background tasks kept track of and never run.
TEST(DatabaseEntryPoints, BindAnswerSettingsAndKeepTrackOfTasks) {
    startUp();
    // Constructing the object does not run Connect, so it starts unbound and the test can do the
    // binding itself.
    HostObject object = host().construct("FakeDB");
    auto bound = entry<entry_point::REALGetDBFromREALdbDatabase>(&SubstituteHost::resolve);
    EXPECT_EQ(bound(object), nullptr);
    callEntry<entry_point::REALConstructDBDatabase>(&SubstituteHost::resolve, object,
                                                    fakeDatabase(), &engine);
    EXPECT_EQ(bound(object), fakeDatabase());
    EXPECT_TRUE(host().faults().empty());

    // Settings are kept per object under the setting's name. The getters below look them up there.
    zqvhost::databaseRegistry().settings[object]["Host"] = "db.example";
    HostString hostName = entry<entry_point::REALGetDBHost>(&SubstituteHost::resolve)(object);
    EXPECT_EQ(zqvhost::stringBytes(hostName), "db.example");
    // A setting never given reads as an empty string and still comes as a reference of its own, so
    // it has to be released like the others.
    HostString user = entry<entry_point::REALGetDBUserName>(&SubstituteHost::resolve)(object);
    EXPECT_EQ(zqvhost::stringBytes(user), "");
    zqvhost::databaseRegistry().settings[object]["Password"] = "s3cret";
    HostString password = entry<entry_point::REALGetDBPassword>(&SubstituteHost::resolve)(object);
    EXPECT_EQ(zqvhost::stringBytes(password), "s3cret");
    // Three getters, three references. The object made by construct is still alive but is not
    // counted among them.
    EXPECT_EQ(host().unreleased().size(), 3u);
    callEntry<entry_point::REALUnlockString>(&SubstituteHost::resolve, hostName);
    callEntry<entry_point::REALUnlockString>(&SubstituteHost::resolve, user);
    callEntry<entry_point::REALUnlockString>(&SubstituteHost::resolve, password);

    // Makes a second object around the same database pointer, already bound. The test owns that
    // reference and gives it back.
    REALdbDatabase made = entry<entry_point::REALdbDatabaseFromDBDatabase>(
        &SubstituteHost::resolve)(fakeDatabase(), &engine);
    EXPECT_EQ(bound(made), fakeDatabase());
    callEntry<entry_point::REALUnlockObject>(&SubstituteHost::resolve, made);

    REALdbCursor cursor = entry<entry_point::REALdbCursorFromDBCursor>(&SubstituteHost::resolve)(
        fakeCursor(), &cursorDefinition);
    // The cursor object leads back to the plug-in's cursor, as the database object does to its
    // database.
    EXPECT_EQ(entry<entry_point::REALGetCursorFromREALdbCursor>(&SubstituteHost::resolve)(cursor),
              fakeCursor());
    callEntry<entry_point::REALUnlockObject>(&SubstituteHost::resolve, cursor);

    // countRun would add "backgroundTask" to the scenario if it were ever called.
    const std::int32_t task = entry<entry_point::PluginRegisterBackgroundTask>(
        &SubstituteHost::resolve)(&countRun, 50, nullptr);
    EXPECT_NE(task, 0);
    callEntry<entry_point::PluginUnregisterBackgroundTask>(&SubstituteHost::resolve, task);
    EXPECT_EQ(zqvhost::databaseRegistry().taskLines,
              (std::vector<std::string>{"registered background task 1 every 50 ticks",
                                        "unregistered background task 1"}));
    // The task is already gone, so a second unregistering is noted as a fault of the caller and
    // adds no task line.
    callEntry<entry_point::PluginUnregisterBackgroundTask>(&SubstituteHost::resolve, task);
    EXPECT_EQ(host().faults().size(), 1u);
    EXPECT_TRUE(host().unreleased().empty());
    // Destroyed by hand because the test made it with construct, outside a session that would have
    // ended it.
    host().destroy(object);
}

// Records handed over are read as they were then; a null one is misuse.
TEST(DatabaseEntryPoints, KeepWhatARecordHeldWhenHandedOver) {
    startUp();
    // Only hooks that are set are listed, in a fixed order that does not follow the order startUp
    // assigns them in.
    EXPECT_EQ(zqvhost::engineHooksSet(zqvhost::databaseRegistry().engines.at(0)->copy),
              (std::vector<std::string>{"closeDatabase", "SelectSQL", "getLastErrorCode"}));
    // Changes the plug-in's record after registration. The registry has its own copy, so
    // closeDatabase is still there.
    engine.directSQLSelect = nullptr;
    engine.closeDatabase = nullptr;
    EXPECT_EQ(zqvhost::databaseRegistry().engines.at(0)->copy.closeDatabase, closeDatabase);
    // 1 and 16 have names. 64 has none and is shown as 0x40, so an unknown flag is not dropped.
    EXPECT_EQ(zqvhost::engineFlagNames(1 | 16 | 64),
              (std::vector<std::string>{"PrimaryKey", "ColumnModification", "0x40"}));
    // A null record is noted as a fault and registers nothing to copy from.
    callEntry<entry_point::PluginRegisterDBEngine>(&SubstituteHost::resolve, nullptr);
    EXPECT_EQ(host().faults(),
              std::vector<std::string>{"PluginRegisterDBEngine received a null record"});
}

// Each session counted under one problem: one whose process ended, early
// and so unconnected, only as ended.
TEST(DatabaseProblems, CountEachSessionOnceUnderItsProblem) {
    // Its connected flag is still false, so it would also count as not connected if the early end
    // did not take precedence.
    zqvhost::DatabaseSession ended;
    ended.ended = "crashed (signal 11)";
    zqvhost::DatabaseSession unconnected;
    unconnected.connection = "not connected";
    zqvhost::DatabaseSession connected;
    connected.connected = true;
    EXPECT_EQ(zqvhost::databaseProblems({ended}),
              std::vector<std::string>{"1 database session ended early"});
    // Ended sessions come first whatever the order of the input, and the wording follows the
    // number: "1 database session" but "2 databases". The connected session adds nothing.
    EXPECT_EQ(
        zqvhost::databaseProblems({unconnected, ended, unconnected, connected}),
        (std::vector<std::string>{"1 database session ended early", "2 databases not connected"}));
    EXPECT_EQ(zqvhost::databaseProblems({connected}), std::vector<std::string>{});
}

} // namespace
