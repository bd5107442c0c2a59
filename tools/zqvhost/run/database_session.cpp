#include "tools/zqvhost/run/database_session.h"

#include "host/platform_support.h"
#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/run/faults.h"

#include <algorithm>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <stdexcept>
#include <type_traits>

namespace zqvhost {

namespace {

constexpr const char* kFieldTypeNames[] = {
    "Null",   "Byte",     "Short",      "Long",      "Char",       "Text",    "Float",
    "Double", "Date",     "Time",       "TimeStamp", "Currency",   "Boolean", "Decimal",
    "Binary", "LongText", "LongBinary", "MacPICT",   "REALstring", "Int64",   "UInt64",
    "Int8",   "UInt16",   "Int32",      "UInt32"};

// The registered classes of a class, its own first, then each superclass the
// plug-in registered; and whether the chain ends in Database.
std::vector<const ClassSnapshot*> chainOf(const std::string& name, bool* database = nullptr) {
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
    explicit Hooks(DatabaseSession& session) : session_(session) {}

    template <typename F> auto run(const std::string& hook, F&& work) {
        SubstituteHost& h = host();
        const std::size_t faults = h.faults().size();
        const std::size_t strings = h.strings().size();
        const std::size_t objects = h.objects().size();
        const auto after = [&] {
            for (std::size_t i = faults; i < h.faults().size(); ++i) {
                session_.misuse.push_back("in " + hook + ": " + h.faults()[i]);
                session_.misuseKinds.push_back(h.misuses()[i]);
            }
            for (std::size_t i = strings; i < h.strings().size(); ++i) {
                stringMakers_[h.strings()[i]->id] = hook;
            }
            for (std::size_t i = objects; i < h.objects().size(); ++i) {
                objectMakers_[h.objects()[i]->id] = hook;
            }
        };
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
            escaped(hook, "an exception of a type the host does not know");
        }
        throw Abandoned{};
    }

    void error(std::string text) {
        (statement_ != nullptr ? statement_->errors : session_.errors)
            .push_back("Error: " + std::move(text));
    }
    // The statement whose faults are judged from now on, or null.
    void during(StatementOutcome* statement) { statement_ = statement; }

    std::string maker(bool string, int id) const {
        const auto& makers = string ? stringMakers_ : objectMakers_;
        const auto found = makers.find(id);
        return found != makers.end() ? found->second : std::string();
    }

  private:
    void escaped(const std::string& hook, const std::string& what) {
        error(hook + " let an exception into the host: " + what);
    }

    DatabaseSession& session_;
    StatementOutcome* statement_ = nullptr;
    std::map<int, std::string> stringMakers_;
    std::map<int, std::string> objectMakers_;
};

std::string integerText(const void* value, int length, bool isSigned) {
    std::uint64_t bits = 0;
    std::memcpy(&bits, value, static_cast<std::size_t>(length));
    if (isSigned && length < 8 && (bits >> (8 * length - 1)) != 0) {
        bits |= ~std::uint64_t{0} << (8 * length);
    }
    return isSigned ? std::to_string(static_cast<std::int64_t>(bits)) : std::to_string(bits);
}

template <typename Float> std::string floatText(const void* value) {
    Float number;
    std::memcpy(&number, value, sizeof number);
    char text[64];
    const auto end = std::to_chars(text, text + sizeof text, number);
    return std::string(text, end.ptr);
}

enum class DateShape { Date, Time, TimeStamp };

// A date or time: 16-bit fields, read big-endian as the framework does.
std::string dateText(const void* value, DateShape shape) {
    const int fields = shape == DateShape::TimeStamp ? kTimeStampFields : kDateFields;
    const auto* bytes = static_cast<const unsigned char*>(value);
    unsigned part[6] = {};
    for (int i = 0; i < fields; ++i) {
        part[i] = static_cast<unsigned>(bytes[2 * i] << 8 | bytes[2 * i + 1]);
    }
    char text[64];
    if (shape == DateShape::Date) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u", part[0], part[1], part[2]);
    } else if (shape == DateShape::TimeStamp) {
        std::snprintf(text, sizeof text, "%04u-%02u-%02u %02u:%02u:%02u", part[0], part[1], part[2],
                      part[3], part[4], part[5]);
    } else {
        std::snprintf(text, sizeof text, "%02u:%02u:%02u", part[0], part[1], part[2]);
    }
    return text;
}

