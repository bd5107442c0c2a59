/*
 * Opens a connection for each database class of a plug-in, runs the session's calls on it and
 * records what was answered or went wrong. runDatabaseSessions has this done in contained
 * children, where runDatabaseWorker goes class by class and sends each outcome back as JSON.
 * runDatabaseSession constructs the object, applies the settings, calls Connect, lets
 * SessionRunner make the calls, then closes the database and destroys the object, in that order.
 * Engine and cursor hooks go through Hooks::run, which records an escaping exception and throws
 * Abandoned to reach the clean-up. The host and its database registry are shared throughout.
 */
#include "tools/zqvhost/run/database_session.h"

#include "host/platform_support.h"
#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/run/faults.h"
#include "tools/zqvhost/run/field_codec.h"

#include <algorithm>
#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <stdexcept>
#include <type_traits>

namespace zqvhost {

namespace {

// The registered classes of a class, its own first, then each superclass the
// plug-in registered; and whether the chain ends in Database.
std::vector<const ClassSnapshot*> chainOf(const std::string& name, bool* database = nullptr) {
    // Holds pointers into the host's class registry. The walk ends at a name the host does not
    // know, at a class without a superclass, or at one already in the chain, which keeps a
    // circular registration from looping for ever. database is set as soon as the name Database
    // turns up, registered or not, and is never cleared, so a caller starts it at false.
    std::vector<const ClassSnapshot*> chain;
    std::string next = name;
    for (;;) {
        const RegisteredClass* found = host().registeredClass(next);
        if (found == nullptr ||
            std::find(chain.begin(), chain.end(), &found->snapshot) != chain.end()) {
            break;
        }
        chain.push_back(&found->snapshot);
        if (!found->snapshot.superclassName) {
            break;
        }
        next = *found->snapshot.superclassName;
        if (database != nullptr && sameName(next, "Database")) {
            *database = true;
        }
    }
    return chain;
}

// Accepts just Connect() As Boolean with a function behind it, because connectAndRun calls that
// function through a pointer of exactly this shape. A declaration that cannot be parsed counts as
// no match.
bool isConnect(const MethodSnapshot& method) {
    if (!method.hasDeclaration || method.function == nullptr) {
        return false;
    }
    std::string error;
    const std::optional<XojoDeclaration> declaration = parseDeclaration(method.declaration, error);
    return declaration && sameName(declaration->name, "Connect") &&
           declaration->parameters.empty() && declaration->result &&
           !declaration->result->isArray && sameName(declaration->result->name, "Boolean");
}

// The chain starts with the class itself, so its own Connect wins over one inherited from a
// registered superclass.
const MethodSnapshot* connectMethod(const std::string& className) {
    for (const ClassSnapshot* each : chainOf(className)) {
        for (const MethodSnapshot& method : each->members.methods) {
            if (isConnect(method)) {
                return &method;
            }
        }
    }
    return nullptr;
}

// Looks from the class upwards like connectMethod, so the property declared nearest to the class
// is the one found.
const PropertySnapshot* declaredProperty(const std::string& className, const std::string& name) {
    for (const ClassSnapshot* each : chainOf(className)) {
        for (const PropertySnapshot& property : each->members.properties) {
            if (sameName(property.name, name)) {
                return &property;
            }
        }
    }
    return nullptr;
}

// What the host throws to leave a session's work for its clean-up.
struct Abandoned {};

// The session's judge: runs each hook, names the hook in whatever misuse
// happens during it and in each reference made during it, and turns an
// exception out of it into the session's fault.
class Hooks {
  public:
    Hooks(DatabaseSession& session, CallWatch& watch) : session_(session), watch_(watch) {}

    // work's value is passed through; void needs a branch of its own because there is nothing to
    // store. Each way out calls after(), so the watch gets the hook's name whether work returned
    // or threw. A HostFault that comes back out goes to passedBack and not to the errors, another
    // exception becomes an error, and both end in Abandoned. A caller therefore sees either a real
    // answer or Abandoned, never a made-up value.
    template <typename F> auto run(const std::string& hook, F&& work) {
        watch_.markHook({});
        const auto after = [&] { watch_.markHook(hook); };
        try {
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                after();
                return;
            } else {
                auto result = work();
                after();
                return result;
            }
        } catch (const Abandoned&) {
            after();
            throw;
        } catch (const HostFault& thrown) {
            after();
            session_.passedBack = thrown.what();
        } catch (const std::exception& thrown) {
            after();
            escaped(hook, thrown.what());
        } catch (...) {
            after();
            escaped(hook, kUnknownException);
        }
        throw Abandoned{};
    }

    // A fault, once: the same value read again walking back says nothing new.
    void error(std::string text) {
        // The running statement takes the fault, or the session when none is running, as during
        // the constructor, Connect and the clean-up.
        auto& errors = statement_ != nullptr ? statement_->errors : session_.errors;
        text = "Error: " + std::move(text);
        if (std::find(errors.begin(), errors.end(), text) == errors.end()) {
            errors.push_back(std::move(text));
        }
    }
    // The statement whose faults are judged from now on, or null.
    void during(StatementOutcome* statement) { statement_ = statement; }

  private:
    void escaped(const std::string& hook, const std::string& what) {
        error(hook + " let an exception into the host: " + what);
    }

