// NSPasteboardItemZQV: the Xojo-side face of a pasteboard item. Its members are
// inert, except that the destructor gives up the data provider that Xojo code
// assigned and setDataProviderForType checks its provider for nil.
#include "bridge/host_exception.h"
#include "classes/member_behaviours.h"
#include "classes/plugin_classes.h"
#include "shell/host_binding.h"

#include <cstddef>
#include <iterator>

namespace {

struct PasteboardItemData {
    xojo::Integer Handle;
    xojo::Object dataProvider; // a reference the item owns once Xojo code assigns it
};

static_assert(offsetof(PasteboardItemData, Handle) == offsetof(HandleData, Handle));
constexpr std::size_t kDataProviderOffset = offsetof(PasteboardItemData, dataProvider);

// provider release: the destructor gives up the data provider once and
// leaves the slot nil, so that running it again releases nothing.
void providerRelease(xojo::Self self) {
    const auto provider =
        loadField<xojo::Object>(self, NSPasteboardItemZQVDefinition, kDataProviderOffset);
    if (provider != nullptr) {
        storeField<xojo::Object>(self, NSPasteboardItemZQVDefinition, kDataProviderOffset, nullptr);
        REALUnlockObject(provider);
    }
}

// provider check: a nil data provider gets a NilObjectException; the answer is
// false in every case, and the provider is not stored.
xojo::Boolean providerCheck(xojo::Self, xojo::Object dataProvider, xojo::Array) {
    if (dataProvider == nullptr) {
        raiseException("NilObjectException", "dataProvider is nil");
    }
    return false;
}

ZQV_TABLE constinit PropertyDefinition pasteboardItemProperties[] = {
    handleProperty(),
    {.name = "dataProvider",
     .type = "NSPasteboardItemDataProviderZQV",
     .flags = kPropertyFlags,
     .getter = StandardAccessor,
     .setter = StandardAccessor,
     .dataOffset = kDataProviderOffset},
};

ZQV_TABLE constinit MethodDefinition pasteboardItemMethods[] = {
    instanceMethod<"Destructor">(providerRelease),
    instanceMethod<"availableTypeFromArray(types() as string) as string">(defaultResult),
    instanceMethod<"Constructor">(noEffect),
    instanceMethod<"types as string()">(emptyStringArray),
    instanceMethod<"dataForType(type as string) as memoryblock">(defaultResult, noEffect),
    instanceMethod<"stringForType(type as string) as string">(defaultResult, noEffect),
    instanceMethod<"propertyListForType(type as string) as variant">(defaultResult, noEffect),
    instanceMethod<"setDataProviderForType(dataProvider as NSPasteboardItemDataProviderZQV, "
                   "types() as string) as boolean">(providerCheck),
};

} // namespace

constinit ClassDefinition NSPasteboardItemZQVDefinition = {
    .version = kCurrentREALControlVersion,
    .name = "NSPasteboardItemZQV",
    .dataSize = sizeof(PasteboardItemData),
    .constructor = codeAddress(noEffect<xojo::Self>),
    .destructor = codeAddress(noEffect<xojo::Self>),
    .properties = pasteboardItemProperties,
    .propertyCount = std::size(pasteboardItemProperties),
    .methods = pasteboardItemMethods,
    .methodCount = std::size(pasteboardItemMethods),
    .flags = kMemberFlags,
};
