/*
 * Draws seeded sequences of member calls, runs them in child processes and shrinks those that fail
 * to a shorter sequence shown as Xojo code. A sequence travels as text: sequenceText writes it and
 * parseSequence reads it back against a plan built from the child's own load, so both sides must
 * number members alike. It takes its calls plus two items, the first making the instance and the
 * last ending it. The parent turns each item into a StepResult, failureOf picks one failure from
 * them, and shrink reruns smaller candidates until no change keeps that failure or its rounds run
 * out.
 */
#include "tools/zqvhost/run/explore.h"

#include "host/platform_support.h"
#include "tools/zqvhost/run/call_shape.h"
#include "tools/zqvhost/run/call_watch.h"
#include "tools/zqvhost/run/explore_values.h"
#include "tools/zqvhost/run/faults.h"
#include "tools/zqvhost/run/gui_host.h"
#include "tools/zqvhost/run/hosted_instance.h"
#include "tools/zqvhost/run/result_adoption.h"
#include "tools/zqvhost/run/type_resolution.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <utility>

namespace zqvhost {

namespace {

// A member a sequence may call: how the host calls it and what it passes.
struct PlannedMember {
    MemberRef ref;
    CallShape shape;
    std::vector<XojoType> arguments; // the values the host passes, in order
    std::size_t firstArgument = 0;   // the word the first of them goes in
    std::string name;                // as Xojo code names it
    std::string problem;             // why no sequence calls it, or empty
    // A Constructor method: Xojo code calls one as it makes the instance
    // (New EditorZQV(...)), never later.
    bool constructor = false;
};

// Calls name a member by its index in members, and drawable and constructors hold such indices
// too. A member with a problem keeps its place in members, so the numbers of those after it stay
// as they are whether or not it can be called.
struct HolderPlan {
    std::size_t holder = 0; // in HostedMembers::holders
    std::vector<PlannedMember> members;
    std::vector<std::size_t> drawable;     // members without a problem, constructors aside
    std::vector<std::size_t> constructors; // Constructor methods without a problem
};

// Works from the registered declarations alone and draws nothing, so two processes that see the
// same registrations get the same numbers. Replay texts and the texts handed to children depend on
// that: a change to the order or the filter here changes what an existing text means.
HolderPlan planHolder(const HostedMembers& hosted, std::size_t holder) {
    HolderPlan plan;
    plan.holder = holder;
    const MemberHolder& owner = hosted.holders[holder];
    for (const MemberRef& ref : callableMembers(hosted, false)) {
        // The catalogue covers the other holders as well, so they are passed over here. Behaviour
        // slots are dropped before they get a number, as a sequence opens and closes a control
        // through its instance and not by calls of its own.
        if (ref.holder != holder || ref.kind == MemberKind::Behaviour) {
            continue;
        }
        PlannedMember member;
        member.ref = ref;
        member.shape = memberShape(hosted, ref);
        member.problem = member.shape.problem;
        const bool instance = onInstance(owner, ref);
        const MemberTables& tables = owner.members;
        if (ref.kind == MemberKind::Getter || ref.kind == MemberKind::Setter) {
            const PropertySnapshot& property =
                (ref.shared ? tables.sharedProperties : tables.properties)[ref.index];
            member.name = property.name;
            // On an instance, word 0 is the object and word 1 stays 0, because the runner starts
            // with zeroed words and fills only word 0 and those from firstArgument on. A setter's
            // value therefore goes in word 2; without an instance it goes in word 0.
            member.firstArgument = instance ? 2 : 0;
            if (ref.kind == MemberKind::Setter && member.problem.empty()) {
                std::optional<XojoType> type = parseTypeText(property.type);
                if (type) {
                    valueProblem(*type, hosted);
                    member.arguments.push_back(*type);
                }
            }
        } else {
            const MethodSnapshot& method =
                (ref.shared ? tables.sharedMethods : tables.methods)[ref.index];
            member.firstArgument = instance ? 1 : 0;
            std::string error;
            if (std::optional<XojoDeclaration> declaration =
                    parseDeclaration(method.declaration, error)) {
                member.name = declaration->name;
                // Names are compared in lower case. A method of this name that takes no instance
                // stays an ordinary drawable member, since there is no New line it could belong
                // to.
                member.constructor = instance && ref.kind == MemberKind::Method &&
                                     lowercase(member.name) == "constructor";
                for (XojoParameter& parameter : declaration->parameters) {
                    valueProblem(parameter.type, hosted);
                    member.arguments.push_back(parameter.type);
                }
                // The declared result of an assigning method is the type of the value assigned,
                // and it comes after the parameters. An instance method with one Integer parameter
                // and a String result gets the arguments Integer and String, in words 1 and 2.
                if (ref.kind == MemberKind::Assign && declaration->result) {
                    XojoType assigned = *declaration->result;
                    valueProblem(assigned, hosted);
                    member.arguments.push_back(assigned);
                }
            }
        }
        // members.size() is the index this member is about to get, so the index must be recorded
        // before the push_back below moves the member in.
        if (member.problem.empty()) {
            (member.constructor ? plan.constructors : plan.drawable).push_back(plan.members.size());
        }
        plan.members.push_back(std::move(member));
    }
    return plan;
}

// values holds one token for each entry of PlannedMember::arguments, in that order. Tokens are
// written into the sequence text without escaping, so one that held a comma, a semicolon or a line
// break would not read back as the same token.
struct Call {
    std::size_t member = 0; // in HolderPlan::members
    std::vector<std::string> values;
};

// The calls made on one instance of one holder. No calls at all is a valid sequence: it only makes
// the instance and ends it.
struct Sequence {
    std::size_t holder = 0;
    std::vector<Call> calls;
};

// Member 3 without values and then member 5 with the tokens a and b, on EditorZQV, give
// "EditorZQV/3;5(a,b)"; no calls give "EditorZQV/". A call without values must go without
// parentheses, as "3()" would read back as one empty token and fail the count of values.
std::string sequenceText(const HostedMembers& hosted, const Sequence& sequence) {
    std::string text = hosted.holders[sequence.holder].name + "/";
    for (std::size_t i = 0; i < sequence.calls.size(); ++i) {
        const Call& call = sequence.calls[i];
        text += (i == 0 ? "" : ";") + std::to_string(call.member);
        if (!call.values.empty()) {
            text += "(";
            for (std::size_t j = 0; j < call.values.size(); ++j) {
                text += (j == 0 ? "" : ",") + call.values[j];
            }
            text += ")";
        }
    }
    return text;
}

// Returns at least one part, and empty parts are kept: "" gives one empty part and "a,,b" gives
// three. A stray semicolon at the end of a sequence thus yields an empty last part, which
// parseSequence refuses as no call.
std::vector<std::string> split(const std::string& text, char separator) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (std::size_t at; (at = text.find(separator, start)) != std::string::npos; start = at + 1) {
        parts.push_back(text.substr(start, at - start));
    }
    parts.push_back(text.substr(start));
    return parts;
}

// Takes the first holder whose name matches exactly, upper and lower case included.
std::optional<std::size_t> holderNamed(const HostedMembers& hosted, const std::string& name) {
    for (std::size_t i = 0; i < hosted.holders.size(); ++i) {
        if (hosted.holders[i].name == name) {
            return i;
        }
    }
    return std::nullopt;
}

// The sequence `text` names, or why it names none.
std::optional<Sequence> parseSequence(const HostedMembers& hosted, const std::string& text,
                                      std::string& fault) {
    // Without a slash, substr(0, npos) below takes the whole text, so the fault then quotes all of
    // it as the name that was not found.
    const std::size_t slash = text.find('/');
    const std::optional<std::size_t> holder =
        slash == std::string::npos ? std::nullopt : holderNamed(hosted, text.substr(0, slash));
    if (!holder) {
        fault = "no class, control or module \"" + text.substr(0, slash) + "\"";
        return std::nullopt;
    }
    const HolderPlan plan = planHolder(hosted, *holder);
    Sequence sequence{*holder, {}};
    const std::string calls = text.substr(slash + 1);
    if (calls.empty()) {
        return sequence;
    }
    for (const std::string& part : split(calls, ';')) {
        Call call;
        const std::size_t open = part.find('(');
        const std::string number = part.substr(0, open);
        // strtoul alone would also accept a sign, leading blanks or trailing letters, so the
        // number must be digits and nothing else. An opening parenthesis needs a closing one as
        // the last character, which the cut of the values further down relies on.
        if (number.empty() || number.find_first_not_of("0123456789") != std::string::npos ||
            (open != std::string::npos && part.back() != ')')) {
            fault = "\"" + part + "\" is no call";
            return std::nullopt;
        }
        // A number too large for unsigned long comes back as the largest one, which the range
        // check that follows refuses.
        call.member = static_cast<std::size_t>(std::strtoul(number.c_str(), nullptr, 10));
        if (call.member >= plan.members.size() || !plan.members[call.member].problem.empty()) {
            fault = "\"" + part + "\": " + hosted.holders[*holder].name + " has no member " +
                    number + " to call";
            return std::nullopt;
        }
        if (open != std::string::npos) {
            // For "5(a,b)" open is 1 and the size is 6, so three characters are taken from
            // position 2: "a,b", split into a and b.
            call.values = split(part.substr(open + 1, part.size() - open - 2), ',');
        }
        const PlannedMember& member = plan.members[call.member];
        if (member.constructor && !sequence.calls.empty()) {
            fault = "\"" + part + "\": a Constructor is called as the instance is made, first";
            return std::nullopt;
        }
        // The count and then each token are checked here, so that the runner, sequenceCode and the
        // shrinking can use a value's position as an index into the member's arguments without
        // checking again.
        if (call.values.size() != member.arguments.size()) {
            fault = "\"" + part + "\": " + member.ref.label + " takes " +
                    std::to_string(member.arguments.size()) + " value(s)";
            return std::nullopt;
        }
        for (std::size_t i = 0; i < call.values.size(); ++i) {
            if (!isValueOf(call.values[i], member.arguments[i], hosted)) {
                fault = "\"" + part + "\": \"" + call.values[i] + "\" is no value of " +
                        member.arguments[i].name + (member.arguments[i].isArray ? "()" : "");
                return std::nullopt;
            }
        }
        sequence.calls.push_back(std::move(call));
    }
    return sequence;
}

// The key of a value a setter stored: its declared type.
std::string typeKey(const XojoType& type) {
    return lowercase(type.name) + (type.isArray ? "()" : "");
}

// Draws from 1 to length calls, with one constructor put before them when the class has any. The
// plan must have a drawable member and length must be at least 1. The outcome depends on the order
// in which choices is asked, so one more or one fewer draw anywhere changes what a given seed
// produces.
Sequence drawSequence(const HostedMembers& hosted, const HolderPlan& plan, std::size_t length,
                      Choices& choices) {
    Sequence sequence{plan.holder, {}};
    const std::size_t count = 1 + choices.below(length);
    // Values setters were given, by type: now and then given again, so that
    // getters hand out what a setter stored.
    std::map<std::string, std::vector<std::string>> stored;
    const bool constructed = !plan.constructors.empty();
    // With a count of 3 and a constructor available the loop makes 4 calls: index 0 is the
    // constructor, and the three after it come from drawable, which holds no constructors.
    for (std::size_t i = 0; i < count + (constructed ? 1 : 0); ++i) {
        Call call;
        call.member = constructed && i == 0
                          ? plan.constructors[choices.below(plan.constructors.size())]
                          : plan.drawable[choices.below(plan.drawable.size())];
        const PlannedMember& member = plan.members[call.member];
        for (const XojoType& type : member.arguments) {
            const auto found = stored.find(typeKey(type));
            // oneIn is asked only when a value of this type was stored before, so the number of
            // draws taken depends on the calls already drawn.
            if (found != stored.end() && choices.oneIn(3)) {
                call.values.push_back(found->second[choices.below(found->second.size())]);
            } else {
                call.values.push_back(drawValue(type, hosted, choices));
            }
        }
        // Stored once the call's own values are drawn, so a setter's value can come back only in
        // later calls. The same value may be stored more than once, which makes it likelier to be
        // picked.
        if (member.ref.kind == MemberKind::Setter && !call.values.empty()) {
            stored[typeKey(member.arguments.front())].push_back(call.values.front());
        }
        sequence.calls.push_back(std::move(call));
    }
    return sequence;
}

// ---- In the child: one sequence, each step an item. ----

// A string or object by the host's name of it: "string#3".
std::string referenceKey(const ReferenceCount& reference) {
    return (reference.kind == ReferenceKind::String ? "string#" : "object#") +
           std::to_string(reference.id);
}

// The references the plug-in holds now, by the host's name of each.
std::map<std::string, int> referenceCounts() {
    std::map<std::string, int> counts;
    for (const ReferenceCount& held : heldReferences()) {
        counts[referenceKey(held)] = held.after;
    }
    return counts;
}

// Runs one sequence and writes one result for each of its steps. Later items are numbered on from
// these, so each way out of run must have written exactly as many results as the sequence has
// steps. The reference counts pass from step to step in the fields, and leftOver reads them at the
// last step. It keeps references to the setup and the writer, which must outlive it.
class SequenceRun {
  public:
    SequenceRun(const RunSetup& setup, ContainedWriter& writer, std::size_t first)
        : setup_(setup), writer_(writer), first_(first) {}

