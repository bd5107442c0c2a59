// A control of 180 methods with planted faults for timing zqvhost's
// exploration of a control of that size (bench/explore_control.sh): most
// methods keep a number or a string on the instance, and faults wait for
// values or an order of calls: each count method whose number ends in 7
// crashes on a negative count, each string method 2 more than a multiple of
// 15 on a string that is not UTF-8, and each method 3 more than a multiple
// of 30 once the one 3 before it has run.
#include "class_registration/control_definition.h"
#include "shell/plugin_state.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kMethods = 180;

EntryResolver resolve = nullptr;
ControlDefinition exploreControl{};

struct Pad {
    HostInteger total;
    HostInteger closed;
};

Pad* padOf(HostObject instance) {
    return reinterpret_cast<Pad*>(reinterpret_cast<unsigned char*>(instance) +
                                  exploreControl.forSystemUse);
}

volatile std::uintptr_t nowhere = 16;

void crash() {
    *reinterpret_cast<volatile int*>(nowhere) = 1;
}

void padConstructor(HostObject instance) {
    *padOf(instance) = {};
}

template <std::size_t N> void countMethod(HostObject instance, HostInteger count) {
    if (N % 10 == 7 && count < 0) {
        crash();
    }
    padOf(instance)->total += count % 7;
}

template <std::size_t N> void textMethod(HostObject instance, HostString text) {
    using CString = const char* (*)(HostString);
    auto bytesOf = reinterpret_cast<CString>(resolve("StringGetCString"));
    const char* bytes = bytesOf != nullptr && text != nullptr ? bytesOf(text) : nullptr;
    if (N % 15 == 2 && bytes != nullptr && std::strchr(bytes, '\xFF') != nullptr) {
        crash();
    }
    padOf(instance)->total += bytes != nullptr ? static_cast<HostInteger>(std::strlen(bytes)) : 0;
}

template <std::size_t N> HostInteger plainMethod(HostObject instance) {
    Pad* pad = padOf(instance);
    if (N % 30 == 0) {
        pad->closed = static_cast<HostInteger>(N + 1);
    }
    if (N % 30 == 3 && pad->closed == static_cast<HostInteger>(N - 2)) {
        crash();
    }
    return pad->total + static_cast<HostInteger>(N);
}

std::array<std::string, kMethods> declarations;
std::array<MethodDefinition, kMethods> methods{};

// Every third method takes a count, every third a string, the others none.
template <std::size_t N> void fillMethod() {
    const std::string name = "Step" + std::to_string(N);
    if constexpr (N % 3 == 1) {
        declarations[N] = name + "(count As Integer)";
        methods[N].function = codeAddress(countMethod<N>);
    } else if constexpr (N % 3 == 2) {
        declarations[N] = name + "(text As String)";
        methods[N].function = codeAddress(textMethod<N>);
    } else {
        declarations[N] = name + "() As Integer";
        methods[N].function = codeAddress(plainMethod<N>);
    }
    methods[N].declaration = declarations[N].c_str();
    methods[N].flags = 0x308;
}

template <std::size_t... N> void fillMethods(std::index_sequence<N...>) {
    (fillMethod<N>(), ...);
}

ControlBehaviour padBehaviour{};

} // namespace

extern "C" void REALPluginMain(EntryResolver resolver) {
    resolve = resolver;
    fillMethods(std::make_index_sequence<kMethods>());
    padBehaviour[BehaviourSlot::constructor] = codeAddress(padConstructor);
    exploreControl = {.version = 13,
                      .name = "ExplorePadZQV",
                      .dataSize = sizeof(Pad),
                      .flags = 0x1401,
                      .defaultWidth = 120,
                      .defaultHeight = 24,
                      .methods = methods.data(),
                      .methodCount = methods.size(),
                      .behaviour = &padBehaviour};
    using Register = void (*)(ControlDefinition*);
    if (auto registerControl = reinterpret_cast<Register>(resolver("PluginRegisterControl"))) {
        registerControl(&exploreControl);
    }
}
