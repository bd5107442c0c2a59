// The entry points of string contents and Text: a string's bytes in an
// encoding the plug-in asks for, comparing and joining strings, the
// system's encoding, accelerator marks, OSTypes and Pascal strings; Text
// values with their own references, built from bytes in a named encoding,
// compared, joined, and read back as bytes.
#include "host/substitute_host.h"
#include "host/utf8_transcoder.h"
#include "host/value_entry_points.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <string>

namespace zqvhost {

namespace {

SubstituteHost& h() {
    return SubstituteHost::instance();
}

// 255 gives "0xFF". The longest result is "0x", 16 digits and the terminator, 19 bytes, so the
// buffer holds any value. The cast makes the argument match %llX where uint64_t is another type.
std::string hex(std::uint64_t value) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
    return text;
}

// The record of a string an entry point was handed, misuse noted when the
// host does not know it.
StringRecord* knownString(const char* name, HostString string) {
    // Runs before the null test, so checkUse sees null handles as well. Null then returns without
    // a fault: callers treat it as an empty string or answer with a default of their own.
    h().checkUse(name, string);
    if (string == nullptr) {
        return nullptr;
    }
    StringRecord* record = h().findString(string);
    if (record == nullptr) {
        h().fault(std::string(name) + " of an unknown string", Misuse::UnknownHandle);
    }
    return record;
}

// Null is an ordinary empty Text here and raises no fault. A released value is noted as misuse but
// its record is still returned, so the caller carries on with the real bytes; only an unknown
// handle gives null for a handle that was not null.
StringRecord* knownText(const char* name, HostText text) {
    if (text == nullptr) {
        return nullptr;
    }
    StringRecord* record = h().findText(text);
    if (record == nullptr) {
        h().fault(std::string(name) + " of an unknown Text value", Misuse::UnknownHandle);
    } else if (record->released) {
        h().fault(std::string(name) + " of " + h().describe(text) +
                      " after the plug-in released it",
                  Misuse::UsedAfterRelease);
    }
    return record;
}

// Xojo compares strings without regard to case: as their text, folded.
std::u32string folded(const StringRecord* record) {
    // Decoded first, so that strings in different encodings compare by their characters and not by
    // their bytes. A null record folds to empty text.
    std::u32string text =
        record != nullptr ? decodeText(record->bytes, record->encoding) : std::u32string();
    for (char32_t& c : text) {
        // ASCII goes through tolower; the Latin-1 capitals sit 0x20 below their small letters, so
        // 0xC9 becomes 0xE9. 0xD7 is the multiplication sign and has no small form. Characters
        // above 0xDE are left alone, so Greek or Cyrillic capitals stay distinct from their small
        // letters.
        if (c < 0x80) {
            c = static_cast<char32_t>(std::tolower(static_cast<int>(c)));
        } else if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) {
            c += 0x20;
        }
    }
    return text;
}

// Orders by code point, with a prefix before the longer text: "ab" against "abc" is -1. It does no
// folding itself, which lets PluginCompareText pass unfolded text for an exact comparison.
HostInteger compareFolded(const std::u32string& left, const std::u32string& right) {
    return left < right ? -1 : left > right ? 1 : 0;
}

} // namespace

