// The host's entry points of values: arrays and the element functions their
// procs hand out, property values by name (on the host's own objects, and on
// instances of registered classes and controls through their accessors and
// stored offsets), variants, and the class test.
#include "host/value_entry_points.h"

#include "host/control_widgets.h"

#include "host/records.h"
#include "platform/xojo_types.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <type_traits>

namespace zqvhost {

namespace {

using Kind = PropertyValue::Kind;

SubstituteHost& h() {
    return SubstituteHost::instance();
}

std::string argument(HostObject object, const char* name) {
    return h().describe(object) + ", " + nameText(name);
}

// Integers, Booleans and colours share the `integer` field, so `kind` alone tells them apart
// afterwards.
PropertyValue integerValue(std::int64_t integer, Kind kind = Kind::Integer) {
    PropertyValue value;
    value.kind = kind;
    value.integer = integer;
    return value;
}

// A number held as any of the numeric kinds, as an integer.
std::optional<std::int64_t> asInteger(const PropertyValue& value) {
    switch (value.kind) {
    case Kind::Integer:
    case Kind::Boolean:
    case Kind::Color:
        return value.integer;
    // The cast cuts towards zero, so 2.9 becomes 2 and -2.9 becomes -2. NaN and the infinities
    // have no integer and give nothing.
    case Kind::Double:
        return std::isfinite(value.real)
                   ? std::optional<std::int64_t>(static_cast<std::int64_t>(value.real))
                   : std::nullopt;
    // Text is not parsed here; variantProperty does that itself before it falls back on this
    // function.
    case Kind::String:
    case Kind::Object:
        break;
    }
    return std::nullopt;
}

// What each value type of the entry points is: the C++ type that crosses,
// the property types it reads and writes, the element type of an array of
// it, and how it is held as a value and read back from one. A string or an
// object read back is a new reference, which the caller releases.

// An integer type, Int32 or Int64; Xojo's Integer is the one of a pointer's
// width.
template <typename T> struct IntegerValuesOf {
    using Type = T;
    // arrayOf compares this code with the one in the array's record. It follows the width alone,
    // so IntegerValues shares its code with whichever of Int32Values and Int64Values has the width
    // of HostInteger, and the element functions of the two work on each other's arrays.
    static constexpr std::int32_t elementType = sizeof(T) == 8 ? 11 : 0;
    // "Integer" belongs to the type that is as wide as a pointer: in a 64-bit build Int64Values
    // accepts "Int64" and "Integer" while Int32Values accepts "Int32" alone, and in a 32-bit build
    // it is the other way round.
    static bool accepts(std::string_view type) {
        return xojo_types::sameName(type, sizeof(T) == 8 ? "Int64" : "Int32") ||
               (sizeof(void*) == sizeof(T) && xojo_types::sameName(type, "Integer"));
    }
    static std::string text(Type value) { return std::to_string(value); }
    static std::optional<PropertyValue> hold(Type value) { return integerValue(value); }
    // `out` is written even on failure: a value that is no number leaves 0 there and answers
    // false. The other value types' read functions keep the same rule with their own zero or null.
    static bool read(const PropertyValue& value, Type& out) {
        const std::optional<std::int64_t> integer = asInteger(value);
        out = static_cast<Type>(integer.value_or(0));
        return integer.has_value();
    }
};

struct Int32Values : IntegerValuesOf<std::int32_t> {
    static constexpr const char* name = "Int32";
};
struct Int64Values : IntegerValuesOf<std::int64_t> {
    static constexpr const char* name = "Int64";
};
struct IntegerValues : IntegerValuesOf<HostInteger> {
    static constexpr const char* name = "Integer";
};

struct BooleanValues {
    using Type = HostBool;
    static constexpr const char* name = "Boolean";
    static constexpr std::int32_t elementType = 16;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "Boolean"); }
    static std::string text(Type value) { return value != 0 ? "true" : "false"; }
    // Whatever nonzero byte or number the plug-in passes is kept as 1, so later comparisons see
    // just 0 and 1.
    static std::optional<PropertyValue> hold(Type value) {
        return integerValue(value != 0 ? 1 : 0, Kind::Boolean);
    }
    // The number goes through asInteger first, so a held Double of 0.5 is cut to 0 and reads as
    // false, while 1.5 reads as true.
    static bool read(const PropertyValue& value, Type& out) {
        const std::optional<std::int64_t> integer = asInteger(value);
        out = integer.value_or(0) != 0 ? 1 : 0;
        return integer.has_value();
    }
};