    // Runs the sequence `text`, its steps items first to first + calls + 1.
    void run(const std::string& text, std::size_t steps) {
        // Begun before the library is loaded, so that the load falls within the sequence's first
        // item. This is why neither step(0) nor the loop for skipped steps begins that item again.
        writer_.begin(first_);
        const CaseLoad load(setup_, writer_);
        std::string fault = load.started() ? std::string() : load.failure();
        std::optional<Sequence> sequence;
        const HostedMembers hosted = load.started() ? hostedMembers() : HostedMembers{};
        if (fault.empty()) {
            sequence = parseSequence(hosted, text, fault);
            if (!sequence) {
                fault = "the library registered other members on this load";
            }
        }
        // The caller numbered the items from the text alone, so the parsed sequence must come to
        // the same number of steps. When it does, fault was empty until here and now says why a
        // control cannot be hosted, if it cannot; a fault from loading or parsing stays as it is.
        if (sequence && sequence->calls.size() + 2 == steps) {
            fault = controlHostingProblem(hosted.holders[sequence->holder]);
        } else if (fault.empty()) {
            fault = "the library registered other members on this load";
        }
        if (!fault.empty()) {
            // The reason is written for each step and not once, because the parent reads one
            // result per item. The first item was begun above.
            for (std::size_t i = 0; i < steps; ++i) {
                if (i != 0) {
                    writer_.begin(first_ + i);
                }
                writer_.result(first_ + i, {{"skipped", fault}});
            }
            return;
        }
        const MemberHolder& holder = hosted.holders[sequence->holder];
        const HolderPlan plan = planHolder(hosted, sequence->holder);
        steps_ = steps;
        // Taken after the library has started and before the instance is made, so references the
        // plug-in took during its start are not counted against the sequence.
        counts_ = referenceCounts();
        baseline_ = counts_;
        // Declared outside the steps because the instance made in step 0 has to live through the
        // calls until the last step ends it.
        std::optional<HostedInstance> self;
        HostObject object = nullptr;
        step(0, [&]() -> std::string {
            object = self.emplace(holder).object();
            return "-> done";
        });
        for (std::size_t i = 0; i < sequence->calls.size(); ++i) {
            const Call& call = sequence->calls[i];
            const PlannedMember& member = plan.members[call.member];
            step(i + 1, [&]() -> std::string {
                std::vector<Word> words(member.shape.words, 0);
                // planHolder gives a member that runs on an instance a first argument of 1 or 2
                // and the others 0, so a value other than 0 means that word 0 is the object.
                if (member.firstArgument != 0) {
                    words[0] = reinterpret_cast<Word>(object);
                }
                // Has to outlive the call, as the words are made from it. It goes when the body
                // returns, which is before step reads the reference counts, so they are taken with
                // the host's arguments already let go.
                PassedValues passed;
                for (std::size_t j = 0; j < call.values.size(); ++j) {
                    words[member.firstArgument + j] =
                        passed.make(call.values[j], member.arguments[j], hosted);
                }
                const Word value =
                    callWithWords(member.shape.function, words.data(), member.shape.words);
                // Empty when making the instance threw in step 0, since an optional holds nothing
                // after a failed emplace. Pumping inside the step charges what the events do to
                // the call just made.
                if (self) {
                    self->pump();
                }
                return member.shape.result ? "-> " + resultText(value, *member.shape.result,
                                                                member.shape.resultUnknown)
                                           : "-> done";
            });
        }
        const std::size_t last = sequence->calls.size() + 1;
        step(last, [&]() -> std::string {
            if (self) {
                // Ended by an explicit call inside the step, so an exception thrown here is caught
                // and reported as this step's outcome. The counts step reads afterwards are the
                // ones that show what was left over.
                self->end();
                self.reset();
            }
            return "-> done";
        });
    }

