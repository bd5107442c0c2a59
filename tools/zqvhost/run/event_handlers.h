// Handlers for the events a library's classes and controls declare, as Xojo
// code that implements every event gives them: GetEventInstance answers one
// for each event whose values pass as words (the way members are called,
// run/type_resolution.h), with the event's C signature by its declaration.
// A handler records the event, its arguments shown as a listing shows
// values, and answers the neutral result (0, false, nil); what is passed in
// stays the plug-in's.
#pragma once

#include "host/substitute_host.h"

#include <string>
#include <vector>

namespace zqvhost {

// Sets `config` up to answer GetEventInstance with such handlers, where its
// eventHandlers says so (--events all).
void offerEventHandlers(HostConfig& config);

// The events raised in this process so far, in order: "Picked(3)",
// "Changed(string \"abc\", nil)".
const std::vector<std::string>& raisedEvents();

} // namespace zqvhost
