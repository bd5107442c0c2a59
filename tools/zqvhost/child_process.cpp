/*
 * Carries a run of numbered work items past those that crash or hang, by starting another child
 * process at the next item still open. runContained reads the lines that ContainedWriter writes in
 * the child, and its callback tracks the item under way and the names it looked up. A child has to
 * write an item's call before its look-ups, since look-ups outside a call are dropped. endText and
 * askedForText put the outcome into words.
 */
#include "tools/zqvhost/child_process.h"

#include "tools/zqvhost/json_report.h"

#include <algorithm>
#include <cstdio>

namespace zqvhost {

std::string stoppedAfter(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "stopped after %g s", seconds);
    return text;
}

std::string ContainedResult::endText(double timeoutSeconds) const {
    // The time limit is asked first, so a hung item reads as hanging whatever else is set.
    if (hung) {
        return "hanging (" + stoppedAfter(timeoutSeconds) + ")";
    }
    if (!escaped.empty()) {
        return "let an exception into the host: " + escaped;
    }
    return crashed.empty() ? std::string() : "crashed (" + crashed + ")";
}

std::vector<ContainedResult> runContained(const ChildWork& work, std::size_t count,
                                          double timeoutSeconds) {
    std::vector<ContainedResult> results(count);
    // One pass is one child, and it moves `next` by at least one, so the loop ends. With three
    // items and a crash in item 1, item 0's result sets `next` to 1, item 1 is marked crashed, and
    // the next child starts at 2.
    for (std::size_t next = 0; next < count;) {
        const std::size_t from = next;
        std::size_t current = from;
        bool calling = false;
        std::vector<std::string> asked;
        const ChildEnd end = runInChild(work, from, timeoutSeconds, [&](const std::string& text) {
            // With exceptions turned off, text that is no JSON gives a discarded value, which is
            // no object and is skipped.
            const nlohmann::json line = nlohmann::json::parse(text, nullptr, false);
            if (!line.is_object()) {
                return;
            }
            if (line.contains("begin") || line.contains("call")) {
                current = line.contains("begin") ? line["begin"].get<std::size_t>()
                                                 : line["call"].get<std::size_t>();
                calling = line.contains("call");
                asked.clear();
            } else if (line.contains("lookup")) {
                const std::string name = line["lookup"].get<std::string>();
                // Names looked up before the call belong to the item's preparation and are left
                // out.
                if (calling && std::find(asked.begin(), asked.end(), name) == asked.end()) {
                    asked.push_back(name);
                }
            } else if (line.contains("item") && line.contains("result")) {
                const std::size_t index = line["item"].get<std::size_t>();
                if (index < results.size()) {
                    results[index].result = line["result"];
                    if (current == index) {
                        results[index].askedFor = asked;
                    }
                    next = std::max(next, index + 1);
                }
                calling = false;
            }
        });
        // The first item without a result ended its process.
        if (next < count && (!end.crashed.empty() || end.hung || next == from)) {
            ContainedResult& ended = results[next];
            ended.crashed = end.hung
                                ? std::string()
                                : (end.crashed.empty() ? "ended without a result" : end.crashed);
            ended.hung = end.hung;
            // The names are kept only if the item last begun is the one that ended the child.
            if (current == next) {
                ended.askedFor = asked;
            }
            ++next;
        }
    }
    return results;
}

void ContainedWriter::write(const nlohmann::json& line) {
    const std::string text = jsonText(line) + "\n";
    std::fwrite(text.data(), 1, text.size(), out_);
    // Without the flush, lines still in the buffer would be lost when the child crashes, and the
    // wrong item would be blamed.
    std::fflush(out_);
}

void ContainedWriter::begin(std::size_t item) {
    write({{"begin", item}});
}

void ContainedWriter::call(std::size_t item) {
    write({{"call", item}});
}

void ContainedWriter::lookup(const std::string& name) {
    write({{"lookup", name}});
}

void ContainedWriter::result(std::size_t item, nlohmann::json result) {
    write({{"item", item}, {"result", std::move(result)}});
}

std::function<void(const std::string&)> ContainedWriter::lookupHook() {
    // The hook holds a pointer to this writer, so the writer must outlive it.
    return [this](const std::string& name) { lookup(name); };
}

std::string askedForText(const std::vector<std::string>& names, const HostConfig& host) {
    const std::vector<std::string>& offered = entryPointNames();
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
        if (host.missing.count(name) != 0) {
            text += " (left out)";
        } else if (std::find(offered.begin(), offered.end(), name) == offered.end()) {
            text += " (not offered)";
        }
    }
    return text.empty() ? "nothing" : text;
}

} // namespace zqvhost
