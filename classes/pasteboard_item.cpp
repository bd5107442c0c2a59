// NSPasteboardItemZQV: the Xojo-side face of a pasteboard item. Its members are
// inert, except that the destructor gives up the data provider that Xojo code
// assigned and setDataProviderForType checks its provider for nil.
#include "classes/member_behaviours.h"
#include "classes/plugin_classes.h"

#include <cstddef>
#include <iterator>

namespace {

// With StandardAccessor in both slots, no function of this class runs on a read or write;
// dataOffset alone locates the field, so it must stay inside the PasteboardItemData that dataSize
// covers.
ZQV_TABLE constinit PropertyDefinition pasteboardItemProperties[] = {
    handleProperty(),
    {.name = "dataProvider",
     .type = "NSPasteboardItemDataProviderZQV",
     .flags = kPropertyFlags,
     .getter = StandardAccessor,
     .setter = StandardAccessor,
     .dataOffset = kDataProviderOffset},
};

// The Destructor entry is what gives up the provider, because the class record's own destructor
// slot has no effect. Dropping this entry would leave an assigned provider unreleased.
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

// Version and dataSize are starting values: registration overwrites the first with the negotiated
// level and pads the second to a multiple of 16, so 24 would become 32. Taking the counts from
// std::size keeps them right when an entry is added.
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
