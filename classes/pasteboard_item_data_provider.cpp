// NSPasteboardItemDataProviderZQV: the Xojo-side face of a pasteboard item's
// data provider. It declares two events for Xojo code to implement; the
// library never raises them.
#include "classes/member_behaviours.h"
#include "classes/plugin_classes.h"

#include <cstddef>
#include <iterator>

namespace {

// The handle is the sole property, which is why the record sizes its instances as plain
// HandleData.
ZQV_TABLE constinit PropertyDefinition dataProviderProperties[] = {
    handleProperty(),
};

// The constructor behaviour takes this class's own record as a template argument. The extern
// declaration in plugin_classes.h lets the table name that record before its definition, which in
// turn points back here.
ZQV_TABLE constinit MethodDefinition dataProviderMethods[] = {
    instanceMethod<"Constructor">(guardedConstructor<NSPasteboardItemDataProviderZQVDefinition>),
    instanceMethod<"Destructor">(noEffect),
};

// Adjacent literals join into one declaration, so the space that ends the first piece must stay,
// or "as" would run into the type name.
ZQV_TABLE constinit EventDefinition dataProviderEvents[] = {
    {.declaration = "provideDataForType(Pasteboard as NSPasteboardZQV, item as "
                    "NSPasteboardItemZQV, type as string)"},
    {.declaration = "Finished(Pasteboard as NSPasteboardZQV)"},
};

} // namespace

// Construction work belongs to the Constructor method above, since this record's constructor slot
// does nothing.
constinit ClassDefinition NSPasteboardItemDataProviderZQVDefinition = {
    .version = kCurrentREALControlVersion,
    .name = "NSPasteboardItemDataProviderZQV",
    .dataSize = sizeof(HandleData),
    .constructor = codeAddress(noEffect<xojo::Self>),
    .destructor = codeAddress(noEffect<xojo::Self>),
    .properties = dataProviderProperties,
    .propertyCount = std::size(dataProviderProperties),
    .methods = dataProviderMethods,
    .methodCount = std::size(dataProviderMethods),
    .events = dataProviderEvents,
    .eventCount = std::size(dataProviderEvents),
    .flags = kMemberFlags,
};
