// The pasteboard classes as the host sees them, row by row: the unit tests
// check these rows against the core, the load tests against the shipped
// library.
#pragma once

#include "shell/host_interface.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zqvtest {
namespace {

// The rows below and the dataProvider property's type share these constants. Lookup by class name
// is by string, so they must match the registered names.
inline constexpr const char kPasteboard[] = "NSPasteboardZQV";
inline constexpr const char kItem[] = "NSPasteboardItemZQV";
inline constexpr const char kProvider[] = "NSPasteboardItemDataProviderZQV";

// The item's data block: Handle, an Integer, then the provider slot.
inline constexpr std::size_t kProviderSlot = sizeof(HostInteger);

// The classes in the order the host receives them, with the sizes of their
// tables.
struct ClassCase {
    // Also the case's printed name, so it has to differ from row to row.
    const char* name;
    // Entries in each table of the class. Properties, methods and shared methods also have a row
    // each further down; events are given only as a count.
    std::size_t properties, methods, events, sharedMethods;
};

// The counts go with the rows below: NSPasteboardZQV has methods 0 to 18 and shared methods 0 to
// 39, hence 19 and 40. Adding a member means raising the count here and adding its row there.
inline constexpr ClassCase kClasses[] = {
    {kItem, 2, 8, 0, 0},
    {kPasteboard, 1, 19, 0, 40},
    {kProvider, 1, 2, 2, 0},
};

// The row has no description field, so sentence() in rows.h falls back on this overload. The other
// row types here rely on the same rule.
inline std::string describe(const ClassCase& row) {
    return row.name;
}

// Every property: an Integer or object the host stores in the instance data.
struct PropertyCase {
    const char* className;
    // Position in the class's own property table, starting again from 0 for each class:
    // dataProvider is 1 because the item's Handle comes first.
    std::size_t index;
    const char* name;
    const char* type;
    // Bytes from the start of the instance data. Handle is at 0, and dataProvider follows it at
    // sizeof(HostInteger), which is 8 where that type has eight bytes.
    std::size_t dataOffset;
    std::uint32_t flags;
};

// Four rows, the sum of the property counts in kClasses (2 + 1 + 1).
inline constexpr PropertyCase kProperties[] = {
    {kPasteboard, 0, "Handle", "Integer", 0, 0x30a},
    {kItem, 0, "Handle", "Integer", 0, 0x30a},
    {kItem, 1, "dataProvider", kProvider, kProviderSlot, 0x30a},
    {kProvider, 0, "Handle", "Integer", 0, 0x30a},
};

// The class name is needed because all three classes have a Handle; without it their case names
// would collide. The item's second row reads "NSPasteboardItemZQV.dataProvider".
inline std::string describe(const PropertyCase& row) {
    return std::string(row.className) + "." + row.name;
}

// Every member.
enum class Behaviour {
    // For members that return one value, be it an integer, string, memoryblock, variant or object.
    // Members that return an array have the two array cases instead.
    DefaultResult,
    // For members whose declaration has no return type and that need no case of their own, such as
    // releaseGlobally.
    NoEffect,
    EmptyStringArray,
    EmptyObjectArray,
    // The pasteboard's and the provider's plain Constructor. On a pasteboard object whose Handle
    // is already set, the call raises a host exception.
    ConstructorGuard,
    // SetPasteboardItems only: given nil it raises a host exception and answers false.
    ItemsCheck,
    // setDataProviderForType only: with nil for both arguments it raises a host exception and
    // answers false.
    ProviderCheck,
    // The item's Destructor only. The item is the one class with an object property, its provider
    // slot, while the provider's own Destructor is a NoEffect row.
    ProviderRelease,
};

// The two tables are numbered separately, so a class can have an index 0 in each and a row needs
// the table to be unambiguous.
enum class Table { Methods, SharedMethods };

struct MemberCase {
    const char* className;
    Table table;
    std::size_t index;
    // findMember compares this text exactly, so spacing and letter case count. It also tells
    // overloads apart: "Constructor" and "Constructor(name as string)" are two members.
    const char* declaration;
    // 0x308 in each row except the pasteboard's method 0, which has 0x388.
    std::uint32_t flags;
    // True for dataForType, stringForType and propertyListForType, in the pasteboard and in the
    // item alike.
    bool assigns; // has an assignFunction
    Behaviour behaviour;
};

// Class, table and index make the text unique. Shared method 3 of the pasteboard gives the case
// name NSPasteboardZQV_shared_method_3_NSGeneralPboard_as_string once caseName has turned the
// spaces and quotes into underscores.
inline std::string describe(const MemberCase& row) {
    return std::string(row.className) +
           (row.table == Table::Methods ? " method " : " shared method ") +
           std::to_string(row.index) + " \"" + row.declaration + "\"";
}

using enum Behaviour;
// M and S, like the Behaviour names brought in by the using line above, become plain names in
// zqvtest for each file that includes this header, so a test there should not reuse them.
inline constexpr Table M = Table::Methods;
inline constexpr Table S = Table::SharedMethods;

// Rows are grouped by class and table, and each group counts up from 0 without a gap: 19 and 40
// for the pasteboard, 8 for the item, 2 for the provider, 69 in all. A member put into the middle
// of a table shifts the index of each later row in its group.
inline const MemberCase kMembers[] = {
    {kPasteboard, M, 0, "_exception as NSExceptionZQV", 0x388, false, DefaultResult},
    {kPasteboard, M, 1, "pasteboardItems as NSPasteboardItemZQV()", 0x308, false, EmptyObjectArray},
    {kPasteboard, M, 2, "URLFromPasteboard as string", 0x308, false, DefaultResult},
    {kPasteboard, M, 3, "writeURLToPasteboard(URL as string)", 0x308, false, NoEffect},
    {kPasteboard, M, 4, "addTypes(types() as string) as integer", 0x308, false, DefaultResult},
    {kPasteboard, M, 5, "addType(type as string) as integer", 0x308, false, DefaultResult},
    {kPasteboard, M, 6, "declareTypes(types() as string) as integer", 0x308, false, DefaultResult},
    {kPasteboard, M, 7, "declareType(type as string) as integer", 0x308, false, DefaultResult},
    {kPasteboard, M, 8, "Constructor", 0x308, false, ConstructorGuard},
    {kPasteboard, M, 9, "Constructor(name as string)", 0x308, false, NoEffect},
    {kPasteboard, M, 10, "name as string", 0x308, false, DefaultResult},
    {kPasteboard, M, 11, "changeCount as integer", 0x308, false, DefaultResult},
    {kPasteboard, M, 12, "releaseGlobally", 0x308, false, NoEffect},
    {kPasteboard, M, 13, "clearContents as integer", 0x308, false, DefaultResult},
    {kPasteboard, M, 14, "types as string()", 0x308, false, EmptyStringArray},
    {kPasteboard, M, 15, "dataForType(type as string) as memoryblock", 0x308, true, DefaultResult},
    {kPasteboard, M, 16, "stringForType(type as string) as string", 0x308, true, DefaultResult},
    {kPasteboard, M, 17, "propertyListForType(type as string) as variant", 0x308, true,
     DefaultResult},
    {kPasteboard, M, 18, "SetPasteboardItems(items() as NSPasteboardItemZQV) as boolean", 0x308,
     false, ItemsCheck},
    {kPasteboard, S, 0, "pasteboardWithName(name as string) as NSPasteboardZQV", 0x308, false,
     DefaultResult},
    {kPasteboard, S, 1, "generalPasteboard as NSPasteboardZQV", 0x308, false, DefaultResult},
    {kPasteboard, S, 2, "pasteboardWithUniqueName as NSPasteboardZQV", 0x308, false, DefaultResult},
    {kPasteboard, S, 3, "NSGeneralPboard as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 4, "NSFontPboard as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 5, "NSRulerPboard as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 6, "NSFindPboard as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 7, "NSDragPboard as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 8, "NSPasteboardTypeString as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 9, "NSPasteboardTypePDF as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 10, "NSPasteboardTypeTIFF as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 11, "NSPasteboardTypePNG as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 12, "NSPasteboardTypeRTF as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 13, "NSPasteboardTypeRTFD as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 14, "NSPasteboardTypeHTML as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 15, "NSPasteboardTypeTabularText as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 16, "NSPasteboardTypeFont as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 17, "NSPasteboardTypeRuler as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 18, "NSPasteboardTypeColor as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 19, "NSPasteboardTypeSound as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 20, "NSPasteboardTypeMultipleTextSelection as string", 0x308, false,
     DefaultResult},
    {kPasteboard, S, 21, "NSPasteboardTypeFindPanelSearchOptions as string", 0x308, false,
     DefaultResult},
    {kPasteboard, S, 22, "NSStringPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 23, "NSFilenamesPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 24, "NSTIFFPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 25, "NSRTFPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 26, "NSTabularTextPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 27, "NSFontPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 28, "NSRulerPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 29, "NSColorPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 30, "NSRTFDPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 31, "NSHTMLPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 32, "NSURLPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 33, "NSPDFPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 34, "NSMultipleTextSelectionPboardType as string", 0x308, false,
     DefaultResult},
    {kPasteboard, S, 35, "NSPostScriptPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 36, "NSVCardPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 37, "NSInkTextPboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 38, "NSFilesPromisePboardType as string", 0x308, false, DefaultResult},
    {kPasteboard, S, 39, "NSPICTPboardType as string", 0x308, false, DefaultResult},
    {kItem, M, 0, "Destructor", 0x308, false, ProviderRelease},
    {kItem, M, 1, "availableTypeFromArray(types() as string) as string", 0x308, false,
     DefaultResult},
    {kItem, M, 2, "Constructor", 0x308, false, NoEffect},
    {kItem, M, 3, "types as string()", 0x308, false, EmptyStringArray},
    {kItem, M, 4, "dataForType(type as string) as memoryblock", 0x308, true, DefaultResult},
    {kItem, M, 5, "stringForType(type as string) as string", 0x308, true, DefaultResult},
    {kItem, M, 6, "propertyListForType(type as string) as variant", 0x308, true, DefaultResult},
    {kItem, M, 7,
     "setDataProviderForType(dataProvider as NSPasteboardItemDataProviderZQV, types() as string) "
     "as boolean",
     0x308, false, ProviderCheck},
    {kProvider, M, 0, "Constructor", 0x308, false, ConstructorGuard},
    {kProvider, M, 1, "Destructor", 0x308, false, NoEffect},
};

} // namespace
} // namespace zqvtest
