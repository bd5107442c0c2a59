/*
 * Turns a run's findings into the text of a JUnit XML document. The builders each map one part of
 * the findings to TestCase records grouped in a TestSuite; junitReport collects the suites in a
 * fixed order, and document counts the verdicts and writes the elements. Builders store plain
 * text, because escaping happens only on output, where attribute and joined pass it through
 * xmlEscaped; escaping earlier would do it twice. When start-up itself ended, its suite is the
 * only one written.
 */
#include "tools/zqvhost/report/junit_report.h"

#include "tools/zqvhost/report/call_report.h"

#include "tools/zqvhost/read/members.h"
#include "tools/zqvhost/report/database_report.h"
#include "tools/zqvhost/report/explore_report.h"
#include "tools/zqvhost/report/fault_report.h"

#include <cstdint>
#include <vector>

namespace zqvhost {

namespace {

constexpr const char* kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// The length of the UTF-8 sequence that starts `text` at `at` and its code
// point, or 0 when the bytes there are no well-formed sequence.
std::size_t utf8Sequence(std::string_view text, std::size_t at, std::uint32_t& code) {
    // `at` must lie inside `text`, since the lead byte is read before the size is looked at. Bytes
    // are taken as unsigned so that tests such as `lead < 0x80` hold where plain char is signed.
    const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    const unsigned char lead = byte(at);
    std::size_t length = 0;
    std::uint32_t least = 0;
    if (lead < 0x80) {
        code = lead;
        return 1;
    }
    // The lead byte's high bits give the length, its low bits the top of the code point, and
    // `least` is the smallest code point that needs this many bytes. A stray continuation byte
    // such as 0x82 fits none of the patterns and gives 0.
    if ((lead & 0xE0) == 0xC0) {
        length = 2, least = 0x80, code = lead & 0x1Fu;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, least = 0x800, code = lead & 0x0Fu;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, least = 0x10000, code = lead & 0x07u;
    } else {
        return 0;
    }
    // Checked before the loop, so a sequence cut off by the end of the text is refused without
    // reading past it.
    if (at + length > text.size()) {
        return 0;
    }
    for (std::size_t i = 1; i < length; ++i) {
        if ((byte(at + i) & 0xC0) != 0x80) {
            return 0;
        }
        // Each continuation byte adds six bits: E2 82 AC starts as 0x2, becomes 0x82 and then
        // 0x20AC, which passes the three-byte minimum of 0x800.
        code = (code << 6) | (byte(at + i) & 0x3Fu);
    }
    const bool surrogate = code >= 0xD800 && code <= 0xDFFF;
    // A correct bit pattern is not enough. C0 80 decodes to 0, below the two-byte minimum of 0x80;
    // ED A0 80 gives the surrogate 0xD800; F4 90 80 80 gives 0x110000, past the end of Unicode.
    // All three return 0.
    return code < least || code > 0x10FFFF || surrogate ? 0 : length;
}

// Whether XML 1.0 allows the character in a document.
bool xmlCharacter(std::uint32_t code) {
    // The last range needs no upper bound, because utf8Sequence has already refused code points
    // above 0x10FFFF.
    return code == 0x9 || code == 0xA || code == 0xD || (code >= 0x20 && code <= 0xD7FF) ||
           (code >= 0xE000 && code <= 0xFFFD) || code >= 0x10000;
}

// One test case: its class, its name, and at most one of failure, error and
// skip, each with its message and text.
enum class Verdict { Passed, Failure, Error, Skipped };

// An aggregate whose later fields have defaults, so a passing case can be written with just a
// class and a name. The verdict decides whether `message` and `lines` are written at all; `out` is
// written whatever the verdict.
struct TestCase {
    std::string className;
    std::string name;
    Verdict verdict = Verdict::Passed;
    std::string message = {};
    std::vector<std::string> lines = {}; // the element's text, one line each
    std::vector<std::string> out = {};   // system-out, one line each
};

// `name` is a bare pointer that the suite does not own; the builders pass string literals, which
// outlive it.
struct TestSuite {
    const char* name;
    std::vector<TestCase> cases;
    std::vector<std::string> out;
};

std::size_t countOf(const std::vector<TestCase>& cases, Verdict verdict) {
    std::size_t count = 0;
    for (const TestCase& each : cases) {
        count += each.verdict == verdict ? 1 : 0;
    }
    return count;
}

// The attributes shared by a testsuite and the testsuites root, with a leading space so they can
// follow the tag directly. Passed cases have no attribute of their own: five cases with one
// failure and one skip give tests 5, failures 1, errors 0, skipped 1.
std::string counts(const std::vector<TestCase>& cases) {
    return " tests=\"" + std::to_string(cases.size()) + "\" failures=\"" +
           std::to_string(countOf(cases, Verdict::Failure)) + "\" errors=\"" +
           std::to_string(countOf(cases, Verdict::Error)) + "\" skipped=\"" +
           std::to_string(countOf(cases, Verdict::Skipped)) + "\"";
}

std::string attribute(const char* name, const std::string& value) {
    return std::string(" ") + name + "=\"" + xmlEscaped(value, true) + "\"";
}

// Each line ends in a newline, the last one too, so the closing tag starts on a line of its own.
std::string joined(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) {
        text += xmlEscaped(line, false) + "\n";
    }
    return text;
}

std::string systemOut(const std::vector<std::string>& lines, const char* indent) {
    return lines.empty() ? ""
                         : std::string(indent) + "<system-out>" + joined(lines) + "</system-out>\n";
}

std::string caseXml(const TestCase& test) {
    std::string out =
        "    <testcase" + attribute("classname", test.className) + attribute("name", test.name);
    const char* element = test.verdict == Verdict::Failure   ? "failure"
                          : test.verdict == Verdict::Error   ? "error"
                          : test.verdict == Verdict::Skipped ? "skipped"
                                                             : nullptr;
    // Only a passing case without output closes here. A failed case with output gets both its
    // verdict element and a system-out.
    if (element == nullptr && test.out.empty()) {
        return out + "/>\n";
    }
    out += ">\n";
    if (element != nullptr) {
        out += std::string("      <") + element + attribute("message", test.message);
        // A skip carries its reason in the message and no lines, so its element closes itself.
        out += test.lines.empty() ? "/>\n"
                                  : ">" + joined(test.lines) + "</" + std::string(element) + ">\n";
    }
    return out + systemOut(test.out, "      ") + "    </testcase>\n";
}

bool startsWith(const std::string& text, std::string_view prefix) {
    // compare clamps the length to what `text` holds, so a text shorter than the prefix compares
    // unequal instead of throwing.
    return text.compare(0, prefix.size(), prefix) == 0;
}

TestSuite startUpSuite(const RunRequest& options, const Findings& f) {
    TestSuite suite{"start-up", {}, {}};
    const std::string part = libraryTitle(options.library);
    TestCase start{part, "REALPluginMain"};
    if (f.startUp.ended()) {
        start.verdict = Verdict::Error;
        // The message is set first because the next statement copies it as the first line of the
        // element's text.
        start.message = "Start-up: " + startUpEnd(f.startUp, options.caseTimeout);
        start.lines = {start.message,
                       "  asked for before it: " + askedForText(f.startUp.askedFor, options.host)};
    } else {
        // What makes start-up's own part of the run fail: "Error: " lines
        // written and record tables the host did not read.
        std::vector<std::string> errors;
        for (const std::string& line : f.startLines) {
            if (startsWith(line, "Error: ")) {
                errors.push_back(line);
            }
        }
        const auto add = [&](const std::vector<std::string>& faults) {
            errors.insert(errors.end(), faults.begin(), faults.end());
        };
        // Faults are gathered in a set order after the "Error: " lines: the holders' member
        // tables, the interfaces, then the top level. The first entry becomes the message, so this
        // order decides which one is shown as the headline.
        eachHolder(f.registered, [&](HolderKind, const std::string&, const MemberTables& members) {
            add(members.recordFaults);
        });
        for (const InterfaceSnapshot& each : f.registered.topLevel.interfaces) {
            add(each.recordFaults);
        }
        add(f.registered.topLevel.recordFaults);
        if (!errors.empty()) {
            start.verdict = Verdict::Failure;
            start.message = errors.front();
            start.lines = errors;
        }
        start.out = f.startLines;
    }
    suite.cases.push_back(std::move(start));
    // Tested apart from the start-up verdict, so an unloading crash gets its own case and leaves
    // the REALPluginMain case as it was judged.
    if (!f.startUp.unloadCrashed.empty()) {
        TestCase unload{part, kUnloadingPhase};
        unload.verdict = Verdict::Failure;
        unload.message = "Unloading: " + unloadEnd(f.startUp);
        unload.lines = {unload.message};
        suite.cases.push_back(std::move(unload));
    }
    suite.out = f.warnings;
    if (!f.startUp.ended()) {
        // The audit of the whole run's references.
        TestCase references{part, "host references"};
        // Unreleased references take the message when both kinds are present, but the lines hold
        // both. Two unreleased and one misuse give the message "References: 2 unreleased",
        // followed by the lines of both lists.
        if (!f.unreleased.empty() || !f.misuse.empty()) {
            references.verdict = Verdict::Failure;
            references.message =
                !f.unreleased.empty()
                    ? "References: " + std::to_string(f.unreleased.size()) + " unreleased"
                    : "Host misuse: " + counted(f.misuse.size(), "fault", "faults");
            references.lines = referenceLines(f.unreleased);
            const std::vector<std::string> misuse = misuseLines(f.misuse);
            references.lines.insert(references.lines.end(), misuse.begin(), misuse.end());
        }
        suite.cases.push_back(std::move(references));
    }
    return suite;
}

TestSuite lintSuite(const LintReport& report) {
    TestSuite suite{"lint", {}, {lintSummary(report)}};
    for (const LintFinding& finding : report.findings) {
        // A finding about the class itself has no member, so the class name stands in for the case
        // name; a finding on member Bar of class Foo is named Foo.Bar.
        TestCase test{finding.className, finding.member.empty()
                                             ? finding.className
                                             : finding.className + "." + finding.member};
        const std::string line = findingLine(finding);
        // Only findings of severity Error fail. The others count as passed and keep their line in
        // system-out, so they show up without turning the suite red.
        if (finding.severity == Severity::Error) {
            test.verdict = Verdict::Failure;
            test.message = line;
            test.lines = {line};
        } else {
            test.out = {line};
        }
        suite.cases.push_back(std::move(test));
    }
    return suite;
}

TestSuite exerciseSuite(const RunRequest& options, const ExerciseRun& run) {
    TestSuite suite{"exercise", {}, {}};
    for (const HolderExercise& exercise : run.holders) {
        const std::string title = holderTitle(exercise.kind, exercise.name);
        for (const MemberOutcome& member : exercise.members) {
            TestCase test{title, member.member};
            const std::string line =
                member.member + " " + memberResult(member, options.caseTimeout);
            const std::vector<std::string> notes = memberNotes(member, options.host);
            bool errorLine = false;
            for (const std::string& written : member.lines) {
                errorLine = errorLine || startsWith(written, "Error: ");
            }
            // Failure is tested before skip, so a member that has a skip reason but also leaked or
            // wrote an "Error: " line is still reported as failed. Any nonzero leak count fails, a
            // negative one included.
            if (member.ended || !member.escaped.empty() || errorLine || member.wroteOnChannel ||
                member.leaksPerCall != 0) {
                test.verdict = Verdict::Failure;
                test.message = line;
                test.lines = {line};
                test.lines.insert(test.lines.end(), notes.begin(), notes.end());
            } else if (!member.skipped.empty()) {
                test.verdict = Verdict::Skipped;
                test.message = member.skipped;
            } else {
                test.out = notes;
            }
            // Written lines go to system-out for every verdict, after the notes if the member
            // passed.
            for (const std::string& written : member.lines) {
                test.out.push_back("wrote: " + written);
            }
            suite.cases.push_back(std::move(test));
        }
    }
    return suite;
}

TestSuite faultsSuite(const FaultMatrix& matrix) {
    TestSuite suite{"faults", {}, {}};
    for (std::size_t i = 0; i < matrix.cases.size(); ++i) {
        // A case refers to its member by index and the member to its holder by index, while
        // `results` runs parallel to `cases`. The three vectors and `results` must therefore stay
        // in step if cases are added or reordered.
        const MemberRef& member = matrix.members[matrix.cases[i].member];
        const MemberHolder& holder = matrix.holders[member.holder];
        const CaseResult& result = matrix.results[i];
        const std::string title = faultCaseTitle(matrix, i);
        // Only the case's own copy of the title is shortened, by the holder title's length plus
        // two separator characters; a holder title of 9 characters removes 11. `title` stays whole
        // for the failure message below.
        TestCase test{holderTitle(holder.kind, holder.name), title};
        // Named within its holder.
        test.name.erase(0, test.className.size() + 2);
        if (result.failed()) {
            test.verdict = Verdict::Failure;
            test.message = title + ": " + caseFailureText(result, matrix.timeout);
            test.lines = {test.message};
        } else if (!result.skipped.empty()) {
            test.verdict = Verdict::Skipped;
            test.message = result.skipped;
        } else if (!result.passedBack.empty()) {
            test.out = {"passed back to the host unchanged: " + result.passedBack};
        }
        suite.cases.push_back(std::move(test));
    }
    return suite;
}

// A database class's session, then each statement it ran: the session fails
// when it ended early, was not connected, or left references, misused the
// host or was judged at fault outside its statements; a statement when the
// database rejected it or it was judged at fault.
TestSuite databaseSuite(const std::vector<DatabaseSession>& sessions) {
    TestSuite suite{"database", {}, {}};
    for (const DatabaseSession& s : sessions) {
        const std::string title = "Database " + s.className;
        TestCase session{s.className, "session"};
        std::vector<std::string> problems;
        // A session that ended is reported for that alone, not also as unconnected. Whichever
        // applies is pushed first and so becomes the message.
        if (!s.ended.empty()) {
            problems.push_back(title + ": [" + s.ended + "]");
        } else if (!s.connected) {
            problems.push_back(title + ": " + s.connection);
        }
        problems.insert(problems.end(), s.errors.begin(), s.errors.end());
        for (const ReferenceCount& left : s.record.leftUnreleased()) {
            problems.push_back("left unreleased: " + referenceLine(left));
        }
        for (const MisuseSeen& misuse : s.record.misuse) {
            problems.push_back("host misuse: " + misuseLine(misuse));
        }
        if (!problems.empty()) {
            // Problems may come from several sources, but only a session that ended counts as an
            // error; the rest are failures.
            session.verdict = !s.ended.empty() ? Verdict::Error : Verdict::Failure;
            session.message = problems.front();
            session.lines = problems;
        }
        session.out = s.notes;
        // Put in front of the notes, so system-out opens with how the session connected or how it
        // ended, even when it passed.
        session.out.insert(session.out.begin(),
                           title + ": " + (s.ended.empty() ? s.connection : s.ended));
        if (!s.passedBack.empty()) {
            session.out.push_back("host exception passed back: " + s.passedBack);
        }
        suite.cases.push_back(std::move(session));
        for (const StatementOutcome& o : s.statements) {
            TestCase statement{s.className, statementTitle(o)};
            std::vector<std::string> faults;
            // The database's rejection goes in before the other errors, which makes it the
            // statement's message when both are there.
            if (o.error) {
                faults.push_back(statement.name + ": rejected: " + *o.error);
            }
            faults.insert(faults.end(), o.errors.begin(), o.errors.end());
            if (!faults.empty()) {
                statement.verdict = Verdict::Failure;
                statement.message = faults.front();
                statement.lines = faults;
            }
            suite.cases.push_back(std::move(statement));
        }
    }
    return suite;
}

// A test case for each way of failing found (each replay's), its shortest
// sequence and replay command the failure's text; one passing case for a
// holder explored without a failure.
TestSuite exploreSuite(const RunRequest& options, const ExploreRun& run) {
    TestSuite suite{"explore", {}, {}};
    const auto failed = [&](const ExploreFailure& failure, const std::string& name) {
        TestCase test{holderTitle(failure.kind, failure.holder), name, Verdict::Failure,
                      failure.member + ": " + failure.text};
        test.lines = exploreCodeLines(failure.lines);
        test.lines.push_back("replay: " + replayCommand(options, failure.replay));
        suite.cases.push_back(std::move(test));
    };
    // A replay yields exactly one case, failed or passed, and returns before the seed line and the
    // walk over the holders.
    if (run.replayed) {
        if (run.replayFailure) {
            failed(*run.replayFailure, "replay");
        } else {
            suite.cases.push_back({run.replayHolder, "replay"});
        }
        return suite;
    }
    suite.out.push_back("seed " + std::to_string(run.seed));
    for (const ExploreHolder& holder : run.holders) {
        const std::string title = holderTitle(holder.kind, holder.name);
        bool any = false;
        for (const ExploreFailure& failure : run.failures) {
            // Both kind and name must match, since holders of different kinds could share a name
            // and would otherwise take over each other's failures.
            if (failure.holder == holder.name && failure.kind == holder.kind) {
                any = true;
                failed(failure, failure.member + ": " + failure.failure);
            }
        }
        // A holder for which no sequence ran gets no case, so it isn't shown as passed.
        if (!any && holder.sequences != 0) {
            suite.cases.push_back({title, counted(holder.sequences, "sequence", "sequences")});
        }
    }
    return suite;
}

// The whole document of these suites.
std::string document(const RunRequest& options, const std::vector<TestSuite>& suites) {
    // The cases are copied into one list so that counts gives the root totals by the same rule as
    // for each suite.
    std::vector<TestCase> all;
    for (const TestSuite& suite : suites) {
        all.insert(all.end(), suite.cases.begin(), suite.cases.end());
    }
    std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<testsuites" +
                      attribute("name", "zqvhost " + libraryTitle(options.library)) + counts(all) +
                      ">\n";
    for (const TestSuite& suite : suites) {
        out += "  <testsuite" + attribute("name", suite.name) + counts(suite.cases) + ">\n";
        for (const TestCase& test : suite.cases) {
            out += caseXml(test);
        }
        out += systemOut(suite.out, "    ") + "  </testsuite>\n";
    }
    return out + "</testsuites>\n";
}

} // namespace

