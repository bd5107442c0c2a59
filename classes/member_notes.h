// The help page's notes on the plug-in's members: for each member of the class
// records, the note of the behaviour its code runs (classes/member_behaviours.h)
// written out as one sentence. The build-time notes writer (tools/help_notes)
// and the tests include this; the library does not, so it carries none of the
// text.
#pragma once

#include "classes/member_behaviours.h"
#include "classes/plugin_classes.h"

#include <cstddef>
#include <cstring>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace member_notes {

// The inert behaviours are templates, instantiated for each signature a table
// uses, and every signature a table can use is one of CodeAddress's list: code
// runs default result or no effect when it is the instantiation for one of
// them.
template <typename Function> struct Inert;

template <typename Result, typename... Arguments> struct Inert<Result(Arguments...)> {
    static const BehaviourNote* noteOf(const void* code) {
        if constexpr (std::is_void_v<Result>) {
            return code == static_cast<void*>(codeAddress(noEffect<Arguments...>)) ? &kNoEffectNote
                                                                                   : nullptr;
        } else {
            return code == static_cast<void*>(codeAddress(defaultResult<Result, Arguments...>))
                       ? &kDefaultResultNote
                       : nullptr;
        }
    }
};

template <typename... Functions>
const BehaviourNote* inertNote(const void* code, const CodeAddressOf<Functions...>*) {
    const BehaviourNote* note = nullptr;
    ((note = note != nullptr ? note : Inert<Functions>::noteOf(code)), ...);
    return note;
}

// The constructor guard as the constructor of one of the plug-in's classes.
template <std::size_t... I> bool isGuardedConstructor(const void* code, std::index_sequence<I...>) {
    return ((code == static_cast<void*>(codeAddress(guardedConstructor<*kPluginClasses[I]>))) ||
            ...);
}

// The note of the behaviour whose code is at `code`; null for code that runs
// none of them.
inline const BehaviourNote* behaviourNote(const void* code) {
    if (code == nullptr) {
        return nullptr;
    }
    struct Named {
        const void* code;
        const BehaviourNote* note;
    };
    const Named named[] = {
        {codeAddress(emptyStringArray), &kEmptyStringArrayNote},
        {codeAddress(emptyObjectArray), &kEmptyObjectArrayNote},
        {codeAddress(itemsCheck), &kItemsCheckNote},
        {codeAddress(providerRelease), &kProviderReleaseNote},
        {codeAddress(providerCheck), &kProviderCheckNote},
    };
    for (const Named& behaviour : named) {
        if (code == behaviour.code) {
            return behaviour.note;
        }
    }
    if (isGuardedConstructor(code, std::make_index_sequence<std::size(kPluginClasses)>{})) {
        return &kConstructorGuardNote;
    }
    return inertNote(code, static_cast<const CodeAddress*>(nullptr));
}

// The name of a declaration's first parameter: "items" in
// "SetPasteboardItems(items() as NSPasteboardItemZQV) as boolean".
inline std::string firstParameter(std::string_view declaration) {
    const std::size_t open = declaration.find('(');
    if (open == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = declaration.substr(open + 1);
    return std::string(rest.substr(0, rest.find_first_of(" (),")));
}

// The note's sentence with its placeholders filled in, without a full stop.
inline std::string expand(const BehaviourNote& note, std::string_view result,
                          std::string_view argument) {
    const std::pair<std::string_view, std::string_view> values[] = {
        {"{result}", result},
        {"{argument}", argument},
        {"{exception}", note.exception != nullptr ? note.exception : ""},
        {"{message}", note.message != nullptr ? note.message : ""},
    };
    std::string text = note.sentence;
    for (const auto& [placeholder, value] : values) {
        for (std::size_t at = text.find(placeholder); at != std::string::npos;
             at = text.find(placeholder, at + value.size())) {
            text.replace(at, placeholder.size(), value);
        }
    }
    return text;
}

// One member as the help page lists it: its kind ("property", "method",
// "shared property", "shared method", "event"), class and declaration, the
// note of the behaviour it runs (of its code; null when it runs code without
// a note) and the sentence made from it.
struct MemberNote {
    std::string kind;
    std::string className;
    std::string declaration;
    const BehaviourNote* behaviour = nullptr;
    std::string sentence; // empty when there is no note
};

inline MemberNote methodNote(const char* kind, const ClassDefinition& record,
                             const MethodDefinition& method) {
    MemberNote note{kind, record.name, method.declaration, behaviourNote(method.function), {}};
    const BehaviourNote* assigned =
        method.assignFunction != nullptr ? behaviourNote(method.assignFunction) : nullptr;
    if (note.behaviour == nullptr || (method.assignFunction != nullptr &&
                                      (assigned == nullptr || assigned->assigned == nullptr))) {
        note.behaviour = nullptr;
        return note;
    }
    const DeclaredSignature signature =
        declaredSignature({method.declaration, std::strlen(method.declaration)});
    note.sentence = expand(*note.behaviour, defaultResultWords(signature.result),
                           firstParameter(method.declaration));
    if (assigned != nullptr) {
        note.sentence += std::string("; ") + assigned->assigned;
    }
    note.sentence += ".";
    return note;
}

inline MemberNote propertyNote(const char* kind, const ClassDefinition& record,
                               const PropertyDefinition& property) {
    MemberNote note{
        kind, record.name, std::string(property.name) + " as " + property.type, nullptr, {}};
    if (static_cast<void*>(property.getter) == static_cast<void*>(StandardAccessor) &&
        static_cast<void*>(property.setter) == static_cast<void*>(StandardAccessor)) {
        note.behaviour = &kStoredPropertyNote;
        note.sentence = expand(kStoredPropertyNote,
                               defaultResultWords(declaredKind(
                                   {property.type, std::strlen(property.type)}, false)),
                               {}) +
                        ".";
    }
    return note;
}

// Every member of the plug-in's classes, in the order of the records and their
// tables.
inline std::vector<MemberNote> pluginMemberNotes() {
    std::vector<MemberNote> notes;
    for (const ClassDefinition* record : kPluginClasses) {
        for (std::size_t i = 0; i < record->propertyCount; ++i) {
            notes.push_back(propertyNote("property", *record, record->properties[i]));
        }
        for (std::size_t i = 0; i < record->methodCount; ++i) {
            notes.push_back(methodNote("method", *record, record->methods[i]));
        }
        for (std::size_t i = 0; i < record->sharedPropertyCount; ++i) {
            notes.push_back(propertyNote("shared property", *record, record->sharedProperties[i]));
        }
        for (std::size_t i = 0; i < record->sharedMethodCount; ++i) {
            notes.push_back(methodNote("shared method", *record, record->sharedMethods[i]));
        }
        for (std::size_t i = 0; i < record->eventCount; ++i) {
            notes.push_back({"event", record->name, record->events[i].declaration,
                             &kUnraisedEventNote, std::string(kUnraisedEventNote.sentence) + "."});
        }
        for (std::size_t i = 0; i < record->constantCount; ++i) {
            notes.push_back(
                {"constant", record->name, record->constants[i].declaration, nullptr, {}});
        }
    }
    return notes;
}

} // namespace member_notes
