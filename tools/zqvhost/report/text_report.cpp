/*
 * Builds the plain-text report as one string, section by section in a fixed order, from the run's
 * options and its findings. It changes neither and runs nothing, so the findings have to be
 * complete, as runHosted leaves them after judge. The helpers at the top format the host's
 * version, escape and indent lists of lines, and write the module section; the listings of
 * classes, controls, databases, faults and the like come from the other report sources. A start-up
 * that ended early gives a short report, and both forms close with the result line.
 */
#include "tools/zqvhost/report/text_report.h"

#include "tools/zqvhost/report/call_report.h"
#include "tools/zqvhost/report/database_report.h"
#include "tools/zqvhost/report/explore_report.h"
#include "tools/zqvhost/report/fault_report.h"
#include "tools/zqvhost/report/module_report.h"
#include "tools/zqvhost/report/plugin_report.h"

#include <cstdio>

namespace zqvhost {

namespace {

// %.10g drops trailing zeros, so a whole version would look like a plain integer: 2024 becomes
// "2024" and then "2024.0", while 2023.1 stays "2023.1". A text with a point or an exponent is
// left as it is.
std::string hostVersionText(double version) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", version);
    std::string result = text;
    if (result.find_first_of(".e") == std::string::npos) {
        result += ".0";
    }
    return result;
}

// A line as the report shows it: control bytes as \xNN, so that what a
// plug-in wrote cannot move the cursor, clear the screen or end a line.
std::string printable(const std::string& line) {
    std::string out;
    for (const char c : line) {
        // Where char is signed, a byte from 0x80 up would be negative and pass the test below
        // 0x20. The cast keeps the bytes of UTF-8 text out of the escapes.
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte == 0x7F) {
            // The escape takes four characters and the terminating null, so eight bytes are
            // enough; a tab becomes \x09.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
            out += escaped;
        } else {
            out += c;
        }
    }
    return out;
}

// Each element gives exactly one line of output, since printable turns a newline inside it into
// \x0A. An empty list adds nothing.
void appendLines(std::string& out, const char* indent, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        out += indent + printable(line) + "\n";
    }
}

// The modules and top-level records, when the library registered any.
std::string modulesSection(const RunRequest& options, const RegisteredTopLevel& top) {
    // Extensions or record faults alone are enough to open the section, which then counts 0
    // modules.
    if (top.modules.empty() && top.interfaces.empty() && top.structures.empty() &&
        top.enums.empty() && top.extensions.empty() && top.recordFaults.empty()) {
        return "";
    }
    std::string out = "\nModules registered: " + std::to_string(top.modules.size()) + "\n";
    // With a help page the count stands alone: the listings of the modules and of the top level
    // are both left out.
    if (options.helpPage) {
        return out;
    }
    for (const ModuleSnapshot& snapshot : top.modules) {
        out += '\n';
        out += moduleListing(snapshot);
    }
    return out + topLevelListing(top);
}

} // namespace