std::string xmlEscaped(std::string_view text, bool attribute) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        std::uint32_t code = 0;
        const std::size_t length = utf8Sequence(text, at, code);
        // A malformed byte advances by one, so reading picks up again at the next byte: a lone E2
        // 82 gives two U+FFFD. A well-formed character that XML forbids, such as 0x01, is skipped
        // whole and gives one.
        if (length == 0 || !xmlCharacter(code)) {
            out += kReplacement;
            at += length == 0 ? 1 : length;
            continue;
        }
        // Comparing the first byte is enough, because the lead byte of a longer sequence is at
        // least 0x80 and equals none of these ASCII characters.
        const char c = text[at];
        if (c == '&') {
            out += "&amp;";
        } else if (c == '<') {
            out += "&lt;";
        } else if (c == '>') {
            // Character data must not contain the sequence "]]>", and escaping each ">" rules it
            // out.
            out += "&gt;";
        } else if (attribute && c == '"') {
            out += "&quot;";
        } else if (attribute && (c == '\n' || c == '\r' || c == '\t')) {
            // Kept as they are: an attribute's white space is normalised.
            out += c == '\n' ? "&#10;" : c == '\r' ? "&#13;" : "&#9;";
        } else if (c == '\r') {
            // An XML parser turns a bare carriage return into a line feed, so it is written as a
            // reference to survive in element text.
            out += "&#13;";
        } else {
            out.append(text.substr(at, length));
        }
        at += length;
    }
    return out;
}

std::string junitReport(const RunRequest& options, const Findings& f) {
    std::vector<TestSuite> suites = {startUpSuite(options, f)};
    // The later modes are reported only if start-up did not end. Lint, exercise and faults follow
    // the options, while the database and explore suites depend on what the run recorded.
    if (!f.startUp.ended()) {
        if (options.lint) {
            suites.push_back(lintSuite(f.lint));
        }
        if (options.exercise) {
            suites.push_back(exerciseSuite(options, f.exercise));
        }
        if (!f.sessions.empty()) {
            suites.push_back(databaseSuite(f.sessions));
        }
        if (options.faults) {
            suites.push_back(faultsSuite(f.matrix));
        }
        if (f.explore.ran || f.explore.replayed) {
            suites.push_back(exploreSuite(options, f.explore));
        }
    }
    return document(options, suites);
}

std::string junitLoadFailure(const RunRequest& options, const std::string& message) {
    // Uses the same suite, class and case name as startUpSuite, so a load failure shows up under
    // the same test as a failing start-up.
    TestCase load{
        libraryTitle(options.library), "REALPluginMain", Verdict::Error, message, {message}};
    return document(options, {TestSuite{"start-up", {load}, {}}});
}

} // namespace zqvhost