    DatabaseSession& session_;
    CallWatch& watch_;
    StatementOutcome* statement_ = nullptr;
};

// A string the plug-in handed over as a new reference: its bytes, and the
// host takes the reference over.
std::optional<std::string> takeString(HostString string) {
    // nil stays apart from an empty string, as nullopt. The bytes are copied out before adopt
    // changes who holds the string.
    if (string == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> bytes = stringBytes(string);
    host().adopt(string);
    return bytes;
}

struct Engine {
    // Both stay null until connectAndRun finds a binding; runDatabaseSession reads null hooks as
    // nothing to close.
    const REALdbEngineDefinition* hooks = nullptr;
    dbDatabase* data = nullptr;
};

// The database's error, as the framework raises a DatabaseException with it;
// after an execute its text only when the code is not 0 (`always` false).
std::string lastError(Hooks& hooks, const Engine& engine, long* codeOut = nullptr,
                      bool always = true) {
    long code = 0;
    // Without getLastErrorCode the code stays 0, which callers take as success. When always is
    // false and the code is 0, the text hook is not called at all and the answer reads "error 0,
    // nil".
    if (engine.hooks->getLastErrorCode != nullptr) {
        code = hooks.run("getLastErrorCode",
                         [&] { return engine.hooks->getLastErrorCode(engine.data); });
    }
    std::optional<std::string> text;
    if (engine.hooks->getLastErrorString != nullptr && (always || code != 0)) {
        text = hooks.run("getLastErrorString",
                         [&] { return takeString(engine.hooks->getLastErrorString(engine.data)); });
    }
    if (codeOut != nullptr) {
        *codeOut = code;
    }
    return "error " + std::to_string(code) + ", " +
           (text ? zqvhost::quoted(*text) : std::string("nil"));
}

// Whether the host makes cursors of 2019r2's kind: without
// NewRowSetFromDBCursor it is an older host, which runs directSQLSelect.
bool rowSetHost() {
    // Decides between the two families of hooks in statement(). A fault case that takes
    // NewRowSetFromDBCursor away thus counts as an older host and goes through the direct hooks.
    const HostConfig& config = host().config();
    return config.version >= kRowSetHostVersion &&
           config.missing.count("NewRowSetFromDBCursor") == 0;
}

// Whether the entry points that make cursors were let down in this run: a
// nil cursor with error code 0 is then no fault of the plug-in's.
bool cursorMakersFaulted() {
    // An entry point counts when it is listed as missing, as answering nil or in beforeCall.
    // answered() asks this to hold back its complaint about a nil cursor.
    const HostConfig& config = host().config();
    for (const char* name : {"NewRowSetFromDBCursor", "REALdbCursorFromDBCursor"}) {
        if (config.missing.count(name) != 0 || config.nilResults.count(name) != 0 ||
            config.beforeCall.count(name) != 0) {
            return true;
        }
    }
    return false;
}

std::vector<std::string> columnNames(Hooks& hooks, const REALdbCursorDefinition& d,
                                     dbCursor* cursor, int count) {
    // A nil or absent name becomes "<nil>", so that entry i stays column i; Column and the checks
    // in walk() count on that.
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) {
        std::optional<std::string> name;
        if (d.cursorColumnName != nullptr) {
            name = hooks.run("cursorColumnName",
                             [&] { return takeString(d.cursorColumnName(cursor, i)); });
        }
        names.push_back(name ? *name : std::string("<nil>"));
    }
    return names;
}

// What the host made for a call's values: the Variants and their array, let
// go of after the call.
struct MadeValues {
    HostObject array = nullptr;
    std::vector<HostObject> variants;
    std::vector<std::string> texts;       // each value as its StringValue reads
    // SIZE_MAX also means that no Variant was made; letGo's loop over the strings then has nothing
    // to visit.
    std::size_t stringsBefore = SIZE_MAX; // the host's strings when the first was made
};

// A value as the host holds it for a Variant: numbers as numbers, the rest
// (dates and times as their SQL text, a blob as its bytes) as strings.
PropertyValue variantValue(const CallValue& value) {
    PropertyValue held;
    if (value.kind == "int") {
        held.kind = PropertyValue::Kind::Integer;
        // strtoll and strtod go unchecked here because parseCallValue has already turned down text
        // that is no number of the kind.
        held.integer = std::strtoll(value.text.c_str(), nullptr, 10);
    } else if (value.kind == "double") {
        held.kind = PropertyValue::Kind::Double;
        held.real = std::strtod(value.text.c_str(), nullptr);
    } else if (value.kind == "bool") {
        held.kind = PropertyValue::Kind::Boolean;
        held.integer = value.text == "true" ? 1 : 0;
    } else {
        held.kind = PropertyValue::Kind::String;
        held.bytes = value.text;
        held.encoding = value.kind == "blob" ? 0 : kREALTextEncodingUTF8;
    }
    return held;
}

// Text, blob, date, time and datetime all report type 8, in line with variantValue, which holds
// them as bytes.
HostObject makeVariant(const CallValue& value) {
    SubstituteHost& h = host();
    HostObject variant = h.newObject("Variant", 0);
    ObjectRecord* record = h.findObject(variant);
    record->variant = variantValue(value);
    // VarType's codes: Int64, Double, Boolean, String.
    record->variantType = value.kind == "int"      ? 3
                          : value.kind == "double" ? 5
                          : value.kind == "bool"   ? 11
                                                   : 8;
    record->hostHolds = true;
    return variant;
}

// A Variant the host holds for a call, let go of with the call's values.
HostObject addVariant(MadeValues& made, const CallValue& value) {
    // Noted before the first Variant of the call is made, so letGo never looks at strings older
    // than the call.
    if (made.stringsBefore == SIZE_MAX) {
        made.stringsBefore = host().strings().size();
    }
    // Kept in the form StringValue gives, because letGo recognises the Variants' strings by their
    // bytes: bool:true is listed as True.
    made.texts.push_back(value.kind == "bool" ? (value.text == "true" ? "True" : "False")
                                              : value.text);
    HostObject variant = makeVariant(value);
    made.variants.push_back(variant);
    return variant;
}

// A ParamArray of Variants, a nil element for null.
HostObject makeParams(const std::vector<CallValue>& values, MadeValues& made) {
    SubstituteHost& h = host();
    // makeArray is given the highest index, not the size: three values give 2, and no values give
    // -1 for an empty array.
    made.array = h.makeArray(kObjectArrayElementType, static_cast<std::int64_t>(values.size()) - 1);
    ObjectRecord* array = h.findObject(made.array);
    for (std::size_t i = 0; i < values.size(); ++i) {
        PropertyValue element;
        element.kind = PropertyValue::Kind::Object;
        // null gets a nil element and no Variant, so made.variants can be shorter than the array.
        if (values[i].kind == "null") {
            element.isNil = true;
        } else {
            element.object = addVariant(made, values[i]);
        }
        if (i < array->elements.size()) {
            array->elements[i] = element;
        }
    }
    return made.array;
}

// The host lets go of the values once the call is over. A plug-in that kept
// the references its element reads gave it uses one of two forms real
// plug-ins use: noted, not charged.
void letGo(MadeValues& made, StatementOutcome& outcome) {
    // A reference still counted means kept, the released flag means given back. Both are cleared
    // before destroy, so neither form stays on the record. One kept element outweighs the released
    // ones in the note.
    SubstituteHost& h = host();
    bool kept = false;
    bool released = false;
    for (HostObject variant : made.variants) {
        ObjectRecord* record = h.findObject(variant);
        if (record == nullptr) {
            continue;
        }
        kept = kept || record->pluginReferences > 0;
        released = released || record->released;
        record->pluginReferences = 0;
        record->released = false;
        h.destroy(variant);
    }
    if (made.array != nullptr) {
        h.destroy(made.array);
    }
    // The strings the Variants' StringValue answered: kept by a plug-in that
    // reads them as borrowed, released by one that reads them as new.
    bool keptStrings = false;
    bool releasedStrings = false;
    // Only strings made since the first Variant are looked at, and of those only the ones whose
    // bytes equal a value's text. The list grows with each later hook, so letGo has to run right
    // after the call: an error text that happens to equal a parameter would otherwise be taken for
    // one of these.
    for (std::size_t i = made.stringsBefore; i < h.strings().size(); ++i) {
        StringRecord& string = *h.strings()[i];
        if (std::find(made.texts.begin(), made.texts.end(), string.bytes) == made.texts.end()) {
            continue;
        }
        if (string.pluginReferences > 0) {
            keptStrings = true;
            string.pluginReferences = 0;
            string.released = false;
        } else if (string.released) {
            releasedStrings = true;
        }
    }
    const auto note = [&](const std::string& text) {
        if (std::find(outcome.notes.begin(), outcome.notes.end(), text) == outcome.notes.end()) {
            outcome.notes.push_back(text);
        }
    };
    if (kept) {
        note("the parameters' elements were read as borrowed references (kept, not released)");
    } else if (released) {
        note("the parameters' elements were read as new references (each released)");
    }
    if (keptStrings) {
        note("the Variants' StringValue strings were read as borrowed (kept, not released)");
    } else if (releasedStrings) {
        note("the Variants' StringValue strings were read as new references (each released)");
    }
    // Emptied, so that the second letGo, which LetGoAtEnd makes after a normal return, finds
    // nothing to do.
    made = MadeValues{};
}

// The values let go of when the call ends, whichever way it ends.
class LetGoAtEnd {
  public:
    // Covers the way out by Abandoned; on a normal return letGo has mostly run already. The
    // MadeValues must be declared before the guard, so that it is still there when the destructor
    // uses it.
    LetGoAtEnd(MadeValues& made, StatementOutcome& outcome) : made_(made), outcome_(outcome) {}
    ~LetGoAtEnd() { letGo(made_, outcome_); }
    LetGoAtEnd(const LetGoAtEnd&) = delete;
    LetGoAtEnd& operator=(const LetGoAtEnd&) = delete;

