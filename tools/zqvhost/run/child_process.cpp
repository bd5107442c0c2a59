#include "tools/zqvhost/run/child_process.h"

#include "host/platform_support.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string_view>

namespace zqvhost {

// An argument without blanks, tabs or quotes passes unchanged, backslashes included, since these
// are special only before a quote. An empty one must be quoted or it would vanish from the command
// line.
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
        // Backslashes are held back until the next character is known. One backslash before a
        // quote becomes 1 * 2 + 1 = 3, the last of which escapes the quote; before any other
        // character the run is copied as it is.
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    // A trailing run is doubled, or its last backslash would escape the closing quote.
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
    if (how == kEndedHostProcess || how == kChannelClosed) {
        return how;
    }
    return afterReturn ? "crashed after it returned (" + how + "; a thread it started?)"
                       : "crashed (" + how + ")";
}

namespace {

// Belongs to the process: stopBeforeItem sets it and ContainedWriter::begin obeys it. The default
// is the largest index, so no real item reaches it.
std::size_t itemLimit = kAllItems;

void appendLeftovers(ContainedResult& result, const std::vector<std::string>& leftovers) {
    for (const std::string& each : leftovers) {
        if (std::find(result.leftovers.begin(), result.leftovers.end(), each) ==
            result.leftovers.end()) {
            result.leftovers.push_back(each);
        }
    }
}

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
        bool called = false; // the current item's call began
        std::vector<std::string> asked;
        bool returned = false;
        bool askedAgain = false;
        std::string phase; // what the child does besides the item's call
        childStart = restarting ? ChildStart::Again : ChildStart::MayAskAgain;
        const ChildEnd end =
            runInChild(work, from, timeoutSeconds, [&](const nlohmann::json& line) {
                if (!line.is_object()) {
                    return;
                }
                if (line.contains("stray")) {
                    // What the plug-in wrote there is the current item's once
                    // its call began; before that, it is the load and start-up
                    // of the child, which start-up's own child reports.
                    if (called) {
                        results[std::min(current, count - 1)].wroteOnChannel = true;
                    }
                } else if (line.contains("again")) {
                    askedAgain = true;
                } else if (line.contains("phase")) {
                    phase = line["phase"].get<std::string>();
                } else if (line.contains("begin") || line.contains("call")) {
                    current = line.contains("begin") ? line["begin"].get<std::size_t>()
                                                     : line["call"].get<std::size_t>();
                    calling = line.contains("call");
                    called = calling;
                    phase.clear();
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
        // A crash while the library unloads, its items done, is the unload's:
        // the last item keeps its result. Else the first item without a
        // result ended its process.
        if (phase == kUnloadingPhase && !end.crashed.empty() && next > from) {
            results[next - 1].unloadCrashed = end.crashed;
        } else if (next < count && (!end.crashed.empty() || end.hung || next == from)) {
            ContainedResult& ended = results[next];
            ended.crashed = end.hung
                                ? std::string()
                                : (end.crashed.empty() ? "ended without a result" : end.crashed);
            ended.hung = end.hung;
            if (current == next) {
                ended.askedFor = asked;
                ended.afterReturn = returned && !end.crashed.empty();
                ended.phase = phase == kLoadingPhase ? phase : std::string();
            }
            ++next;
        }
        if (!end.leftovers.empty()) {
            appendLeftovers(results[std::min(current, count - 1)], end.leftovers);
        }
    }
}

} // namespace

std::vector<ContainedResult> runContained(const ChildWork& work, std::size_t count,
                                          double timeoutSeconds) {
    // One part, in a helper process of its own on POSIX, so that what the
    // items leave behind comes to a process that has no other children.
    return runContainedInParts(work, {0}, count, timeoutSeconds, 1);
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
                             {"askedFor", each.askedFor},
                             {"wroteOnChannel", each.wroteOnChannel},
                             {"phase", each.phase},
                             {"unloadCrashed", each.unloadCrashed},
                             {"leftovers", each.leftovers}});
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
            each.wroteOnChannel = item.value("wroteOnChannel", false);
            each.phase = item.value("phase", "");
            each.unloadCrashed = item.value("unloadCrashed", "");
            each.leftovers = item.value("leftovers", std::vector<std::string>());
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

