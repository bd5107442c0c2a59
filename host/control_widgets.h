// The widgets the host parented for control instances it made: a control
// that hands over no widget of its own gets one of the host's, and a
// property-value read of its Handle answers that widget's address.
#pragma once

#include "platform/interface.h"

#include <cstdint>
#include <optional>

namespace zqvhost {

// Records `widget` as the Handle of `instance`, until forgotten.
void rememberControlWidget(HostObject instance, std::intptr_t widget);
void forgetControlWidget(HostObject instance);

// The widget recorded for `instance` when `propertyName` is "Handle".
std::optional<std::intptr_t> controlWidgetHandle(HostObject instance, const char* propertyName);

} // namespace zqvhost