// Appends the sections in the order they are read. Some appear only when an option asked for them
// or when there is something to tell; others, such as diagnostics, hosting and references, are
// written with "none", "complete" or "balanced" when their lists are empty.
std::string textReport(const RunRequest& options, const Findings& f) {
    std::string out;
    if (options.package) {
        std::string targets;
        for (const std::string& target : options.package->targets) {
            // The separator goes before a target unless it is the first, so two targets A and B
            // read "A, B".
            targets += (targets.empty() ? "" : ", ") + target;
        }
        out += "Package: " + options.package->path + " holds " + targets + "; hosting " +
               options.package->target + "\n";
    }
    out += "Host: Xojo " + hostVersionText(options.host.version) + ", " +
           (options.host.inRuntime ? "built application" : "development environment") + "\n";
    for (const auto& [name, value] : options.environment) {
        out += "Environment: " + name + "=" + value + "\n";
    }
    if (!options.host.missing.empty()) {
        out += "Left out:";
        for (const std::string& name : options.host.missing) {
            out += " " + name;
        }
        out += "\n";
    }
    // Only the value 0 is mentioned, because it decides the offset at which the object data
    // starts.
    if (options.host.systemUse == 0) {
        out += "Object data: forSystemUse left at 0, data after " +
               std::to_string(kDefaultInstanceDataOffset) + " bytes\n";
    }
    if (f.startUp.ended()) {
        // Nothing of the plug-in's can be listed or run once start-up failed.
        return out + "\nStart-up: " + startUpEnd(f.startUp, options.caseTimeout) +
               "\n  asked for before it: " + askedForText(f.startUp.askedFor, options.host) +
               "\nResult: " + resultText(f) + "\n";
    }
    out += "Interface level:";
    if (f.registered.levels.empty()) {
        out += " not announced";
    }
    // Levels 1 and 2 print as "Interface level: 1, 2".
    for (std::size_t i = 0; i < f.registered.levels.size(); ++i) {
        out += (i == 0 ? " " : ", ") + std::to_string(f.registered.levels[i]);
    }
    out += "\nClasses registered: " + std::to_string(f.registered.classes.size()) + "\n";
    if (options.helpPage) {
        // The classes always, the other records the page holds when there are any.
        out += "Help page: " + libraryTitle(options.library) + ", " +
               counted(f.registered.classes.size(), "class", "classes");
        // Adds to the line already begun in out, each part led by a comma, so the class count must
        // be written before the first call. A count of zero adds nothing.
        const auto also = [&](std::size_t count, const char* singular, const char* plural) {
            if (count != 0) {
                out += ", " + counted(count, singular, plural);
            }
        };
        also(f.registered.controls.size(), "control", "controls");
        also(f.registered.topLevel.modules.size(), "module", "modules");
        also(f.registered.topLevel.interfaces.size(), "interface", "interfaces");
        also(f.registered.topLevel.structures.size(), "structure", "structures");
        also(f.registered.topLevel.enums.size(), "enum", "enums");
        out += "\n";
    } else {
        for (const ClassSnapshot& snapshot : f.registered.classes) {
            out += '\n';
            out += classListing(snapshot);
        }
    }
    if (!f.registered.controls.empty()) {
        out += "\nControls registered: " + std::to_string(f.registered.controls.size()) + "\n";
        for (const ControlSnapshot& snapshot : f.registered.controls) {
            // With a help page the heading and its count remain, and the loop adds no listing.
            if (!options.helpPage) {
                out += '\n' + controlListing(snapshot);
            }
        }
    }
    out += modulesSection(options, f.registered.topLevel);
    out += databaseListingText(f.registered.database);
    out += "\nDiagnostics: " +
           (f.startLines.empty() ? std::string("none")
                                 : counted(f.startLines.size(), "line", "lines")) +
           "\n";
    appendLines(out, "  ", f.startLines);
    out += "\nHosting: " +
           (f.warnings.empty() ? std::string("complete")
                               : counted(f.warnings.size(), "warning", "warnings")) +
           "\n";
    appendLines(out, "  ", f.warnings);
    appendLines(out, "  ", f.hostingNotes);

    if (options.exercise) {
        out += "\nExercise:\n";
        if (f.exercise.holders.empty()) {
            out += "  no classes, controls or modules to call\n";
        }
        for (const HolderExercise& exercise : f.exercise.holders) {
            out += "  " + holderTitle(exercise.kind, exercise.name) + "\n";
            for (const MemberOutcome& member : exercise.members) {
                out +=
                    "    " + member.member + " " + memberResult(member, options.caseTimeout) + "\n";
                appendLines(out, "      ", memberNotes(member, options.host));
                // What the member wrote is kept apart from the notes by the "wrote:" label, and is
                // escaped like the other plug-in text.
                for (const std::string& line : member.lines) {
                    out += "      wrote: " + printable(line) + "\n";
                }
            }
        }
    }
    // A replayed sequence fills the same findings as an exploration, so either one brings this
    // section.
    if (f.explore.ran || f.explore.replayed) {
        out += exploreText(options, f.explore);
    }
    out += databaseSessionsText(f.sessions);
    if (options.lint) {
        out += "\n" + lintSummary(f.lint) + "\n";
        for (const LintFinding& finding : f.lint.findings) {
            out += "  " + findingLine(finding) + "\n";
        }
    }
    if (options.faults) {
        out += faultReport(f.matrix);
    }
    out += "\nReferences: " +
           (f.unreleased.empty() ? std::string("balanced")
                                 : std::to_string(f.unreleased.size()) + " unreleased") +
           "\n";
    appendLines(out, "  ", referenceLines(f.unreleased));
    if (!f.misuse.empty()) {
        out += "Host misuse: " + counted(f.misuse.size(), "fault", "faults") + "\n";
        appendLines(out, "  ", misuseLines(f.misuse));
    }
    // This point is reached only when start-up itself did not end early. The child hands over its
    // result before it unloads the library, so a crash while unloading adds a line here and the
    // sections above still hold.
    if (!f.startUp.unloadCrashed.empty()) {
        out += "Unloading: " + unloadEnd(f.startUp) + "\n";
    }
    return out + "Result: " + resultText(f) + "\n";
}

} // namespace zqvhost
