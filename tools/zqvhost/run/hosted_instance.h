// An instance the host makes for calls that share it, as the IDE makes one:
// the class's constructor hooks (a control's behaviour constructor) run, a
// control's widget parented and the control opened; ended in the reverse
// order, the widget last.
#pragma once

#include "tools/zqvhost/run/gui_host.h"
#include "tools/zqvhost/run/member_catalogue.h"

namespace zqvhost {

class HostedInstance {
  public:
    explicit HostedInstance(const MemberHolder& holder);
    ~HostedInstance();
    HostedInstance(const HostedInstance&) = delete;
    HostedInstance& operator=(const HostedInstance&) = delete;

    HostObject object() const { return object_; }
    // Lets the windows have their messages (Windows), as after open and
    // after each member.
    void pump() const { window_.pump(); }
    // Closes a control and lets go of the instance now (once).
    void end();

  private:
    const MemberHolder& holder_;
    ControlWindow window_; // goes after the instance
    HostObject object_ = nullptr;
};

// Calls the holder's behaviour slot on the instance, where it has one.
void callSlot(const MemberHolder& holder, BehaviourSlot slot, HostObject instance);

} // namespace zqvhost
