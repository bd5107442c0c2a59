/*
 * Puts into words what was recorded while a plug-in's code ran. The small functions each turn one
 * reference, misuse or exception into a line, and the larger ones build on them: a member's result
 * and notes on one side, a fault case's failure text and JSON on the other, so the same event
 * reads alike in each. The functions only read the outcome they are given and keep nothing between
 * calls. An empty string or list in an outcome means that the thing did not happen, and it is left
 * out.
 */
#include "tools/zqvhost/report/call_report.h"

namespace zqvhost {

std::string referenceLine(const ReferenceCount& r) {
    // Shared by strings, texts and objects; a record has wording of its own, without a number or a
    // count. Two references left on a string made in HOOK end in " holds 2 unreleased
    // reference(s), made in HOOK".
    const std::string held = " holds " + std::to_string(r.after) + " unreleased reference(s)" +
                             (r.madeIn.empty() ? std::string() : ", made in " + r.madeIn);
    switch (r.kind) {
    case ReferenceKind::String:
        return "string#" + std::to_string(r.id) + " " + zqvhost::quoted(r.what) + held;
    case ReferenceKind::Text:
        return "text#" + std::to_string(r.id) + " " + zqvhost::quoted(r.what) + held;
    case ReferenceKind::Record:
        return r.what + " not disposed of" +
               (r.madeIn.empty() ? std::string() : ", made in " + r.madeIn);
    // Leaves the switch for the return below it, which also gives the function a result on every
    // path.
    case ReferenceKind::Object:
        break;
    }
    return "object#" + std::to_string(r.id) + " (" + r.what + ")" + held;
}

std::vector<std::string> referenceLines(const std::vector<ReferenceCount>& references) {
    std::vector<std::string> lines;
    for (const ReferenceCount& reference : references) {
        lines.push_back(referenceLine(reference));
    }
    return lines;
}

std::string misuseLine(const MisuseSeen& misuse) {
    return misuse.in.empty() ? misuse.text : "in " + misuse.in + ": " + misuse.text;
}

std::vector<std::string> misuseLines(const std::vector<MisuseSeen>& misuse) {
    std::vector<std::string> lines;
    for (const MisuseSeen& each : misuse) {
        lines.push_back(misuseLine(each));
    }
    return lines;
}

std::string raisedLine(const RaisedSeen& raised) {
    std::string text =
        "raised " + raised.className + " " +
        (raised.message ? zqvhost::quoted(*raised.message) : std::string("with nil message"));
    // Tests whether a number was recorded, not its value, so a recorded 0 is shown.
    if (raised.errorNumber) {
        text += ", ErrorNumber " + std::to_string(*raised.errorNumber);
    }
    return text;
}

// The first that applies wins: the process ended, an exception escaped, the member was skipped,
// and only then the value. Brackets mark everything that is not a value returned by the call. The
// timeout is used only in the text of an ended process.
std::string memberResult(const MemberOutcome& member, double timeoutSeconds) {
    if (member.ended) {
        return std::string("[").append(member.ended->endText(timeoutSeconds)).append("]");
    }
    if (!member.escaped.empty()) {
        return "[exception escaped into the host: " + member.escaped + "]";
    }
    return member.skipped.empty() ? member.value : "[skipped: " + member.skipped + "]";
}

namespace {

// What zqvhost saw of the member's process besides its call.
void addProcessNotes(const MemberOutcome& member, std::vector<std::string>& notes) {
    // These notes concern the process, not the call, so memberNotes adds them whether or not the
    // call returned, and puts them last.
    if (member.wroteOnChannel) {
        notes.emplace_back(kWroteOnChannel);
    }
    for (const std::string& each : member.leftovers) {
        notes.push_back("left a process that could not be ended: " + each);
    }
}

} // namespace

std::vector<std::string> memberNotes(const MemberOutcome& member, const HostConfig& host) {
    // For a process that ended, the notes give what it had asked for up to then, and the rest of
    // the call's record is not read.
    if (member.ended) {
        std::vector<std::string> notes = {"asked for before it: " +
                                          askedForText(member.ended->askedFor, host)};
        addProcessNotes(member, notes);
        return notes;
    }
    std::vector<std::string> notes;
    if (!member.roundTrip.empty()) {
        notes.push_back(member.roundTrip);
    }
    for (const std::string& name : member.record.asked) {
        // Entry points the host does offer are not worth a note; only the gaps are listed.
        if (!offersEntryPoint(name)) {
            const std::string text = notOfferedText(name);
            // A name can be asked for repeatedly; the search through the notes so far keeps one
            // note for each text.
            if (std::find(notes.begin(), notes.end(), text) == notes.end()) {
                notes.push_back(text);
            }
        }
    }
    for (const std::string& event : member.record.events) {
        notes.push_back("raised event " + event);
    }
    for (const RaisedSeen& raised : member.record.raised) {
        notes.push_back(raisedLine(raised));
    }
    for (const MisuseSeen& misuse : member.record.misuse) {
        // Takes the bare text, not misuseLine, so the hook it happened in is not named here.
        notes.push_back("host misuse: " + misuse.text);
    }
    for (const ReferenceCount& left : member.record.leftUnreleased()) {
        notes.push_back("left unreleased: " + referenceLine(left));
    }
    if (member.leaksPerCall != 0) {
        notes.push_back("leaks about " + std::to_string(member.leaksPerCall) +
                        " bytes a call (its own memory)");
    }
    addProcessNotes(member, notes);
    return notes;
}

std::string memberEnd(const MemberOutcome& member) {
    // Hanging is tested first, so it is the word given should both hold.
    return member.hanging() ? "hanging" : member.crashed() ? "crashed" : "";
}

namespace {

// The words before a misuse of each kind in a case's failure.
const char* misuseHeading(Misuse kind) {
    switch (kind) {
    case Misuse::ReleasedTwice:
        return "released twice: ";
    case Misuse::UsedAfterRelease:
        return "used after release: ";
    case Misuse::UnknownHandle:
        return "unknown object handed to the host: ";
    // Shares the general heading after the switch, which also covers a value outside the enum.
    case Misuse::Other:
        break;
    }
    return "host misuse: ";
}

} // namespace

// Collects the parts in a fixed order and joins them into one line; a case with nothing to report
// gives an empty string.
std::string caseFailureText(const CaseResult& result, double timeoutSeconds) {
    std::vector<std::string> parts;
    if (!result.crashed.empty()) {
        // Whether the call had already returned is passed along, so that the text can tell the two
        // crashes apart.
        parts.push_back(crashedText(result.crashed, result.afterReturn));
    }
    if (result.hung) {
        parts.push_back("hanging (" + stoppedAfter(timeoutSeconds) + ")");
    }
    if (!result.escaped.empty()) {
        parts.push_back("exception escaped into the host: " + result.escaped);
    }
    if (result.wroteOnChannel) {
        parts.emplace_back(kWroteOnChannel);
    }
    for (const std::string& each : result.leftovers) {
        parts.push_back("left a process that could not be ended: " + each);
    }
    for (const ReferenceCount& leaked : result.leaked()) {
        parts.push_back("leaked: " + referenceLine(leaked));
    }
    // Kind by kind, as the case's lists of misuse have always been shown.
    const std::vector<MisuseSeen> failing = result.failingMisuse();
    // The failing list is walked once for each kind, which groups the lines by kind and keeps the
    // recorded order within each. If an Other came before a ReleasedTwice, the ReleasedTwice is
    // still written first. A new kind of misuse must be added to this list, or it would be missing
    // from the text.
    for (Misuse kind :
         {Misuse::ReleasedTwice, Misuse::UsedAfterRelease, Misuse::UnknownHandle, Misuse::Other}) {
        for (const MisuseSeen& misuse : failing) {
            if (misuse.kind == kind) {
                parts.push_back(misuseHeading(kind) + misuseLine(misuse));
            }
        }
    }
    for (const std::string& fault : result.databaseFaults) {
        parts.push_back(fault);
    }
    std::string text;
    for (std::size_t i = 0; i < parts.size(); ++i) {
        // The separator goes before each part but the first, so two parts read "a; b" with nothing
        // trailing.
        text += (i == 0 ? "" : "; ") + parts[i];
    }
    return text;
}

// Also carries what the failure text leaves out, such as a skip, the statement errors and the
// names called or looked up.
nlohmann::json caseJson(const CaseResult& r, double timeoutSeconds) {
    // Starts as an object, so a case with nothing to show is written as {} and not as null.
    nlohmann::json out = nlohmann::json::object();
    const auto set = [&](const char* key, const std::string& value) {
        // An empty value leaves its key out altogether, so a reader must take a missing key as
        // "none". The list helper below keeps the same rule.
        if (!value.empty()) {
            out[key] = value;
        }
    };
    const auto list = [&](const char* key, const std::vector<std::string>& value) {
        if (!value.empty()) {
            out[key] = value;
        }
    };
    const auto misuse = [&](Misuse kind) {
        std::vector<std::string> lines;
        for (const MisuseSeen& each : r.failingMisuse()) {
            if (each.kind == kind ||
                (kind == Misuse::UnknownHandle && each.kind == Misuse::Other)) {
                lines.push_back(misuseLine(each));
            }
        }
        return lines;
    };
    set("skipped", r.skipped);
    set("crashed", r.crashed);
    // Flags follow the rule for empty values: the key is present only when true, and false is
    // never written.
    if (r.afterReturn) {
        out["crashedAfterReturn"] = true;
    }
    set("hung", r.hung ? stoppedAfter(timeoutSeconds) : std::string());
    set("exceptionEscaped", r.escaped);
    set("hostExceptionPassedBack", r.passedBack);
    list("leaked", referenceLines(r.leaked()));
    list("releasedTwice", misuse(Misuse::ReleasedTwice));
    list("usedAfterRelease", misuse(Misuse::UsedAfterRelease));
    list("unknownObjects", misuse(Misuse::UnknownHandle));
    list("databaseFaults", r.databaseFaults);
    list("statementErrors", r.statementErrors);
    list("called", r.record.called);
    list("lookedUp", r.record.lookedUp());
    list("asked", r.record.asked);
    // Derived from the list of names asked for just above, so its entries appear under both keys.
    list("notOffered", notOffered(r.record.asked));
    list("unknownTypes", r.record.unknownTypes);
    if (r.wroteOnChannel) {
        out["wroteOnChannel"] = true;
    }
    list("leftovers", r.leftovers);
    return out;
}

} // namespace zqvhost
