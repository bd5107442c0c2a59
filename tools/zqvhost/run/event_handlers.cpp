#include "tools/zqvhost/run/event_handlers.h"

#include "tools/zqvhost/read/declaration.h"
#include "tools/zqvhost/run/member_catalogue.h"
#include "tools/zqvhost/run/raw_call.h"
#include "tools/zqvhost/run/result_adoption.h"
#include "tools/zqvhost/run/type_resolution.h"

#include <array>
#include <cstddef>
#include <optional>
#include <utility>

namespace zqvhost {

namespace {

// Handlers this process can hand out, one an event, each a function of its
// own; the instance and up to this many words less one parameters.
constexpr std::size_t kHandlers = 64;
constexpr std::size_t kWords = 10;

// Events of the same declaration share a handler: a library loaded once
// more registers its events anew.
struct BoundEvent {
    std::string text;            // the declaration as declared
    XojoDeclaration declaration; // its types as they pass
};

std::array<BoundEvent, kHandlers> bound;
std::size_t boundCount = 0;

std::vector<std::string>& raised() {
    static std::vector<std::string> held;
    return held;
}

Word raise(std::size_t slot, const std::array<Word, kWords>& words) {
    const auto held = host().lock();
    const XojoDeclaration& declaration = bound[slot].declaration;
    std::string text = declaration.name + "(";
    for (std::size_t i = 0; i < declaration.parameters.size(); ++i) {
        const XojoParameter& parameter = declaration.parameters[i];
        text +=
            (i == 0 ? "" : ", ") + (parameter.byRef ? "ByRef " + parameter.type.name
                                                    : argumentText(words[i + 1], parameter.type));
    }
    raised().push_back(text + ")");
    return 0;
}

// Each handler: every parameter an integer-class word, as the caller passes
// it; the words past the declared ones are never read as values.
template <std::size_t K>
Word handler(Word w0, Word w1, Word w2, Word w3, Word w4, Word w5, Word w6, Word w7, Word w8,
             Word w9) {
    return raise(K, {w0, w1, w2, w3, w4, w5, w6, w7, w8, w9});
}

template <std::size_t... K> std::array<void*, kHandlers> handlers(std::index_sequence<K...>) {
    return {reinterpret_cast<void*>(&handler<K>)...};
}

// The handler for the event, or nil where its values do not pass as words
// or every handler is bound.
void* handlerFor(HostObject, const RegisteredEvent& event) {
    static const std::array<void*, kHandlers> functions =
        handlers(std::make_index_sequence<kHandlers>());
    for (std::size_t slot = 0; slot < boundCount; ++slot) {
        if (bound[slot].text == event.declaration) {
            return functions[slot];
        }
    }
    std::string error;
    std::optional<XojoDeclaration> declaration = parseDeclaration(event.declaration, error);
    if (!declaration || declaration->parameters.size() + 1 > kWords || boundCount == kHandlers) {
        return nullptr;
    }
    const HostedMembers hosted = hostedMembers();
    for (XojoParameter& parameter : declaration->parameters) {
        if (!parameter.byRef && !valueProblem(parameter.type, hosted).empty()) {
            return nullptr;
        }
    }
    if (declaration->result && !valueProblem(*declaration->result, hosted).empty()) {
        return nullptr;
    }
    bound[boundCount] = BoundEvent{event.declaration, std::move(*declaration)};
    return functions[boundCount++];
}

} // namespace

void offerEventHandlers(HostConfig& config) {
    config.eventHandler = config.eventHandlers ? handlerFor : nullptr;
}

const std::vector<std::string>& raisedEvents() {
    return raised();
}

} // namespace zqvhost