struct DoubleValues {
    using Type = double;
    static constexpr const char* name = "Double";
    static constexpr std::int32_t elementType = 2;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "Double"); }
    // "%g" keeps six significant digits: 1234567.0 becomes "1.23457e+06". The StringValue of a
    // variant that holds a Double is made here too, so a change of format shows up there as well.
    static std::string text(Type value) {
        char out[40];
        std::snprintf(out, sizeof out, "%g", value);
        return out;
    }
    static std::optional<PropertyValue> hold(Type value) {
        PropertyValue held;
        held.kind = Kind::Double;
        held.real = value;
        return held;
    }
    // A held Double is returned as it is, NaN and infinities included. Taking it through asInteger
    // would lose its fraction and refuse those values, so that way is left to the other kinds.
    static bool read(const PropertyValue& value, Type& out) {
        if (value.kind == Kind::Double) {
            out = value.real;
            return true;
        }
        const std::optional<std::int64_t> integer = asInteger(value);
        out = static_cast<double>(integer.value_or(0));
        return integer.has_value();
    }
};

struct StringValues {
    using Type = HostString;
    static constexpr const char* name = "String";
    static constexpr std::int32_t elementType = kStringArrayElementType;
    static bool accepts(std::string_view type) { return xojo_types::sameName(type, "String"); }
    static std::string text(Type value) { return h().describe(value); }
    // The host keeps the string's bytes; an unknown string is misuse.
    static std::optional<PropertyValue> hold(Type value) {
        PropertyValue held;
        held.kind = Kind::String;
        // Null is a value here, not a mistake: it is kept as nil, and read gives null back for it
        // with a true result.
        held.isNil = value == nullptr;
        if (value != nullptr) {
            const StringRecord* record = h().findString(value);
            if (record == nullptr) {
                return std::nullopt;
            }
            held.bytes = record->bytes;
            held.encoding = record->encoding;
        }
        return held;
    }
    static bool read(const PropertyValue& value, Type& out) {
        out = nullptr;
        if (value.kind != Kind::String) {
            return false;
        }
        if (!value.isNil) {
            out = h().newString(value.bytes, value.encoding);
        }
        return true;
    }
};

// An object given to the host to keep is held by it from then on.
struct ObjectValues {
    using Type = HostObject;
    static constexpr const char* name = "Object";
    static constexpr std::int32_t elementType = kObjectArrayElementType;
    // Any type that is not a value type names objects.
    static bool accepts(std::string_view type) {
        // The lookup must be compared with kNotFound before it is used as a row. A name missing
        // from the table, such as that of a plug-in's own class, counts as an object type.
        const std::size_t row = xojo_types::intrinsicIndex(type);
        return row == xojo_types::kNotFound ||
               xojo_types::kIntrinsics[row].valueClass == xojo_types::ValueClass::Object;
    }
    static std::string text(Type value) { return h().describe(value); }
    static std::optional<PropertyValue> hold(Type value) {
        PropertyValue held;
        held.kind = Kind::Object;
        held.isNil = value == nullptr;
        held.object = value;
        if (value != nullptr) {
            ObjectRecord* record = h().findObject(value);
            if (record == nullptr) {
                return std::nullopt;
            }
            // This mark is a side effect of merely holding the value. The callers therefore run
            // their other checks first, so that a refused index or property does not leave the
            // object marked as held.
            record->hostHolds = true;
        }
        return held;
    }
    static bool read(const PropertyValue& value, Type& out) {
        out = nullptr;
        if (value.kind != Kind::Object) {
            return false;
        }
        // A nil object, or one the host no longer has a record of, reads as null with a true
        // result; only a value of another kind is a failure.
        if (ObjectRecord* record = h().findObject(value.object)) {
            ++record->pluginReferences;
            // The count has just risen above zero, so a mark left from an earlier release no
            // longer holds.
            record->released = false;
            out = value.object;
        }
        return true;
    }
};