  private:
    // What is left over once the instance ended, apart from the references
    // held before the sequence began, each with the step that last took one
    // more of it.
    nlohmann::json leftOver(const std::map<std::string, int>& baseline) const {
        nlohmann::json leaked = nlohmann::json::array();
        const std::vector<std::string> lines = host().unreleased();
        for (const auto& [key, count] : counts_) {
            const auto before = baseline.find(key);
            // A key missing from the baseline counts as 0. A reference held once before the
            // sequence and twice now is reported; one held once both times is not.
            if (count <= (before != baseline.end() ? before->second : 0)) {
                continue;
            }
            for (const std::string& line : lines) {
                // A prefix test. The blank after the key keeps "string#3" from also matching the
                // line of "string#31".
                if (line.rfind(key + " ", 0) == 0) {
                    const auto by = raisedBy_.find(key);
                    // Falls back to step 0 when no step's record showed this reference going up.
                    leaked.push_back(
                        {{"line", line}, {"step", by != raisedBy_.end() ? by->second : 0}});
                }
            }
        }
        return leaked;
    }

    // Runs body as one item and writes its result. An exception becomes the step's "escaped" text
    // and does not stop the run, so the steps after it still take place on the same instance.
    // Steps must be run in rising order and the last one must be run too, as only that one reports
    // what leaked.
    template <typename Body> void step(std::size_t index, Body body) {
        const std::size_t item = first_ + index;
        if (index != 0) {
            writer_.begin(item);
        }
        // Counted before the call, as returned() needs the earlier number to tell the threads the
        // call started from those already there.
        const std::size_t threadsBefore = threadCount();
        writer_.call(item);
        CallWatch watch;
        nlohmann::json out = nlohmann::json::object();
        std::vector<std::string> wrote;
        {
            DiagnosticCapture capture;
            try {
                out["result"] = body();
            } catch (const std::exception& thrown) {
                out["escaped"] = thrown.what();
            } catch (...) {
                out["escaped"] = kUnknownException;
            }
            // Read while the capture is still in place. Lines that turn up later, while the
            // threads settle, come from returned() and are added below.
            wrote = capture.lines();
        }
        const CallRecord record = watch.finish();
        for (std::string& line : writer_.returned(item, threadsBefore)) {
            wrote.push_back(std::move(line));
        }
        std::vector<std::string> misuse;
        for (const MisuseSeen& seen : record.misuse) {
            misuse.push_back(seen.text);
        }
        // A later step overwrites an earlier one: if steps 1 and 3 both took string#4 once more, a
        // leak of it is put down to step 3. Steps that only gave references back leave the entry
        // alone.
        for (const ReferenceCount& reference : record.references) {
            if (reference.after > reference.before) {
                raisedBy_[referenceKey(reference)] = index;
            }
        }
        counts_ = referenceCounts();
        out["misuse"] = misuse;
        out["wrote"] = wrote;
        if (isLast(index)) {
            out["leaked"] = leftOver(baseline_);
        }
        writer_.result(item, out);
    }