// Takes lower-case digits only, matching kHexDigits, which the writer uses; the two must change
// together.
int hexValue(char c) {
    if (c >= '0' && c <= '9') {
        return c - '0';
    }
    return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

// FNV-1a, 32 bits: enough to tell a frame from bytes that look like one.
std::uint32_t checksumOf(std::string_view text) {
    std::uint32_t hash = 2166136261u;
    for (const char c : text) {
        hash = (hash ^ static_cast<unsigned char>(c)) * 16777619u;
    }
    return hash;
}

std::string hexWord(std::uint32_t word) {
    std::string out(8, '0');
    for (int i = 7; i >= 0; --i, word >>= 4) {
        out[static_cast<std::size_t>(i)] = kHexDigits[word & 0xF];
    }
    return out;
}

std::string& tokenStore() {
    static std::string token;
    return token;
}

// The fields of a frame, split at single spaces.
std::vector<std::string_view> fieldsOf(std::string_view line) {
    std::vector<std::string_view> fields;
    for (std::size_t at = 0;;) {
        const std::size_t space = line.find(' ', at);
        fields.push_back(line.substr(at, space - at));
        if (space == std::string_view::npos) {
            return fields;
        }
        at = space + 1;
    }
}

} // namespace

const std::string& channelToken() {
    std::string& token = tokenStore();
    if (token.empty()) {
        std::random_device random;
        for (int i = 0; i < 4; ++i) {
            token += hexWord(random());
        }
    }
    return token;
}

void setChannelToken(const std::string& token) {
    tokenStore() = token;
}

// A message travels as its JSON in CBOR (a plug-in's texts need not be UTF-8,
// and CBOR keeps their bytes), in hexadecimal, cut into frames that each fit
// one write: "Z TOKEN PID KIND LENGTH HEX CHECKSUM\n", KIND "m" for a frame
// that more follow and "e" for the last, LENGTH the count of HEX's digits in
// decimal, CHECKSUM the FNV-1a hash of all before it in eight hex digits.
void ContainedWriter::write(const nlohmann::json& message) {
    const std::vector<std::uint8_t> bytes = nlohmann::json::to_cbor(message);
    const std::string head = "Z " + channelToken() + " " + std::to_string(currentProcessId());
    // " k LLLL " before the digits, " CHECKSUM\n" after them.
    const std::size_t perFrame = (kFrameBytes - head.size() - 8 - 10) / 2;
    std::size_t at = 0;
    do {
        const std::size_t count = std::min(perFrame, bytes.size() - at);
        std::string frame = head;
        frame.append(at + count == bytes.size() ? " e " : " m ");
        frame.append(std::to_string(count * 2));
        frame += ' ';
        for (std::size_t i = at; i < at + count; ++i) {
            frame += kHexDigits[bytes[i] >> 4];
            frame += kHexDigits[bytes[i] & 0xF];
        }
        const std::string sum = hexWord(checksumOf(frame));
        frame += ' ';
        frame.append(sum);
        frame += '\n';
        writeFrame(channel_, frame);
        at += count;
    } while (at < bytes.size());
}

namespace {

// How every frame begins.
std::string frameHead() {
    return "Z " + channelToken() + " ";
}

} // namespace

void MessageReader::stray(const std::function<void(const nlohmann::json&)>& onMessage) {
    onMessage({{"stray", true}});
}