// A reference a stored property's slot takes over or lets go of: the slot's
// reference is the plug-in's, as when Xojo code assigns the property.
void slotTakes(HostString string, int change) {
    if (StringRecord* record = h().findString(string);
        record != nullptr && record->pluginReferences + change >= 0) {
        record->pluginReferences += change;
        record->released = record->pluginReferences == 0;
    }
}

// The same counting for objects; overloads let readAccessor and writeAccessor call slotTakes
// without knowing which kind of handle they have.
void slotTakes(HostObject object, int change) {
    if (ObjectRecord* record = h().findObject(object);
        record != nullptr && record->pluginReferences + change >= 0) {
        record->pluginReferences += change;
        record->released = record->pluginReferences == 0;
    }
}

// Strings and objects cross as pointers and everything else as plain numbers. The code that counts
// references is chosen with this at compile time, since slotTakes has no form that takes a number.
template <typename T> constexpr bool kIsReference = std::is_pointer_v<T>;

// A property of a registered class or control read as the IDE reads it:
// through its getter in code, or from its stored offset.
template <typename Values>
bool readAccessor(HostObject object, const PropertySnapshot& property, typename Values::Type& out) {
    using T = typename Values::Type;
    // The declared type must suit the entry point, with no conversion between types: an Int32
    // property asked for as a Double is refused. `out` is left untouched then.
    if (!Values::accepts(property.type)) {
        return false;
    }
    // The getter has three cases: code is called, null means the property cannot be read, and any
    // other value marks a property stored at its offset. The code runs while the caller still
    // holds the host's lock, so an entry point called from inside it locks again on the same
    // thread, and the lock has to allow that.
    if (accessorHasCode(property.getter)) {
        out = reinterpret_cast<T (*)(HostObject, HostInteger)>(property.getter)(object, 0);
        return true;
    }
    if (property.getter == nullptr) {
        return false;
    }
    out = h().loadField<T>(object, property.dataOffset);
    // Only a stored value is counted here. What a getter in code returns is passed on as it came,
    // with whatever reference the getter gave it.
    if constexpr (kIsReference<T>) {
        slotTakes(out, 1); // a new reference for the caller
    }
    return true;
}

template <typename Values>
bool writeAccessor(HostObject object, const PropertySnapshot& property,
                   typename Values::Type value) {
    using T = typename Values::Type;
    if (!Values::accepts(property.type)) {
        return false;
    }
    // The same three cases as in readAccessor, decided by the setter: code is called, null refuses
    // the write, anything else stores at the offset. A setter in code gets the value without any
    // counting here.
    if (accessorHasCode(property.setter)) {
        reinterpret_cast<void (*)(HostObject, HostInteger, T)>(property.setter)(object, 0, value);
        return true;
    }
    if (property.setter == nullptr) {
        return false;
    }
    if constexpr (kIsReference<T>) {
        // The new value is taken before the old one is let go. When a slot is assigned the object
        // it already holds, the count goes 1, 2, 1 and does not pass through zero. Both steps come
        // before storeField, because the old handle can only be read while it is still in the
        // slot.
        slotTakes(value, 1);
        slotTakes(h().loadField<T>(object, property.dataOffset), -1);
    }
    h().storeField(object, property.dataOffset, value);
    return true;
}

