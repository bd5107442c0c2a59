#include "tools/zqvhost/run/child_process.h"

#include "host/platform_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace zqvhost {

std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

std::string stoppedAfter(double seconds) {
    char text[64];
    std::snprintf(text, sizeof text, "stopped after %g s", seconds);
    return text;
}

std::string ContainedResult::endText(double timeoutSeconds) const {
    if (hung) {
        return "hanging (" + stoppedAfter(timeoutSeconds) + ")";
    }
    if (!escaped.empty()) {
        return "let an exception into the host: " + escaped;
    }
    return crashed.empty() ? std::string() : crashedText(crashed, afterReturn);
}

std::string crashedText(const std::string& how, bool afterReturn) {
    return afterReturn ? "crashed after it returned (" + how + "; a thread it started?)"
                       : "crashed (" + how + ")";
}

namespace {

std::size_t itemLimit = kAllItems;

// What the child about to be started, and so the child, may do when it
// cannot start: set in the parent before each start, inherited by the child.
enum class ChildStart { Plain, MayAskAgain, Again };
ChildStart childStart = ChildStart::Plain;

// The channel a forked child writes to, once it is one.
Channel ownChannel = -1;

int childSettle = kDefaultSettle;

// Runs items `first` to `count`-1 of `results` in child processes.
void runContainedPart(const ChildWork& work, std::size_t first, std::size_t count,
                      double timeoutSeconds, std::vector<ContainedResult>& results) {
    bool restarting = false;
    for (std::size_t next = first; next < count;) {
        const std::size_t from = next;
        std::size_t current = from;
        bool calling = false;
        std::vector<std::string> asked;
        bool returned = false;
        bool askedAgain = false;
        childStart = restarting ? ChildStart::Again : ChildStart::MayAskAgain;
        const ChildEnd end =
            runInChild(work, from, timeoutSeconds, [&](const nlohmann::json& line) {
                if (!line.is_object()) {
                    return;
                }
                if (line.contains("again")) {
                    askedAgain = true;
                } else if (line.contains("begin") || line.contains("call")) {
                    current = line.contains("begin") ? line["begin"].get<std::size_t>()
                                                     : line["call"].get<std::size_t>();
                    calling = line.contains("call");
                    returned = false;
                    asked.clear();
                } else if (line.contains("returned")) {
                    returned = line["returned"].get<std::size_t>() == current;
                } else if (line.contains("lookup")) {
                    const std::string name = line["lookup"].get<std::string>();
                    if (calling && std::find(asked.begin(), asked.end(), name) == asked.end()) {
                        asked.push_back(name);
                    }
                } else if (line.contains("item") && line.contains("result")) {
                    const std::size_t index = line["item"].get<std::size_t>();
                    if (index < count) {
                        results[index].result = line["result"];
                        if (current == index) {
                            results[index].askedFor = asked;
                        }
                        next = std::max(next, index + 1);
                    }
                    calling = false;
                    returned = false;
                }
            });
        childStart = ChildStart::Plain;
        if (askedAgain && end.crashed.empty() && !end.hung && !restarting) {
            restarting = true;
            continue;
        }
        restarting = false;
        // The first item without a result ended its process.
        if (next < count && (!end.crashed.empty() || end.hung || next == from)) {
            ContainedResult& ended = results[next];
            ended.crashed = end.hung
                                ? std::string()
                                : (end.crashed.empty() ? "ended without a result" : end.crashed);
            ended.hung = end.hung;
            if (current == next) {
                ended.askedFor = asked;
                ended.afterReturn = returned && !end.crashed.empty();
            }
            ++next;
        }
    }
}

} // namespace

std::vector<ContainedResult> runContained(const ChildWork& work, std::size_t count,
                                          double timeoutSeconds) {
    std::vector<ContainedResult> results(count);
    runContainedPart(work, 0, count, timeoutSeconds, results);
    return results;
}

