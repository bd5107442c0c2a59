/*
 * Turns a DatabaseSession into one JSON object and rebuilds an equivalent session from it. The two
 * functions share no state, only their key names, so a key added or renamed in one must change in
 * the other. Call values cross as text, written by valueText and read by parseCallValue, while the
 * host record goes through its own pair of functions. The session's asked list has no key here,
 * since it is what the parent itself heard.
 */
#include "tools/zqvhost/run/database_session.h"

// A session as a child hands it to its parent, and back.
namespace zqvhost {

nlohmann::json toJson(const DatabaseSession& s) {
    nlohmann::json statements = nlohmann::json::array();
    for (const StatementOutcome& o : s.statements) {
        nlohmann::json rows = nlohmann::json::array();
        for (const auto& row : o.rows) {
            nlohmann::json values = nlohmann::json::array();
            for (const auto& value : row) {
                // Nil becomes JSON null, so it stays apart from an empty string: a row of nil, ""
                // and "7" goes out as [null, "", "7"].
                values.push_back(value ? nlohmann::json(*value) : nlohmann::json());
            }
            rows.push_back(values);
        }
        nlohmann::json columns = nlohmann::json::array();
        for (std::size_t i = 0; i < o.columnNames.size(); ++i) {
            // The names set the number of columns. With names "id" and "name" but the single type
            // "Integer", the second column goes out with type "?".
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
        // The key "call" holds what verbOf answers, not the verb field itself, and the reader
        // stores that answer as the verb.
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
        // Null stands for a statement that was not rejected, so an error with empty text still
        // counts as an error.
        out["error"] = o.error ? nlohmann::json(*o.error) : nlohmann::json();
        statements.push_back(out);
    }
    return {
        {"class", s.className},       {"connection", s.connection}, {"connected", s.connected},
        {"notes", s.notes},           {"statements", statements},   {"errors", s.errors},
        {"record", toJson(s.record)}, {"ended", s.ended},           {"passedBack", s.passedBack}};
}

DatabaseSession databaseSessionFromJson(const nlohmann::json& json) {
    DatabaseSession s;
    // The key is looked for first because operator[] on a const JSON object needs the key to
    // exist; an absent list reads as empty.
    const auto strings = [&](const char* key) {
        return json.contains(key) ? json[key].get<std::vector<std::string>>()
                                  : std::vector<std::string>{};
    };
    s.className = json.value("class", "");
    s.connection = json.value("connection", "");
    s.connected = json.value("connected", false);
    s.notes = strings("notes");
    s.errors = strings("errors");
    // The one key required at this level: at() throws when it is absent, where the others fall
    // back to a default.
    s.record = callRecordFromJson(json.at("record"));
    s.ended = json.value("ended", "");
    s.passedBack = json.value("passedBack", "");
    if (json.contains("statements")) {
        for (const nlohmann::json& item : json["statements"]) {
            StatementOutcome o;
            o.statement.text = item.value("sql", "");
            o.statement.execute = item.value("execute", false);
            o.statement.verb = item.value("call", "");
            // The default's type decides the type value() returns, so a plain 0 would read the
            // line as an int.
            o.statement.line = item.value("line", std::size_t{0});
            o.statement.argument = item.value("argument", "");
            o.statement.reset = item.value("reset", false);
            std::string ignored;
            for (const std::string& text : item.value("params", std::vector<std::string>{})) {
                // A text that does not parse adds no parameter, and its message is dropped; the
                // parameters after it then move up one place.
                if (std::optional<CallValue> value = parseCallValue(text, ignored)) {
                    o.statement.params.push_back(*value);
                }
            }
            if (item.contains("addColumns")) {
                for (const nlohmann::json& column : item["addColumns"]) {
                    // Name and value stand or fall together: a value that does not parse leaves
                    // out the whole column.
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
            // Both "columns" and "rows" must be present, as they are read without a default;
            // toJson writes them for every statement, as empty arrays when there is nothing to
            // list. Names and types come back equally long.
            for (const nlohmann::json& column : item["columns"]) {
                o.columnNames.push_back(column.value("name", ""));
                o.columnTypes.push_back(column.value("type", "?"));
            }
            for (const nlohmann::json& row : item["rows"]) {
                std::vector<std::optional<std::string>> values;
                for (const nlohmann::json& value : row) {
                    // Any value other than null must be a JSON string, or get throws.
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

} // namespace zqvhost