  private:
    MadeValues& made_;
    StatementOutcome& outcome_;
};

// The field type a value of an added or edited row has, as text travels.
std::int32_t valueFieldType(const CallValue& value) {
    // These are the kinds parseCallValue gives; a kind outside the table is sent as text.
    static const std::pair<const char*, std::int32_t> kinds[] = {
        {"int", kFieldInt64},    {"double", kFieldDouble}, {"text", kFieldText},
        {"bool", kFieldBoolean}, {"null", kFieldNull},     {"blob", kFieldBinary},
        {"date", kFieldDate},    {"time", kFieldTime},     {"datetime", kFieldTimeStamp}};
    for (const auto& [kind, type] : kinds) {
        if (value.kind == kind) {
            return type;
        }
    }
    return kFieldText;
}

// A value as the text an added or edited row carries: Booleans as True or
// False, a blob as its bytes; nil for null.
HostString valueString(const CallValue& value) {
    // null has to be a nil string and not an empty one, or the row could not tell the two apart.
    // Blob bytes go with encoding 0, other text as UTF-8.
    if (value.kind == "null") {
        return nullptr;
    }
    if (value.kind == "bool") {
        return host().makeString(value.text == "true" ? "True" : "False");
    }
    return host().makeString(value.text, value.kind == "blob" ? 0 : kREALTextEncodingUTF8);
}

// The RowSet the navigation calls work on, and where the host tracks it is.
struct CurrentRowSet {
    HostObject object = nullptr;
    const REALdbCursorDefinition* d = nullptr;
    dbCursor* cursor = nullptr;
    std::vector<std::string> names;
    int columns = 0;
    // Counted from 0, while messages add 1. In a RowSet of three rows the rows are 0 to 2, and 3
    // is after the last.
    long position = -1; // -1 before the first row, count after the last
    long count = -1;    // the rows the walk found
    bool editing = false;
    // Each entry is a 0-based column and its new value, in the order set. EditRow and a save empty
    // the list.
    std::vector<std::pair<int, CallValue>> changes;
};

using Row = std::vector<std::optional<std::string>>;

std::string rowText(const Row& row) {
    std::string text;
    for (const auto& value : row) {
        text += (text.empty() ? "" : " | ") + (value ? *value : std::string("nil"));
    }
    return text;
}

// The calls of a session on one connection.
class SessionRunner {
  public:
    SessionRunner(Hooks& hooks, const Engine& engine)
        : hooks_(hooks), engine_(engine), e_(*engine.hooks) {}

    void run(const SqlStatement& call, StatementOutcome& outcome) {
        // out() reads now_, so it is set before a verb is looked at. The last branch takes
        // whatever the others do not name, so a new verb needs a branch here or in navigate().
        now_ = &outcome;
        const std::string verb = verbOf(call);
        if (verb == "SelectSQL" || verb == "ExecuteSQL") {
            statement(call, verb == "ExecuteSQL");
        } else if (verb == "Prepare") {
            prepare(call);
        } else if (verb.rfind("Prepared.", 0) == 0 || verb == "Bind" || verb == "BindType") {
            prepared(call, verb);
        } else if (verb == "BeginTransaction" || verb == "CommitTransaction" ||
                   verb == "RollbackTransaction") {
            transaction(verb);
        } else if (verb == "Tables" || verb == "TableColumns" || verb == "TableIndexes") {
            schema(call, verb);
        } else if (verb == "AddRow") {
            addRow(call);
        } else {
            navigate(call, verb);
        }
    }

    // The current RowSet closed, then the statement object let go of.
    void finish() {
        // The RowSet goes first, since it may have come from the statement object that is
        // destroyed next.
        closeRows();
        if (statement_ != nullptr) {
            host().destroy(statement_);
            statement_ = nullptr;
        }
    }

  private:
    StatementOutcome& out() { return *now_; }

    // After a hook that can fail: the error, as the framework raises it.
    // After a nil answer, the error is kept with code 0 too.
    bool failed(const std::string& xojoCall, bool nilAnswer = false) {
        // True only for a code other than 0. A nil answer with code 0 gives false but still leaves
        // out().error filled, without raised. answered() builds on this: false there means that
        // nil came without an error code to explain it.
        long code = 0;
        const std::string error = lastError(hooks_, engine_, &code, nilAnswer);
        if (code == 0) {
            if (nilAnswer) {
                out().error = error;
            }
            return false;
        }
        out().error = error;
        out().raised = xojoCall + " raised a DatabaseException";
        return true;
    }

    void unsupported(const std::string& xojoCall, const char* hook) {
        out().error = std::string("not supported: the engine sets no ") + hook;
        out().raised = xojoCall + " raised an UnsupportedOperationException";
    }

    void statement(const SqlStatement& call, bool execute) {
        SubstituteHost& h = host();
        HostString sql = h.makeString(call.text);
        // The newer hooks get the parameters as an array, the direct ones get the SQL alone. The
        // host's kind and what the engine sets decide between them, and via records the choice.
        const bool newer = rowSetHost();
        MadeValues made;
        const LetGoAtEnd letGoAtEnd(made, out());
        if (execute) {
            if (newer && e_.ExecuteSQL != nullptr) {
                out().via = "ExecuteSQL";
                HostObject params = makeParams(call.params, made);
                hooks_.run("ExecuteSQL", [&] { e_.ExecuteSQL(engine_.data, sql, params); });
                // Settled before failed() asks for the error, so that strings made by the error
                // hooks stay out of letGo's search.
                letGo(made, out());
            } else if (e_.directSQLExecute != nullptr) {
                out().via = "directSQLExecute";
                hooks_.run("directSQLExecute", [&] { e_.directSQLExecute(engine_.data, sql); });
            } else {
                hooks_.error("the engine sets no hook this host executes a statement with");
                return;
            }
            // The result is not needed: failed() writes the error into the outcome itself, and an
            // execute has no other answer to give.
            failed("ExecuteSQL");
            return;
        }
        HostObject cursorObject = nullptr;
        if (newer && e_.SelectSQL != nullptr) {
            out().via = "SelectSQL";
            HostObject params = makeParams(call.params, made);
            cursorObject =
                hooks_.run("SelectSQL", [&] { return e_.SelectSQL(engine_.data, sql, params); });
            letGo(made, out());
        } else if (e_.directSQLSelect != nullptr) {
            out().via = "directSQLSelect";
            cursorObject = hooks_.run("directSQLSelect",
                                      [&] { return e_.directSQLSelect(engine_.data, sql); });
        } else {
            hooks_.error("the engine sets no hook this host runs a query with");
            return;
        }
        answered(cursorObject, "SelectSQL");
    }

    // A cursor a hook answered: walked and made the current RowSet, or the
    // error that came with nil.
    void answered(HostObject cursorObject, const std::string& xojoCall) {
        SubstituteHost& h = host();
        if (cursorObject == nullptr) {
            // An error code explains a nil cursor. With code 0 it is a fault, unless this run
            // itself let the cursor makers down.
            if (!failed(xojoCall, true) && !cursorMakersFaulted()) {
                hooks_.error(out().via + " answered a nil cursor with error code 0");
            }
            return;
        }
        // The answer is a reference the host takes over, also when the object turns out to be no
        // usable cursor and is destroyed below.
        h.adopt(cursorObject);
        const auto& made = databaseRegistry().cursors;
        const auto found = made.find(cursorObject);
        if (found == made.end() || found->second.definition == nullptr) {
            hooks_.error(out().via + " answered " + h.describe(cursorObject) +
                         (found == made.end()
                              ? ", which no cursor was made into"
                              : ", a cursor of a definition the plug-in did not register"));
            h.destroy(cursorObject);
            return;
        }
        // The old RowSet goes only when the new cursor has been accepted, so a query that failed
        // leaves the previous one current.
        closeRows();
        rows_.object = cursorObject;
        rows_.d = &found->second.definition->copy;
        rows_.cursor = found->second.cursor;
        walk();
    }

    Row readRow() {
        // Reads the row the cursor stands on, column by column, with value, type and length coming
        // back through pointers. Without cursorColumnValue the row has no entries, whatever the
        // column count.
        const REALdbCursorDefinition& d = *rows_.d;
        Row row;
        for (int i = 0; i < rows_.columns && d.cursorColumnValue != nullptr; ++i) {
            void* value = nullptr;
            unsigned char type = 0;
            int length = 0;
            hooks_.run("cursorColumnValue",
                       [&] { d.cursorColumnValue(rows_.cursor, i, &value, &type, &length); });
            // The value is read, and a string's bytes copied, before anything
            // else is called.
            DecodedValue decoded = decodeFieldValue(value, type, length);
            row.push_back(decoded.text);
            if (!decoded.fault.empty()) {
                hooks_.error("cursorColumnValue of row " + std::to_string(rows_.position + 1) +
                             ", column " + std::to_string(i) + " handed over " + decoded.fault);
            }
            if (!decoded.form.empty() && std::find(out().notes.begin(), out().notes.end(),
                                                   decoded.form) == out().notes.end()) {
                out().notes.push_back(decoded.form);
            }
            // Released column by column and only after decoding, since value may point to memory
            // that the release frees.
            if (d.cursorReleaseValue != nullptr) {
                hooks_.run("cursorReleaseValue", [&] { d.cursorReleaseValue(rows_.cursor); });
            }
        }
        return row;
    }