    // run sets steps_ before the first step. With two calls it is 4, and index 3 is the last.
    bool isLast(std::size_t index) const { return index + 1 == steps_; }

    const RunSetup& setup_;
    ContainedWriter& writer_;
    std::size_t first_;
    // The references held when the latest step was over; before step 0 it equals baseline_.
    std::map<std::string, int> counts_;
    std::map<std::string, int> baseline_;
    // By the same keys as counts_, the last step whose record showed more of the reference after
    // it than before.
    std::map<std::string, std::size_t> raisedBy_;
    std::size_t steps_ = 0;
};

// Counts the items a sequence takes from its text alone, so that items can be numbered without
// loading the library. "EditorZQV/3;5(a,b)" has one semicolon, which gives 2 + 1 + 1 = 4: two
// calls, the making and the ending. It must agree with the calls plus 2 that runSequences reckons
// with.
std::size_t stepsOf(const std::string& text) {
    const std::size_t slash = text.find('/');
    if (slash == std::string::npos || slash + 1 == text.size()) {
        return 2;
    }
    return 2 +
           static_cast<std::size_t>(
               std::count(text.begin() + static_cast<std::ptrdiff_t>(slash), text.end(), ';')) +
           1;
}

// Runs the sequences `texts` from item `from` on: a sequence begun by a
// child before is not run again; its other steps are marked so.
void writeSequences(Channel channel, const RunSetup& setup, const std::vector<std::string>& texts,
                    std::size_t from) {
    ContainedWriter writer(channel, setup.settleMilliseconds);
    std::size_t first = 0;
    for (const std::string& text : texts) {
        const std::size_t steps = stepsOf(text);
        // With sequences of 4 and 3 steps, items 0 to 3 belong to the first and 4 to 6 to the
        // second. Starting from 5, the first is passed over and items 5 and 6 are marked as not
        // run, because the instance their calls needed went with the earlier child. Starting from
        // 4, the second runs in full.
        if (from >= first + steps) {
            first += steps;
            continue;
        }
        if (from > first) {
            for (std::size_t i = from; i < first + steps; ++i) {
                writer.begin(i);
                writer.result(i, {{"notRun", true}});
            }
        } else {
            SequenceRun(setup, writer, first).run(text, steps);
        }
        first += steps;
    }
}

// ---- In zqvhost: sequences run, judged, shrunk. ----

struct StepResult {
    std::string result;
    std::string crashed;
    bool afterReturn = false;
    bool hung = false;
    bool notRun = false;
    std::string escaped;
    std::string skipped;
    std::vector<std::string> misuse;
    // The line for each reference left over, with the step that last took one more of it. Only a
    // sequence's last step brings any.
    std::vector<std::pair<std::string, std::size_t>> leaked;
};

// kind is "crashed", "hanging", "exception", "misuse" or "leak". Shrinking compares kind and the
// member, not text, so the wording may differ from run to run. step counts as the items do: 0
// makes the instance and step i is call i - 1.
struct Failure {
    std::string kind;
    std::size_t step = 0;
    std::string text;
};

struct Outcome {
    std::vector<StepResult> steps;
    std::optional<Failure> failure;
};

// A missing key or a value that is no array gives an empty list. An entry that is no string
// becomes an empty string, so the number of entries is kept.
std::vector<std::string> stringsOf(const nlohmann::json& json, const char* key) {
    std::vector<std::string> out;
    if (json.is_object() && json.contains(key) && json[key].is_array()) {
        for (const nlohmann::json& item : json[key]) {
            out.push_back(item.is_string() ? item.get<std::string>() : std::string());
        }
    }
    return out;
}

// Takes the earliest step that failed and, within a step, a crash before a hang, an exception and
// then misuse. A leak counts only when no step failed otherwise. It is put down to the step that
// took the reference, not to the last one where it was found. Skipped steps and steps not run are
// no failures.
std::optional<Failure> failureOf(const std::vector<StepResult>& steps, double timeoutSeconds) {
    for (std::size_t i = 0; i < steps.size(); ++i) {
        const StepResult& step = steps[i];
        if (!step.crashed.empty()) {
            return Failure{"crashed", i, crashedText(step.crashed, step.afterReturn)};
        }
        if (step.hung) {
            return Failure{"hanging", i, "hanging (" + stoppedAfter(timeoutSeconds) + ")"};
        }
        if (!step.escaped.empty()) {
            return Failure{"exception", i, "let an exception into the host: " + step.escaped};
        }
        if (!step.misuse.empty()) {
            return Failure{"misuse", i, "host misuse: " + step.misuse.front()};
        }
    }
    if (!steps.empty() && !steps.back().leaked.empty()) {
        const auto& [line, step] = steps.back().leaked.front();
        // The step number comes out of the child's message, so it is held within the steps there
        // are before others use it as an index.
        return Failure{"leak", std::min(step, steps.size() - 1),
                       "left unreleased once the instance ended: " + line};
    }
    return std::nullopt;
}

// Lays the sequences end to end as one row of items. Sequences of 2, 0 and 3 calls take 4, 2 and 5
// items, so they start at 0, 4 and 6 of 11. Outcomes come back in the order of the sequences, each
// with its calls plus two steps.
std::vector<Outcome> runSequences(const HostedMembers& hosted, const RunSetup& setup,
                                  const std::vector<Sequence>& sequences) {
    std::vector<std::string> texts;
    std::vector<std::size_t> firsts;
    std::size_t items = 0;
    for (const Sequence& sequence : sequences) {
        texts.push_back(sequenceText(hosted, sequence));
        firsts.push_back(items);
        items += sequence.calls.size() + 2;
    }
    std::vector<Outcome> outcomes(sequences.size());
    // With nothing to run, no child is started. shrink counts on this when a round has no combined
    // changes to try.
    if (sequences.empty()) {
        return outcomes;
    }
    ChildWork work;
    work.inChild = [&](std::size_t from, Channel channel) {
        writeSequences(channel, setup, texts, from);
    };
    std::string file;
    // A child started as a command shares no memory with this process, so it gets the texts
    // through a file, one a line. Their order must be kept, since both sides work out the item
    // numbers from it.
    if (childRunsCommand()) {
        file = temporaryPath(".sequences");
        // Binary, as in the worker that reads it, so that no carriage returns get into the lines
        // on Windows. The stream closes at the end of this block, which puts the whole file on
        // disk before a child can open it.
        std::ofstream out(file, std::ios::binary | std::ios::trunc);
        for (const std::string& text : texts) {
            out << text << "\n";
        }
        work.command = setup.command;
        work.command.insert(work.command.end(), {"--worker", std::string(kExploreJob) + file});
    }
    // A few sequences a child, each on a fresh load; where a child is a
    // worker to start (slow under Wine), one part a job.
    const std::size_t jobs = std::max<std::size_t>(setup.jobs, 1);
    // The division rounds up. 100 sequences on 8 jobs give 107 / 8 = 13 a part and so 8 parts; 10
    // sequences on 4 jobs give 3, which is raised to 4. jobs is at least 1, so the division cannot
    // be by zero.
    const std::size_t perPart =
        childRunsCommand() ? std::max<std::size_t>(4, (sequences.size() + jobs - 1) / jobs) : 4;
    std::vector<std::size_t> starts;
    // Parts begin at item numbers, not at sequence numbers, and only where a sequence begins. A
    // part starting inside one would have writeSequences mark the rest of that sequence as not
    // run.
    for (std::size_t i = 0; i < sequences.size(); i += perPart) {
        starts.push_back(firsts[i]);
    }
    const std::vector<ContainedResult> results =
        runContainedInParts(work, starts, items, setup.caseTimeout, setup.jobs);
    if (!file.empty()) {
        removeFile(file);
    }
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        Outcome& outcome = outcomes[s];
        for (std::size_t i = 0; i < sequences[s].calls.size() + 2; ++i) {
            const ContainedResult& contained = results[firsts[s] + i];
            StepResult step;
            if (contained.ended()) {
                step.crashed = contained.crashed;
                step.hung = contained.hung;
                step.afterReturn = contained.afterReturn;
                step.escaped = contained.escaped;
            } else {
                const nlohmann::json& line = contained.result;
                // Messages differ in what they hold: a skipped step has only its reason and one
                // not run only that mark. Hence a default for each key.
                step.notRun = line.value("notRun", false);
                step.result = line.value("result", "");
                step.escaped = line.value("escaped", "");
                step.skipped = line.value("skipped", "");
                step.misuse = stringsOf(line, "misuse");
                if (line.contains("leaked") && line["leaked"].is_array()) {
                    for (const nlohmann::json& leak : line["leaked"]) {
                        step.leaked.emplace_back(leak.value("line", ""),
                                                 leak.value("step", std::size_t{0}));
                    }
                }
            }
            outcome.steps.push_back(std::move(step));
        }
        outcome.failure = failureOf(outcome.steps, setup.caseTimeout);
    }
    return outcomes;
}

