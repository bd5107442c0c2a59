/*
 * Turns a catalogued member into a CallShape without calling it. memberShape picks the member's
 * tables, hands methods and assign functions to methodShape and property accessors to
 * accessorShape, and answers behaviour slots, constructors and destructors itself. A reason
 * against the call ends up as text in problem, at times beside a function and word count already
 * filled in, so a shape may be called only if problem is empty.
 */
#include "tools/zqvhost/run/call_shape.h"

#include "tools/zqvhost/run/gui_host.h"
#include "tools/zqvhost/run/raw_call.h"
#include "tools/zqvhost/run/type_resolution.h"

namespace zqvhost {

namespace {

// Why a member cannot be called with neutral integer arguments, or empty.
std::string unsupportedShape(XojoDeclaration& declaration, bool assign, const HostedMembers& hosted,
                             bool& resultUnknown) {
    // Parameters are tested in declared order and the first bad one gives the reason. ByRef is
    // tested before the type, so a ByRef parameter of an unsupported type is reported as ByRef.
    for (XojoParameter& parameter : declaration.parameters) {
        if (parameter.byRef) {
            return "argument " + parameter.name + " is ByRef";
        }
        if (std::string problem = valueProblem(parameter.type, hosted); !problem.empty()) {
            return "argument " + parameter.name + " is " + problem;
        }
    }
    // An assign function's declaration carries the type of the assigned value in the place of a
    // result, so without one nothing says what to pass.
    if (assign && !declaration.result) {
        return "assigns to a member without a type";
    }
    if (declaration.result) {
        // The flag goes along only when a value comes back. For an assign the type belongs to an
        // input, so resultUnknown stays false.
        if (std::string problem =
                valueProblem(*declaration.result, hosted, assign ? nullptr : &resultUnknown);
            !problem.empty()) {
            return std::string(assign ? "assigned value" : "result") + " is " + problem;
        }
    }
    return {};
}

// The first check to fail gives the reason. A missing or unparsable declaration or a missing
// function returns early with words at 0, while an unsupported type still leaves the word count
// worked out.
CallShape methodShape(const MethodSnapshot& method, bool instance, bool assign,
                      const HostedMembers& hosted) {
    CallShape shape;
    if (!method.hasDeclaration) {
        shape.problem = "no declaration";
        return shape;
    }
    std::string error;
    std::optional<XojoDeclaration> declaration = parseDeclaration(method.declaration, error);
    if (!declaration) {
        shape.problem = "declaration does not parse (" + error + ")";
        return shape;
    }
    shape.function = assign ? method.assignFunction : method.function;
    if (shape.function == nullptr) {
        shape.problem = "no function";
        return shape;
    }
    shape.problem = unsupportedShape(*declaration, assign, hosted, shape.resultUnknown);
    // The instance and the assigned value each take a word beside the declared parameters: an
    // assign on an instance with two parameters makes 1 + 2 + 1 = 4, a shared method with the same
    // two makes 2.
    shape.words = (instance ? 1 : 0) + declaration->parameters.size() + (assign ? 1 : 0);
    // The limit is on words, so the instance and the assigned value count towards it too. An
    // earlier reason is kept, not overwritten.
    if (shape.problem.empty() && shape.words > kMaxArguments) {
        // Appended rather than "text" + string: GCC 12 sees a false overlap
        // in that form on 32-bit targets (-Wrestrict).
        std::string reason = "more than ";
        reason += std::to_string(kMaxArguments);
        shape.problem = reason + " arguments";
    }
    // An assign's declared type is that of the value passed in, so it must not be announced as a
    // result.
    if (!assign) {
        shape.result = declaration->result;
    }
    return shape;
}

// An instance's getter takes (instance, parameter), its setter (instance,
// parameter, value); without an instance (shared, or a module's) a getter
// takes nothing and a setter the value.
CallShape accessorShape(const PropertySnapshot& property, bool instance, bool setter,
                        const HostedMembers& hosted) {
    CallShape shape;
    shape.function = setter ? property.setter : property.getter;
    // One type serves both accessors: it is the getter's result and the setter's value.
    std::optional<XojoType> type = parseTypeText(property.type);
    if (!type) {
        shape.problem = "type does not parse";
    } else if (std::string problem =
                   valueProblem(*type, hosted, setter ? nullptr : &shape.resultUnknown);
               !problem.empty()) {
        shape.problem = "value is " + problem;
    }
    shape.words = instance ? (setter ? 3 : 2) : (setter ? 1 : 0);
    if (!setter) {
        shape.result = type;
    }
    return shape;
}

// Why the host calls no behaviour slot but those that take only the instance.
std::string slotNeeds(BehaviourSlot slot) {
    switch (slot) {
    case BehaviourSlot::click:
    case BehaviourSlot::mouseDrag:
    case BehaviourSlot::mouseUp:
    case BehaviourSlot::mouseMove:
    case BehaviourSlot::mouseWheel:
        return "needs a position";
    case BehaviourSlot::keyDown:
    case BehaviourSlot::keyUp:
    case BehaviourSlot::unfilteredKeyDown:
        return "needs a key";
    case BehaviourSlot::menuItemAction:
        return "needs a menu item";
    case BehaviourSlot::reserved30:
    case BehaviourSlot::reserved31:
        return "a reserved slot";
    case BehaviourSlot::controlHandleGetter:
        // Without a toolkit this slot gets the general answer at the end.
        if (guiPlan().toolkit != GuiToolkit::None) {
            return "called as each instance is made, for the widget the host parents";
        }
        break;
    default:
        break;
    }
    return "not called by this host";
}

} // namespace

// The member must come from the same catalogue as hosted: its holder and index are used as
// subscripts as they stand, and index points into a different table depending on kind and shared.
CallShape memberShape(const HostedMembers& hosted, const MemberRef& member) {
    const MemberHolder& holder = hosted.holders[member.holder];
    const bool instance = onInstance(holder, member);
    const MemberTables& tables = holder.members;
    const auto& methods = member.shared ? tables.sharedMethods : tables.methods;
    const auto& properties = member.shared ? tables.sharedProperties : tables.properties;
    CallShape shape;
    switch (member.kind) {
    case MemberKind::Method:
    case MemberKind::Assign:
        return methodShape(methods[member.index], instance, member.kind == MemberKind::Assign,
                           hosted);
    case MemberKind::Getter:
    case MemberKind::Setter:
        return accessorShape(properties[member.index], instance, member.kind == MemberKind::Setter,
                             hosted);
    case MemberKind::Behaviour:
        shape.function = holder.behaviour[member.index];
        // Paint slots return before the calledInOrder test and the single-word ending below. The
        // instance and the graphics object make 2 words; the rectangles and their count bring it
        // to 4.
        if (const auto slot = static_cast<BehaviourSlot>(member.index);
            slot == BehaviourSlot::redraw || slot == BehaviourSlot::drawOffscreen ||
            slot == BehaviourSlot::redrawWithRects) {
            shape.paint = true;
            shape.words = slot == BehaviourSlot::redrawWithRects ? 4 : 2;
            return shape;
        }
        if (!calledInOrder(member.index)) {
            shape.problem = slotNeeds(static_cast<BehaviourSlot>(member.index));
        }
        break;
    case MemberKind::Constructor:
    case MemberKind::Destructor:
        shape.function =
            member.kind == MemberKind::Constructor ? holder.constructor : holder.destructor;
        break;
    }
    // Reached by constructors, destructors and the behaviour slots that do not paint; methods and
    // accessors have already returned with counts of their own.
    shape.words = 1;
    return shape;
}

} // namespace zqvhost