namespace entry {

// Fills the record with the string's bytes in the wanted encoding and returns 1, or returns 0 with
// a null pointer and length 0 in it. A null string counts as empty UTF-8, while an unknown handle
// fails. The bytes are kept by the host until the plug-in gives the record to
// PluginDisposeStringData.
HostBool PluginGetStringData(HostString string, EncodingCode encoding, HostStringDataRecord* data) {
    const auto held = h().lock();
    h().enter("PluginGetStringData", h().describe(string) + ", " + hex(encoding));
    if (data == nullptr) {
        h().fault("PluginGetStringData received no record to fill in");
        return 0;
    }
    *data = HostStringDataRecord{nullptr, 0, encoding};
    StringRecord* record = knownString("PluginGetStringData", string);
    if (string != nullptr && record == nullptr) {
        return 0;
    }
    const std::string bytes = record != nullptr ? record->bytes : std::string();
    const EncodingCode from = record != nullptr ? record->encoding : kREALTextEncodingUTF8;
    std::optional<std::string> converted;
    // The same encoding needs no conversion, so the bytes go out unchanged even where they would
    // not decode. An empty string is empty in any encoding the host knows.
    if (from == encoding || (bytes.empty() && knownEncoding(encoding))) {
        converted = bytes;
    } else if (knownEncoding(from) || from == 0xFFFF || from == 0) {
        // A source of 0 or 0xFFFF that knownEncoding does not accept is read as UTF-8. Any other
        // unknown source skips this branch, leaves `converted` empty and makes the call return 0.
        converted = encodeText(
            decodeText(bytes, knownEncoding(from) ? from : kREALTextEncodingUTF8), encoding);
    }
    if (!converted) {
        return 0;
    }
    // The length is taken before the move on the next line, which leaves the string's contents
    // unspecified.
    data->length = converted->size();
    data->data = h().keepStringData(std::move(*converted));
    return 1;
}

void PluginDisposeStringData(HostStringDataRecord* data) {
    const auto held = h().lock();
    h().enter("PluginDisposeStringData", data != nullptr ? "record" : "null");
    if (data == nullptr || data->data == nullptr) {
        return;
    }
    // The host finds its bytes by the pointer alone. The record is cleared afterwards, so
    // disposing of the same record again returns early without a fault, while a copy that still
    // holds the old pointer is reported as released twice.
    if (!h().disposeStringData(data->data)) {
        h().fault("PluginDisposeStringData of a record the host did not fill in, or disposed of "
                  "before",
                  Misuse::ReleasedTwice);
        return;
    }
    data->data = nullptr;
    data->length = 0;
}

// Negative, zero or positive as left sorts before, with or after right, ignoring case: "Abc"
// against "abD" is -1. Null and unknown strings compare as empty, the unknown ones after a fault.
HostInteger RuntimeStringCompare(HostString left, HostString right) {
    const auto held = h().lock();
    h().enter("RuntimeStringCompare", h().describe(left) + ", " + h().describe(right));
    const StringRecord* a = knownString("RuntimeStringCompare", left);
    const StringRecord* b = knownString("RuntimeStringCompare", right);
    return compareFolded(folded(a), folded(b));
}

HostString RuntimeAddString(HostString left, HostString right) {
    const auto held = h().lock();
    h().enter("RuntimeAddString", h().describe(left) + ", " + h().describe(right));
    const StringRecord* a = knownString("RuntimeAddString", left);
    const StringRecord* b = knownString("RuntimeAddString", right);
    // Asked after both lookups, so misuse of either operand is noted even when the answer is to be
    // nil.
    if (h().nilResult("RuntimeAddString")) {
        return nullptr;
    }
    // Bytes can be joined directly when the encodings agree or one side is missing. The result
    // takes the encoding of the side that exists; with neither, it is a new empty UTF-8 string
    // rather than null.
    if (a == nullptr || b == nullptr || a->encoding == b->encoding) {
        const EncodingCode encoding = a != nullptr   ? a->encoding
                                      : b != nullptr ? b->encoding
                                                     : kREALTextEncodingUTF8;
        return h().newString((a != nullptr ? a->bytes : "") + (b != nullptr ? b->bytes : ""),
                             encoding);
    }
    // Two encodings: joined as UTF-8, as Xojo's + does.
    return h().newString(convertToUTF8(a->bytes, a->encoding) +
                             convertToUTF8(b->bytes, b->encoding),
                         kREALTextEncodingUTF8);
}

EncodingCode REALGetSystemTextEncoding() {
    const auto held = h().lock();
    h().enter("REALGetSystemTextEncoding", "");
#if defined(_WIN32)
    return kREALTextEncodingWindowsLatin1;
#else
    return kREALTextEncodingUTF8;
#endif
}

EncodingCode REALGetStringEncoding(HostString string) {
    const auto held = h().lock();
    h().enter("REALGetStringEncoding", h().describe(string));
    const StringRecord* record = knownString("REALGetStringEncoding", string);
    return record != nullptr ? record->encoding : kREALTextEncodingUnknown;
}

// In place: "&x" becomes "x" and "&&" becomes "&". The string keeps its
// handle: a new one takes its place, and the old reference is let go.
void REALStripAmpersands(HostString* string) {
    const auto held = h().lock();
    h().enter("REALStripAmpersands", string != nullptr ? h().describe(*string) : "null");
    if (string == nullptr) {
        h().fault("REALStripAmpersands received nowhere to find the string");
        return;
    }
    StringRecord* record = knownString("REALStripAmpersands", *string);
    if (record == nullptr) {
        return;
    }
    std::string stripped;
    // An ampersand with a byte after it is skipped and that byte is copied unexamined, which is
    // how "&&" leaves one; an ampersand at the very end is dropped. "&&Save &As&" becomes "&Save
    // As". The scan is by byte, whatever the string's encoding.
    for (std::size_t i = 0; i < record->bytes.size(); ++i) {
        if (record->bytes[i] == '&' && i + 1 < record->bytes.size()) {
            ++i;
        } else if (record->bytes[i] == '&') {
            continue;
        }
        stripped += record->bytes[i];
    }
    // The record is changed under its existing handle, so whoever else holds this string sees the
    // stripped bytes too.
    record->bytes = std::move(stripped);
}

// Packs the first four bytes with the first one highest, padding with spaces: "AB" gives
// 0x41422020. Bytes past the fourth are ignored. A known empty string gives 0x20202020, whereas
// null or unknown gives 0.
std::uint32_t StringToOSType(HostString string) {
    const auto held = h().lock();
    h().enter("StringToOSType", h().describe(string));
    const StringRecord* record = knownString("StringToOSType", string);
    std::uint32_t code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
        const unsigned char c = record != nullptr && i < record->bytes.size()
                                    ? static_cast<unsigned char>(record->bytes[i])
                                    : ' ';
        code = (code << 8) | c;
    }
    return record != nullptr ? code : 0;
}