// The member a step of the sequence is.
std::string stepMember(const HostedMembers& hosted, const HolderPlan& plan,
                       const Sequence& sequence, std::size_t step) {
    // The text also serves to recognise a failure while shrinking. It names the member and not the
    // step, so it stays the same when calls before the failing one are dropped.
    const MemberHolder& holder = hosted.holders[sequence.holder];
    if (step == 0) {
        return holder.kind == HolderKind::Module ? "start of the sequence" : "New " + holder.name;
    }
    if (step > sequence.calls.size()) {
        return holder.kind == HolderKind::Module ? "end of the sequence"
                                                 : "end of the " + holder.name + " instance";
    }
    return plan.members[sequence.calls[step - 1].member].ref.label;
}

// The variable Xojo code keeps a result of the type in.
std::string resultVariable(const XojoType& type, const std::string& instance) {
    std::string name = type.isArray                                 ? "a"
                       : type.valueClass == ValueClass::String      ? "s"
                       : type.valueClass == ValueClass::Boolean     ? "b"
                       : type.valueClass == ValueClass::Integer     ? "n"
                       : type.valueClass == ValueClass::Floating    ? "d"
                       : xojo_types::sameName(type.name, "Variant") ? "v"
                                                                    : "o";
    // The instance variable is a single letter as well, so the two can meet: on an instance named
    // "s", a String result is kept in "s2".
    return name == instance ? name + "2" : name;
}

// The sequence as Xojo code, a line a step (none for a module's first and
// last).
std::vector<std::string> sequenceCode(const HostedMembers& hosted, const HolderPlan& plan,
                                      const Sequence& sequence) {
    // Returns exactly one line per step, empty ones included, because explained pairs line i with
    // step i of the outcome.
    const MemberHolder& holder = hosted.holders[sequence.holder];
    const bool module = holder.kind == HolderKind::Module;
    // EditorZQV gives "e". The name must not be empty. The cast is needed because tolower is
    // undefined for a negative char.
    const std::string instance(
        1, static_cast<char>(std::tolower(static_cast<unsigned char>(holder.name.front()))));
    std::vector<std::string> lines;
    lines.push_back(module ? std::string() : instance + " = New " + holder.name);
    for (const Call& call : sequence.calls) {
        const PlannedMember& member = plan.members[call.member];
        const std::string target =
            (module || member.ref.shared ? holder.name : instance) + "." + member.name;
        std::vector<std::string> literals;
        for (std::size_t i = 0; i < call.values.size(); ++i) {
            literals.push_back(valueLiteral(call.values[i], member.arguments[i]));
        }
        std::string line;
        if (member.constructor) {
            // Made with it: the line before says so, this step has none.
            std::string arguments;
            for (std::size_t i = 0; i < literals.size(); ++i) {
                arguments += (i == 0 ? "" : ", ") + literals[i];
            }
            // A constructor can only be the first call, so the last line here is the New line,
            // which becomes "e = New EditorZQV(1, 2)". The empty line added after it keeps the
            // place of the constructor's step.
            lines.back() += literals.empty() ? "" : "(" + arguments + ")";
            lines.emplace_back();
            continue;
        }
        switch (member.ref.kind) {
        case MemberKind::Setter:
            line = target + " = " + (literals.empty() ? "Nil" : literals.front());
            break;
        case MemberKind::Getter:
            line = resultVariable(*member.shape.result, instance) + " = " + target;
            break;
        case MemberKind::Assign: {
            // planHolder puts the assigned value last, so it is taken off before the rest become
            // the arguments in parentheses: the literals 2 and 7 are written as target(2) = 7.
            const std::string assigned = literals.empty() ? "Nil" : literals.back();
            if (!literals.empty()) {
                literals.pop_back();
            }
            std::string arguments;
            for (std::size_t i = 0; i < literals.size(); ++i) {
                arguments += (i == 0 ? "" : ", ") + literals[i];
            }
            line = target + (literals.empty() ? "" : "(" + arguments + ")") + " = " + assigned;
            break;
        }
        default: {
            std::string arguments;
            for (std::size_t i = 0; i < literals.size(); ++i) {
                arguments += (i == 0 ? "" : ", ") + literals[i];
            }
            line = target + (literals.empty() ? "" : "(" + arguments + ")");
            if (member.shape.result) {
                line = resultVariable(*member.shape.result, instance) + " = " + line;
            }
            break;
        }
        }
        lines.push_back(line);
    }
    lines.push_back(module ? std::string() : instance + " = Nil");
    return lines;
}