// A variant's value as one of the properties that read it.
std::optional<PropertyValue> variantProperty(const PropertyValue& value, std::string_view name) {
    const auto is = [&](const char* property) { return xojo_types::sameName(name, property); };
    // strtoll reads the leading digits and stops: "12abc" gives 12 and "abc" gives 0. A string
    // therefore has an integer in every case, while an object, NaN or an infinity has none.
    const std::optional<std::int64_t> integer =
        value.kind == Kind::String
            ? std::optional<std::int64_t>(std::strtoll(value.bytes.c_str(), nullptr, 10))
            : asInteger(value);
    if (is("StringValue")) {
        PropertyValue text;
        text.kind = Kind::String;
        text.encoding = kREALTextEncodingUTF8;
        switch (value.kind) {
        // A string is returned as it was kept, in its own encoding; the UTF-8 mark set above is
        // for the text made below.
        case Kind::String:
            return value;
        case Kind::Integer:
            text.bytes = std::to_string(value.integer);
            break;
        case Kind::Boolean:
            text.bytes = value.integer != 0 ? "True" : "False";
            break;
        // Eight upper-case digits with leading zeros: 0xFF8000 becomes "&h00FF8000".
        case Kind::Color: {
            char hex[16];
            std::snprintf(hex, sizeof hex, "&h%08llX",
                          static_cast<unsigned long long>(value.integer));
            text.bytes = hex;
            break;
        }
        case Kind::Double:
            text.bytes = DoubleValues::text(value.real);
            break;
        // An object has no text, so the caller's read fails instead of yielding an empty string.
        case Kind::Object:
            return std::nullopt;
        }
        return text;
    }
    if (is("DoubleValue")) {
        // The cases are tried in order. The Double case must come before the integer one, which
        // would cut 2.5 to 2. A string is parsed by strtod, so "3.5x" gives 3.5.
        return value.kind == Kind::String
                   ? DoubleValues::hold(std::strtod(value.bytes.c_str(), nullptr))
               : value.kind == Kind::Double ? value
               : integer                    ? DoubleValues::hold(static_cast<double>(*integer))
                                            : std::nullopt;
    }
    if (is("BooleanValue")) {
        // Strings are matched against the word and not parsed, so "1" is false here although its
        // IntegerValue is 1.
        if (value.kind == Kind::String) {
            return BooleanValues::hold(xojo_types::sameName(value.bytes, "True") ? 1 : 0);
        }
        return integer ? BooleanValues::hold(*integer != 0 ? 1 : 0) : std::nullopt;
    }
    // All three names give the same 64-bit value; it is brought to the caller's width later, by
    // Values::read in getPropValue.
    if (is("Int32Value") || is("IntegerValue") || is("Int64Value")) {
        return integer ? std::optional<PropertyValue>(integerValue(*integer)) : std::nullopt;
    }
    if (is("ColorValue")) {
        return integer ? std::optional<PropertyValue>(integerValue(*integer, Kind::Color))
                       : std::nullopt;
    }
    return std::nullopt;
}

// The names are compared one by one with sameName, because a lookup by key would follow the
// container's own comparison instead. The pointer leads into the record, so it is to be used while
// the lock is held and before the properties change.
const PropertyValue* hostProperty(const ObjectRecord& record, std::string_view name) {
    for (const auto& [key, value] : record.properties) {
        if (xojo_types::sameName(key, name)) {
            return &value;
        }
    }
    return nullptr;
}

template <typename Values>
HostBool getPropValue(const char* entryPoint, HostObject object, const char* propertyName,
                      typename Values::Type* out) {
    // Held until the function returns, since the record, property and value pointers below all
    // lead into what the host keeps.
    const auto held = h().lock();
    h().enter(entryPoint, argument(object, propertyName));
    h().checkUse(entryPoint, object);
    if (out == nullptr) {
        h().fault(std::string(entryPoint) + " received nowhere to put the value");
        return 0;
    }
    // A null object or name is answered with 0 and no fault, unlike an object the host does not
    // know.
    if (object == nullptr || propertyName == nullptr) {
        return 0;
    }
    ObjectRecord* record = h().findObject(object);
    if (record == nullptr) {
        h().fault(std::string(entryPoint) + " on an unknown object", Misuse::UnknownHandle);
        return 0;
    }
    // The places are searched in a fixed order: registered properties, the variant's value, a
    // control's widget handle, then the host's own properties. The first two end the search even
    // when they fail, so a registered property that cannot be read is not looked up further down
    // under the same name.
    if (const PropertySnapshot* property = h().findProperty(record->className, propertyName)) {
        return readAccessor<Values>(object, *property, *out) ? 1 : 0;
    }
    if (record->variant) {
        const std::optional<PropertyValue> value = variantProperty(*record->variant, propertyName);
        // The kind must still suit the getter: IntegerValue asked for through the string getter is
        // found, but StringValues::read refuses it.
        return value && Values::read(*value, *out) ? 1 : 0;
    }
    // A widget handle is as wide as a pointer, so only integer types of at least that width may
    // ask for one. In a 64-bit build the Int32 getter leaves this out, since it would cut the
    // handle in half.
    if constexpr (std::is_integral_v<typename Values::Type> &&
                  sizeof(typename Values::Type) >= sizeof(std::intptr_t)) {
        if (const std::optional<std::intptr_t> widget = controlWidgetHandle(object, propertyName)) {
            *out = static_cast<typename Values::Type>(*widget);
            return 1;
        }
    }
    const PropertyValue* value = hostProperty(*record, propertyName);
    // When no property has the name, `out` is not written; when one has it but of an unsuitable
    // kind, read has put zero or null there.
    return value != nullptr && Values::read(*value, *out) ? 1 : 0;
}