    int columnCount() {
        const REALdbCursorDefinition& d = *rows_.d;
        return d.cursorColumnCount != nullptr
                   ? hooks_.run("cursorColumnCount",
                                [&] { return d.cursorColumnCount(rows_.cursor); })
                   : 0;
    }

    bool nextRow() {
        const bool more =
            hooks_.run("cursorNextRow", [&] { return rows_.d->cursorNextRow(rows_.cursor) != 0; });
        // In the first walk over three rows the position goes -1, 0, 1, 2, and the refusal makes
        // it 3, which also becomes count. A later refusal while on row 0 gives max(1, 3), so the
        // RowSet is after its last row and not merely one further.
        rows_.position = more ? rows_.position + 1 : std::max(rows_.position + 1, rows_.count);
        if (!more && rows_.count < 0) {
            rows_.count = rows_.position;
        }
        rows_.editing = false;
        return more;
    }

    // The walk as the framework walks a new RowSet: one cursorNextRow to
    // land on the first row, the columns, each row while cursorNextRow
    // answers true; then back to the first row, which must give the same
    // rows, where the cursor moves back.
    void walk() {
        const REALdbCursorDefinition& d = *rows_.d;
        StatementOutcome& o = out();
        if (d.cursorNextRow == nullptr) {
            hooks_.error("the cursor definition sets no cursorNextRow: the rows cannot be walked");
            return;
        }
        // An empty RowSet answers false here, yet the columns are still read, so names and types
        // are known without a row.
        bool more = nextRow();
        const int columns = columnCount();
        if (d.cursorColumnCount == nullptr) {
            hooks_.error("the cursor definition sets no cursorColumnCount");
        } else if (columns < 0) {
            hooks_.error("cursorColumnCount answered " + std::to_string(columns));
        }
        // A negative count has been reported above and is then treated as 0, which keeps the
        // column loops from starting.
        rows_.columns = std::max(columns, 0);
        o.walked = true;
        o.columnNames = columnNames(hooks_, d, rows_.cursor, rows_.columns);
        // Kept with the RowSet, since Column calls come in later statements with outcomes of their
        // own.
        rows_.names = o.columnNames;
        for (int i = 0; i < rows_.columns; ++i) {
            o.columnTypes.push_back(
                d.cursorColumnType != nullptr
                    ? fieldTypeName(hooks_.run("cursorColumnType",
                                               [&] { return d.cursorColumnType(rows_.cursor, i); }))
                    : std::string("?"));
        }
        bool changed = false;
        while (more) {
            Row row = readRow();
            // Rows past kRowsKept are read all the same, so that faults in them show, but they are
            // only counted.
            if (o.rows.size() < kRowsKept) {
                o.rows.push_back(std::move(row));
            } else {
                ++o.rowsNotKept;
            }
            more = nextRow();
            // Count and names are compared before each further row until the first difference,
            // which ends these checks but not the walk.
            if (more && !changed) {
                const int now = columnCount();
                if (now != columns) {
                    hooks_.error("cursorColumnCount answered " + std::to_string(columns) +
                                 " before row 1 and " + std::to_string(now) + " before row " +
                                 std::to_string(rows_.position + 1));
                    changed = true;
                } else if (columnNames(hooks_, d, rows_.cursor, columns) != o.columnNames) {
                    hooks_.error("cursorColumnName answered other names before row " +
                                 std::to_string(rows_.position + 1));
                    changed = true;
                }
            }
        }
        rows_.count = static_cast<long>(o.rows.size() + o.rowsNotKept);
        rows_.position = rows_.count;
        // Going back needs a hook for it, at least one row, and all rows kept for the comparison.
        // Otherwise the RowSet stays after its last row.
        if (d.cursorPrevRow == nullptr || o.rowsNotKept != 0 || rows_.count == 0) {
            return;
        }
        // Backwards from after the last row: each row again, last first.
        for (long i = rows_.count - 1; i >= 0; --i) {
            hooks_.run("cursorPrevRow", [&] { d.cursorPrevRow(rows_.cursor); });
            // Set before readRow, whose messages name the row by this position.
            rows_.position = i;
            const Row again = readRow();
            if (again != o.rows[static_cast<std::size_t>(i)]) {
                hooks_.error("walking back, row " + std::to_string(i + 1) + " read \"" +
                             rowText(again) + "\" where walking forwards it read \"" +
                             rowText(o.rows[static_cast<std::size_t>(i)]) + "\"");
                break;
            }
        }
        o.answers.push_back("walked back to the first row: the same rows");
    }

    void closeRows() {
        if (rows_.object == nullptr) {
            return;
        }
        // The exception is held back until the object is destroyed and rows_ is empty; otherwise
        // finish() would find the same RowSet and call closeCursor on it a second time.
        std::optional<Abandoned> abandoned;
        if (rows_.d->closeCursor != nullptr) {
            try {
                hooks_.run("closeCursor", [&] { rows_.d->closeCursor(rows_.cursor); });
            } catch (const Abandoned& thrown) {
                abandoned = thrown;
            }
        }
        host().destroy(rows_.object);
        rows_ = CurrentRowSet{};
        if (abandoned) {
            throw *abandoned;
        }
    }

    // Where the RowSet is: a row's values, or before or after its rows.
    void landed() {
        const REALdbCursorDefinition& d = *rows_.d;
        // The plug-in's own answer counts where the hook is set, the tracked position where it is
        // not. By tracking alone both cannot be true, as a position is not below 0 and at or past
        // count at once, so "no rows" takes at least one hook's answer.
        const bool bof =
            d.CursorIsBOF != nullptr
                ? hooks_.run("CursorIsBOF", [&] { return d.CursorIsBOF(rows_.cursor) != 0; })
                : rows_.position < 0;
        const bool eof =
            d.CursorIsEOF != nullptr
                ? hooks_.run("CursorIsEOF", [&] { return d.CursorIsEOF(rows_.cursor) != 0; })
                : rows_.count >= 0 && rows_.position >= rows_.count;
        if (bof && eof) {
            out().answers.push_back("no rows");
        } else if (bof) {
            out().answers.push_back("before the first row");
        } else if (eof) {
            out().answers.push_back("after the last row");
        } else {
            out().answers.push_back("row " + std::to_string(rows_.position + 1) + ": " +
                                    rowText(readRow()));
        }
    }