// Gives each line what came of its step: the failure's text first, else the reason for skipping,
// else the result. Making and ending the instance show no result of their own, and a step that was
// not run has nothing beside it.
std::vector<ExploreLine> explained(const HostedMembers& hosted, const HolderPlan& plan,
                                   const Sequence& sequence, const Outcome& outcome) {
    const std::vector<std::string> code = sequenceCode(hosted, plan, sequence);
    std::vector<ExploreLine> lines;
    for (std::size_t i = 0; i < code.size(); ++i) {
        ExploreLine line{code[i], {}};
        const StepResult& step = outcome.steps[i];
        if (outcome.failure && outcome.failure->step == i) {
            line.outcome = outcome.failure->text;
        } else if (!step.skipped.empty()) {
            line.outcome = "[skipped: " + step.skipped + "]";
        } else if (step.notRun) {
        } else if (i != 0 && i + 1 != code.size()) {
            line.outcome = step.result;
        }
        const bool madeWith = i == 1 && line.code.empty() && !sequence.calls.empty() &&
                              plan.members[sequence.calls[0].member].constructor;
        // Only a failure moves up to the New line; another outcome of the constructor is left out.
        // The last line is the New line, as its code is not empty and it was added just before.
        if (madeWith) {
            // The constructor's step: its outcome is the New line's.
            if (outcome.failure && outcome.failure->step == i) {
                lines.back().outcome = line.outcome;
            }
            continue;
        }
        // Drops a module's first and last step, which have no code, unless something is to be told
        // about them.
        if (line.code.empty() && line.outcome.empty()) {
            continue;
        }
        lines.push_back(std::move(line));
    }
    return lines;
}

// Two runs without a failure do not count as the same failure.
bool sameFailure(const std::optional<Failure>& a, const std::string& aMember,
                 const std::optional<Failure>& b, const std::string& bMember) {
    return a && b && a->kind == b->kind && aMember == bMember;
}

// One change shrinking tries: the calls but the failing one (and a
// constructor the instance is made with) dropped, the calls after the
// failing one dropped, one call dropped, or one value made simpler.
struct Change {
    enum class Kind { OnlyFailing, Cut, Drop, Value } kind = Kind::Drop;
    // An index into the calls of the sequence the change was made for. value is an index into that
    // call's values; it and token are used by Value alone.
    std::size_t call = 0;
    std::size_t value = 0;
    std::string token = {};
};

// Only marks calls as dropped while it goes through the changes and removes them at the end, so
// the indices of several changes stay right together. Setting a value in a call that is also
// dropped does no harm.
Sequence applied(const HolderPlan& plan, const Sequence& sequence, std::size_t failingStep,
                 const std::vector<Change>& changes) {
    Sequence out = sequence;
    std::vector<bool> dropped(sequence.calls.size(), false);
    for (const Change& change : changes) {
        switch (change.kind) {
        case Change::Kind::OnlyFailing:
            // Call i is step i + 1. With the failure at step 3 of 4 calls, index 2 stays, and so
            // does a constructor.
            for (std::size_t i = 0; i < sequence.calls.size(); ++i) {
                dropped[i] = dropped[i] || (i + 1 != failingStep &&
                                            !plan.members[sequence.calls[i].member].constructor);
            }
            break;
        case Change::Kind::Cut:
            // The failing call is at index failingStep - 1, so the calls after it begin at
            // failingStep itself: with 5 calls and a failure at step 3, indices 3 and 4 go.
            for (std::size_t i = failingStep; i < sequence.calls.size(); ++i) {
                dropped[i] = true;
            }
            break;
        case Change::Kind::Drop:
            dropped[change.call] = true;
            break;
        case Change::Kind::Value:
            out.calls[change.call].values[change.value] = change.token;
            break;
        }
    }
    std::vector<Call> kept;
    for (std::size_t i = 0; i < out.calls.size(); ++i) {
        if (!dropped[i]) {
            kept.push_back(std::move(out.calls[i]));
        }
    }
    out.calls = std::move(kept);
    return out;
}

// The changes one round of shrinking tries, most shrunk first: while calls
// can go, dropping them; then making each value simpler, simplest first.
std::vector<Change> shrinkChanges(const HostedMembers& hosted, const HolderPlan& plan,
                                  const Sequence& sequence, std::size_t failingStep, bool values) {
    std::vector<Change> out;
    // Constructors are not offered for dropping, as the instance is made with them.
    const auto made = [&](std::size_t i) {
        return plan.members[sequence.calls[i].member].constructor;
    };
    if (!values) {
        // A failure on a call, or on the instance's end (a leak found then
        // belongs to the call that took the reference).
        const bool onCall = failingStep >= 1 && failingStep <= sequence.calls.size();
        // The order matters, because shrink falls back on the first change that kept the failure.
        // Five calls without a constructor, failing at step 3, give the failing call alone, then
        // the cut after it, then five single drops: seven candidates.
        if (onCall && sequence.calls.size() > 1) {
            out.push_back({Change::Kind::OnlyFailing});
        }
        if (onCall && failingStep < sequence.calls.size()) {
            out.push_back({Change::Kind::Cut});
        }
        for (std::size_t i = 0; i < sequence.calls.size(); ++i) {
            if (!made(i)) {
                out.push_back({Change::Kind::Drop, i});
            }
        }
        return out;
    }
    for (std::size_t i = 0; i < sequence.calls.size(); ++i) {
        const Call& call = sequence.calls[i];
        const PlannedMember& member = plan.members[call.member];
        for (std::size_t j = 0; j < call.values.size(); ++j) {
            for (const std::string& simpler :
                 simplerValues(call.values[j], member.arguments[j], hosted)) {
                out.push_back({Change::Kind::Value, i, j, simpler});
            }
        }
    }
    return out;
}

