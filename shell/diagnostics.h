// The diagnostic log: single lines on the debugger output, and the switch that
// turns on the optional ones.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstddef>
#include <cstdint>

// The switch: false at load, set at start-up from the plug-in's debug variable
// (PluginDescription).
extern std::atomic<bool> debugEnabled;

void setDebugEnabled(unsigned char flag);
unsigned char isDebugEnabled();

// Each line is built in a buffer of this size; longer output is cut.
inline constexpr std::size_t kDiagnosticBufferSize = 4096;

// Writes one unprefixed line built with printf-style formatting. Always writes:
// callers test debugEnabled where a line is optional.
void reportDiagnostic(const char* format, ...);

// The prefixed forms, each line led by the plug-in's diagnostic prefix
// (PluginDescription); their arguments are texts and never formats.
void reportDiagnosticMessage(const char* message);
void reportDiagnosticWithText(const char* message, const char* text);
void reportDiagnosticWithTexts(const char* message, const char* first, const char* second);
void reportDiagnosticWithNumber(const char* message, std::uint32_t number);

// Formats into a buffer of `capacity` bytes the way reportDiagnostic does: the
// output is cut at capacity - 1 characters and always terminated, and a null
// text for %s is written as "(null)". Returns the number of characters written.
//
// Not the C library's vsnprintf: a null %s must print "(null)" on every C
// library, and the 4095-character cut must hold on every one.
//
// The directives: %s, %d, %u, %f and %%, which the library's own messages use,
// and what a plug-in author adding a message reaches for: %x, the length
// modifiers l, ll and z for d, u and x (and l for f), the flags '-' and '0',
// and a width and a precision, written as digits or '*'. A negative '*' width
// is the '-' flag; a negative '*' precision counts as none. Any other directive
// ends the formatting: it and the rest of the format are written as they stand,
// since the arguments after it can no longer be matched.
std::size_t formatDiagnostic(char* buffer, std::size_t capacity, const char* format,
                             std::va_list arguments);