// Raw bytes: as text when every byte prints, else as x'hex'.
std::string bytesText(const void* value, int length) {
    const std::string bytes(static_cast<const char*>(value), static_cast<std::size_t>(length));
    if (std::all_of(bytes.begin(), bytes.end(), [](unsigned char c) { return c >= 0x20; })) {
        return bytes;
    }
    std::string text = "x'";
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", c);
        text += hex;
    }
    return text + "'";
}

// The fixed length of a field type's value, 0 for types of any length, -1
// for a number that is no field type.
int fixedLength(int type) {
    switch (type) {
    case kFieldByte:
    case kFieldBoolean:
    case kFieldInt8:
        return 1;
    case kFieldShort:
    case kFieldUInt16:
        return 2;
    case kFieldLong:
    case kFieldFloat:
    case kFieldInt32:
    case kFieldUInt32:
        return 4;
    case kFieldDouble:
    case kFieldCurrency:
    case kFieldInt64:
    case kFieldUInt64:
        return 8;
    case kFieldDate:
    case kFieldTime:
        return 6;
    case kFieldTimeStamp:
        return 12;
    case kFieldNull:
    case kFieldChar:
    case kFieldText:
    case kFieldDecimal:
    case kFieldBinary:
    case kFieldLongText:
    case kFieldLongBinary:
    case kFieldMacPICT:
    case kFieldREALstring:
    case kFieldUnknown:
        return 0;
    default:
        return -1;
    }
}

} // namespace

namespace {

// The string a variable the plug-in handed over holds, or null when it holds
// none the host made.
StringRecord* heldString(const void* variable) {
    HostString string = nullptr;
    std::memcpy(&string, variable, sizeof string);
    return string != nullptr ? host().findString(string) : nullptr;
}

std::string hexText(const std::string& bytes) {
    std::string text = "x'";
    for (unsigned char c : bytes) {
        char hex[8];
        std::snprintf(hex, sizeof hex, "%02X", c);
        text += hex;
    }
    return text + "'";
}

// A string read from a variable: its bytes, and a fault when the plug-in had
// let go of it already.
std::string heldText(const StringRecord& string, const void* variable, DecodedValue& out) {
    if (string.released && string.pluginReferences == 0) {
        HostString handle = nullptr;
        std::memcpy(&handle, variable, sizeof handle);
        out.fault = "handed over " + host().describe(handle) + " after the plug-in released it";
    }
    return string.bytes;
}

} // namespace