template <typename Values>
HostBool setPropValue(const char* entryPoint, HostObject object, const char* propertyName,
                      typename Values::Type value) {
    const auto held = h().lock();
    h().enter(entryPoint, argument(object, propertyName) + ", " + Values::text(value));
    h().checkUse(entryPoint, object);
    if constexpr (kIsReference<typename Values::Type>) {
        h().checkUse(entryPoint, value);
    }
    // This comes before anything is looked up or stored, so a call answered this way leaves the
    // property as it was.
    if (h().nilResult(entryPoint)) {
        return 0;
    }
    ObjectRecord* record = h().findObject(object);
    // Here a null name is noted as misuse, whereas getPropValue answers it with a quiet 0.
    if (record == nullptr || propertyName == nullptr) {
        h().fault(std::string(entryPoint) + " on an unknown object or property",
                  Misuse::UnknownHandle);
        return 0;
    }
    if (const PropertySnapshot* property = h().findProperty(record->className, propertyName)) {
        return writeAccessor<Values>(object, *property, value) ? 1 : 0;
    }
    // Variants and arrays take no named properties from the host. The test follows the registered
    // lookup, so a property registered for the class still comes first.
    if (record->variant || record->isArray) {
        return 0;
    }
    std::optional<PropertyValue> kept = Values::hold(value);
    // Only a string or an object can fail to be held, because numbers always succeed; the message
    // needs just those two words.
    if (!kept) {
        h().fault(std::string(entryPoint) + " with an unknown " +
                      (std::is_same_v<Values, StringValues> ? "string" : "object"),
                  Misuse::UnknownHandle);
        return 0;
    }
    // A property that was not there is created, so a write to the host's own objects succeeds for
    // a name not seen before.
    record->properties[propertyName] = std::move(*kept);
    return 1;
}

// The array an element function works on, or null (misuse noted) when it is
// not one of element type `Values`.
template <typename Values> ObjectRecord* arrayOf(const char* what, HostObject array) {
    ObjectRecord* record = h().findObject(array);
    if (record == nullptr) {
        h().fault(std::string(what) + " of an unknown array", Misuse::UnknownHandle);
        return nullptr;
    }
    // The codes must be equal, with no conversion of elements. Later code relies on this check to
    // read and write the elements as `Values`.
    if (!record->isArray || record->elementType != Values::elementType) {
        h().fault(std::string(what) + " of " + h().describe(array) + ", which is no " +
                  Values::name + " array");
        return nullptr;
    }
    return record;
}

// An index past the array's bound is the plug-in's mistake: noted, and the
// element function does nothing.
bool inBounds(const char* what, const ObjectRecord& record, HostInteger index, bool insert) {
    // The size is made signed first, so that an empty array reports upper bound -1. With three
    // elements, Get and Set accept 0 to 2, and Insert also accepts 3, which appends.
    const auto size = static_cast<HostInteger>(record.elements.size());
    if (index < 0 || index > size || (index == size && !insert)) {
        h().fault(std::string(what) + " at index " + std::to_string(index) +
                  " of an array of upper bound " + std::to_string(size - 1));
        return false;
    }
    return true;
}

// Gives names such as "StringArrayGet", under which the element functions announce themselves;
// they are reached by pointer and have no exported name to use.
template <typename Values> std::string elementName(const char* operation) {
    return std::string(Values::name) + "Array" + operation;
}