// One failure on its way to a shorter sequence. sequence and outcome are replaced together and
// outcome must hold a failure, since its step is read in each round. member stays as it was at the
// start: only candidates that fail at the same member are accepted. kept and keptChanges run in
// parallel.
struct Shrinking {
    Sequence sequence;
    Outcome outcome;
    std::string member;
    bool values = false; // dropping calls is over
    bool done = false;
    // The changes of this round that kept the failure, alone and together.
    std::vector<std::pair<Sequence, Outcome>> kept = {};
    std::vector<Change> keptChanges = {};
};

// The failing step is looked up in the candidate and not in the sequence it came from, as dropped
// calls move the step numbers.
bool failsSameWay(const HostedMembers& hosted, const HolderPlan& plan, const Sequence& candidate,
                  const Outcome& outcome, const Shrinking& each) {
    return outcome.failure &&
           sameFailure(outcome.failure, stepMember(hosted, plan, candidate, outcome.failure->step),
                       each.outcome.failure, each.member);
}

// The changes that kept the failure, taken together: each call dropped,
// and for each value its simplest replacement.
std::vector<Change> together(const std::vector<Change>& changes) {
    std::vector<Change> out;
    for (const Change& change : changes) {
        // For one value of one call the first replacement wins, and changes come simplest first.
        // OnlyFailing and Cut are not joined with others: they are left out here.
        const bool taken = std::any_of(out.begin(), out.end(), [&](const Change& other) {
            return change.kind == Change::Kind::Value && other.kind == Change::Kind::Value &&
                   other.call == change.call && other.value == change.value;
        });
        if (change.kind == Change::Kind::Drop || (change.kind == Change::Kind::Value && !taken)) {
            out.push_back(change);
        }
    }
    return out;
}

// Shrinks every failure side by side. Each round tries every change of
// every failure at once; of those that keep a failure, all of them together
// are tried next (the most shrunk), else the first alone is taken.
void shrink(const HostedMembers& hosted, const RunSetup& setup,
            const std::vector<HolderPlan>& plans, std::vector<Shrinking>& all, std::size_t& runs) {
    // A bound on the rounds. When it is reached, each failure keeps the shortest form found so
    // far.
    for (int round = 0; round < 100; ++round) {
        std::vector<Sequence> batch;
        std::vector<std::vector<Change>> changes(all.size());
        std::vector<std::size_t> begins;
        for (std::size_t f = 0; f < all.size(); ++f) {
            Shrinking& each = all[f];
            // Recorded for finished failures too, although they add nothing to the batch, so that
            // begins[f] belongs to failure f.
            begins.push_back(batch.size());
            if (each.done) {
                continue;
            }
            const HolderPlan& plan = plans[each.sequence.holder];
            changes[f] =
                shrinkChanges(hosted, plan, each.sequence, each.outcome.failure->step, each.values);
            for (const Change& change : changes[f]) {
                batch.push_back(applied(plan, each.sequence, each.outcome.failure->step, {change}));
            }
        }
        if (std::all_of(all.begin(), all.end(), [](const Shrinking& each) { return each.done; })) {
            return;
        }
        runs += batch.size();
        const std::vector<Outcome> outcomes = runSequences(hosted, setup, batch);
        std::vector<Sequence> combined;
        std::vector<std::size_t> combinedOf;
        for (std::size_t f = 0; f < all.size(); ++f) {
            Shrinking& each = all[f];
            if (each.done) {
                continue;
            }
            const HolderPlan& plan = plans[each.sequence.holder];
            each.kept.clear();
            each.keptChanges.clear();
            for (std::size_t c = 0; c < changes[f].size(); ++c) {
                const std::size_t at = begins[f] + c;
                if (failsSameWay(hosted, plan, batch[at], outcomes[at], each)) {
                    each.kept.emplace_back(batch[at], outcomes[at]);
                    each.keptChanges.push_back(changes[f][c]);
                }
            }
            // Nothing kept the failure. The first time this ends the dropping of calls and moves
            // on to the values; the next time the failure is done. done must be set from values
            // before values is changed, or the values would not be tried.
            if (each.kept.empty()) {
                each.done = each.values;
                each.values = true;
                continue;
            }
            // Changes that each keep the failure alone can lose it together, as when either of two
            // calls is enough to bring it about. So the joined sequence is run before it is
            // accepted.
            const std::vector<Change> joined = together(each.keptChanges);
            // If the failing call alone still fails, that is taken as it is. A single joined
            // change needs no second run, having just been tried.
            if (each.keptChanges.front().kind != Change::Kind::OnlyFailing && joined.size() > 1) {
                combined.push_back(
                    applied(plan, each.sequence, each.outcome.failure->step, joined));
                combinedOf.push_back(f);
            }
        }
        runs += combined.size();
        const std::vector<Outcome> combinedOutcomes = runSequences(hosted, setup, combined);
        std::vector<bool> tookCombined(all.size(), false);
        for (std::size_t c = 0; c < combined.size(); ++c) {
            Shrinking& each = all[combinedOf[c]];
            if (failsSameWay(hosted, plans[each.sequence.holder], combined[c], combinedOutcomes[c],
                             each)) {
                each.sequence = combined[c];
                each.outcome = combinedOutcomes[c];
                tookCombined[combinedOf[c]] = true;
            }
        }
        for (std::size_t f = 0; f < all.size(); ++f) {
            Shrinking& each = all[f];
            // The joined changes were not tried or lost the failure, so the first single change
            // that kept it is taken and the next round goes on from there.
            if (!each.done && !each.kept.empty() && !tookCombined[f]) {
                each.sequence = each.kept.front().first;
                each.outcome = each.kept.front().second;
            }
        }
    }
}

std::string seedText(std::uint64_t seed) {
    return std::to_string(seed);
}

