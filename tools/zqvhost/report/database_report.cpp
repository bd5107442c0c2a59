/*
 * Turns what is known of a plug-in's database side into report text and JSON, and sums up what
 * went wrong in its sessions. In the text, each statement goes out as a title, an outcome line or
 * a table, and then its notes and errors. Table values pass through cell(), which makes them
 * printable and cuts them, before the column widths are measured. The JSON takes the values uncut.
 * The functions share no state, so they can be called in any order.
 */
#include "tools/zqvhost/report/database_report.h"

#include "tools/zqvhost/report/call_report.h"

#include <algorithm>
#include <cstdio>

namespace zqvhost {

namespace {

std::string joined(const std::vector<std::string>& items) {
    std::string text;
    for (const std::string& item : items) {
        // The separator hangs on the text so far, not on the position: {"a", "b"} gives "a, b",
        // while an empty first item adds nothing, and neither does the separator after it.
        text += (text.empty() ? "" : ", ") + item;
    }
    return text;
}

std::string hooksText(const std::vector<std::string>& hooks) {
    return hooks.empty() ? "no hook set" : "hooks: " + joined(hooks);
}

std::string hexByte(unsigned value) {
    char text[16];
    // No padding and no cut to one byte: 10 gives "0xa" and 500 gives "0x1f4". The buffer has room
    // for the prefix, the eight digits of a 32-bit value and the terminator.
    std::snprintf(text, sizeof text, "0x%x", value);
    return text;
}

// Counts characters as UTF-8 does, so that cut cells stay aligned.
std::size_t width(const std::string& text) {
    // Bytes of the form 10xxxxxx continue a character, so each byte that is not one of them starts
    // a new one: "é" is two bytes, 0xC3 0xA9, and counts as 1.
    return static_cast<std::size_t>(std::count_if(
        text.begin(), text.end(), [](unsigned char c) { return (c & 0xC0) != 0x80; }));
}

// Printable, one line, no wider than a cell: cut with "..." at the end.
std::string cell(const std::optional<std::string>& value) {
    // An absent value reads "nil", which keeps it apart from an empty string, shown as an empty
    // cell.
    if (!value) {
        return "nil";
    }
    std::string text;
    // The byte must be unsigned here: as a signed char, the bytes of a non-ASCII character would
    // be negative, pass the test for below 0x20 and turn into dots. Line breaks and tabs do become
    // dots, so a row stays on one line.
    for (unsigned char c : *value) {
        text += c < 0x20 || c == 0x7F ? '.' : static_cast<char>(c);
    }
    // Exactly 24 characters still fit whole; 25 are cut to 21 and the three dots, which makes 24
    // again.
    if (width(text) <= kTableCellWidth) {
        return text;
    }
    std::string cut;
    std::size_t shown = 0;
    for (unsigned char c : text) {
        // Only a byte that starts a character is counted, and the loop stops at the start of the
        // 22nd. The continuation bytes of the 21st have been copied by then, so the cut never
        // splits a character.
        if ((c & 0xC0) != 0x80 && ++shown > kTableCellWidth - 3) {
            break;
        }
        cut += static_cast<char>(c);
    }
    return cut + "...";
}

std::string padded(const std::string& text, std::size_t to) {
    // The test comes before the subtraction because both sides are unsigned: a text wider than the
    // column would otherwise wrap round to a huge number of spaces.
    return text + std::string(to > width(text) ? to - width(text) : 0, ' ');
}

// A call as its session line shows it, its SQL in quotes.
std::string callLine(const SqlStatement& call) {
    const std::string verb = verbOf(call);
    // Only these three verbs take this form, with the SQL quoted and each parameter after " | "; a
    // call with any other verb is worded by callText().
    if (verb == "SelectSQL" || verb == "ExecuteSQL" || verb == "Prepare") {
        std::string text = verb + " " + zqvhost::quoted(call.text);
        for (const CallValue& value : call.params) {
            text += " | " + valueText(value);
        }
        return text;
    }
    return callText(call);
}

// Lays out a statement's rows in two passes: the first renders the cells and finds the widest in
// each column, the second pads to those widths. The rows can't be written as they are read, since
// a later one may widen a column.
std::string table(const StatementOutcome& o) {
    std::vector<std::string> header;
    for (std::size_t i = 0; i < o.columnNames.size(); ++i) {
        header.push_back(o.columnNames[i] + " (" +
                         (i < o.columnTypes.size() ? o.columnTypes[i] : "?") + ")");
    }
    std::vector<std::vector<std::string>> cells;
    std::vector<std::size_t> widths;
    for (const std::string& name : header) {
        widths.push_back(width(name));
    }
    for (const auto& row : o.rows) {
        cells.emplace_back();
        for (std::size_t i = 0; i < row.size(); ++i) {
            cells.back().push_back(cell(row[i]));
            // A row may hold more values than there are headings. The extra ones have no entry in
            // widths, so they are printed but neither measured nor padded.
            if (i < widths.size()) {
                widths[i] = std::max(widths[i], width(cells.back().back()));
            }
        }
    }
    const auto line = [&](const std::vector<std::string>& items) {
        std::string text = "    ";
        for (std::size_t i = 0; i < items.size(); ++i) {
            const bool last = i + 1 == items.size();
            // The last item is not padded, so that lines don't end in spaces.
            text += (i == 0 ? "" : " | ") +
                    (last ? items[i] : padded(items[i], i < widths.size() ? widths[i] : 0));
        }
        return text + "\n";
    };
    std::string text = header.empty() ? "    (no columns)\n" : line(header);
    if (!header.empty()) {
        std::string rule = "    ";
        for (std::size_t i = 0; i < widths.size(); ++i) {
            // "-+-" is as wide as the " | " between cells, so the crossings fall under the bars:
            // widths 2 and 3 give "---+----".
            rule += (i == 0 ? "" : "-+-") + std::string(widths[i], '-');
        }
        text += rule + "\n";
    }
    for (const auto& row : cells) {
        text += line(row);
    }
    // The total includes the rows that were counted but not kept: 100 kept and 20 not give "120
    // rows, the first 100 shown".
    const std::size_t rows = o.rows.size() + o.rowsNotKept;
    return text + "    " + std::to_string(rows) + (rows == 1 ? " row" : " rows") +
           (o.rowsNotKept != 0 ? ", the first " + std::to_string(o.rows.size()) + " shown" : "") +
           "\n";
}

} // namespace

std::string statementTitle(const StatementOutcome& o) {
    return (o.statement.line != 0 ? "line " + std::to_string(o.statement.line) + ": "
                                  : std::string(o.statement.reset ? "reset: " : "")) +
           callLine(o.statement);
}

std::string databaseListingText(const DatabaseListing& listing) {
    // The classes that inherit Database are a database plug-in's: listed
    // with its engines and cursors.
    if (listing.empty()) {
        return "";
    }
    std::string text = "\n";
    for (const REALdbEngineDefinition& engine : listing.engines) {
        std::string flags;
        const std::vector<std::string> named = engineFlagNames(engine.flags1);
        if (!named.empty()) {
            flags += ", flags " + joined(named);
        }
        // The two are shown together as soon as either is set: flags2 of 0 and flags3 of 16 give
        // ", flags2 0x0, flags3 0x10".
        if (engine.flags2 != 0 || engine.flags3 != 0) {
            flags += ", flags2 " + hexByte(engine.flags2) + ", flags3 " + hexByte(engine.flags3);
        }
        text += "Database engine  ' version " + std::to_string(engine.version) + flags + ", " +
                hooksText(engineHooksSet(engine)) + "\n";
    }
    for (const REALdbCursorDefinition& cursor : listing.cursors) {
        text += "Database cursor  ' version " + std::to_string(cursor.version) + ", " +
                hooksText(cursorHooksSet(cursor)) + "\n";
    }
    if (listing.tables != 0) {
        text += "Database tables registered: " + std::to_string(listing.tables) + "\n";
    }
    for (const DatabaseClass& each : listing.classes) {
        text += "Database class " + each.name + "  ' " +
                (each.hasConnect ? "connects with Connect() as Boolean" : "no Connect method") +
                "\n";
    }
    return text;
}

// Writes one block for each session, in order. The parts of a statement are tested separately, so
// one that was walked and also failed shows both its error and its table.
std::string databaseSessionsText(const std::vector<DatabaseSession>& sessions) {
    std::string text;
    for (const DatabaseSession& s : sessions) {
        // A session that ended early shows how it ended, in brackets, in place of its connection.
        text += "\nDatabase " + s.className + ": " +
                (s.ended.empty() ? s.connection : "[" + s.ended + "]") + "\n";
        for (const std::string& note : s.notes) {
            text += "  " + note + "\n";
        }
        for (const StatementOutcome& o : s.statements) {
            text += "  " + statementTitle(o) + (o.via.empty() ? "" : "  ' through " + o.via) + "\n";
            // With no exception named in raised, the error is introduced as "rejected".
            if (o.error) {
                text +=
                    "    " + (o.raised.empty() ? "rejected" : o.raised) + ": " + *o.error + "\n";
            }
            if (o.walked) {
                text += table(o);
            }
            for (const std::string& answer : o.answers) {
                text += "    " + answer + "\n";
            }
            // "done" is for a statement that left nothing else to show. Notes don't count as an
            // outcome: a statement with only a note prints "done" and then the note.
            if (!o.error && !o.walked && o.answers.empty() && o.errors.empty()) {
                text += "    done\n";
            }
            for (const std::string& note : o.notes) {
                text += "    note: " + note + "\n";
            }
            for (const std::string& error : o.errors) {
                text += "    " + error + "\n";
            }
        }
        if (!s.passedBack.empty()) {
            text += "  host exception passed back: " + s.passedBack + "\n";
        }
        for (const std::string& error : s.errors) {
            text += "  " + error + "\n";
        }
    }
    return text;
}

nlohmann::json toJson(const DatabaseListing& listing) {
    nlohmann::json engines = nlohmann::json::array();
    for (const REALdbEngineDefinition& engine : listing.engines) {
        // The raw flags1 goes out beside its names, so the number is there even where a bit has no
        // name.
        engines.push_back({{"version", engine.version},
                           {"flags1", engine.flags1},
                           {"flagNames", engineFlagNames(engine.flags1)},
                           {"flags2", engine.flags2},
                           {"flags3", engine.flags3},
                           {"hooks", engineHooksSet(engine)}});
    }
    nlohmann::json cursors = nlohmann::json::array();
    for (const REALdbCursorDefinition& cursor : listing.cursors) {
        cursors.push_back({{"version", cursor.version}, {"hooks", cursorHooksSet(cursor)}});
    }
    nlohmann::json classes = nlohmann::json::array();
    for (const DatabaseClass& each : listing.classes) {
        classes.push_back({{"name", each.name}, {"connect", each.hasConnect}});
    }
    return {{"engines", engines},
            {"cursors", cursors},
            {"tables", listing.tables},
            {"classes", classes}};
}

nlohmann::json toJson(const std::vector<DatabaseSession>& sessions) {
    nlohmann::json out = nlohmann::json::array();
    for (const DatabaseSession& session : sessions) {
        // The overload for a single session builds the object, and its raw "record" is then
        // replaced by readable lines of references and misuse. Those are made from session.record
        // itself, so dropping the key from the JSON loses nothing they need.
        nlohmann::json item = toJson(session);
        item.erase("record");
        item["unreleased"] = referenceLines(session.record.leftUnreleased());
        item["misuse"] = misuseLines(session.record.misuse);
        nlohmann::json kinds = nlohmann::json::array();
        // One kind for each recorded misuse, in the record's order and with repeats kept.
        for (const MisuseSeen& misuse : session.record.misuse) {
            kinds.push_back(misuse.kind);
        }
        item["misuseKinds"] = kinds;
        out.push_back(std::move(item));
    }
    return out;
}

// Counts over all sessions first and words the result afterwards, so each kind of problem gives at
// most one entry however many sessions had it.
std::vector<std::string> databaseProblems(const std::vector<DatabaseSession>& sessions) {
    std::size_t ended = 0;
    std::size_t errors = 0;
    std::size_t rejected = 0;
    std::size_t unconnected = 0;
    for (const DatabaseSession& s : sessions) {
        ended += s.ended.empty() ? 0 : 1;
        // A session that ended early is not also counted as unconnected: with ended set and
        // connected false it adds 1 to the first count and 0 to this one. Its faults and rejected
        // statements still count below.
        unconnected += s.ended.empty() && !s.connected ? 1 : 0;
        errors += s.errors.size();
        for (const StatementOutcome& o : s.statements) {
            errors += o.errors.size();
            // A rejected reset is left out of this count, though its error still shows in the
            // text. The errors list on the line above is counted for resets too.
            rejected += o.error && !o.statement.reset ? 1 : 0;
        }
    }
    std::vector<std::string> problems;
    // A count of zero adds no entry, so an empty result means that nothing went wrong. The order
    // of the calls below is the order in which the problems are listed.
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

} // namespace zqvhost