template <typename Values> typename Values::Type elementGet(HostObject array, HostInteger index) {
    const auto held = h().lock();
    const std::string what = elementName<Values>("Get");
    h().enter(what.c_str(), h().describe(array) + ", " + std::to_string(index));
    // The plug-in gets this zero or null when the array or the index is refused, since the result
    // has no room for a failure.
    typename Values::Type out{};
    ObjectRecord* record = arrayOf<Values>(what.c_str(), array);
    if (record != nullptr && inBounds(what.c_str(), *record, index, false)) {
        Values::read(record->elements[static_cast<std::size_t>(index)], out);
    }
    return out;
}

template <typename Values>
void elementPut(const std::string& what, HostObject array, HostInteger index,
                typename Values::Type value, bool insert) {
    // elementSet and elementInsert have taken the lock and announced the call before they come
    // here, so this function does neither.
    if constexpr (kIsReference<typename Values::Type>) {
        h().checkUse(what.c_str(), value);
    }
    ObjectRecord* record = arrayOf<Values>(what.c_str(), array);
    if (record == nullptr || !inBounds(what.c_str(), *record, index, insert)) {
        return;
    }
    // Holding comes after the type and bounds checks because it marks an object as kept by the
    // host.
    std::optional<PropertyValue> kept = Values::hold(value);
    if (!kept) {
        h().fault(what + " of an unknown value", Misuse::UnknownHandle);
        return;
    }
    // For an insertion at the end this is end(), which insert accepts. The assignment below does
    // not meet that case, because inBounds refuses index == size unless inserting.
    const auto at = record->elements.begin() + static_cast<std::ptrdiff_t>(index);
    if (insert) {
        record->elements.insert(at, std::move(*kept));
    } else {
        *at = std::move(*kept);
    }
    // RuntimeUBound answers from this field and not from the elements, so it must be brought up to
    // date here: inserting into three elements makes four, and the bound becomes 3.
    record->upperBound = static_cast<std::int64_t>(record->elements.size()) - 1;
}

// The value comes before the index here and after it in elementInsert. Both leave as untyped
// pointers that the plug-in calls by the signature it expects, so the compiler would not notice a
// changed order.
template <typename Values>
void elementSet(HostObject array, typename Values::Type value, HostInteger index) {
    const auto held = h().lock();
    const std::string what = elementName<Values>("Set");
    h().enter(what.c_str(),
              h().describe(array) + ", " + Values::text(value) + ", " + std::to_string(index));
    elementPut<Values>(what, array, index, value, false);
}

// Moves the element at `index` and those after it up by one; an index equal to the size appends.
template <typename Values>
void elementInsert(HostObject array, HostInteger index, typename Values::Type value) {
    const auto held = h().lock();
    const std::string what = elementName<Values>("Insert");
    h().enter(what.c_str(),
              h().describe(array) + ", " + std::to_string(index) + ", " + Values::text(value));
    elementPut<Values>(what, array, index, value, true);
}

// A proc hands out the element function for an array of its type.
template <typename Values>
void* elementProc(const char* entryPoint, HostObject array, void* function) {
    const auto held = h().lock();
    h().enter(entryPoint, h().describe(array));
    h().checkUse(entryPoint, array);
    // A null array gives null without a fault, while an unknown one or one of another element type
    // is noted by arrayOf. The function handed out is not tied to this array, which is why the
    // element functions check their array again on each call.
    if (array == nullptr || arrayOf<Values>(entryPoint, array) == nullptr) {
        return nullptr;
    }
    return function;
}

