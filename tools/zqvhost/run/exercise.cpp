#include "tools/zqvhost/run/exercise.h"

#include "host/pictures.h"
#include "host/platform_support.h"
#include "tools/zqvhost/run/call_shape.h"
#include "tools/zqvhost/run/event_handlers.h"
#include "tools/zqvhost/run/gui_host.h"
#include "tools/zqvhost/run/heap_use.h"
#include "tools/zqvhost/run/hosted_instance.h"
#include "tools/zqvhost/run/painted_picture.h"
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

CallOutcome callMember(const HostedMembers& hosted, const MemberRef& member) {
    CallOutcome outcome;
    const MemberHolder& holder = hosted.holders[member.holder];
    if (std::string problem = controlHostingProblem(holder); !problem.empty()) {
        outcome.skipped = std::move(problem);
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
        // A paint slot draws with a graphics object over a picture of the
        // control's size, the host's; redrawWithRects redraws all of it.
        const PaintedPicture painted(self, shape.paint);
        ControlRect dirty = painted.bounds();
        if (shape.paint) {
            words[1] = reinterpret_cast<Word>(painted.graphics());
            if (shape.words == 4) {
                words[2] = reinterpret_cast<Word>(&dirty);
                words[3] = 1;
            }
        }
        try {
            if (opened) {
                callSlot(holder, BehaviourSlot::open, self);
            }
            window.pump();
            if (!hook) {
                value = callWithWords(shape.function, words.data(), shape.words);
            }
            window.pump();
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
        reportPicturesLeftLocked();
        outcome.lines = capture.lines();
        if (shape.paint && !snapshotFolder().empty() && paintsSnapshot(holder, member)) {
            if (std::string fault = painted.write(snapshotFolder() + "/" + holder.name + ".png");
                !fault.empty()) {
                outcome.lines.push_back("zqvhost: " + fault);
            }
        }
    }
    outcome.result =
        shape.result ? "-> " + resultText(value, *shape.result, shape.resultUnknown) : "-> done";
    return outcome;
}

namespace {

// One member called in this process: its outcome and what it did to the
// host, as the message a child hands its parent once the threads the call
// started have settled.
nlohmann::json exerciseMember(const HostedMembers& hosted, const MemberRef& member,
                              std::size_t item, ContainedWriter& writer, std::size_t repeat) {
    const std::size_t threadsBefore = threadCount();
    const std::int32_t tasksBefore = host().lastTaskId();
    std::string escaped;
    CallOutcome call;
    CallWatch watch;
    std::string trip;
    std::uint64_t leaks = 0;
    try {
        call = callMember(hosted, member);
        // The event loop turns once after the call: each background task runs.
        host().runBackgroundTasks(true);
        if (call.skipped.empty()) {
            trip = roundTrip(hosted, member);
        }
        if (repeat > 1 && call.skipped.empty()) {
            leaks = leakPerCall(hosted, member, repeat);
        }
    } catch (const std::exception& thrown) {
        escaped = thrown.what();
    } catch (...) {
        escaped = kUnknownException;
    }
    const CallRecord record = watch.finish();
    for (std::string& line : writer.returned(item, threadsBefore)) {
        call.lines.push_back(std::move(line));
    }
    return {{"value", escaped.empty() && call.skipped.empty() ? call.result : std::string()},
            {"skipped", escaped.empty() ? call.skipped : std::string()},
            {"escaped", escaped},
            {"wrote", call.lines},
            {"record", toJson(record)},
            {"held", heldReferences()},
            {"roundTrip", trip},
            {"leaksPerCall", leaks},
            {"tasks", tasksLeftSince(tasksBefore)}};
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

} // namespace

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
    std::vector<ReferenceCount> left;
    const auto keep = [&] {
        appendNew(run.unreleased, left);
        left.clear();
    };
    for (std::size_t i = 0; i < members.size(); ++i) {
        const ContainedResult& contained = results[i];
        MemberOutcome outcome;
        outcome.member = members[i].label;
        if (std::binary_search(starts.begin(), starts.end(), i)) {
            keep();
        }
        if (contained.ended()) {
            keep();
            outcome.ended = contained;
            outcome.ended->result = nullptr;
            outcome.record.asked = contained.askedFor;
            for (const std::string& name : contained.askedFor) {
                ++run.lookups[name]; // at least once; the count went with the process
            }
            run.crashed += contained.hung ? 0 : 1;
            run.hanging += contained.hung ? 1 : 0;
        } else {
            const nlohmann::json& message = contained.result;
            outcome.value = message.at("value").get<std::string>();
            outcome.skipped = message.at("skipped").get<std::string>();
            outcome.escaped = message.at("escaped").get<std::string>();
            outcome.lines = message.at("wrote").get<std::vector<std::string>>();
            outcome.record = callRecordFromJson(message.at("record"));
            left = message.at("held").get<std::vector<ReferenceCount>>();
            for (const std::string& task : message.at("tasks").get<std::vector<std::string>>()) {
                appendNew(run.tasksLeft, {taskLeftText(task, outcome.member)});
            }
            run.misuse.insert(run.misuse.end(), outcome.record.misuse.begin(),
                              outcome.record.misuse.end());
            for (const auto& [name, count] : outcome.record.lookups()) {
                run.lookups[name] += count;
            }
            outcome.roundTrip = message.value("roundTrip", "");
            outcome.leaksPerCall = message.value("leaksPerCall", std::uint64_t{0});
            run.leaking += outcome.leaksPerCall != 0 ? 1 : 0;
            run.escaped += outcome.escaped.empty() ? 0 : 1;
            appendNew(run.unknownTypes, outcome.record.unknownTypes);
        }
        outcome.wroteOnChannel = contained.wroteOnChannel;
        outcome.leftovers = contained.leftovers;
        run.wroteOnChannel += contained.wroteOnChannel ? 1 : 0;
        run.holders[members[i].holder].members.push_back(std::move(outcome));
    }
    keep();
    return run;
}

std::unique_ptr<PluginLibrary> loadAndStart(const std::string& path, const HostConfig& config,
                                            std::string& error, EntryResolver resolver) {
    std::unique_ptr<PluginLibrary> library = PluginLibrary::load(path, error);
    if (library != nullptr) {
        HostConfig handled = config;
        offerEventHandlers(handled);
        host().reset(handled);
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
    std::unique_ptr<PluginLibrary> library = startWorkerLibrary(setup);
    if (library == nullptr) {
        return 2;
    }
    // Registration may go on while members run; walk what is known now.
    exerciseFrom(hostedMembers(), from, channel, setup.settleMilliseconds, setup.repeat);
    keepLoaded(std::move(library));
    return 0;
}

} // namespace zqvhost
