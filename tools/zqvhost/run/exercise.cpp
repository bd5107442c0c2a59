#include "tools/zqvhost/run/exercise.h"

#include "host/platform_support.h"
#include "tools/zqvhost/run/call_shape.h"
#include "tools/zqvhost/run/gui_host.h"
#include "tools/zqvhost/run/heap_use.h"
#include "tools/zqvhost/run/raw_call.h"
#include "tools/zqvhost/run/repeated_calls.h"
#include "tools/zqvhost/run/result_adoption.h"
#include "tools/zqvhost/run/round_trip.h"

#include <nlohmann/json.hpp>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <set>
#include <stdexcept>
#include <utility>

namespace zqvhost {

namespace {

std::string skipped(const std::string& reason) {
    return "[skipped: " + reason + "]";
}

using Hook = void (*)(HostObject);

void callSlot(const MemberHolder& holder, BehaviourSlot slot, HostObject instance) {
    if (auto hook = reinterpret_cast<Hook>(holder.behaviour[static_cast<std::size_t>(slot)])) {
        hook(instance);
    }
}

} // namespace

CallOutcome callMember(const HostedMembers& hosted, const MemberRef& member) {
    CallOutcome outcome;
    const MemberHolder& holder = hosted.holders[member.holder];
    if (holder.kind == HolderKind::Control && guiPlan().toolkit != GuiToolkit::None &&
        !guiPlan().unavailable.empty()) {
        outcome.skipped = guiPlan().unavailable;
        return outcome;
    }
    const CallShape shape = memberShape(hosted, member);
    if (!shape.problem.empty()) {
        outcome.skipped = shape.problem;
        return outcome;
    }
    std::vector<Word> words(shape.words, 0);
    // An instance member runs on an object made and ended as the IDE does:
    // the class's constructor hooks (a control's behaviour constructor) run
    // when it is made, the destructor hooks when the host lets go of it; the
    // hooks' own cases are that life alone. A control is opened after it is
    // made and closed before it ends; the open and close slots' own cases
    // are that life.
    const bool instance = onInstance(holder, member);
    const auto slotIs = [&](std::initializer_list<BehaviourSlot> slots) {
        return member.kind == MemberKind::Behaviour &&
               std::any_of(slots.begin(), slots.end(), [&](BehaviourSlot slot) {
                   return member.index == static_cast<std::size_t>(slot);
               });
    };
    const bool madeAndEnded = slotIs({BehaviourSlot::constructor, BehaviourSlot::destructor});
    const bool hook = member.kind == MemberKind::Constructor ||
                      member.kind == MemberKind::Destructor || madeAndEnded ||
                      slotIs({BehaviourSlot::open, BehaviourSlot::close});
    const bool opened = holder.kind == HolderKind::Control && instance && !madeAndEnded;
    Word value = 0;
    {
        DiagnosticCapture capture;
        // Goes after the instance: its widget is the framework's to end.
        ControlWindow window;
        HostObject self = nullptr;
        if (instance) {
            self = host().construct(holder.name);
            words[0] = reinterpret_cast<Word>(self);
            window.parent(holder, self);
        }
        try {
            if (opened) {
                callSlot(holder, BehaviourSlot::open, self);
            }
            if (!hook) {
                value = callWithWords(shape.function, words.data(), shape.words);
            }
            if (opened) {
                callSlot(holder, BehaviourSlot::close, self);
            }
        } catch (...) {
            outcome.lines = capture.lines();
            try {
                host().destroy(self);
            } catch (...) {
            }
            throw;
        }
        host().destroy(self);
        outcome.lines = capture.lines();
    }
    outcome.result =
        shape.result ? "-> " + resultText(value, *shape.result, shape.resultUnknown) : "-> done";
    return outcome;
}

namespace {

// One member called in this process: its outcome and what it did to the
// host, as the line a child hands its parent once the threads the call
// started have settled.
nlohmann::json exerciseMember(const HostedMembers& hosted, const MemberRef& member,
                              std::size_t item, ContainedWriter& writer, std::size_t repeat) {
    SubstituteHost& h = host();
    const std::size_t threadsBefore = threadCount();
    const std::size_t raisedBefore = h.raised().size();
    const std::size_t faultsBefore = h.faults().size();
    const std::vector<std::string> unreleasedBefore = h.unreleased();
    const std::map<std::string, int> lookupsBefore = h.lookupCounts();
    const std::size_t unknownTypesBefore = h.unknownTypesAsked().size();
    std::string escaped;
    CallOutcome call;
    std::vector<std::string> asked;
    const std::function<void(const std::string&)> passOn = h.config().onLookup;
    h.config().onLookup = [&asked, &passOn](const std::string& name) {
        asked.push_back(name);
        if (passOn) {
            passOn(name);
        }
    };
    std::uint64_t leaks = 0;
    std::string trip;
    try {
        call = callMember(hosted, member);
        if (call.skipped.empty()) {
            trip = roundTrip(hosted, member);
        }
        if (repeat > 1 && call.skipped.empty()) {
            leaks = leakPerCall(hosted, member, repeat);
        }
    } catch (const std::exception& thrown) {
        escaped = thrown.what();
    } catch (...) {
        escaped = "an exception of a type the host does not know";
    }
    h.config().onLookup = passOn;
    for (std::string& line : writer.returned(item, threadsBefore)) {
        call.lines.push_back(std::move(line));
    }
    std::vector<std::string> notes;
    if (!trip.empty()) {
        notes.push_back(trip);
    }
    for (const std::string& name : notOffered(asked)) {
        notes.push_back("asked for " + name + ", which this host does not offer");
    }
    for (std::size_t i = raisedBefore; i < h.raised().size(); ++i) {
        notes.push_back(raisedText(h.raised()[i]));
    }
    std::vector<std::string> misuse;
    for (std::size_t i = faultsBefore; i < h.faults().size(); ++i) {
        notes.push_back("host misuse: " + h.faults()[i]);
        misuse.push_back(h.faults()[i]);
    }
    const std::set<std::string> before(unreleasedBefore.begin(), unreleasedBefore.end());
    for (const std::string& line : h.unreleased()) {
        if (before.count(line) == 0) {
            notes.push_back("left unreleased: " + line);
        }
    }
    nlohmann::json lookups = nlohmann::json::object();
    for (const auto& [name, count] : h.lookupCounts()) {
        const auto found = lookupsBefore.find(name);
        const int earlier = found != lookupsBefore.end() ? found->second : 0;
        if (count != earlier) {
            lookups[name] = count - earlier;
        }
    }
    const std::string result = !escaped.empty()
                                   ? "[exception escaped into the host: " + escaped + "]"
                               : call.skipped.empty() ? call.result
                                                      : skipped(call.skipped);
    nlohmann::json line = {{"result", result},    {"notes", notes},
                           {"wrote", call.lines}, {"unreleased", h.unreleased()},
                           {"misuse", misuse},    {"lookups", lookups},
                           {"asked", asked}};
    if (leaks != 0) {
        line["leaksPerCall"] = leaks;
    }
    if (!escaped.empty()) {
        line["escaped"] = true;
    } else if (!call.skipped.empty()) {
        line["skipped"] = call.skipped;
    }
    line["unknownTypes"] = std::vector<std::string>(
        h.unknownTypesAsked().begin() + static_cast<std::ptrdiff_t>(unknownTypesBefore),
        h.unknownTypesAsked().end());
    return line;
}

// Exercises the members from `from` on, one result each to `channel`.
void exerciseFrom(const HostedMembers& hosted, std::size_t from, Channel channel,
                  int settleMilliseconds, std::size_t repeat) {
    ContainedWriter writer(channel, settleMilliseconds);
    host().config().onLookup = writer.lookupHook();
    const std::vector<MemberRef> members = callableMembers(hosted, false);
    for (std::size_t i = from; i < members.size(); ++i) {
        writer.begin(i);
        writer.call(i);
        writer.result(i, exerciseMember(hosted, members[i], i, writer, repeat));
    }
    host().config().onLookup = nullptr;
}

std::vector<std::string> stringsOf(const nlohmann::json& json, const char* key) {
    std::vector<std::string> out;
    if (json.contains(key) && json[key].is_array()) {
        for (const nlohmann::json& item : json[key]) {
            out.push_back(item.get<std::string>());
        }
    }
    return out;
}

} // namespace

void appendNew(std::vector<std::string>& to, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        if (std::find(to.begin(), to.end(), line) == to.end()) {
            to.push_back(line);
        }
    }
}

