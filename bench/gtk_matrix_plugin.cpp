// A GTK 3 control of 180 methods for timing zqvhost's fault matrix on a
// control of that size (bench/gtk_matrix.sh): its constructor makes a
// widget, and each method reads the instance's Handle and changes the widget.
#include "class_registration/control_definition.h"
#include "shell/plugin_state.h"

#include <gtk/gtk.h>

#include <array>
#include <cstdint>
#include <string>
#include <utility>

namespace {

constexpr std::size_t kMethods = 180;

EntryResolver resolve = nullptr;
ControlDefinition matrixControl{};

// Adds forSystemUse to the instance address as a byte count, hence the cast to unsigned char*. It
// is read on each call because the initialiser leaves it zero and the host receives the record
// through a writable pointer.
GtkWidget** widgetOf(HostObject instance) {
    return reinterpret_cast<GtkWidget**>(reinterpret_cast<unsigned char*>(instance) +
                                         matrixControl.forSystemUse);
}

// gtk_entry_new returns a floating reference; sinking it makes the instance an owner, so a
// container that adds and later removes the widget cannot free it. matrixDestructor gives that
// reference back.
void matrixConstructor(HostObject instance) {
    *widgetOf(instance) = reinterpret_cast<GtkWidget*>(g_object_ref_sink(gtk_entry_new()));
}

void matrixDestructor(HostObject instance) {
    g_object_unref(*widgetOf(instance));
}

std::intptr_t matrixHandle(HostObject instance) {
    return reinterpret_cast<std::intptr_t>(*widgetOf(instance));
}

// Each N yields a separate function for the method table. Step0 requests a width of 1 and Step179
// of 180; -1 leaves the height unset.
template <std::size_t N> void matrixMethod(HostObject instance) {
    using IntegerValue = HostBool (*)(HostObject, const char*, HostInteger*);
    HostInteger handle = 0;
    if (auto read = reinterpret_cast<IntegerValue>(resolve("REALGetPropValueInteger"))) {
        read(instance, "Handle", &handle);
    }
    gtk_widget_set_size_request(*widgetOf(instance), static_cast<int>(N + 1), -1);
}

// Owns the text that the entries of methods point into, so the strings must stay unchanged while
// the record is in use.
std::array<std::string, kMethods> declarations;
std::array<MethodDefinition, kMethods> methods{};

// The string is assigned before its c_str() is taken, since assignment may move the characters.
template <std::size_t... N> void fillMethods(std::index_sequence<N...>) {
    ((declarations[N] = "Step" + std::to_string(N) + "()",
      methods[N] = {.function = codeAddress(matrixMethod<N>),
                    .declaration = declarations[N].c_str(),
                    .flags = 0x308}),
     ...);
}

ControlBehaviour matrixBehaviour{};

} // namespace

extern "C" void REALPluginMain(EntryResolver resolver) {
    resolve = resolver;
    fillMethods(std::make_index_sequence<kMethods>());
    matrixBehaviour[BehaviourSlot::constructor] = codeAddress(matrixConstructor);
    matrixBehaviour[BehaviourSlot::destructor] = codeAddress(matrixDestructor);
    matrixBehaviour[BehaviourSlot::controlHandleGetter] = codeAddress(matrixHandle);
    // Assigning the whole record also zeroes the fields not named here, forSystemUse included, so
    // it has to come before registration.
    matrixControl = {.version = 13,
                     .name = "MatrixZQV",
                     .dataSize = sizeof(GtkWidget*),
                     .flags = 0x1401,
                     .defaultWidth = 120,
                     .defaultHeight = 24,
                     .methods = methods.data(),
                     .methodCount = methods.size(),
                     .behaviour = &matrixBehaviour};
    using Register = void (*)(ControlDefinition*);
    if (auto registerControl = reinterpret_cast<Register>(resolver("PluginRegisterControl"))) {
        registerControl(&matrixControl);
    }
}
