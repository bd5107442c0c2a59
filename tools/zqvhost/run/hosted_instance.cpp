/*
 * Makes an instance through the host, gives it its window and opens it if it is a control, then
 * undoes this in reverse; for a module it makes nothing.
 */
#include "tools/zqvhost/run/hosted_instance.h"

namespace zqvhost {

void callSlot(const MemberHolder& holder, BehaviourSlot slot, HostObject instance) {
    using Hook = void (*)(HostObject);
    if (auto hook = reinterpret_cast<Hook>(holder.behaviour[static_cast<std::size_t>(slot)])) {
        hook(instance);
    }
}

HostedInstance::HostedInstance(const MemberHolder& holder) : holder_(holder) {
    if (holder.kind == HolderKind::Module) {
        return;
    }
    object_ = host().construct(holder.name);
    window_.parent(holder, object_);
    if (holder.kind == HolderKind::Control) {
        callSlot(holder, BehaviourSlot::open, object_);
    }
    window_.pump();
}

HostedInstance::~HostedInstance() {
    // An exception leaving a destructor would end the process.
    try {
        end();
    } catch (...) {
    }
}

void HostedInstance::end() {
    HostObject object = object_;
    // Cleared before the calls below, so a second end() does nothing, even after a throw.
    object_ = nullptr;
    if (object == nullptr) {
        return;
    }
    if (holder_.kind == HolderKind::Control) {
        callSlot(holder_, BehaviourSlot::close, object);
    }
    host().destroy(object);
}

} // namespace zqvhost