    void navigate(const SqlStatement& call, const std::string& verb) {
        // An error of the call and not a fault of the plug-in: the session navigates without
        // having a RowSet.
        if (rows_.object == nullptr) {
            out().error = "there is no RowSet: no SelectSQL before it answered one";
            out().raised = verb + " raised a NilObjectException";
            return;
        }
        const REALdbCursorDefinition& d = *rows_.d;
        out().via = "";
        // Shared by the moves to the previous, first and last row. These hooks answer nothing, so
        // the caller passes in where the cursor should now be, and landed() then finds out what is
        // there. A move also ends an edit.
        const auto move = [&](void (*hook)(dbCursor*), const char* name, long to) {
            if (hook == nullptr) {
                unsupported(verb, name);
                return;
            }
            out().via = name;
            hooks_.run(name, [&] { hook(rows_.cursor); });
            rows_.position = to;
            rows_.editing = false;
            landed();
        };
        if (verb == "RowCount") {
            if (d.cursorRowCount == nullptr) {
                out().answers.push_back("RowCount: -1 (no cursorRowCount)");
                return;
            }
            out().via = "cursorRowCount";
            const int count =
                hooks_.run("cursorRowCount", [&] { return d.cursorRowCount(rows_.cursor); });
            out().answers.push_back("RowCount: " + std::to_string(count));
            // -1 passes without a comparison, and so does a RowSet whose rows were never counted.
            // Otherwise the numbers must agree: 5 after a walk over 3 rows is a fault.
            if (rows_.count >= 0 && count != rows_.count && count != -1) {
                hooks_.error("cursorRowCount answered " + std::to_string(count) +
                             " of a RowSet of " + std::to_string(rows_.count) + " rows");
            }
        } else if (verb == "MoveToNextRow") {
            if (d.cursorNextRow == nullptr) {
                unsupported(verb, "cursorNextRow");
                return;
            }
            out().via = "cursorNextRow";
            nextRow();
            landed();
        } else if (verb == "MoveToPreviousRow") {
            // Stops at -1, so repeated calls stay before the first row instead of counting further
            // down.
            move(d.cursorPrevRow, "cursorPrevRow", std::max(rows_.position - 1, -1L));
        } else if (verb == "MoveToFirstRow") {
            move(d.cursorFirstRow, "cursorFirstRow", rows_.count == 0 ? -1 : 0);
        } else if (verb == "MoveToLastRow") {
            move(d.cursorLastRow, "cursorLastRow", rows_.count - 1);
        } else if (verb == "BeforeFirstRow" || verb == "AfterLastRow") {
            // These two verbs move nothing; they ask whether the RowSet is before its first or
            // after its last row.
            const bool before = verb == "BeforeFirstRow";
            auto* hook = before ? d.CursorIsBOF : d.CursorIsEOF;
            bool answer = false;
            if (hook != nullptr) {
                out().via = before ? "CursorIsBOF" : "CursorIsEOF";
                answer = hooks_.run(out().via, [&] { return hook(rows_.cursor) != 0; });
            } else {
                answer =
                    before ? rows_.position < 0 : rows_.count >= 0 && rows_.position >= rows_.count;
                out().via = "the host's own tracking";
            }
            out().answers.push_back(verb + ": " + (answer ? "true" : "false"));
        } else if (verb == "EditRow") {
            if (d.cursorEdit != nullptr) {
                out().via = "cursorEdit";
                hooks_.run("cursorEdit", [&] { d.cursorEdit(rows_.cursor); });
                if (failed("EditRow")) {
                    return;
                }
            }
            // Reached with or without a cursorEdit hook, unless the hook left an error. Changes
            // from an edit that was never saved are dropped.
            rows_.editing = true;
            rows_.changes.clear();
            out().answers.push_back("editing row " + std::to_string(rows_.position + 1));
        } else if (verb == "Column") {
            const auto found =
                std::find_if(rows_.names.begin(), rows_.names.end(),
                             [&](const std::string& name) { return sameName(name, call.text); });
            if (found == rows_.names.end()) {
                out().error = "the RowSet has no column " + call.text;
                out().raised = "Column raised a DatabaseException";
                return;
            }
            // The plug-in is not called here. The column's index is worked out now, and the value
            // waits in changes until SaveRow.
            rows_.changes.emplace_back(static_cast<int>(found - rows_.names.begin()),
                                       call.params.at(0));
            out().answers.push_back("set, to be saved");
        } else if (verb == "SaveRow") {
            save();
        } else if (verb == "RemoveRow") {
            if (d.cursorDelete == nullptr) {
                unsupported(verb, "cursorDelete");
                return;
            }
            out().via = "cursorDelete";
            hooks_.run("cursorDelete", [&] { d.cursorDelete(rows_.cursor); });
            if (failed("RemoveRow")) {
                return;
            }
            // The position stays as it is: after row 2 of 3 is removed it is still 1, now of two
            // rows, so the tracking is on the row that moved up. Removing the last row leaves it
            // after the end.
            --rows_.count;
            landed();
        } else if (verb == "Close") {
            out().via = "closeCursor";
            // rows_ is empty afterwards, so the next navigation call gets the NilObjectException.
            closeRows();
            out().answers.push_back("closed");
        }
    }

    // The changed columns as the update list: one node a column, 0-based,
    // the value as text with its type; the host's for the call.
    void save() {
        const REALdbCursorDefinition& d = *rows_.d;
        if (d.cursorUpdate == nullptr) {
            unsupported("SaveRow", "cursorUpdate");
            return;
        }
        // Only noted; the update is sent all the same.
        if (!rows_.editing) {
            out().notes.push_back("SaveRow without EditRow before it");
        }
        // Sized once, because each next points into the vector and growth would move the nodes.
        // Two changes give nodes[0].next = &nodes[1] and a nullptr that ends the list; no changes
        // give a null list. The nodes exist only until save() returns.
        std::vector<REALcursorUpdate> nodes(rows_.changes.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].next = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
            nodes[i].fieldIndex = rows_.changes[i].first;
            nodes[i].columnValue = valueString(rows_.changes[i].second);
            nodes[i].type = valueFieldType(rows_.changes[i].second);
        }
        out().via = "cursorUpdate";
        hooks_.run("cursorUpdate",
                   [&] { d.cursorUpdate(rows_.cursor, nodes.empty() ? nullptr : nodes.data()); });
        // Dropped even when the save fails, so the session has to set its columns again before
        // another try.
        rows_.changes.clear();
        rows_.editing = false;
        if (failed("SaveRow")) {
            return;
        }
        landed();
    }

    void transaction(const std::string& verb) {
        const bool begin = verb == "BeginTransaction";
        const bool commit = verb == "CommitTransaction";
        void (*hook)(dbDatabase*) = begin ? e_.BeginTransaction : commit ? e_.commit : e_.rollback;
        const char* name = begin ? "BeginTransaction" : commit ? "commit" : "rollback";
        // Engines of records before the RowSet's have no BeginTransaction.
        if (begin && engine_.hooks->version < kDBEngineWithRowSetVersion) {
            hook = nullptr;
        }
        if (hook == nullptr) {
            // An engine without a transaction hook simply does not support transactions. One that
            // sets others but not this one is at fault, and gets the error as well as the
            // unsupported answer.
            const bool others = e_.commit != nullptr || e_.rollback != nullptr ||
                                (engine_.hooks->version >= kDBEngineWithRowSetVersion &&
                                 e_.BeginTransaction != nullptr);
            if (others) {
                hooks_.error(std::string("the engine sets other transaction hooks but no ") + name +
                             ": " + verb + " cannot be done");
            }
            unsupported(verb, name);
            return;
        }
        out().via = name;
        hooks_.run(name, [&] { hook(engine_.data); });
        failed(verb);
        if (!out().error) {
            out().answers.push_back("done");
        }
    }

    void schema(const SqlStatement& call, const std::string& verb) {
        SubstituteHost& h = host();
        HostObject cursorObject = nullptr;
        if (verb == "Tables") {
            if (e_.getTableSchemaCursor == nullptr) {
                unsupported(verb, "getTableSchemaCursor");
                return;
            }
            out().via = "getTableSchemaCursor";
            cursorObject = hooks_.run("getTableSchemaCursor",
                                      [&] { return e_.getTableSchemaCursor(engine_.data); });
        } else {
            const bool columns = verb == "TableColumns";
            auto* hook = columns ? e_.getFieldSchemaCursor : e_.getDatabaseIndexes;
            const char* name = columns ? "getFieldSchemaCursor" : "getDatabaseIndexes";
            if (hook == nullptr) {
                unsupported(verb, name);
                return;
            }
            out().via = name;
            HostString table = h.makeString(call.text);
            cursorObject = hooks_.run(name, [&] { return hook(engine_.data, table); });
        }
        // A schema cursor takes the same way as a query's and becomes the current RowSet, so
        // navigation then works on it and the one before is closed.
        answered(cursorObject, verb);
        static const std::map<std::string, std::vector<std::string>> conventional = {
            {"Tables", {"TableName"}},
            {"TableColumns", {"ColumnName", "FieldType", "IsPrimary", "NotNull", "Length"}},
            {"TableIndexes", {"IndexName"}}};
        const std::vector<std::string>& names = conventional.at(verb);
        // Compared in full and in order. A difference is a note and not an error; without a walked
        // cursor there is nothing to compare.
        if (out().walked && out().columnNames != names) {
            std::string text;
            for (const std::string& name : names) {
                text += (text.empty() ? "" : ", ") + name;
            }
            out().notes.push_back("the columns are not the conventional ones (" + text + ")");
        }
    }