DecodedValue decodeFieldValue(void* value, int type, int length) {
    DecodedValue out;
    const int fixed = fixedLength(type);
    if (fixed < 0) {
        out.fault = "a value of type " + std::to_string(type) + ", which is no field type";
        out.text = "?";
        return out;
    }
    if (type == kFieldNull || value == nullptr) {
        return out;
    }
    // *(REALstring*)value is the string; *length says nothing.
    if (type == kFieldREALstring) {
        const StringRecord* string = heldString(value);
        HostString handle = nullptr;
        std::memcpy(&handle, value, sizeof handle);
        if (handle == nullptr) {
            return out;
        }
        if (string == nullptr) {
            out.fault = "a value of type 18 whose variable holds no string the host made";
            out.text = "?";
            return out;
        }
        out.text = heldText(*string, value, out);
        return out;
    }
    // Binary: *length bytes at value, or a variable holding a string when
    // *length is a pointer's size and it holds one.
    if (type == kFieldBinary || type == kFieldLongBinary) {
        if (length == static_cast<int>(sizeof(HostString))) {
            if (const StringRecord* string = heldString(value)) {
                out.form = kBinaryAsString;
                out.text = hexText(heldText(*string, value, out));
                return out;
            }
        }
        if (length < 0) {
            out.fault = "a " + fieldTypeName(type) + " value of length " + std::to_string(length);
            out.text = "?";
            return out;
        }
        out.form = kBinaryAsBytes;
        out.text =
            hexText(std::string(static_cast<const char*>(value), static_cast<std::size_t>(length)));
        return out;
    }
    if (fixed == 0 && host().findString(static_cast<HostString>(value)) != nullptr) {
        out.fault =
            "a " + fieldTypeName(type) + " value that is a string itself, where its bytes are read";
        out.text = host().findString(static_cast<HostString>(value))->bytes;
        return out;
    }
    if ((fixed != 0 && length != fixed) || length < 0) {
        out.fault = "a " + fieldTypeName(type) + " value of length " + std::to_string(length) +
                    (fixed != 0 ? ", which does not fit it (" + std::to_string(fixed) + ")" : "");
        out.text = "?";
        return out;
    }
    switch (type) {
    case kFieldByte:
    case kFieldUInt16:
    case kFieldUInt32:
    case kFieldUInt64:
        out.text = integerText(value, length, false);
        return out;
    case kFieldShort:
    case kFieldLong:
    case kFieldInt8:
    case kFieldInt32:
    case kFieldInt64:
        out.text = integerText(value, length, true);
        return out;
    case kFieldCurrency: {
        std::int64_t units = 0;
        std::memcpy(&units, value, sizeof units);
        char text[40];
        const std::uint64_t magnitude =
            units < 0 ? 0 - static_cast<std::uint64_t>(units) : static_cast<std::uint64_t>(units);
        std::snprintf(text, sizeof text, "%s%llu.%04llu", units < 0 ? "-" : "",
                      static_cast<unsigned long long>(magnitude / 10000),
                      static_cast<unsigned long long>(magnitude % 10000));
        out.text = text;
        return out;
    }
    case kFieldFloat:
        out.text = floatText<float>(value);
        return out;
    case kFieldDouble:
        out.text = floatText<double>(value);
        return out;
    case kFieldBoolean:
        out.text = *static_cast<const unsigned char*>(value) != 0 ? "true" : "false";
        return out;
    case kFieldDate:
        out.text = dateText(value, DateShape::Date);
        return out;
    case kFieldTime:
        out.text = dateText(value, DateShape::Time);
        return out;
    case kFieldTimeStamp:
        out.text = dateText(value, DateShape::TimeStamp);
        return out;
    case kFieldDecimal:
    case kFieldMacPICT:
    case kFieldUnknown:
        out.text = "<" + std::to_string(length) + " bytes>";
        return out;
    default:
        out.text = bytesText(value, length);
        return out;
    }
}

