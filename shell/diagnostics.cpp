/*
 * Builds diagnostic lines in a fixed stack buffer and passes them to the platform's debugger
 * output. The prefixed functions give the prefix and the caller's texts to reportDiagnostic as
 * arguments of a fixed format, so a '%' inside them is printed and not interpreted.
 * formatDiagnostic walks the format, rebuilds each directive in a small array and has snprintf
 * convert one argument at a time, with Output tracking the room left. An argument is read with the
 * type its directive names, so callers must pass matching types.
 */
#include "shell/diagnostics.h"

#include "shell/platform.h"
#include "shell/plugin_state.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <type_traits>

std::atomic<bool> debugEnabled{false};

void setDebugEnabled(unsigned char flag) {
    debugEnabled.store(flag != 0, std::memory_order_relaxed);
}

unsigned char isDebugEnabled() {
    return debugEnabled.load(std::memory_order_relaxed) ? 1 : 0;
}

namespace {

// Output position inside a caller's buffer; everything past the last byte
// before the terminator is dropped.
struct Output {
    char* buffer;
    std::size_t capacity;
    std::size_t length = 0;

    // Keeps one byte for the terminator: a capacity of 8 is full at length 7.
    bool full() const { return length + 1 >= capacity; }

    // Relies on capacity >= 1 and length < capacity, or the subtraction would wrap. With capacity
    // 8 and length 5, four characters are cut to two and the terminator lands in buffer[7].
    void append(const char* text, std::size_t count) {
        const std::size_t taken = std::min(count, capacity - 1 - length);
        std::memcpy(buffer + length, text, taken);
        length += taken;
        buffer[length] = '\0';
    }

    // One conversion, rebuilt from the taken parts only, by the C library
    // into the remaining room.
    template <typename T> void convert(const char* directive, T value) {
        // snprintf returns the length the whole conversion needs, not what it stored, hence the
        // clamp. With capacity 8 and length 5, converting 12345 returns 5 but stores "12", so
        // length grows by 2. On a negative return length stays, and the terminator below drops any
        // partial output.
        const int produced = std::snprintf(buffer + length, capacity - length, directive, value);
        if (produced > 0) {
            length += std::min(static_cast<std::size_t>(produced), capacity - 1 - length);
        }
        buffer[length] = '\0';
    }
};

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

// Widths and precisions are bounded so that no conversion asks the C library
// for more than a line holds anyway.
constexpr int kLargestWidth = 100000;

enum class Length { none, l, ll, z };

} // namespace

