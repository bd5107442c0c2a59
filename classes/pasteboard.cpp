// NSPasteboardZQV: the Xojo-side face of the pasteboard. Every member is
// declared with its full signature and runs one of the inert behaviours.
#include "classes/member_behaviours.h"
#include "classes/plugin_classes.h"

#include <cstddef>
#include <iterator>

namespace {

// Handle sits at offset 0 of the data block, the very slot the guarded constructor in the method
// table reads, so the two must keep using the same HandleData layout. Xojo code can assign it:
// after Handle = 5, calling Constructor raises the exception, while with 0 the call does nothing.
// The table is constinit but not const, because registration may rewrite the flag words in place.
ZQV_TABLE constinit PropertyDefinition pasteboardProperties[] = {
    handleProperty(),
};

// The declaration text is a template argument that fixes the types of the code beside it, so
// changing a result or parameter also changes which instantiation of defaultResult or noEffect is
// used, and fixed functions such as itemsCheck must still match. A second function handles
// assignment: after stringForType("a") = "b", reading stringForType("a") still gives an empty
// string. Only the Constructor without parameters checks Handle; the one taking a name runs
// noEffect. The two array results need different functions because their element types differ.
// Help sentences take the first parameter's name from this text, here "items" for
// SetPasteboardItems.
ZQV_TABLE constinit MethodDefinition pasteboardMethods[] = {
    instanceMethod<"_exception as NSExceptionZQV">(defaultResult, kMemberFlags | kMethodBit),
    instanceMethod<"pasteboardItems as NSPasteboardItemZQV()">(emptyObjectArray),
    instanceMethod<"URLFromPasteboard as string">(defaultResult),
    instanceMethod<"writeURLToPasteboard(URL as string)">(noEffect),
    instanceMethod<"addTypes(types() as string) as integer">(defaultResult),
    instanceMethod<"addType(type as string) as integer">(defaultResult),
    instanceMethod<"declareTypes(types() as string) as integer">(defaultResult),
    instanceMethod<"declareType(type as string) as integer">(defaultResult),
    instanceMethod<"Constructor">(guardedConstructor<NSPasteboardZQVDefinition>),
    instanceMethod<"Constructor(name as string)">(noEffect),
    instanceMethod<"name as string">(defaultResult),
    instanceMethod<"changeCount as integer">(defaultResult),
    instanceMethod<"releaseGlobally">(noEffect),
    instanceMethod<"clearContents as integer">(defaultResult),
    instanceMethod<"types as string()">(emptyStringArray),
    instanceMethod<"dataForType(type as string) as memoryblock">(defaultResult, noEffect),
    instanceMethod<"stringForType(type as string) as string">(defaultResult, noEffect),
    instanceMethod<"propertyListForType(type as string) as variant">(defaultResult, noEffect),
    instanceMethod<"SetPasteboardItems(items() as NSPasteboardItemZQV) as boolean">(itemsCheck),
};

// Shared methods: the three ways to a pasteboard, then the names of the
// standard pasteboards and pasteboard types.
ZQV_TABLE constinit MethodDefinition pasteboardSharedMethods[] = {
    sharedMethod<"pasteboardWithName(name as string) as NSPasteboardZQV">(defaultResult),
    sharedMethod<"generalPasteboard as NSPasteboardZQV">(defaultResult),
    sharedMethod<"pasteboardWithUniqueName as NSPasteboardZQV">(defaultResult),
    sharedMethod<"NSGeneralPboard as string">(defaultResult),
    sharedMethod<"NSFontPboard as string">(defaultResult),
    sharedMethod<"NSRulerPboard as string">(defaultResult),
    sharedMethod<"NSFindPboard as string">(defaultResult),
    sharedMethod<"NSDragPboard as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeString as string">(defaultResult),
    sharedMethod<"NSPasteboardTypePDF as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeTIFF as string">(defaultResult),
    sharedMethod<"NSPasteboardTypePNG as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeRTF as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeRTFD as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeHTML as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeTabularText as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeFont as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeRuler as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeColor as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeSound as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeMultipleTextSelection as string">(defaultResult),
    sharedMethod<"NSPasteboardTypeFindPanelSearchOptions as string">(defaultResult),
    sharedMethod<"NSStringPboardType as string">(defaultResult),
    sharedMethod<"NSFilenamesPboardType as string">(defaultResult),
    sharedMethod<"NSTIFFPboardType as string">(defaultResult),
    sharedMethod<"NSRTFPboardType as string">(defaultResult),
    sharedMethod<"NSTabularTextPboardType as string">(defaultResult),
    sharedMethod<"NSFontPboardType as string">(defaultResult),
    sharedMethod<"NSRulerPboardType as string">(defaultResult),
    sharedMethod<"NSColorPboardType as string">(defaultResult),
    sharedMethod<"NSRTFDPboardType as string">(defaultResult),
    sharedMethod<"NSHTMLPboardType as string">(defaultResult),
    sharedMethod<"NSURLPboardType as string">(defaultResult),
    sharedMethod<"NSPDFPboardType as string">(defaultResult),
    sharedMethod<"NSMultipleTextSelectionPboardType as string">(defaultResult),
    sharedMethod<"NSPostScriptPboardType as string">(defaultResult),
    sharedMethod<"NSVCardPboardType as string">(defaultResult),
    sharedMethod<"NSInkTextPboardType as string">(defaultResult),
    sharedMethod<"NSFilesPromisePboardType as string">(defaultResult),
    sharedMethod<"NSPICTPboardType as string">(defaultResult),
};

} // namespace

// Writable on purpose: registerClass replaces version with the SDK level, adapts the flags and
// rounds dataSize up to a multiple of 16, so a block of 8 bytes becomes 8 + (16 - 8) = 16. The
// constructor and destructor here are class-level hooks, separate from the Constructor entries in
// the method table. Both can do nothing because the block holds just an integer and no object
// reference to give up. Taking the counts with std::size keeps them in step when a table gains or
// loses an entry. The guarded constructor also finds an object's block through this record.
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