// A length byte before the string's own bytes, kept beside the string for as
// long as it lives: at most 255 bytes are counted.
unsigned char* StringGetPString(HostString string) {
    const auto held = h().lock();
    h().enter("StringGetPString", h().describe(string));
    StringRecord* record = knownString("StringGetPString", string);
    if (record == nullptr) {
        return nullptr;
    }
    // A 300-byte string yields the length byte 255 and its first 255 bytes. The next call for the
    // same string rebuilds this buffer, so an earlier pointer may no longer be valid then.
    const std::size_t length = std::min<std::size_t>(record->bytes.size(), 255);
    record->pascalBytes.assign(1, static_cast<char>(length));
    record->pascalBytes.append(record->bytes, 0, length);
    return reinterpret_cast<unsigned char*>(record->pascalBytes.data());
}

// Text.

void PluginLockText(HostText text) {
    const auto held = h().lock();
    h().enter("PluginLockText", h().describe(text));
    if (StringRecord* record = knownText("PluginLockText", text)) {
        // Each lock needs its own PluginUnlockText. Locking a value already marked released is
        // noted by knownText, after which the value counts as held again.
        ++record->pluginReferences;
        record->released = false;
    }
}

void PluginUnlockText(HostText text) {
    const auto held = h().lock();
    h().enter("PluginUnlockText", h().describe(text));
    if (text == nullptr) {
        return;
    }
    // Looked up directly and not through knownText, so that one unlock too many is reported once,
    // as released twice, and not also as a use after release.
    StringRecord* record = h().findText(text);
    if (record == nullptr) {
        h().fault("PluginUnlockText of an unknown Text value", Misuse::UnknownHandle);
    } else if (record->pluginReferences <= 0) {
        h().fault("PluginUnlockText of " + h().describe(text) + ", which the plug-in does not hold",
                  Misuse::ReleasedTwice);
    } else {
        // The count drops first and is then compared: from 2 to 1 leaves the value held, from 1 to
        // 0 marks it released. The record stays findable, which is what lets knownText recognise a
        // later use.
        record->released = --record->pluginReferences == 0;
    }
}

