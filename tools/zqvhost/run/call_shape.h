// Call shapes: how the host calls a member it knows only from its
// declaration, with neutral words, or why it cannot.
#pragma once

#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/run/member_catalogue.h"

#include <cstddef>
#include <optional>
#include <string>

namespace zqvhost {

// The call's shape: the function, the type of the result (if any) and the
// number of words passed, or why it cannot be called.
struct CallShape {
    void* function = nullptr;
    std::optional<XojoType> result;
    bool resultUnknown = false; // the result is of a type no one registered
    std::size_t words = 0;
    std::string problem;
    // A paint slot: the instance, then a graphics object over a picture of
    // the control's size (and, for redrawWithRects, the rectangles to
    // redraw and their count), which the caller supplies.
    bool paint = false;
};

// The shape of a call of `member`: a method or assign function with its
// declared arguments, an accessor with the instance and its parameter, a
// behaviour slot or a class's hook with the instance alone.
CallShape memberShape(const HostedMembers& hosted, const MemberRef& member);

// Whether a member of the holder runs on an instance.
inline bool onInstance(const MemberHolder& holder, const MemberRef& member) {
    return holder.kind != HolderKind::Module && !member.shared;
}

} // namespace zqvhost