std::size_t formatDiagnostic(char* buffer, std::size_t capacity, const char* format,
                             std::va_list arguments) {
    // Past this check capacity is at least 1, as Output's subtractions require.
    if (buffer == nullptr || capacity == 0) {
        return 0;
    }
    Output out{buffer, capacity};
    buffer[0] = '\0';
    if (format == nullptr) {
        format = "(null)";
    }
    const char* p = format;
    while (*p != '\0' && !out.full()) {
        if (*p != '%') {
            const char* literalEnd = std::strchr(p, '%');
            const std::size_t count =
                literalEnd != nullptr ? static_cast<std::size_t>(literalEnd - p) : std::strlen(p);
            out.append(p, count);
            p += count;
            continue;
        }
        const char* start = p++;
        // The directive rebuilt with explicit numbers in place of '*'.
        char directive[32] = "%";
        // The longest result, such as "%-0-100000.100000lld", takes 21 of the 32 bytes with its
        // terminator; adding each flag once and clamping the numbers keeps it there.
        std::size_t directiveLength = 1;
        auto add = [&](char c) { directive[directiveLength++] = c; };
        auto addNumber = [&](int number) {
            number = std::clamp(number, -kLargestWidth, kLargestWidth);
            directiveLength += static_cast<std::size_t>(std::snprintf(
                directive + directiveLength, sizeof directive - directiveLength, "%d", number));
        };
        bool leftAligned = false;
        bool zeroPadded = false;
        for (; *p == '-' || *p == '0'; ++p) {
            (*p == '-' ? leftAligned : zeroPadded) = true;
        }
        if (leftAligned) {
            add('-');
        }
        if (zeroPadded) {
            add('0');
        }
        if (*p == '*') {
            addNumber(va_arg(arguments, int)); // negative: left-aligned
            ++p;
        } else if (isDigit(*p)) {
            int width = 0;
            for (; isDigit(*p); ++p) {
                // Clamping after each digit keeps the product in int range: at most 100000 * 10 +
                // 9.
                width = std::min(width * 10 + (*p - '0'), kLargestWidth);
            }
            addNumber(width);
        }
        if (*p == '.') {
            int precision = 0;
            if (*++p == '*') {
                precision = va_arg(arguments, int); // negative: as if none were given
                ++p;
            } else {
                // No digits leave 0, so "%.f" becomes "%.0f".
                for (; isDigit(*p); ++p) {
                    precision = std::min(precision * 10 + (*p - '0'), kLargestWidth);
                }
            }
            if (precision >= 0) {
                add('.');
                addNumber(precision);
            }
        }
        Length length = Length::none;
        if (*p == 'l') {
            length = *++p == 'l' ? (++p, Length::ll) : Length::l;
        } else if (*p == 'z') {
            length = Length::z;
            ++p;
        }
        // A format that ends inside a directive gives '\0' here, which is not a known conversion,
        // so p never steps past the terminator.
        const char conversion = *p;
        const bool integer = conversion == 'd' || conversion == 'u' || conversion == 'x';
        const bool known = integer || conversion == 'f' || conversion == 's' || conversion == '%';
        if (!known ||
            (length != Length::none && !integer && !(length == Length::l && conversion == 'f'))) {
            // The arguments after a directive this formatter does not take can
            // no longer be matched: the rest of the format is written as it
            // stands.
            out.append(start, std::strlen(start));
            break;
        }
        ++p;
        // Flags, width and precision are dropped, so "%5%" prints a bare percent sign.
        if (conversion == '%') {
            out.append("%", 1);
            continue;
        }
        if (integer) {
            // Every integer is converted at its full width, "ll" for the C library.
            add('l');
            add('l');
        }
        add(conversion);
        directive[directiveLength] = '\0';
        // va_arg must name the type the caller passed; the value is then widened to match the "ll"
        // in the directive. Signed types are read here so that -1 stays -1.
        if (conversion == 'd') {
            const long long value =
                length == Length::l    ? va_arg(arguments, long)
                : length == Length::ll ? va_arg(arguments, long long)
                : length == Length::z
                    // %zd reads the signed type of size_t's width.
                    ? static_cast<long long>(static_cast<std::make_signed_t<std::size_t>>(
                          va_arg(arguments, std::size_t)))
                    : va_arg(arguments, int);
            out.convert(directive, value);
        } else if (integer) {
            const unsigned long long value = length == Length::l ? va_arg(arguments, unsigned long)
                                             : length == Length::ll
                                                 ? va_arg(arguments, unsigned long long)
                                             : length == Length::z ? va_arg(arguments, std::size_t)
                                                                   : va_arg(arguments, unsigned);
            out.convert(directive, value);
        } else if (conversion == 'f') {
            // "%lf" arrives here as "%f": the l is not copied, and both read a double.
            out.convert(directive, va_arg(arguments, double));
        } else {
            const char* text = va_arg(arguments, const char*);
            // Width and precision apply to the replacement too: "%.3s" with null gives "(nu".
            out.convert(directive, text != nullptr ? text : "(null)");
        }
    }
    return out.length;
}

void reportDiagnostic(const char* format, ...) {
    char line[kDiagnosticBufferSize] = {};
    std::va_list arguments;
    va_start(arguments, format);
    formatDiagnostic(line, sizeof line, format, arguments);
    va_end(arguments);
    platformDebugOutput(line);
}

namespace {

// Looked up for each line, so a later describePlugin changes the prefix of the lines that follow.
const char* prefix() {
    return pluginDescription().diagnosticPrefix;
}

} // namespace

void reportDiagnosticMessage(const char* message) {
    reportDiagnostic("%s%s", prefix(), message);
}

void reportDiagnosticWithText(const char* message, const char* text) {
    reportDiagnostic("%s%s %s", prefix(), message, text);
}

void reportDiagnosticWithTexts(const char* message, const char* first, const char* second) {
    reportDiagnostic("%s%s %s, %s", prefix(), message, first, second);
}

// With prefix "P: ", message "level" and number 12 the line is "P: level 12"; the cast gives %u
// the unsigned it reads.
void reportDiagnosticWithNumber(const char* message, std::uint32_t number) {
    reportDiagnostic("%s%s %u", prefix(), message, static_cast<unsigned>(number));
}