    void addRow(const SqlStatement& call) {
        SubstituteHost& h = host();
        // Linked through a vector of fixed size as in save(), here with a column name in each node
        // instead of an index.
        std::vector<REALcolumnValue> nodes(call.columns.size());
        for (std::size_t i = 0; i < nodes.size(); ++i) {
            nodes[i].nextColumn = i + 1 < nodes.size() ? &nodes[i + 1] : nullptr;
            nodes[i].columnName = h.makeString(call.columns[i].first);
            nodes[i].columnValue = valueString(call.columns[i].second);
            nodes[i].columnType = valueFieldType(call.columns[i].second);
        }
        HostString table = h.makeString(call.text);
        REALcolumnValue* list = nodes.empty() ? nullptr : nodes.data();
        if (e_.AddRowWithReturnValue != nullptr) {
            out().via = "AddRowWithReturnValue";
            // Taken whenever the engine sets the hook, with or without returning in the call;
            // argument is what followed returning.
            HostString id = h.makeString(call.argument);
            const HostInteger answer = hooks_.run("AddRowWithReturnValue", [&] {
                return e_.AddRowWithReturnValue(engine_.data, table, list, id);
            });
            if (!failed("AddRow")) {
                out().answers.push_back("AddRow answered " + std::to_string(answer));
            }
            return;
        }
        if (e_.addTableRecord == nullptr) {
            unsupported("AddRow", "addTableRecord");
            return;
        }
        out().via = "addTableRecord";
        hooks_.run("addTableRecord", [&] { e_.addTableRecord(engine_.data, table, list); });
        if (!failed("AddRow")) {
            out().answers.push_back(call.argument.empty()
                                        ? "added"
                                        : "added; no AddRowWithReturnValue, so no id answered");
        }
    }

    void prepare(const SqlStatement& call) {
        SubstituteHost& h = host();
        if (e_.PrepareStatement == nullptr) {
            unsupported("Prepare", "PrepareStatement");
            return;
        }
        // The earlier statement goes before the engine is asked, so after a Prepare that fails
        // there is none and later calls on it say so.
        if (statement_ != nullptr) {
            h.destroy(statement_);
            statement_ = nullptr;
        }
        out().via = "PrepareStatement";
        HostString sql = h.makeString(call.text);
        HostObject made =
            hooks_.run("PrepareStatement", [&] { return e_.PrepareStatement(engine_.data, sql); });
        if (made == nullptr) {
            if (!failed("Prepare")) {
                hooks_.error("PrepareStatement answered nil with error code 0");
            }
            return;
        }
        h.adopt(made);
        const ObjectRecord* record = h.findObject(made);
        if (record == nullptr) {
            hooks_.error("PrepareStatement answered " + h.describe(made) +
                         ", which is no object the host made");
            return;
        }
        statement_ = made;
        // statementMethod searches from this class name, which is why an object the host has no
        // record of is refused above.
        statementClass_ = record->className;
        out().answers.push_back("a " + statementClass_);
    }

    // The statement class's method of that name whose parameters fit.
    const MethodSnapshot* statementMethod(const std::string& name, std::size_t count,
                                          std::optional<XojoDeclaration>& declaration) {
        // Own methods come before inherited ones. Name, parameter count and the presence of a
        // function are compared, not the parameter types, so of two overloads with equal count the
        // first registered is taken.
        for (const ClassSnapshot* each : chainOf(statementClass_)) {
            for (const MethodSnapshot& method : each->members.methods) {
                std::string error;
                std::optional<XojoDeclaration> parsed =
                    method.hasDeclaration ? parseDeclaration(method.declaration, error)
                                          : std::nullopt;
                if (parsed && sameName(parsed->name, name) && method.function != nullptr &&
                    parsed->parameters.size() == count) {
                    declaration = parsed;
                    return &method;
                }
            }
        }
        return nullptr;
    }

    void prepared(const SqlStatement& call, const std::string& verb) {
        if (statement_ == nullptr) {
            out().error = "there is no prepared statement: no Prepare before it answered one";
            out().raised = verb + " raised a NilObjectException";
            return;
        }
        // "Prepared." is nine characters long, so "Prepared.SelectSQL" becomes SelectSQL, while
        // Bind and BindType stay as they are.
        const std::string name = verb.rfind("Prepared.", 0) == 0 ? verb.substr(9) : verb;
        std::optional<XojoDeclaration> declaration;
        const MethodSnapshot* method =
            statementMethod(name, name.rfind("Bind", 0) == 0 ? 2 : 1, declaration);
        // Bind and BindType need two parameters, the others one, the array of values. When a call
        // has no values, a method without parameters will do too; withoutParams then picks the
        // matching call, so the function gets no argument it does not declare.
        bool withoutParams = false;
        if (method == nullptr && name.rfind("Bind", 0) != 0 && call.params.empty()) {
            method = statementMethod(name, 0, declaration);
            withoutParams = method != nullptr;
        }
        if (method == nullptr) {
            out().error = statementClass_ + " declares no " + name + " method of that shape";
            out().raised = verb + " raised an UnsupportedOperationException";
            return;
        }
        out().via = statementClass_ + "." + method->declaration;
        const std::string hook = statementClass_ + "." + name;
        void* code = method->function;
        MadeValues made;
        const LetGoAtEnd letGoAtEnd(made, out());
        if (name == "Bind") {
            // null is bound as a nil Variant, just as makeParams leaves a nil element for it.
            HostObject variant =
                call.params.at(0).kind == "null" ? nullptr : addVariant(made, call.params.at(0));
            const auto index =
                static_cast<HostInteger>(std::strtoll(call.argument.c_str(), nullptr, 10));
            // The statement object goes first, as the method's self, then the declared parameters.
            // The cast has to agree with the parameter count that statementMethod searched for.
            hooks_.run(hook, [&] {
                reinterpret_cast<void (*)(HostObject, HostInteger, HostObject)>(code)(
                    statement_, index, variant);
            });
            letGo(made, out());
        } else if (name == "BindType") {
            const auto index =
                static_cast<HostInteger>(std::strtoll(call.argument.c_str(), nullptr, 10));
            const auto type =
                static_cast<HostInteger>(std::strtoll(call.text.c_str(), nullptr, 10));
            hooks_.run(hook, [&] {
                reinterpret_cast<void (*)(HostObject, HostInteger, HostInteger)>(code)(statement_,
                                                                                       index, type);
            });
        } else {
            HostObject params = withoutParams ? nullptr : makeParams(call.params, made);
            if (name == "SelectSQL") {
                HostObject cursorObject = hooks_.run(hook, [&] {
                    return withoutParams
                               ? reinterpret_cast<HostObject (*)(HostObject)>(code)(statement_)
                               : reinterpret_cast<HostObject (*)(HostObject, HostObject)>(code)(
                                     statement_, params);
                });
                // Settled before answered() walks the cursor, because the walk may bring strings
                // that equal a parameter.
                letGo(made, out());
                answered(cursorObject, "SelectSQL");
                return;
            }
            hooks_.run(hook, [&] {
                if (withoutParams) {
                    reinterpret_cast<void (*)(HostObject)>(code)(statement_);
                } else {
                    reinterpret_cast<void (*)(HostObject, HostObject)>(code)(statement_, params);
                }
            });
            letGo(made, out());
        }
        if (!failed(name)) {
            out().answers.push_back("done");
        }
    }

