/*
 * Writes the fault matrix as a table with a row for each member, followed by lists of the cases
 * worth a closer look. Cases and results are parallel, with result i belonging to case i; a case
 * leads to its member by index, and the member to its holder. Tallies are made in one pass over
 * the cases before any row is written. Each later list is collected first, so its heading appears
 * only if it has entries.
 */
#include "tools/zqvhost/report/fault_report.h"

#include "tools/zqvhost/report/call_report.h"

#include <algorithm>
#include <array>

namespace zqvhost {

// The index must be below matrix.cases.size(), and the member and holder indices in the matrix
// must be valid: none is checked here.
std::string faultCaseTitle(const FaultMatrix& matrix, std::size_t i) {
    const FaultCase& fault = matrix.cases[i];
    const MemberRef& member = matrix.members[fault.member];
    const MemberHolder& holder = matrix.holders[member.holder];
    // Stays for a case with no fault, in which the member runs on the unchanged host.
    std::string condition = "as it is";
    if (fault.kind == FaultKind::Missing) {
        condition = "without " + fault.entryPoint;
    } else if (fault.kind == FaultKind::Nil) {
        condition = "when " + fault.entryPoint + " gives nil";
    } else if (fault.kind == FaultKind::Throw) {
        condition = "when " + fault.entryPoint + " throws";
    }
    return holderTitle(holder.kind, holder.name) + ": " + member.label + ", " + condition;
}

std::string faultReport(const FaultMatrix& matrix) {
    const auto title = [&](const MemberRef& member) {
        const MemberHolder& holder = matrix.holders[member.holder];
        return holderTitle(holder.kind, holder.name);
    };
    // This order is that of the columns: the index of a kind here picks its slot in each Row
    // array, so it must match the headings "missing", "nil" and "throw" below.
    constexpr std::array<FaultKind, 3> kFaulted = {FaultKind::Missing, FaultKind::Nil,
                                                   FaultKind::Throw};
    struct Row {
        // Remains "-" for a member that has no case without a fault.
        std::string plain = "-";
        std::array<std::size_t, 3> total{};
        std::array<std::size_t, 3> failed{};
        std::array<std::size_t, 3> skipped{};
    };
    std::vector<Row> rows(matrix.members.size());
    for (std::size_t i = 0; i < matrix.cases.size(); ++i) {
        const FaultCase& fault = matrix.cases[i];
        const CaseResult& result = matrix.results[i];
        Row& row = rows[fault.member];
        if (fault.kind == FaultKind::None) {
            // A hang is named before anything else, then a failure, as "CRASH" if there is a crash
            // text. "skip" is reached only by a case that did not fail.
            row.plain = result.hung              ? "HANG"
                        : result.failed()        ? (result.crashed.empty() ? "FAIL" : "CRASH")
                        : result.skipped.empty() ? "ok"
                                                 : "skip";
            // A plain case must not go on: its kind is not in kFaulted, so the search would give
            // column 3, past the end of the arrays.
            continue;
        }
        const auto column = static_cast<std::size_t>(
            std::find(kFaulted.begin(), kFaulted.end(), fault.kind) - kFaulted.begin());
        ++row.total[column];
        row.failed[column] += result.failed() ? 1 : 0;
        // A case that failed is not counted as skipped even if it has a reason for skipping, so
        // each case falls under one heading at most.
        row.skipped[column] += !result.failed() && !result.skipped.empty() ? 1 : 0;
    }
    const auto pad = [](std::string text, std::size_t width) {
        // Adds at least one space, so a text too long for its column pushes the rest along instead
        // of touching it: "ok" fills 7 places, while the 10 characters of "12/34 FAIL" become 11
        // in a column of 9.
        text.resize(std::max(text.size() + 1, width), ' ');
        return text;
    };
    if (matrix.members.empty()) {
        return "\nFaults: no member with code, nothing run\n";
    }
    std::string out =
        "\nFaults: " + std::to_string(matrix.members.size()) + " members, " +
        std::to_string(matrix.cases.size()) + " cases, " + std::to_string(matrix.failures()) +
        " failed" +
        (matrix.skipped() == 0 ? "" : ", " + std::to_string(matrix.skipped()) + " skipped") +
        (matrix.throwing ? "" : "; no throwing cases on this platform") + "\n";
    out +=
        "  " + pad("plain", 7) + pad("missing", 9) + pad("nil", 9) + pad("throw", 9) + "member\n";
    for (std::size_t m = 0; m < matrix.members.size(); ++m) {
        const Row& row = rows[m];
        std::string line = "  " + pad(row.plain, 7);
        for (std::size_t c = 0; c < kFaulted.size(); ++c) {
            // "-" means that the member has no case of this kind, which is not the same as having
            // passed. With 3 cases, 1 failed and 2 skipped, the cell reads "1/3 FAIL" and the
            // skips don't show; with no failure it would be "2/3 skip".
            std::string cell = "-";
            // What failed, else what was skipped (never shown as ok), else
            // the cases that passed.
            if (row.total[c] != 0) {
                cell = row.failed[c] != 0 ? std::to_string(row.failed[c]) + "/" +
                                                std::to_string(row.total[c]) + " FAIL"
                       : row.skipped[c] != 0 ? std::to_string(row.skipped[c]) + "/" +
                                                   std::to_string(row.total[c]) + " skip"
                                             : std::to_string(row.total[c]) + " ok";
            }
            line += pad(cell, 9);
        }
        const MemberRef& member = matrix.members[m];
        out += line + title(member) + ": " + member.label + "\n";
    }
    // One line a case: the member, the fault, and what came of it.
    const auto caseLine = [&](std::size_t i, const std::string& outcome) {
        return "  " + faultCaseTitle(matrix, i) + ": " + outcome + "\n";
    };
    // What each member asked for that this host lacks, over all its cases.
    std::vector<std::vector<std::string>> asked(matrix.members.size());
    // Gathered by member and not by case, so a member gets one line in the list however many of
    // its cases asked.
    for (std::size_t i = 0; i < matrix.cases.size(); ++i) {
        std::vector<std::string>& names = asked[matrix.cases[i].member];
        const std::vector<std::string>& each = matrix.results[i].record.asked;
        names.insert(names.end(), each.begin(), each.end());
    }
    std::string lacking;
    for (std::size_t m = 0; m < matrix.members.size(); ++m) {
        const std::vector<std::string> names = notOffered(asked[m]);
        // The member's title goes before its first name only, and its line is ended only if it had
        // names. The text therefore stays empty when no member lacked anything, and the heading is
        // left out.
        for (std::size_t n = 0; n < names.size(); ++n) {
            lacking +=
                (n == 0 ? "  " + title(matrix.members[m]) + ": " + matrix.members[m].label + ": "
                        : std::string(", ")) +
                names[n];
        }
        lacking += names.empty() ? "" : "\n";
    }
    if (!lacking.empty()) {
        out += "Entry points members asked for that this host does not offer:\n" + lacking;
    }
    std::string passedBack;
    for (std::size_t i = 0; i < matrix.cases.size(); ++i) {
        if (!matrix.results[i].passedBack.empty()) {
            passedBack += caseLine(i, matrix.results[i].passedBack);
        }
    }
    if (!passedBack.empty()) {
        out += "Host exceptions passed back to the host unchanged (not failures):\n" + passedBack;
    }
    std::string rejected;
    for (std::size_t i = 0; i < matrix.cases.size(); ++i) {
        // One line for each error, so a case with several rejected statements appears several
        // times. These don't add to the failures below.
        for (const std::string& error : matrix.results[i].statementErrors) {
            rejected += caseLine(i, error);
        }
    }
    if (!rejected.empty()) {
        out += "Statements rejected in the cases (shown, not charged):\n" + rejected;
    }
    // Comes last and follows the order of the cases, so a failure can be traced back to its row in
    // the table through the member named in the line.
    if (matrix.failures() != 0) {
        out += "Fault failures:\n";
        for (std::size_t i = 0; i < matrix.cases.size(); ++i) {
            if (matrix.results[i].failed()) {
                out += caseLine(i, caseFailureText(matrix.results[i], matrix.timeout));
            }
        }
    }
    return out;
}

} // namespace zqvhost