template <typename Values>
HostObject toVariant(const char* entryPoint, typename Values::Type value) {
    const auto held = h().lock();
    h().enter(entryPoint, Values::text(value));
    if constexpr (kIsReference<typename Values::Type>) {
        h().checkUse(entryPoint, value);
    }
    if (h().nilResult(entryPoint)) {
        return nullptr;
    }
    // The value is held before the variant is made, so an unknown string does not leave an empty
    // variant behind.
    std::optional<PropertyValue> kept = Values::hold(value);
    if (!kept) {
        h().fault(std::string(entryPoint) + " of an unknown string", Misuse::UnknownHandle);
        return nullptr;
    }
    HostObject variant = h().newObject("Variant", 0);
    ObjectRecord* record = h().findObject(variant);
    // Left as nil, the variant's StringValue would read back as a null handle instead of a string
    // of no bytes. A nil object is not changed.
    if (kept->kind == Kind::String && kept->isNil) {
        kept->isNil = false; // a nil string is the empty string
    }
    record->variant = std::move(*kept);
    // The caller owns this one reference.
    record->pluginReferences = 1;
    return variant;
}

// The colour a variant holds, which only a variant takes.
struct ColorValues {
    using Type = std::uint32_t;
    static std::string text(Type value) { return std::to_string(value); }
    // The colour is widened from an unsigned type, so 0xFF000000 is held as 4278190080. A signed
    // one would turn negative and print sixteen digits in StringValue instead of eight.
    static std::optional<PropertyValue> hold(Type value) {
        return integerValue(value, Kind::Color);
    }
};

// Names a class for the text of a call. A framework reference is resolved by its row, a registered
// one by the address of its record, and one that matches nothing gives "class?" instead of a
// fault.
std::string classText(HostClassRef classRef) {
    if (classRef == nullptr) {
        return "nil";
    }
    if (const std::optional<std::size_t> row = frameworkClassRow(classRef)) {
        return std::string(xojo_types::kFrameworkClasses[*row].name);
    }
    for (const RegisteredClass& each : h().registered()) {
        if (each.record == static_cast<const void*>(classRef)) {
            return each.snapshot.name;
        }
    }
    for (const RegisteredControl& each : h().registeredControls()) {
        if (each.record == static_cast<const void*>(classRef)) {
            return each.snapshot.name;
        }
    }
    return "class?";
}

} // namespace

namespace entry {

// Each refusal answers -1, which is also the bound of an array without elements, so the result
// alone does not tell the two apart.
HostInteger RuntimeUBound(HostObject array) {
    const auto held = h().lock();
    h().enter("RuntimeUBound", h().describe(array));
    h().checkUse("RuntimeUBound", array);
    if (array == nullptr) {
        return -1;
    }
    const ObjectRecord* record = h().findObject(array);
    if (record == nullptr) {
        h().fault("RuntimeUBound of an unknown array", Misuse::UnknownHandle);
        return -1;
    }
    if (!record->isArray) {
        h().fault("RuntimeUBound of " + h().describe(array) + ", which is no array");
        return -1;
    }
    return static_cast<HostInteger>(record->upperBound);
}

// Makes the three procs for one element type; T becomes part of both the function's name and the
// name noted for the call, as in PluginInt32ArrayGetProc. The instantiated element function loses
// its signature in the cast to void*.
#define ZQV_ARRAY_PROCS_OF(T, Values)                                                              \
    void* Plugin##T##ArrayGetProc(HostObject array) {                                              \
        return elementProc<Values>("Plugin" #T "ArrayGetProc", array,                              \
                                   reinterpret_cast<void*>(&elementGet<Values>));                  \
    }                                                                                              \
    void* Plugin##T##ArraySetProc(HostObject array) {                                              \
        return elementProc<Values>("Plugin" #T "ArraySetProc", array,                              \
                                   reinterpret_cast<void*>(&elementSet<Values>));                  \
    }                                                                                              \
    void* Plugin##T##ArrayInsertProc(HostObject array) {                                           \
        return elementProc<Values>("Plugin" #T "ArrayInsertProc", array,                           \
                                   reinterpret_cast<void*>(&elementInsert<Values>));               \
    }
ZQV_ARRAY_PROCS_OF(String, StringValues)
ZQV_ARRAY_PROCS_OF(Integer, IntegerValues)
ZQV_ARRAY_PROCS_OF(Int32, Int32Values)
ZQV_ARRAY_PROCS_OF(Int64, Int64Values)
ZQV_ARRAY_PROCS_OF(Double, DoubleValues)
ZQV_ARRAY_PROCS_OF(Boolean, BooleanValues)
ZQV_ARRAY_PROCS_OF(Object, ObjectValues)
#undef ZQV_ARRAY_PROCS_OF