    Hooks& hooks_;
    const Engine& engine_;
    // Bound to *engine.hooks in the constructor, so a runner can be made only once the engine is
    // known.
    const REALdbEngineDefinition& e_;
    // The outcome handed to run(); it means something only while that call is running.
    StatementOutcome* now_ = nullptr;
    CurrentRowSet rows_;
    HostObject statement_ = nullptr;
    std::string statementClass_;
};

// The settings of --db-setting: through the class's own setter where it
// declares a property of the name, else on the database object.
void applySettings(Hooks& hooks, DatabaseSession& session, HostObject self) {
    // Runs before Connect, which can then find a setting either in the registry, where each one
    // goes, or in the class's own property where it declares one with a setter.
    for (const auto& [name, value] : host().config().databaseSettings) {
        // The Database object's own property, which REALGetDB... answers.
        databaseRegistry().settings[self][name] = value;
        const PropertySnapshot* property = declaredProperty(session.className, name);
        if (property == nullptr || property->setter == nullptr) {
            session.notes.push_back(name + " set on the database object");
            continue;
        }
        HostString text = host().makeString(value);
        // A setter with code of its own is called as a hook. StandardAccessor marks a plain stored
        // field, which is written directly further down.
        if (property->setter != StandardAccessor) {
            using Setter = void (*)(HostObject, HostInteger, HostString);
            hooks.run("the " + name + " setter",
                      [&] { reinterpret_cast<Setter>(property->setter)(self, 0, text); });
            session.notes.push_back(name + " set on the database object and through the class's "
                                           "own setter");
            continue;
        }
        // The stored slot holds a reference of its own, as when Xojo code
        // assigns the property: the object's to release.
        SubstituteHost& h = host();
        if (StringRecord* record = h.findString(text)) {
            ++record->pluginReferences;
            record->released = false;
        }
        // The slot gives up its reference to the string it held, and when that was the last one
        // the string is marked released. This has to come before storeField, while the old handle
        // can still be read from the slot.
        if (StringRecord* old = h.findString(h.loadField<HostString>(self, property->dataOffset));
            old != nullptr && old->pluginReferences > 0) {
            --old->pluginReferences;
            old->released = old->pluginReferences == 0;
        }
        h.storeField(self, property->dataOffset, text);
        session.notes.push_back(name + " set on the database object and in the class's stored "
                                       "property");
    }
}

// A copy of the file DatabaseName names, made for one session and removed
// with it, so that every session and fault case starts from the file as it
// was; nothing when DatabaseName names no file.
class FreshCopy {
  public:
    // Rewrites the host's DatabaseName in place, so it has to exist before applySettings reads the
    // settings. An unset or empty name and ":memory:" leave everything as it is, and so does a
    // failed copy; made() is false then.
    FreshCopy() {
        auto& settings = host().config().databaseSettings;
        const auto found = settings.find("DatabaseName");
        if (found == settings.end() || found->second.empty() || found->second == ":memory:") {
            return;
        }
        namespace fs = std::filesystem;
        std::error_code error;
        const fs::path original(found->second);
        const bool exists = fs::is_regular_file(original, error);
        // A file that does not exist yet counts too if its directory does. The session then gets a
        // path in the temporary directory with nothing copied, so a database created under that
        // name lands there and not at the original place.
        const bool aFile = exists || (original.has_parent_path() &&
                                      fs::is_directory(original.parent_path(), error));
        if (!aFile) {
            return;
        }
        static unsigned counter = 0;
        std::random_device random;
        // The counter tells copies within one process apart, the random number those of different
        // processes.
        const fs::path copy = fs::temp_directory_path(error) /
                              ("zqvhost-db-" + std::to_string(random()) + "-" +
                               std::to_string(++counter) + "-" + original.filename().string());
        if (exists && !fs::copy_file(original, copy, fs::copy_options::overwrite_existing, error)) {
            return;
        }
        original_ = found->second;
        copy_ = copy;
        found->second = copy.string();
    }
    ~FreshCopy() {
        if (copy_.empty()) {
            return;
        }
        // Put back first: the next session makes its copy from this setting, so it has to name the
        // original again.
        host().config().databaseSettings["DatabaseName"] = original_;
        std::error_code error;
        // SQLite keeps its rollback journal, write-ahead log and shared memory beside the database
        // under these suffixes. With an error_code, remove does not throw, and a file that is not
        // there is no failure.
        for (const char* suffix : {"", "-journal", "-wal", "-shm"}) {
            std::filesystem::remove(copy_.string() + suffix, error);
        }
    }
    FreshCopy(const FreshCopy&) = delete;
    FreshCopy& operator=(const FreshCopy&) = delete;
    bool made() const { return !copy_.empty(); }

  private:
    std::string original_;
    std::filesystem::path copy_;
};

// The engine's supported types as getSupportedTypes answers them: an array
// of field types and one C string of their names, comma-separated, in the
// same order; the plug-in's static data, copied here.
std::string supportedTypesText(Hooks& hooks, const REALdbEngineDefinition& e) {
    std::int32_t* types = nullptr;
    char* names = nullptr;
    std::size_t count = 0;
    hooks.run("getSupportedTypes", [&] { e.getSupportedTypes(&types, &names, &count); });
    // A count above 256, or one without an array, is refused before the array is read.
    if (count > 256 || (count != 0 && types == nullptr)) {
        hooks.error("getSupportedTypes answered " + std::to_string(count) +
                    (types == nullptr ? " types and no array of them" : " types"));
        return "supported types: none read";
    }
    std::vector<std::string> named;
    if (names != nullptr) {
        // The scan gives up after 4096 bytes, so a list of names without a terminator is cut
        // there.
        std::size_t length = 0;
        while (length < 4096 && names[length] != '\0') {
            ++length;
        }
        const std::string all(names, length);
        std::size_t start = 0;
        // An empty piece between two commas stays as a name, which keeps the names in step with
        // the types: "A,,C" gives A, an empty name and C.
        while (start <= all.size()) {
            const std::size_t comma = all.find(',', start);
            named.push_back(
                all.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
            if (comma == std::string::npos) {
                break;
            }
            start = comma + 1;
        }
    }
    std::string text = "supported types:";
    // Types 7 and 9 with the names "A,B" read "supported types: 7 A, 9 B". A type past the end of
    // the names gets "(no name)".
    for (std::size_t i = 0; i < count; ++i) {
        text += (i == 0 ? " " : ", ") + std::to_string(types[i]) + " " +
                (i < named.size() ? named[i] : std::string("(no name)"));
    }
    if (named.size() != count && names != nullptr) {
        hooks.error("getSupportedTypes answered " + std::to_string(count) + " types and " +
                    std::to_string(named.size()) + " names");
    }
    return count == 0 ? "supported types: none" : text;
}

void connectAndRun(Hooks& hooks, DatabaseSession& session, HostObject self,
                   const std::vector<SqlStatement>& statements, Engine& engine) {
    applySettings(hooks, session, self);
    const MethodSnapshot* connect = connectMethod(session.className);
    // Stays true for a class without Connect, which then has to be bound already when the registry
    // is looked at.
    bool answered = true;
    if (connect != nullptr) {
        using Connect = HostBool (*)(HostObject);
        answered = hooks.run(
            "Connect", [&] { return reinterpret_cast<Connect>(connect->function)(self) != 0; });
    }
    const auto& bound = databaseRegistry().databases;
    const auto binding = bound.find(self);
    // Looked at after Connect, since that may be what binds the object. An unbound object is a
    // fault only when Connect answered true or is not there; after false it is an ordinary failure
    // to connect.
    if (binding == bound.end() || !binding->second.bound) {
        session.connection = connect != nullptr
                                 ? "Connect answered " + std::string(answered ? "true" : "false") +
                                       ", but the object is bound to no engine"
                                 : "the object is bound to no engine and has no Connect method";
        if (answered) {
            hooks.error("the database object was never bound to an engine "
                        "(REALConstructDBDatabase)");
        }
        return;
    }
    if (binding->second.engine == nullptr) {
        session.connection = "bound to an engine the plug-in did not register";
        return;
    }
    // Filled in before the answer is judged, so that lastError can ask the engine and
    // runDatabaseSession closes the database after a Connect that answered false as well.
    engine = Engine{&binding->second.engine->copy, binding->second.data};
    if (!answered) {
        session.connection = "Connect answered false: " + lastError(hooks, engine);
        return;
    }
    session.connected = true;
    session.connection =
        connect != nullptr ? "Connect answered true" : "bound to its engine (no Connect method)";
    if (databaseRegistry().databases[self].connected) {
        session.connection += ", connected flag set";
    }
    if (engine.hooks->getSupportedTypes != nullptr) {
        session.notes.push_back(supportedTypesText(hooks, *engine.hooks));
    }
    // The --sql-reset statements first, then the calls in order.
    std::vector<SqlStatement> ordered;
    // copy_if keeps the order within each group: A, a reset R and B run as R, A, B.
    std::copy_if(statements.begin(), statements.end(), std::back_inserter(ordered),
                 [](const SqlStatement& call) { return call.reset; });
    std::copy_if(statements.begin(), statements.end(), std::back_inserter(ordered),
                 [](const SqlStatement& call) { return !call.reset; });
    // With the room reserved no outcome moves, while the hooks and the runner hold pointers to the
    // one in use.
    session.statements.reserve(ordered.size());
    SessionRunner runner(hooks, engine);
    // An abandoned call ends the loop, but the exception waits here until finish() has run.
    // Abandoned carries no data, so a second one from finish() may replace the first.
    std::optional<Abandoned> abandoned;
    try {
        for (const SqlStatement& statement : ordered) {
            session.statements.emplace_back();
            session.statements.back().statement = statement;
            hooks.during(&session.statements.back());
            runner.run(statement, session.statements.back());
            hooks.during(nullptr);
        }
    } catch (const Abandoned& thrown) {
        abandoned = thrown;
    }
    // Needed after an exception, which skips the reset inside the loop: faults in the clean-up
    // then go to the session and not to the statement that was running.
    hooks.during(nullptr);
    // The RowSet and the statement are let go of before the database closes.
    try {
        runner.finish();
    } catch (const Abandoned& thrown) {
        abandoned = thrown;
    }
    if (abandoned) {
        throw *abandoned;
    }
}

} // namespace