std::size_t MessageReader::feed(const char* bytes, std::size_t count,
                                const std::function<void(const nlohmann::json&)>& onMessage) {
    std::size_t messages = 0;
    pending_.append(bytes, count);
    for (std::size_t end; (end = pending_.find('\n')) != std::string::npos;) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        // Bytes written just before a frame share its line: they are stray,
        // the frame after them is whole.
        const std::size_t head = line.rfind(frameHead());
        if (skipping_) {
            skipping_ = false; // the rest of a line already reported
            if (head == std::string::npos) {
                continue;
            }
            line.erase(0, head);
        } else if (head != 0 && head != std::string::npos) {
            stray(onMessage);
            line.erase(0, head);
        }
        const std::vector<std::string_view> fields = fieldsOf(line);
        const std::size_t sum = line.rfind(' ');
        const bool whole =
            line.size() + 1 <= kFrameBytes && fields.size() == 7 && fields[0] == "Z" &&
            fields[1] == channelToken() && (fields[3] == "m" || fields[3] == "e") &&
            fields[4] == std::to_string(fields[5].size()) && fields[5].size() % 2 == 0 &&
            std::all_of(fields[5].begin(), fields[5].end(),
                        [](char c) { return hexValue(c) >= 0; }) &&
            fields[6] == hexWord(checksumOf(std::string_view(line).substr(0, sum)));
        if (!whole) {
            stray(onMessage);
            continue;
        }
        if (fields[2] != std::to_string(pid_)) {
            continue; // another of zqvhost's processes: a copy the plug-in forked
        }
        for (std::size_t i = 0; i + 1 < fields[5].size(); i += 2) {
            message_ += static_cast<char>(hexValue(fields[5][i]) * 16 + hexValue(fields[5][i + 1]));
        }
        if (fields[3] == "e") {
            const nlohmann::json message = nlohmann::json::from_cbor(message_, true, false);
            message_.clear();
            if (message.is_discarded()) {
                stray(onMessage);
            } else {
                ++messages;
                onMessage(message);
            }
        }
    }
    // No frame is this long: the line is skipped up to a frame's head, or
    // but for what may be the start of one.
    if (pending_.size() >= kFrameBytes) {
        const std::size_t head = pending_.rfind(frameHead());
        const std::size_t keep = head != 0 && head != std::string::npos ? pending_.size() - head
                                                                        : frameHead().size() - 1;
        pending_.erase(0, pending_.size() - keep);
        if (!skipping_) {
            stray(onMessage);
        }
        skipping_ = head == 0 || head == std::string::npos;
    }
    return messages;
}

void MessageReader::finish(const std::function<void(const nlohmann::json&)>& onMessage) {
    if (!pending_.empty() && !skipping_) {
        stray(onMessage);
    }
    pending_.clear();
    skipping_ = false;
}

ContainedWriter::ContainedWriter(Channel channel, int settleMilliseconds)
    : channel_(channel), settle_(settleMilliseconds) {
    childSettle = settleMilliseconds;
}

void ContainedWriter::begin(std::size_t item) {
    // Ends before "begin" is written, so the parent sees a normal end and no trace of the item.
    // _Exit runs no destructors or exit handlers.
    if (item >= itemLimit) {
        std::_Exit(0);
    }
    write({{"begin", item}});
}

void ContainedWriter::phase(const std::string& phase) {
    write({{"phase", phase}});
}

void ContainedWriter::call(std::size_t item) {
    write({{"call", item}});
}

void ContainedWriter::lookup(const std::string& name) {
    write({{"lookup", name}});
}

std::vector<std::string> ContainedWriter::returned(std::size_t item, std::size_t threadsBefore) {
    // Written before the wait, so that a crash while threads are still running counts as one after
    // the return.
    write({{"returned", item}});
    std::vector<std::string> lines;
    if (threadCount() > threadsBefore) {
        // What the threads write meanwhile is the call's too.
        DiagnosticCapture capture;
        using Clock = std::chrono::steady_clock;
        const Clock::time_point until = Clock::now() + std::chrono::milliseconds(settle_);
        // Looks every 2 ms, so a short-lived thread costs little, while one that stays alive costs
        // the whole settle time.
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
    // The hook holds a pointer to this writer, which must outlive every copy of it.
    return [this](const std::string& name) { lookup(name); };
}

std::string askedForText(const std::vector<std::string>& names, const HostConfig& host) {
    const std::vector<std::string>& offered = entryPointNames();
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
        // Being left out is tested first, so a name gets at most one mark.
        if (host.missing.count(name) != 0) {
            text += " (left out)";
        } else if (std::find(offered.begin(), offered.end(), name) == offered.end()) {
            text += " (not offered)";
        }
    }
    return text.empty() ? "nothing" : text;
}

} // namespace zqvhost
