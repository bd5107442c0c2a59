// NSPasteboardZQV: the Xojo-side face of the pasteboard. Every member is
// declared with its full signature and runs one of the inert behaviours.
#include "classes/member_behaviours.h"
#include "classes/plugin_classes.h"

#include <cstddef>
#include <iterator>

namespace {

ZQV_TABLE constinit PropertyDefinition pasteboardProperties[] = {
    handleProperty(),
};

ZQV_TABLE constinit MethodDefinition pasteboardMethods[] = {
    {.function = codeAddress(defaultResult<xojo::Object, xojo::Self>),
     .declaration = "_exception as NSExceptionZQV",
     .flags = kMemberFlags | 0x80},
    {.function = codeAddress(emptyObjectArray),
     .declaration = "pasteboardItems as NSPasteboardItemZQV()",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::String, xojo::Self>),
     .declaration = "URLFromPasteboard as string",
     .flags = kMemberFlags},
    {.function = codeAddress(noEffect<xojo::Self, xojo::String>),
     .declaration = "writeURLToPasteboard(URL as string)",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::Integer, xojo::Self, xojo::Array>),
     .declaration = "addTypes(types() as string) as integer",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::Integer, xojo::Self, xojo::String>),
     .declaration = "addType(type as string) as integer",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::Integer, xojo::Self, xojo::Array>),
     .declaration = "declareTypes(types() as string) as integer",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::Integer, xojo::Self, xojo::String>),
     .declaration = "declareType(type as string) as integer",
     .flags = kMemberFlags},
    {.function = codeAddress(guardedConstructor<NSPasteboardZQVDefinition>),
     .declaration = "Constructor",
     .flags = kMemberFlags},
    {.function = codeAddress(noEffect<xojo::Self, xojo::String>),
     .declaration = "Constructor(name as string)",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::String, xojo::Self>),
     .declaration = "name as string",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::Integer, xojo::Self>),
     .declaration = "changeCount as integer",
     .flags = kMemberFlags},
    {.function = codeAddress(noEffect<xojo::Self>),
     .declaration = "releaseGlobally",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::Integer, xojo::Self>),
     .declaration = "clearContents as integer",
     .flags = kMemberFlags},
    {.function = codeAddress(emptyStringArray),
     .declaration = "types as string()",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::Object, xojo::Self, xojo::String>),
     .assignFunction = codeAddress(noEffect<xojo::Self, xojo::String, xojo::Object>),
     .declaration = "dataForType(type as string) as memoryblock",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::String, xojo::Self, xojo::String>),
     .assignFunction = codeAddress(noEffect<xojo::Self, xojo::String, xojo::String>),
     .declaration = "stringForType(type as string) as string",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::Variant, xojo::Self, xojo::String>),
     .assignFunction = codeAddress(noEffect<xojo::Self, xojo::String, xojo::Variant>),
     .declaration = "propertyListForType(type as string) as variant",
     .flags = kMemberFlags},
    {.function = codeAddress(itemsCheck),
     .declaration = "SetPasteboardItems(items() as NSPasteboardItemZQV) as boolean",
     .flags = kMemberFlags},
};

// A shared method that gives the name of a standard pasteboard or pasteboard
// type: "<name> as string", with the default result.
constexpr MethodDefinition typeNameMethod(const char* declaration) {
    return {.function = codeAddress(defaultResult<xojo::String>),
            .declaration = declaration,
            .flags = kMemberFlags};
}

// Shared methods: the three ways to a pasteboard, then the names of the
// standard pasteboards and pasteboard types.
ZQV_TABLE constinit MethodDefinition pasteboardSharedMethods[] = {
    {.function = codeAddress(defaultResult<xojo::Object, xojo::String>),
     .declaration = "pasteboardWithName(name as string) as NSPasteboardZQV",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::Object>),
     .declaration = "generalPasteboard as NSPasteboardZQV",
     .flags = kMemberFlags},
    {.function = codeAddress(defaultResult<xojo::Object>),
     .declaration = "pasteboardWithUniqueName as NSPasteboardZQV",
     .flags = kMemberFlags},
    typeNameMethod("NSGeneralPboard as string"),
    typeNameMethod("NSFontPboard as string"),
    typeNameMethod("NSRulerPboard as string"),
    typeNameMethod("NSFindPboard as string"),
    typeNameMethod("NSDragPboard as string"),
    typeNameMethod("NSPasteboardTypeString as string"),
    typeNameMethod("NSPasteboardTypePDF as string"),
    typeNameMethod("NSPasteboardTypeTIFF as string"),
    typeNameMethod("NSPasteboardTypePNG as string"),
    typeNameMethod("NSPasteboardTypeRTF as string"),
    typeNameMethod("NSPasteboardTypeRTFD as string"),
    typeNameMethod("NSPasteboardTypeHTML as string"),
    typeNameMethod("NSPasteboardTypeTabularText as string"),
    typeNameMethod("NSPasteboardTypeFont as string"),
    typeNameMethod("NSPasteboardTypeRuler as string"),
    typeNameMethod("NSPasteboardTypeColor as string"),
    typeNameMethod("NSPasteboardTypeSound as string"),
    typeNameMethod("NSPasteboardTypeMultipleTextSelection as string"),
    typeNameMethod("NSPasteboardTypeFindPanelSearchOptions as string"),
    typeNameMethod("NSStringPboardType as string"),
    typeNameMethod("NSFilenamesPboardType as string"),
    typeNameMethod("NSTIFFPboardType as string"),
    typeNameMethod("NSRTFPboardType as string"),
    typeNameMethod("NSTabularTextPboardType as string"),
    typeNameMethod("NSFontPboardType as string"),
    typeNameMethod("NSRulerPboardType as string"),
    typeNameMethod("NSColorPboardType as string"),
    typeNameMethod("NSRTFDPboardType as string"),
    typeNameMethod("NSHTMLPboardType as string"),
    typeNameMethod("NSURLPboardType as string"),
    typeNameMethod("NSPDFPboardType as string"),
    typeNameMethod("NSMultipleTextSelectionPboardType as string"),
    typeNameMethod("NSPostScriptPboardType as string"),
    typeNameMethod("NSVCardPboardType as string"),
    typeNameMethod("NSInkTextPboardType as string"),
    typeNameMethod("NSFilesPromisePboardType as string"),
    typeNameMethod("NSPICTPboardType as string"),
};

} // namespace

constinit ClassDefinition NSPasteboardZQVDefinition = {
    .version = kCurrentREALControlVersion,
    .name = "NSPasteboardZQV",
    .dataSize = sizeof(HandleData),
    .constructor = codeAddress(noEffect<xojo::Self>),
    .destructor = codeAddress(noEffect<xojo::Self>),
    .properties = pasteboardProperties,
    .propertyCount = std::size(pasteboardProperties),
    .methods = pasteboardMethods,
    .methodCount = std::size(pasteboardMethods),
    .flags = kMemberFlags,
    .sharedMethods = pasteboardSharedMethods,
    .sharedMethodCount = std::size(pasteboardSharedMethods),
};