DatabaseListing databaseListing(const std::vector<ClassSnapshot>& classes) {
    DatabaseListing listing;
    const DatabaseRegistry& registry = databaseRegistry();
    for (const auto& engine : registry.engines) {
        listing.engines.push_back(engine->copy);
    }
    for (const auto& definition : registry.cursorDefinitions) {
        listing.cursors.push_back(definition->copy);
    }
    listing.tables = registry.tables;
    for (const ClassSnapshot& snapshot : classes) {
        bool database = false;
        static_cast<void>(chainOf(snapshot.name, &database));
        // chainOf looks names up in the host, so a snapshot the host does not know yields an empty
        // chain; its own superclass name still settles the direct case.
        if (snapshot.superclassName && sameName(*snapshot.superclassName, "Database")) {
            database = true;
        }
        if (database) {
            listing.classes.push_back({snapshot.name, connectMethod(snapshot.name) != nullptr});
        }
    }
    return listing;
}

DatabaseSession runDatabaseSession(const std::string& className,
                                   const std::vector<SqlStatement>& statements) {
    SubstituteHost& h = host();
    DatabaseSession session;
    session.className = className;
    // taskLines grows from session to session in one process. The count marks where this session's
    // lines begin, and only those are copied into its notes.
    const std::size_t taskLinesBefore = databaseRegistry().taskLines.size();
    // Declared ahead of the watch, the hooks and the clean-up, so its destructor removes the file
    // only after the database was closed and the object destroyed.
    const FreshCopy fresh;
    if (fresh.made()) {
        session.notes.push_back("on a fresh copy of the file DatabaseName names");
    }
    CallWatch watch;
    Hooks hooks(session, watch);
    DiagnosticCapture quiet;
    // self and engine live outside the try, because the clean-up has to deal with whatever was
    // reached before an Abandoned.
    HostObject self = nullptr;
    Engine engine;
    try {
        self = hooks.run("the constructor", [&] { return h.construct(className); });
        connectAndRun(hooks, session, self, statements, engine);
    } catch (const Abandoned&) {
        hooks.during(nullptr);
        if (session.connection.empty()) {
            session.connection = "not connected";
        }
    }
    // The database is closed once, then the host lets go of the object.
    try {
        // hooks is null when the object was never bound. Each clean-up step has a try of its own,
        // so an exception from closeDatabase does not keep the destructor from running; Hooks has
        // recorded the cause already.
        if (engine.hooks != nullptr && engine.hooks->closeDatabase != nullptr) {
            hooks.run("closeDatabase", [&] { engine.hooks->closeDatabase(engine.data); });
        }
    } catch (const Abandoned&) {
    }
    try {
        if (self != nullptr) {
            hooks.run("the destructor", [&] { h.destroy(self); });
        }
    } catch (const Abandoned&) {
    }
    const auto& lines = databaseRegistry().taskLines;
    session.notes.insert(session.notes.end(),
                         lines.begin() + static_cast<std::ptrdiff_t>(taskLinesBefore), lines.end());
    // Finished last, so that the record takes in closeDatabase and the destructor too.
    session.record = watch.finish();
    return session;
}

namespace {

void sessionsFrom(const std::vector<DatabaseClass>& classes,
                  const std::vector<SqlStatement>& statements, std::size_t from, Channel channel,
                  int settleMilliseconds) {
    ContainedWriter writer(channel, settleMilliseconds);
    // The lookup hook comes from writer, a local, so it is taken out of the host's configuration
    // again before the function returns.
    host().config().onLookup = writer.lookupHook();
    for (std::size_t i = from; i < classes.size(); ++i) {
        // i is the index in the full class list, also when from is not 0, so that results keep
        // their places.
        writer.begin(i);
        writer.call(i);
        writer.result(i, toJson(runDatabaseSession(classes[i].name, statements)));
    }
    host().config().onLookup = nullptr;
}

} // namespace

std::vector<DatabaseSession> runDatabaseSessions(const RunSetup& setup,
                                                 const std::vector<DatabaseClass>& classes,
                                                 const std::vector<SqlStatement>& statements) {
    ChildWork work;
    // Two ways to start the same job: a function to run in a child, and a command line that asks a
    // new process for it with --worker database.
    work.inChild = [&](std::size_t from, Channel channel) {
        runDatabaseWorker(setup, statements, from, channel);
    };
    work.command = setup.command;
    work.command.insert(work.command.end(), {"--worker", "database"});
    const std::vector<ContainedResult> results =
        runContained(work, classes.size(), setup.caseTimeout);
    std::vector<DatabaseSession> sessions;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        // A child that ended early leaves no JSON to read, so the session holds just the class
        // name and how it ended. Results are matched to classes by index, which needs the worker's
        // own listing to be in the same order as classes.
        DatabaseSession session;
        if (results[i].ended()) {
            session.className = classes[i].name;
            session.ended = results[i].endText(setup.caseTimeout);
        } else {
            session = databaseSessionFromJson(results[i].result);
        }
        session.asked = results[i].askedFor;
        sessions.push_back(std::move(session));
    }
    return sessions;
}

int runDatabaseWorker(const RunSetup& setup, const std::vector<SqlStatement>& statements,
                      std::size_t from, Channel channel) {
    // Status 2 means that the library could not be started and no session was run.
    std::unique_ptr<PluginLibrary> library = startWorkerLibrary(setup);
    if (library == nullptr) {
        return 2;
    }
    sessionsFrom(databaseListing(recordsInHost().classes).classes, statements, from, channel,
                 setup.settleMilliseconds);
    // Handing the library over keeps the unique_ptr from destroying it on return.
    keepLoaded(std::move(library));
    return 0;
}

} // namespace zqvhost