ExerciseRun exerciseRegisteredMembers(const HostedMembers& hosted, const RunSetup& setup) {
    ExerciseRun run;
    for (const MemberHolder& holder : hosted.holders) {
        run.holders.push_back({holder.kind, holder.name, {}});
    }
    const std::vector<MemberRef> members = callableMembers(hosted, false);
    ChildWork work;
    work.inChild = [&](std::size_t from, Channel channel) {
        runExerciseWorker(setup, from, channel);
    };
    work.command = setup.command;
    work.command.insert(work.command.end(), {"--worker", "exercise"});
    // Each holder's members begin on a child of their own, side by side.
    std::vector<std::size_t> starts;
    for (std::size_t i = 0; i < members.size(); ++i) {
        if (i == 0 || members[i].holder != members[i - 1].holder) {
            starts.push_back(i);
        }
    }
    const std::vector<ContainedResult> results =
        runContainedInParts(work, starts, members.size(), setup.caseTimeout, setup.jobs);

    // A child's references at its last member are what it left; a new child
    // begins from the state at start-up again.
    std::vector<std::string> left;
    const auto keep = [&](const std::vector<std::string>& lines) {
        appendNew(run.unreleased, lines);
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ContainedResult& contained = results[i];
        MemberOutcome outcome;
        outcome.member = members[i].label;
        if (std::binary_search(starts.begin(), starts.end(), i)) {
            keep(left);
            left.clear();
        }
        if (contained.ended()) {
            keep(left);
            left.clear();
            outcome.result = "[" + contained.endText(setup.caseTimeout) + "]";
            outcome.notes.push_back("asked for before it: " +
                                    askedForText(contained.askedFor, setup.host));
            outcome.ended = contained.hung ? "hanging" : "crashed";
            outcome.asked = contained.askedFor;
            for (const std::string& name : contained.askedFor) {
                ++run.lookups[name]; // at least once; the count went with the process
            }
            run.crashed += contained.hung ? 0 : 1;
            run.hanging += contained.hung ? 1 : 0;
        } else {
            const nlohmann::json& line = contained.result;
            outcome.result = line.value("result", "");
            outcome.notes = stringsOf(line, "notes");
            outcome.lines = stringsOf(line, "wrote");
            outcome.asked = stringsOf(line, "asked");
            left = stringsOf(line, "unreleased");
            for (const std::string& misuse : stringsOf(line, "misuse")) {
                run.misuse.push_back(misuse);
            }
            if (line.contains("lookups")) {
                for (const auto& [name, count] : line["lookups"].items()) {
                    run.lookups[name] += count.get<int>();
                }
            }
            outcome.escaped = line.value("escaped", false);
            outcome.skipped = line.value("skipped", "");
            outcome.leaksPerCall = line.value("leaksPerCall", std::uint64_t{0});
            if (outcome.leaksPerCall != 0) {
                outcome.notes.push_back("leaks about " + std::to_string(outcome.leaksPerCall) +
                                        " bytes a call (its own memory)");
                ++run.leaking;
            }
            run.escaped += outcome.escaped ? 1 : 0;
            appendNew(run.unknownTypes, stringsOf(line, "unknownTypes"));
        }
        run.holders[members[i].holder].members.push_back(std::move(outcome));
    }
    keep(left);
    return run;
}

std::unique_ptr<PluginLibrary> loadAndStart(const std::string& path, const HostConfig& config,
                                            std::string& error, EntryResolver resolver) {
    std::unique_ptr<PluginLibrary> library = PluginLibrary::load(path, error);
    if (library != nullptr) {
        host().reset(config);
        initialiseGuiHere();
        DiagnosticCapture quiet;
        library->entry()(resolver);
    }
    return library;
}

std::unique_ptr<PluginLibrary> startWorkerLibrary(const RunSetup& setup) {
    endProcessOnCrash();
    std::string error;
    // Measuring the plug-in's heap, the host's entry points count their own.
    return loadAndStart(setup.library, setup.host, error,
                        setup.repeat > 1 ? &watchedResolve : &SubstituteHost::resolve);
}

int runExerciseWorker(const RunSetup& setup, std::size_t from, Channel channel) {
    const std::unique_ptr<PluginLibrary> library = startWorkerLibrary(setup);
    if (library == nullptr) {
        return 2;
    }
    // Registration may go on while members run; walk what is known now.
    exerciseFrom(hostedMembers(), from, channel, setup.settleMilliseconds, setup.repeat);
    return 0;
}

} // namespace zqvhost