#define ZQV_PROPERTY_VALUE(getter, setter, T, Values)                                              \
    HostBool getter(HostObject object, const char* propertyName, T* value) {                       \
        return getPropValue<Values>(#getter, object, propertyName, value);                         \
    }                                                                                              \
    HostBool setter(HostObject object, const char* propertyName, T value) {                        \
        return setPropValue<Values>(#setter, object, propertyName, value);                         \
    }
ZQV_PROPERTY_VALUE(REALGetPropValueInteger, REALSetPropValueInteger, HostInteger, IntegerValues)
ZQV_PROPERTY_VALUE(REALGetPropValueInt64, REALSetPropValueInt64, std::int64_t, Int64Values)
ZQV_PROPERTY_VALUE(REALGetPropValueBool, REALSetPropValueBoolean, HostBool, BooleanValues)
#undef ZQV_PROPERTY_VALUE

// These getters answer in a full-width integer.
#define ZQV_WIDE_PROPERTY_VALUE(getter, setter, T, Values)                                         \
    HostInteger getter(HostObject object, const char* propertyName, T* value) {                    \
        return getPropValue<Values>(#getter, object, propertyName, value);                         \
    }                                                                                              \
    HostBool setter(HostObject object, const char* propertyName, T value) {                        \
        return setPropValue<Values>(#setter, object, propertyName, value);                         \
    }
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValueInt, REALSetPropValueInt, std::int32_t, Int32Values)
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValueDouble, REALSetPropValueDouble, double, DoubleValues)
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValueString, REALSetPropValueString, HostString, StringValues)
ZQV_WIDE_PROPERTY_VALUE(REALGetPropValueObject, REALSetPropValueObject, HostObject, ObjectValues)
#undef ZQV_WIDE_PROPERTY_VALUE

HostObject StringToVariant(HostString value) {
    return toVariant<StringValues>("StringToVariant", value);
}
// The three integer entry points all hold Kind::Integer, so the variant does not remember the
// width its value came in.
HostObject Int32ToVariant(std::int32_t value) {
    return toVariant<Int32Values>("Int32ToVariant", value);
}
HostObject IntegerToVariant(HostInteger value) {
    return toVariant<IntegerValues>("IntegerToVariant", value);
}
HostObject Int64ToVariant(std::int64_t value) {
    return toVariant<Int64Values>("Int64ToVariant", value);
}
HostObject DoubleToVariant(double value) {
    return toVariant<DoubleValues>("DoubleToVariant", value);
}
HostObject BooleanToVariant(HostBool value) {
    return toVariant<BooleanValues>("BooleanToVariant", value);
}
HostObject ColorToVariant(std::uint32_t value) {
    return toVariant<ColorValues>("ColorToVariant", value);
}

// An object is of a class it was made as, or a registered superclass of
// it; of a framework class when it is one (the standard exceptions are
// RuntimeExceptions too).
HostBool RuntimeObjectIsa(HostObject object, HostClassRef classRef) {
    const auto held = h().lock();
    h().enter("RuntimeObjectIsa", h().describe(object) + ", " + classText(classRef));
    h().checkUse("RuntimeObjectIsa", object);
    // Nil is of no class, and asking about it is no misuse.
    if (object == nullptr || classRef == nullptr) {
        return 0;
    }
    const ObjectRecord* record = h().findObject(object);
    if (record == nullptr) {
        h().fault("RuntimeObjectIsa of an unknown object", Misuse::UnknownHandle);
        return 0;
    }
    // A framework reference is settled here by name and does not reach isOfRecord, which answers
    // for the references of registered classes.
    if (const std::optional<std::size_t> row = frameworkClassRow(classRef)) {
        const std::string_view name = xojo_types::kFrameworkClasses[*row].name;
        return xojo_types::sameName(record->className, name) ||
                       (xojo_types::sameName(name, "RuntimeException") &&
                        standardExceptionClasses().count(record->className) != 0)
                   ? 1
                   : 0;
    }
    return h().isOfRecord(record->className, classRef) ? 1 : 0;
}

} // namespace entry

} // namespace zqvhost
