/*
 * Turns the text of a notes file into HelpNotes and checks the result against what the library
 * registered. The text is read line by line, and the first fault ends the reading with a message.
 * The keys of the member notes are then looked up in a set built from the registered members. Both
 * sides build their keys with memberKey, so a note matches only when kind, class and declaration
 * agree byte for byte.
 */
#include "tools/zqvhost/report/help_notes.h"

#include <algorithm>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>

namespace zqvhost {

std::string memberKey(std::string_view kind, std::string_view recordName,
                      std::string_view declaration) {
    // Fields that parseHelpNotes passes in were split at tabs and hold none, so readHelpNotes can
    // cut a key back into its parts at the first two tabs.
    return std::string(kind) + '\t' + std::string(recordName) + '\t' + std::string(declaration);
}

std::optional<std::string> parseHelpNotes(std::string_view text, HelpNotes& notes) {
    std::size_t number = 0;
    while (!text.empty()) {
        // Counted before empty and '#' lines are skipped, so the number in a message is the line's
        // place in the file.
        ++number;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline gives npos, and npos + 1 would wrap to 0, remove nothing
        // and keep the loop running forever.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty() || line.front() == '#') {
            continue;
        }
        std::vector<std::string_view> fields;
        // A line with n tabs gives n + 1 fields, empty ones included: "install" followed by a tab
        // gives "install" and "", which the check for an empty sentence then refuses.
        for (std::size_t tab = line.find('\t');; tab = line.find('\t')) {
            fields.push_back(line.substr(0, tab));
            if (tab == std::string_view::npos) {
                break;
            }
            line.remove_prefix(tab + 1);
        }
        const std::string where = "line " + std::to_string(number) + ": ";
        if (fields.front() == "install") {
            if (fields.size() != 2 || fields[1].empty()) {
                return where + "an install note is \"install<TAB>SENTENCE\"";
            }
            notes.install.emplace_back(fields[1]);
            continue;
        }
        if (std::none_of(std::begin(kNoteKinds), std::end(kNoteKinds),
                         [&](const char* kind) { return fields.front() == kind; })) {
            return where + "\"" + std::string(fields.front()) +
                   "\" is no kind of note (property, method, shared property, shared method, "
                   "event, constant or install)";
        }
        if (fields.size() != 4 || fields[1].empty() || fields[2].empty() || fields[3].empty()) {
            return where + "a member's note is \"KIND<TAB>CLASS<TAB>DECLARATION<TAB>SENTENCE\"";
        }
        // emplace leaves an existing entry as it is and reports false, so a duplicate is found
        // without a separate lookup.
        if (!notes.members.emplace(memberKey(fields[0], fields[1], fields[2]), fields[3]).second) {
            return where + "a second note on " + std::string(fields[1]) + " " +
                   std::string(fields[0]) + " \"" + std::string(fields[2]) + "\"";
        }
    }
    return std::nullopt;
}

std::optional<std::string> readHelpNotes(const std::string& path, const Registered& registered,
                                         HelpNotes& notes) {
    std::ifstream file(path, std::ios::binary);
    std::ostringstream text;
    text << file.rdbuf();
    // A failed open shows here. An empty file sets the failbit of text, not of file, and so passes
    // as a file without notes.
    if (!file) {
        return "--help-notes: cannot read " + path;
    }
    if (std::optional<std::string> fault = parseHelpNotes(text.str(), notes)) {
        return "--help-notes " + path + ", " + *fault;
    }
    std::set<std::string> members;
    eachHolder(registered, [&](HolderKind, const std::string& recordName,
                               const MemberTables& tables) {
        eachNotedMember(tables, [&](std::size_t kind, const std::string& declaration, const auto&) {
            members.insert(memberKey(kNoteKinds[kind], recordName, declaration));
        });
    });
    // The map is walked in key order, so the unknown member reported is the first by key, not the
    // first in the file, and the message has no line number.
    for (const auto& [key, sentence] : notes.members) {
        if (members.count(key) == 0) {
            const std::size_t first = key.find('\t');
            const std::size_t second = key.find('\t', first + 1);
            return "--help-notes " + path + ": a note on " +
                   key.substr(first + 1, second - first - 1) + " " + key.substr(0, first) + " \"" +
                   key.substr(second + 1) + "\", which the library does not register";
        }
    }
    return std::nullopt;
}

} // namespace zqvhost
