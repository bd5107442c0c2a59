#include "shell/diagnostics.h"

#include "shell/platform.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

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

    bool full() const { return length + 1 >= capacity; }

    void append(const char* text, std::size_t count) {
        const std::size_t room = capacity - 1 - length;
        const std::size_t taken = std::min(count, room);
        std::memcpy(buffer + length, text, taken);
        length += taken;
        buffer[length] = '\0';
    }

    // Formats one conversion with the C library into the remaining room.
    template <typename T> void convert(const char* directive, T value) {
        const int produced = std::snprintf(buffer + length, capacity - length, directive, value);
        if (produced > 0) {
            length += std::min(static_cast<std::size_t>(produced), capacity - 1 - length);
        }
        buffer[length] = '\0';
    }
};

bool isFlag(char c) {
    return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0';
}

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

enum class Length { none, hh, h, l, ll, j, z, t, L };

constexpr int kLargestWidth = 100000;

} // namespace

std::size_t formatDiagnostic(char* buffer, std::size_t capacity, const char* format,
                             std::va_list arguments) {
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
        if (*p == '%') {
            out.append("%", 1);
            ++p;
            continue;
        }
        // Rebuild the conversion with explicit numbers in place of '*'.
        char directive[64];
        std::size_t directiveLength = 0;
        directive[directiveLength++] = '%';
        // Each flag is kept once, however often it is written.
        for (; isFlag(*p); ++p) {
            if (std::memchr(directive + 1, *p, directiveLength - 1) == nullptr) {
                directive[directiveLength++] = *p;
            }
        }
        // Widths and precisions are bounded so that no conversion can ask the
        // C library for more than the line holds anyway.
        auto appendNumber = [&](int number) {
            number = std::clamp(number, -kLargestWidth, kLargestWidth);
            directiveLength += static_cast<std::size_t>(std::snprintf(
                directive + directiveLength, sizeof directive - directiveLength, "%d", number));
        };
        if (*p == '*') {
            // A negative width is the '-' flag and the positive width.
            appendNumber(va_arg(arguments, int));
            ++p;
        } else {
            int width = 0;
            bool any = false;
            for (; isDigit(*p); ++p) {
                width = std::min(width * 10 + (*p - '0'), kLargestWidth);
                any = true;
            }
            if (any) {
                appendNumber(width);
            }
        }
        if (*p == '.') {
            ++p;
            if (*p == '*') {
                // A negative precision is taken as if none were given.
                const int precision = va_arg(arguments, int);
                if (precision >= 0) {
                    directive[directiveLength++] = '.';
                    appendNumber(precision);
                }
                ++p;
            } else {
                directive[directiveLength++] = '.';
                int precision = 0;
                for (; isDigit(*p); ++p) {
                    precision = std::min(precision * 10 + (*p - '0'), kLargestWidth);
                }
                appendNumber(precision);
            }
        }
        Length length = Length::none;
        if (*p == 'h') {
            length = (*++p == 'h') ? (++p, Length::hh) : Length::h;
        } else if (*p == 'l') {
            length = (*++p == 'l') ? (++p, Length::ll) : Length::l;
        } else if (*p == 'j' || *p == 'z' || *p == 't' || *p == 'L') {
            length = *p == 'j'   ? Length::j
                     : *p == 'z' ? Length::z
                     : *p == 't' ? Length::t
                                 : Length::L;
            ++p;
        }
        const char conversion = *p;
        if (conversion == '\0') {
            out.append(start, static_cast<std::size_t>(p - start));
            break;
        }
        ++p;
        // Length modifiers are applied through the argument's type; the
        // rebuilt directive carries the full-width modifier for that type.
        auto finish = [&](const char* modifier) {
            const std::size_t modifierLength = std::strlen(modifier);
            std::memcpy(directive + directiveLength, modifier, modifierLength);
            directiveLength += modifierLength;
            directive[directiveLength++] = conversion;
            directive[directiveLength] = '\0';
        };
        switch (conversion) {
        case 'd':
        case 'i': {
            long long value = 0;
            switch (length) {
            case Length::l:
                value = va_arg(arguments, long);
                break;
            case Length::ll:
                value = va_arg(arguments, long long);
                break;
            case Length::j:
                value = va_arg(arguments, std::intmax_t);
                break;
            case Length::z:
                value = static_cast<long long>(va_arg(arguments, std::size_t));
                break;
            case Length::t:
                value = va_arg(arguments, std::ptrdiff_t);
                break;
            case Length::hh:
                value = static_cast<signed char>(va_arg(arguments, int));
                break;
            case Length::h:
                value = static_cast<short>(va_arg(arguments, int));
                break;
            default:
                value = va_arg(arguments, int);
                break;
            }
            finish("ll");
            out.convert(directive, value);
            break;
        }
        case 'u':
        case 'x':
        case 'X':
        case 'o': {
            unsigned long long value = 0;
            switch (length) {
            case Length::l:
                value = va_arg(arguments, unsigned long);
                break;
            case Length::ll:
                value = va_arg(arguments, unsigned long long);
                break;
            case Length::j:
                value = va_arg(arguments, std::uintmax_t);
                break;
            case Length::z:
                value = va_arg(arguments, std::size_t);
                break;
            case Length::t:
                value = static_cast<unsigned long long>(va_arg(arguments, std::ptrdiff_t));
                break;
            case Length::hh:
                value = static_cast<unsigned char>(va_arg(arguments, unsigned));
                break;
            case Length::h:
                value = static_cast<unsigned short>(va_arg(arguments, unsigned));
                break;
            default:
                value = va_arg(arguments, unsigned);
                break;
            }
            finish("ll");
            out.convert(directive, value);
            break;
        }
        case 'f':
        case 'F':
        case 'e':
        case 'E':
        case 'g':
        case 'G':
        case 'a':
        case 'A':
            if (length == Length::L) {
                // Long doubles are narrowed: no caller passes one, and the
                // platforms disagree on their layout.
                finish("");
                out.convert(directive, static_cast<double>(va_arg(arguments, long double)));
            } else {
                finish("");
                out.convert(directive, va_arg(arguments, double));
            }
            break;
        case 'c':
            finish("");
            out.convert(directive, va_arg(arguments, int));
            break;
        case 's': {
            const char* text = va_arg(arguments, const char*);
            finish("");
            out.convert(directive, text != nullptr ? text : "(null)");
            break;
        }
        case '%':
            out.append("%", 1);
            break;
        case 'p':
            finish("");
            out.convert(directive, va_arg(arguments, void*));
            break;
        default:
            // Unknown conversions, and %n, are written as they stand.
            out.append(start, static_cast<std::size_t>(p - start));
            break;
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

void reportDiagnosticMessage(const char* message) {
    reportDiagnostic("%s%s", kDiagnosticPrefix, message);
}

void reportDiagnosticWithText(const char* message, const char* text) {
    reportDiagnostic("%s%s %s", kDiagnosticPrefix, message, text);
}

void reportDiagnosticWithTexts(const char* message, const char* first, const char* second) {
    reportDiagnostic("%s%s %s, %s", kDiagnosticPrefix, message, first, second);
}

void reportDiagnosticWithNumber(const char* message, std::uint32_t number) {
    reportDiagnostic("%s%s %u", kDiagnosticPrefix, message, static_cast<unsigned>(number));
}