std::vector<ContainedResult> runContainedInParts(const ChildWork& work,
                                                 const std::vector<std::size_t>& starts,
                                                 std::size_t count, double timeoutSeconds,
                                                 unsigned jobs) {
    std::vector<ContainedResult> results(count);
    const auto endOf = [&](std::size_t part) {
        return part + 1 < starts.size() ? starts[part + 1] : count;
    };
    // A part's results go as one JSON array, and each part's come only into
    // its own items of `results`.
    const auto run = [&](std::size_t part) {
        std::vector<ContainedResult> own(count);
        ChildWork bounded = work;
        bounded.until = endOf(part);
        runContainedPart(bounded, starts[part], bounded.until, timeoutSeconds, own);
        nlohmann::json items = nlohmann::json::array();
        for (std::size_t i = starts[part]; i < bounded.until; ++i) {
            const ContainedResult& each = own[i];
            items.push_back({{"result", each.result},
                             {"crashed", each.crashed},
                             {"hung", each.hung},
                             {"afterReturn", each.afterReturn},
                             {"escaped", each.escaped},
                             {"askedFor", each.askedFor}});
        }
        return items;
    };
    const auto take = [&](std::size_t part, const nlohmann::json& items) {
        for (std::size_t i = starts[part]; i < endOf(part) && i - starts[part] < items.size();
             ++i) {
            const nlohmann::json& item = items[i - starts[part]];
            ContainedResult& each = results[i];
            each.result = item.value("result", nlohmann::json());
            each.crashed = item.value("crashed", "");
            each.hung = item.value("hung", false);
            each.afterReturn = item.value("afterReturn", false);
            each.escaped = item.value("escaped", "");
            each.askedFor = item.value("askedFor", std::vector<std::string>());
        }
    };
    runSideBySide(starts.size(), std::max(jobs, 1U), run, take);
    return results;
}

void stopBeforeItem(std::size_t until) {
    itemLimit = until;
}

void writesTo(Channel channel) {
    ownChannel = channel;
}

int childSettleMilliseconds() {
    return childSettle;
}

void startAgain() {
    if (childStart != ChildStart::MayAskAgain || ownChannel < 0) {
        return;
    }
    ContainedWriter(ownChannel).write({{"again", true}});
    std::_Exit(0);
}

namespace {

constexpr char kHexDigits[] = "0123456789abcdef";

int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

} // namespace

// A message travels as its JSON in CBOR (a plug-in's texts need not be UTF-8,
// and CBOR keeps their bytes), in hexadecimal, cut into frames that each
// fit one write: "PID m HEX\n" for a frame that more follow, "PID e HEX\n"
// for the last.
void ContainedWriter::write(const nlohmann::json& message) {
    const std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(message);
    const std::string head = std::to_string(currentProcessId());
    const std::size_t perFrame = (kFrameBytes - head.size() - 4) / 2;
    std::size_t at = 0;
    do {
        const std::size_t count = std::min(perFrame, bytes.size() - at);
        std::string frame = head + (at + count == bytes.size() ? " e " : " m ");
        for (std::size_t i = at; i < at + count; ++i) {
            frame += kHexDigits[bytes[i] >> 4];
            frame += kHexDigits[bytes[i] & 0xF];
        }
        frame += '\n';
        writeFrame(channel_, frame);
        at += count;
    } while (at < bytes.size());
}

std::size_t MessageReader::feed(const char* bytes, std::size_t count,
                                const std::function<void(const nlohmann::json&)>& onMessage) {
    std::size_t messages = 0;
    pending_.append(bytes, count);
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        const std::string frame = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        const std::size_t space = frame.find(' ');
        if (space == std::string::npos || frame.size() < space + 3 || frame[space + 2] != ' ' ||
            frame.substr(0, space) != std::to_string(pid_)) {
            continue; // not the child's
        }
        for (std::size_t i = space + 3; i + 1 < frame.size(); i += 2) {
            const int high = hexValue(frame[i]);
            const int low = hexValue(frame[i + 1]);
            if (high < 0 || low < 0) {
                break;
            }
            message_ += static_cast<char>(high * 16 + low);
        }
        if (frame[space + 1] == 'e') {
            const nlohmann::json message = nlohmann::json::from_cbor(message_, true, false);
            message_.clear();
            if (!message.is_discarded()) {
                ++messages;
                onMessage(message);
            }
        }
    }
    return messages;
}

ContainedWriter::ContainedWriter(Channel channel, int settleMilliseconds)
    : channel_(channel), settle_(settleMilliseconds) {
    childSettle = settleMilliseconds;
}

void ContainedWriter::begin(std::size_t item) {
    if (item >= itemLimit) {
        std::_Exit(0);
    }
    write({{"begin", item}});
}

void ContainedWriter::call(std::size_t item) {
    write({{"call", item}});
}

void ContainedWriter::lookup(const std::string& name) {
    write({{"lookup", name}});
}

std::vector<std::string> ContainedWriter::returned(std::size_t item, std::size_t threadsBefore) {
    write({{"returned", item}});
    std::vector<std::string> lines;
    if (threadCount() > threadsBefore) {
        // What the threads write meanwhile is the call's too.
        DiagnosticCapture capture;
        using Clock = std::chrono::steady_clock;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(settle_);
        while (threadCount() > threadsBefore && Clock::now() < until) {
            pauseMilliseconds(2);
        }
        lines = capture.lines();
    }
    endOtherProcessesOfGroup();
    return lines;
}

void ContainedWriter::result(std::size_t item, nlohmann::json result) {
    write({{"item", item}, {"result", std::move(result)}});
}

std::function<void(const std::string&)> ContainedWriter::lookupHook() {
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