// outcome must hold a failure. The caller fills in the counts of sequences, which are not known
// here. The replay text holds the calls in full, as in "42:EditorZQV/3;5(a,b)", because a shrunk
// sequence is not the one the seed would draw.
ExploreFailure failureReport(const HostedMembers& hosted, const HolderPlan& plan,
                             const Sequence& sequence, const Outcome& outcome, std::uint64_t seed) {
    const MemberHolder& holder = hosted.holders[sequence.holder];
    ExploreFailure report;
    report.kind = holder.kind;
    report.holder = holder.name;
    report.failure = outcome.failure->kind;
    report.member = stepMember(hosted, plan, sequence, outcome.failure->step);
    report.text = outcome.failure->text;
    report.lines = explained(hosted, plan, sequence, outcome);
    report.calls = sequence.calls.size();
    report.replay = seedText(seed) + ":" + sequenceText(hosted, sequence);
    return report;
}

} // namespace

// Looks at the form only: digits, a colon and a slash somewhere after it. Whether the holder, the
// members and the values exist is for parseSequence to say.
bool replayForm(const std::string& text) {
    const std::size_t colon = text.find(':');
    return colon != std::string::npos && colon > 0 &&
           text.substr(0, colon).find_first_not_of("0123456789") == std::string::npos &&
           text.find('/', colon) != std::string::npos;
}

ExploreRun exploreMembers(const HostedMembers& hosted, const RunSetup& setup,
                          const ExploreRequest& request) {
    ExploreRun run;
    run.ran = true;
    run.seed = request.seed;
    run.seedPicked = request.seedPicked;
    run.length = request.length;
    run.perHolder = request.sequences;
    std::vector<HolderPlan> plans;
    std::vector<Sequence> sequences;
    std::vector<std::size_t> indexInHolder;
    for (std::size_t h = 0; h < hosted.holders.size(); ++h) {
        // A plan is kept for each holder, even one that is not explored, because plans are looked
        // up by the holder's index.
        plans.push_back(planHolder(hosted, h));
        const HolderPlan& plan = plans.back();
        ExploreHolder holder{hosted.holders[h].kind,
                             hosted.holders[h].name,
                             0,
                             plan.drawable.size() + plan.constructors.size(),
                             {}};
        for (const PlannedMember& member : plan.members) {
            if (!member.problem.empty()) {
                holder.leftOut.push_back(member.ref.label + " (" + member.problem + ")");
            }
        }
        holder.skipped = controlHostingProblem(hosted.holders[h]);
        // A class with constructors but no other member to call gets no sequences, as drawSequence
        // needs something drawable.
        if (!plan.drawable.empty() && holder.skipped.empty()) {
            holder.sequences = request.sequences;
            for (std::size_t i = 0; i < request.sequences; ++i) {
                // Each sequence has a seed of its own made from the run's seed, the holder and its
                // number. Asking for more sequences therefore leaves those already drawn as they
                // were.
                Choices choices(mixSeeds(request.seed, mixSeeds(h, i)));
                sequences.push_back(drawSequence(hosted, plan, request.length, choices));
                indexInHolder.push_back(i);
            }
        }
        run.holders.push_back(std::move(holder));
    }
    run.sequencesRun = sequences.size();
    const std::vector<Outcome> outcomes = runSequences(hosted, setup, sequences);

    // Each way of failing once: its first sequence, shrunk.
    std::vector<Shrinking> shrinking;
    std::vector<ExploreFailure> found;
    // Holder, kind of failure and member lead to an index into found. found and shrinking grow
    // together, so the same index serves both.
    std::map<std::tuple<std::size_t, std::string, std::string>, std::size_t> ways;
    for (std::size_t s = 0; s < sequences.size(); ++s) {
        if (!outcomes[s].failure) {
            continue;
        }
        const HolderPlan& plan = plans[sequences[s].holder];
        const std::string member =
            stepMember(hosted, plan, sequences[s], outcomes[s].failure->step);
        const auto key = std::make_tuple(sequences[s].holder, outcomes[s].failure->kind, member);
        // A further sequence that fails in a known way is only counted; just the first one is
        // shrunk, which saves many runs.
        if (const auto known = ways.find(key); known != ways.end()) {
            ++found[known->second].sequences;
            continue;
        }
        ways.emplace(key, found.size());
        ExploreFailure failure;
        failure.sequences = 1;
        failure.first = indexInHolder[s];
        failure.firstCalls = sequences[s].calls.size();
        found.push_back(failure);
        shrinking.push_back({sequences[s], outcomes[s], member, false, false});
    }
    shrink(hosted, setup, plans, shrinking, run.shrinkRuns);
    for (std::size_t i = 0; i < found.size(); ++i) {
        const Shrinking& each = shrinking[i];
        ExploreFailure report = failureReport(hosted, plans[each.sequence.holder], each.sequence,
                                              each.outcome, request.seed);
        // The report describes the shrunk sequence, while these numbers tell of the sequence as it
        // was first drawn.
        report.sequences = found[i].sequences;
        report.first = found[i].first;
        report.firstCalls = found[i].firstCalls;
        run.failures.push_back(std::move(report));
    }
    return run;
}

ExploreRun replaySequence(const HostedMembers& hosted, const RunSetup& setup,
                          const std::string& replay, std::string& fault) {
    ExploreRun run;
    run.replayed = true;
    const std::size_t colon = replay.find(':');
    // The seed is only carried into the report. The calls come from the text after the colon, and
    // nothing is drawn again.
    run.seed = std::strtoull(replay.substr(0, colon).c_str(), nullptr, 10);
    const std::optional<Sequence> sequence = parseSequence(hosted, replay.substr(colon + 1), fault);
    if (!sequence) {
        fault = "--replay: " + fault;
        return run;
    }
    const HolderPlan plan = planHolder(hosted, sequence->holder);
    // One sequence goes in, so there is exactly one outcome to take.
    const Outcome outcome = runSequences(hosted, setup, {*sequence}).front();
    run.replayHolder = hosted.holders[sequence->holder].name;
    run.replayLines = explained(hosted, plan, *sequence, outcome);
    run.sequencesRun = 1;
    if (outcome.failure) {
        run.replayFailure = failureReport(hosted, plan, *sequence, outcome, run.seed);
        run.replayFailure->sequences = 1;
    }
    return run;
}

// The counterpart of inChild in runSequences for a child started as a command. It loads no library
// itself, as each sequence gets its own load in SequenceRun. A file that cannot be read gives no
// texts, and then no item is written.
int runExploreWorker(const RunSetup& setup, const std::string& file, std::size_t from,
                     Channel channel) {
    endProcessOnCrash();
    std::ifstream in(file, std::ios::binary);
    std::vector<std::string> texts;
    for (std::string line; std::getline(in, line);) {
        texts.push_back(line);
    }
    writeSequences(channel, setup, texts, from);
    return 0;
}

} // namespace zqvhost