namespace {

// A string the plug-in handed over as a new reference: its bytes, and the
// host takes the reference over.
std::optional<std::string> takeString(HostString string) {
    if (string == nullptr) {
        return std::nullopt;
    }
    std::optional<std::string> bytes = stringBytes(string);
    host().adopt(string);
    return bytes;
}

struct Engine {
    const REALdbEngineDefinition* hooks = nullptr;
    dbDatabase* data = nullptr;
};

// The database's error, as the framework raises a DatabaseException with it;
// after an execute its text only when the code is not 0 (`always` false).
std::string lastError(Hooks& hooks, const Engine& engine, long* codeOut = nullptr,
                      bool always = true) {
    long code = 0;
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
    const HostConfig& config = host().config();
    return config.version >= kRowSetHostVersion &&
           config.missing.count("NewRowSetFromDBCursor") == 0;
}

// Whether the entry points that make cursors were let down in this run: a
// nil cursor with error code 0 is then no fault of the plug-in's.
bool cursorMakersFaulted() {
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
};

// A value as the host holds it for a Variant: numbers as numbers, the rest
// (dates and times as their SQL text, a blob as its bytes) as strings.
PropertyValue variantValue(const CallValue& value) {
    PropertyValue held;
    if (value.kind == "int") {
        held.kind = PropertyValue::Kind::Integer;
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

HostObject makeVariant(const CallValue& value) {
    SubstituteHost& h = host();
    HostObject variant = h.newObject("Variant", 0);
    ObjectRecord* record = h.findObject(variant);
    record->variant = variantValue(value);
    record->hostHolds = true;
    return variant;
}

// A ParamArray of Variants, a nil element for null.
HostObject makeParams(const std::vector<CallValue>& values, MadeValues& made) {
    SubstituteHost& h = host();
    made.array = h.makeArray(kObjectArrayElementType, static_cast<std::int64_t>(values.size()) - 1);
    ObjectRecord* array = h.findObject(made.array);
    for (std::size_t i = 0; i < values.size(); ++i) {
        PropertyValue element;
        element.kind = PropertyValue::Kind::Object;
        if (values[i].kind == "null") {
            element.isNil = true;
        } else {
            element.object = makeVariant(values[i]);
            made.variants.push_back(element.object);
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
    made = MadeValues{};
}

// The field type a value of an added or edited row has, as text travels.
std::int32_t valueFieldType(const CallValue& value) {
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
    long position = -1; // -1 before the first row, count after the last
    long count = -1;    // the rows the walk found
    bool editing = false;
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
    SessionRunner(Hooks& hooks, const Engine& engine, DatabaseSession& session)
        : hooks_(hooks), engine_(engine), e_(*engine.hooks), session_(session) {}

    void run(const SqlStatement& call, StatementOutcome& outcome) {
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
        closeRows();
        if (statement_ != nullptr) {
            host().destroy(statement_);
            statement_ = nullptr;
        }
    }

  private:
    StatementOutcome& out() { return *now_; }

    // After a hook that can fail: the error, as the framework raises it.
    bool failed(const std::string& xojoCall) {
        long code = 0;
        const std::string error = lastError(hooks_, engine_, &code, false);
        if (code == 0) {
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
        const bool newer = rowSetHost();
        MadeValues made;
        if (execute) {
            if (newer && e_.ExecuteSQL != nullptr) {
                out().via = "ExecuteSQL";
                HostObject params = makeParams(call.params, made);
                hooks_.run("ExecuteSQL", [&] { e_.ExecuteSQL(engine_.data, sql, params); });
                letGo(made, out());
            } else if (e_.directSQLExecute != nullptr) {
                out().via = "directSQLExecute";
                hooks_.run("directSQLExecute", [&] { e_.directSQLExecute(engine_.data, sql); });
            } else {
                hooks_.error("the engine sets no hook this host executes a statement with");
                return;
            }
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
            if (!failed(xojoCall) && !cursorMakersFaulted()) {
                hooks_.error(out().via + " answered a nil cursor with error code 0");
            }
            return;
        }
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
        closeRows();
        rows_.object = cursorObject;
        rows_.d = &found->second.definition->copy;
        rows_.cursor = found->second.cursor;
        walk();
    }

    Row readRow() {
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
        bool more = nextRow();
        const int columns = columnCount();
        if (d.cursorColumnCount == nullptr) {
            hooks_.error("the cursor definition sets no cursorColumnCount");
        } else if (columns < 0) {
            hooks_.error("cursorColumnCount answered " + std::to_string(columns));
        }
        rows_.columns = std::max(columns, 0);
        o.walked = true;
        o.columnNames = columnNames(hooks_, d, rows_.cursor, rows_.columns);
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
            if (o.rows.size() < kRowsKept) {
                o.rows.push_back(std::move(row));
            } else {
                ++o.rowsNotKept;
            }
            more = nextRow();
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
        if (d.cursorPrevRow == nullptr || o.rowsNotKept != 0 || rows_.count == 0) {
            return;
        }
        // Backwards from after the last row: each row again, last first.
        for (long i = rows_.count - 1; i >= 0; --i) {
            hooks_.run("cursorPrevRow", [&] { d.cursorPrevRow(rows_.cursor); });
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
        if (rows_.object == nullptr) {
            out().error = "there is no RowSet: no SelectSQL before it answered one";
            out().raised = verb + " raised a NilObjectException";
            return;
        }
        const REALdbCursorDefinition& d = *rows_.d;
        out().via = "";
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
            move(d.cursorPrevRow, "cursorPrevRow", std::max(rows_.position - 1, -1L));
        } else if (verb == "MoveToFirstRow") {
            move(d.cursorFirstRow, "cursorFirstRow", rows_.count == 0 ? -1 : 0);
        } else if (verb == "MoveToLastRow") {
            move(d.cursorLastRow, "cursorLastRow", rows_.count - 1);
        } else if (verb == "BeforeFirstRow" || verb == "AfterLastRow") {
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
            --rows_.count;
            landed();
        } else if (verb == "Close") {
            out().via = "closeCursor";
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
        if (!rows_.editing) {
            out().notes.push_back("SaveRow without EditRow before it");
        }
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
        answered(cursorObject, verb);
        static const std::map<std::string, std::vector<std::string>> conventional = {
            {"Tables", {"TableName"}},
            {"TableColumns", {"ColumnName", "FieldType", "IsPrimary", "NotNull", "Length"}},
            {"TableIndexes", {"IndexName"}}};
        const std::vector<std::string>& names = conventional.at(verb);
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
        statementClass_ = record->className;
        out().answers.push_back("a " + statementClass_);
    }

    // The statement class's method of that name whose parameters fit.
    const MethodSnapshot* statementMethod(const std::string& name, std::size_t count,
                                          std::optional<XojoDeclaration>& declaration) {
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
        SubstituteHost& h = host();
        if (statement_ == nullptr) {
            out().error = "there is no prepared statement: no Prepare before it answered one";
            out().raised = verb + " raised a NilObjectException";
            return;
        }
        const std::string name = verb.rfind("Prepared.", 0) == 0 ? verb.substr(9) : verb;
        std::optional<XojoDeclaration> declaration;
        const MethodSnapshot* method =
            statementMethod(name, name.rfind("Bind", 0) == 0 ? 2 : 1, declaration);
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
        if (name == "Bind") {
            HostObject variant =
                call.params.at(0).kind == "null" ? nullptr : makeVariant(call.params.at(0));
            if (variant != nullptr) {
                made.variants.push_back(variant);
            }
            const auto index =
                static_cast<HostInteger>(std::strtoll(call.argument.c_str(), nullptr, 10));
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
        static_cast<void>(h);
    }

    Hooks& hooks_;
    const Engine& engine_;
    const REALdbEngineDefinition& e_;
    DatabaseSession& session_;
    StatementOutcome* now_ = nullptr;
    CurrentRowSet rows_;
    HostObject statement_ = nullptr;
    std::string statementClass_;
};

// The settings of --db-setting: through the class's own setter where it
// declares a property of the name, else on the database object.
void applySettings(Hooks& hooks, DatabaseSession& session, HostObject self) {
    for (const auto& [name, value] : host().config().databaseSettings) {
        const PropertySnapshot* property = declaredProperty(session.className, name);
        HostString text = host().makeString(value);
        if (property != nullptr && property->setter != nullptr &&
            property->setter != StandardAccessor) {
            using Setter = void (*)(HostObject, HostInteger, HostString);
            hooks.run("the " + name + " setter",
                      [&] { reinterpret_cast<Setter>(property->setter)(self, 0, text); });
            session.notes.push_back(name + " set through the class's own setter");
        } else if (property != nullptr && property->setter == StandardAccessor) {
            host().storeField(self, property->dataOffset, text);
            session.notes.push_back(name + " set in the class's stored property");
        } else {
            databaseRegistry().settings[self][name] = value;
            session.notes.push_back(name + " set on the database object");
        }
    }
}

void connectAndRun(Hooks& hooks, DatabaseSession& session, HostObject self,
                   const std::vector<SqlStatement>& statements, Engine& engine) {
    applySettings(hooks, session, self);
    const MethodSnapshot* connect = connectMethod(session.className);
    bool answered = true;
    if (connect != nullptr) {
        using Connect = HostBool (*)(HostObject);
        answered = hooks.run(
            "Connect", [&] { return reinterpret_cast<Connect>(connect->function)(self) != 0; });
    }
    const auto& bound = databaseRegistry().databases;
    const auto binding = bound.find(self);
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
    // The --sql-reset statements first, then the calls in order.
    std::vector<SqlStatement> ordered;
    std::copy_if(statements.begin(), statements.end(), std::back_inserter(ordered),
                 [](const SqlStatement& call) { return call.reset; });
    std::copy_if(statements.begin(), statements.end(), std::back_inserter(ordered),
                 [](const SqlStatement& call) { return !call.reset; });
    session.statements.reserve(ordered.size());
    SessionRunner runner(hooks, engine, session);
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

std::string fieldTypeName(int type) {
    if (type >= 0 && static_cast<std::size_t>(type) < std::size(kFieldTypeNames)) {
        return kFieldTypeNames[type];
    }
    return type == kFieldUnknown ? "Unknown" : "type " + std::to_string(type);
}

std::vector<std::string> databaseProblems(const std::vector<DatabaseSession>& sessions) {
    std::size_t ended = 0;
    std::size_t errors = 0;
    std::size_t rejected = 0;
    std::size_t unconnected = 0;
    for (const DatabaseSession& s : sessions) {
        ended += s.ended.empty() ? 0 : 1;
        unconnected += s.ended.empty() && !s.connected ? 1 : 0;
        errors += s.errors.size();
        for (const StatementOutcome& o : s.statements) {
            errors += o.errors.size();
            rejected += o.error && !o.statement.reset ? 1 : 0;
        }
    }
    std::vector<std::string> problems;
    const auto problem = [&](std::size_t count, const char* singular, const char* plural) {
        if (count != 0) {
            problems.push_back(std::to_string(count) + " " + (count == 1 ? singular : plural));
        }
    };
    problem(ended, "database session ended early", "database sessions ended early");
    problem(unconnected, "database not connected", "databases not connected");
    problem(errors, "database fault", "database faults");
    problem(rejected, "statement rejected", "statements rejected");
    return problems;
}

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
    const std::vector<std::string> unreleasedBefore = h.unreleased();
    const std::size_t taskLinesBefore = databaseRegistry().taskLines.size();
    Hooks hooks(session);
    DiagnosticCapture quiet;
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
    const std::set<std::string> before(unreleasedBefore.begin(), unreleasedBefore.end());
    // Each reference left, named by the hook it was made in: "string#12 ..."
    // and "object#3 ..." alike.
    for (const std::string& line : h.unreleased()) {
        if (before.count(line) == 0) {
            const std::string made = hooks.maker(
                line.rfind("string#", 0) == 0, std::atoi(line.c_str() + std::size("string#") - 1));
            session.unreleased.push_back(line + (made.empty() ? "" : ", made in " + made));
        }
    }
    return session;
}

nlohmann::json toJson(const DatabaseSession& s) {
    nlohmann::json statements = nlohmann::json::array();
    for (const StatementOutcome& o : s.statements) {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& row : o.rows) {
            nlohmann::json values = nlohmann::json::array();
            for (const auto& value : row) {
                values.push_back(value ? nlohmann::json(*value) : nlohmann::json());
            }
            rows.push_back(values);
        }
        nlohmann::json columns = nlohmann::json::array();
        for (std::size_t i = 0; i < o.columnNames.size(); ++i) {
            columns.push_back({{"name", o.columnNames[i]},
                               {"type", i < o.columnTypes.size() ? o.columnTypes[i] : "?"}});
        }
        nlohmann::json params = nlohmann::json::array();
        for (const CallValue& value : o.statement.params) {
            params.push_back(valueText(value));
        }
        nlohmann::json addColumns = nlohmann::json::array();
        for (const auto& [name, value] : o.statement.columns) {
            addColumns.push_back({{"name", name}, {"value", valueText(value)}});
        }
        nlohmann::json out = {{"sql", o.statement.text},
                              {"execute", o.statement.execute},
                              {"call", verbOf(o.statement)},
                              {"line", o.statement.line},
                              {"params", params},
                              {"addColumns", addColumns},
                              {"argument", o.statement.argument},
                              {"reset", o.statement.reset},
                              {"via", o.via},
                              {"walked", o.walked},
                              {"columns", columns},
                              {"rows", rows},
                              {"rowsNotKept", o.rowsNotKept},
                              {"answers", o.answers},
                              {"notes", o.notes},
                              {"raised", o.raised},
                              {"errors", o.errors}};
        out["error"] = o.error ? nlohmann::json(*o.error) : nlohmann::json();
        statements.push_back(out);
    }
    return {
        {"class", s.className},       {"connection", s.connection}, {"connected", s.connected},
        {"notes", s.notes},           {"statements", statements},   {"errors", s.errors},
        {"unreleased", s.unreleased}, {"misuse", s.misuse},         {"misuseKinds", s.misuseKinds},
        {"ended", s.ended},           {"passedBack", s.passedBack}};
}

DatabaseSession databaseSessionFromJson(const nlohmann::json& json) {
    DatabaseSession s;
    const auto strings = [&](const char* key) {
        return json.contains(key) ? json[key].get<std::vector<std::string>>()
                                  : std::vector<std::string>{};
    };
    s.className = json.value("class", "");
    s.connection = json.value("connection", "");
    s.connected = json.value("connected", false);
    s.notes = strings("notes");
    s.errors = strings("errors");
    s.unreleased = strings("unreleased");
    s.misuse = strings("misuse");
    s.misuseKinds = json.value("misuseKinds", std::vector<Misuse>{});
    s.ended = json.value("ended", "");
    s.passedBack = json.value("passedBack", "");
    if (json.contains("statements")) {
        for (const nlohmann::json& item : json["statements"]) {
            StatementOutcome o;
            o.statement.text = item.value("sql", "");
            o.statement.execute = item.value("execute", false);
            o.statement.verb = item.value("call", "");
            o.statement.line = item.value("line", std::size_t{0});
            o.statement.argument = item.value("argument", "");
            o.statement.reset = item.value("reset", false);
            std::string ignored;
            for (const std::string& text : item.value("params", std::vector<std::string>{})) {
                if (std::optional<CallValue> value = parseCallValue(text, ignored)) {
                    o.statement.params.push_back(*value);
                }
            }
            if (item.contains("addColumns")) {
                for (const nlohmann::json& column : item["addColumns"]) {
                    if (std::optional<CallValue> value =
                            parseCallValue(column.value("value", ""), ignored)) {
                        o.statement.columns.emplace_back(column.value("name", ""), *value);
                    }
                }
            }
            o.answers = item.value("answers", std::vector<std::string>{});
            o.notes = item.value("notes", std::vector<std::string>{});
            o.raised = item.value("raised", "");
            o.via = item.value("via", "");
            o.walked = item.value("walked", false);
            o.rowsNotKept = item.value("rowsNotKept", std::size_t{0});
            o.errors = item.value("errors", std::vector<std::string>{});
            for (const nlohmann::json& column : item["columns"]) {
                o.columnNames.push_back(column.value("name", ""));
                o.columnTypes.push_back(column.value("type", "?"));
            }
            for (const nlohmann::json& row : item["rows"]) {
                std::vector<std::optional<std::string>> values;
                for (const nlohmann::json& value : row) {
                    values.push_back(value.is_null() ? std::nullopt
                                                     : std::optional(value.get<std::string>()));
                }
                o.rows.push_back(std::move(values));
            }
            if (item.contains("error") && item["error"].is_string()) {
                o.error = item["error"].get<std::string>();
            }
            s.statements.push_back(std::move(o));
        }
    }
    return s;
}

namespace {

void sessionsFrom(const std::vector<DatabaseClass>& classes,
                  const std::vector<SqlStatement>& statements, std::size_t from, Channel channel,
                  int settleMilliseconds) {
    ContainedWriter writer(channel, settleMilliseconds);
    host().config().onLookup = writer.lookupHook();
    for (std::size_t i = from; i < classes.size(); ++i) {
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
    work.inChild = [&](std::size_t from, Channel channel) {
        runDatabaseWorker(setup, statements, from, channel);
    };
    work.command = setup.command;
    work.command.insert(work.command.end(), {"--worker", "database"});
    const std::vector<ContainedResult> results =
        runContained(work, classes.size(), setup.caseTimeout);
    std::vector<DatabaseSession> sessions;
    for (std::size_t i = 0; i < classes.size(); ++i) {
        DatabaseSession session;
        if (results[i].ended()) {
            session.className = classes[i].name;
            session.ended = results[i].endText(setup.caseTimeout);
        } else {
            session = databaseSessionFromJson(results[i].result);
        }
        sessions.push_back(std::move(session));
    }
    return sessions;
}

int runDatabaseWorker(const RunSetup& setup, const std::vector<SqlStatement>& statements,
                      std::size_t from, Channel channel) {
    const std::unique_ptr<PluginLibrary> library = startWorkerLibrary(setup);
    if (library == nullptr) {
        return 2;
    }
    std::vector<ClassSnapshot> classes;
    for (const RegisteredClass& registered : host().registered()) {
        classes.push_back(registered.snapshot);
    }
    sessionsFrom(databaseListing(classes).classes, statements, from, channel,
                 setup.settleMilliseconds);
    return 0;
}

} // namespace zqvhost