HostText PluginBuildText(const void* data, std::size_t length, const char* encodingName) {
    const auto held = h().lock();
    h().enter("PluginBuildText", std::to_string(length) + ", " + nameText(encodingName));
    if (h().nilResult("PluginBuildText")) {
        return nullptr;
    }
    if (data == nullptr && length > 0) {
        h().fault("PluginBuildText received no bytes for length " + std::to_string(length));
        return nullptr;
    }
    const std::optional<EncodingCode> encoding =
        encodingName != nullptr ? encodingNamed(encodingName) : std::nullopt;
    if (!encoding) {
        // Xojo raises on an encoding it does not know; this host answers nil.
        return nullptr;
    }
    // A null pointer gets this far only with length 0, and makes an empty Text. The bytes are
    // converted here because Text is stored as UTF-8, whatever encoding it was built from.
    const std::string_view bytes(static_cast<const char*>(data), data != nullptr ? length : 0);
    return h().newText(convertToUTF8(std::string(bytes), *encoding));
}

HostInteger PluginCompareText(HostText left, HostText right, HostInteger options) {
    const auto held = h().lock();
    h().enter("PluginCompareText",
              h().describe(left) + ", " + h().describe(right) + ", " + std::to_string(options));
    const StringRecord* a = knownText("PluginCompareText", left);
    const StringRecord* b = knownText("PluginCompareText", right);
    // Option 1 compares exactly, so "A" against "a" is -1, since 0x41 is below 0x61. Other option
    // values ignore case and give 0 for that pair.
    if (options == 1) {
        const std::u32string x = a != nullptr ? decodeText(a->bytes, kREALTextEncodingUTF8) : U"";
        const std::u32string y = b != nullptr ? decodeText(b->bytes, kREALTextEncodingUTF8) : U"";
        return compareFolded(x, y);
    }
    return compareFolded(folded(a), folded(b));
}

HostText PluginConcatenateText(HostText left, HostText right) {
    const auto held = h().lock();
    h().enter("PluginConcatenateText", h().describe(left) + ", " + h().describe(right));
    const StringRecord* a = knownText("PluginConcatenateText", left);
    const StringRecord* b = knownText("PluginConcatenateText", right);
    if (h().nilResult("PluginConcatenateText")) {
        return nullptr;
    }
    // No conversion is needed, as both sides hold UTF-8. A null side adds nothing, and two nulls
    // make a new empty Text.
    return h().newText((a != nullptr ? a->bytes : "") + (b != nullptr ? b->bytes : ""));
}

// Returns a record owned by the host, to be given back through PluginDisposeTextData, or null for
// an unknown Text, a missing or unknown encoding name, or a conversion without a result. A null
// Text is not a failure: it yields the record of an empty string.
HostTextDataRecord* PluginGetTextData(HostText text, const char* encodingName,
                                      HostBool allowLossy) {
    const auto held = h().lock();
    h().enter("PluginGetTextData", h().describe(text) + ", " + nameText(encodingName) + ", " +
                                       (allowLossy != 0 ? "true" : "false"));
    const StringRecord* record = knownText("PluginGetTextData", text);
    if (text != nullptr && record == nullptr) {
        return nullptr;
    }
    const std::optional<EncodingCode> encoding =
        encodingName != nullptr ? encodingNamed(encodingName) : std::nullopt;
    if (!encoding) {
        return nullptr;
    }
    const std::string utf8 = record != nullptr ? record->bytes : std::string();
    // The strict route decodes and encodes again, and ends in null when encodeText has no result
    // for the target encoding; the lossy route leaves the conversion to convertText.
    std::optional<std::string> bytes =
        allowLossy != 0 ? convertText(utf8, kREALTextEncodingUTF8, *encoding)
                        : encodeText(decodeText(utf8, kREALTextEncodingUTF8), *encoding);
    if (!bytes) {
        return nullptr;
    }
    return h().keepTextData(std::move(*bytes));
}

void PluginDisposeTextData(HostTextDataRecord* data) {
    const auto held = h().lock();
    h().enter("PluginDisposeTextData", data != nullptr ? "record" : "null");
    // Null is accepted silently. The record is matched by its own address, so the plug-in has to
    // return the pointer it received, not a copy of the record.
    if (data != nullptr && !h().disposeTextData(data)) {
        h().fault("PluginDisposeTextData of a record the host did not hand out, or disposed of "
                  "before",
                  Misuse::ReleasedTwice);
    }
}

} // namespace entry

} // namespace zqvhost
