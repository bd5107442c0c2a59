// What the substitute host needs from the operating system: capturing the
// plug-in's debugger output and loading a plug-in library by path.
#pragma once

#include "platform/interface.h"

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

namespace zqvhost {

// Collects the lines the plug-in writes to the debugger output while alive:
// standard error on POSIX, OutputDebugStringA on Windows.
// How many diagnostic lines a capture hands back, at most, before the line
// that counts the rest.
inline constexpr std::size_t kDiagnosticLineCap = 1000;

// "(and 12 more lines)"
inline std::string moreLinesText(std::size_t count) {
    return "(and " + std::to_string(count) + (count == 1 ? " more line)" : " more lines)");
}

class DiagnosticCapture {
  public:
    DiagnosticCapture();
    ~DiagnosticCapture();
    DiagnosticCapture(const DiagnosticCapture&) = delete;
    DiagnosticCapture& operator=(const DiagnosticCapture&) = delete;

    // Lines written so far; each call to the debugger output is one line.
    // The first kDiagnosticLineCap of them, then one that counts the rest:
    // "(and 12 more lines)".
    std::vector<std::string> lines();

  private:
    struct State;
    std::unique_ptr<State> state_;
};

using PluginEntry = void (*)(EntryResolver resolver);

// A loaded plug-in library; unloaded when destroyed.
class PluginLibrary {
  public:
    // Loads the library at `path`; on failure returns null and sets `error`
    // to one readable line.
    static std::unique_ptr<PluginLibrary> load(const std::string& path, std::string& error);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    // The exported REALPluginMain, or null.
    PluginEntry entry() const { return entry_; }

    // Ends `library` as the end of a process does, for a process that ends
    // right after without exit handlers: its static destructors and
    // finalisers run while its code stays mapped under any thread it left
    // running (Linux: its finalisers are called; Windows: the process ends
    // as ExitProcess ends it, its other threads first, and this returns
    // only where that failed).
    static void finish(std::unique_ptr<PluginLibrary> library);

  private:
    PluginLibrary(void* handle, PluginEntry function) : handle_(handle), entry_(function) {}
    void* handle_;
    PluginEntry entry_;
};

// Copies a library file to a new unique name in the temporary folder, so that
// loading the copy starts the plug-in with fresh process-wide state. Returns
// the copy's path, or an empty text on failure.
std::string freshCopy(const std::string& path);

// A new unique file name in the temporary folder, ending in `extension`.
std::string temporaryPath(const std::string& extension);

// Sets (or, with a null value, removes) an environment variable of this
// process, where the plug-in's environment lookup sees it.
void setEnvironmentVariable(const char* name, const char* value);

// Makes standard output and standard error pass bytes unchanged, so that a
// line ends in "\n" on every platform.
void useBinaryStandardStreams();

// Removes a file made by freshCopy.
void removeFile(const std::string& path);

// Runs body(context) on a new thread of the system and waits for its end;
// false when no thread could be started.
bool runOnNewThread(void (*body)(void*), void* context);

// The substitute host's one lock; a thread that holds it may take it again.
// (The win32-threads runtime has no std::recursive_mutex.)
void acquireHostLock();
void releaseHostLock();

struct HostLock {
    HostLock() { acquireHostLock(); }
    ~HostLock() { releaseHostLock(); }
    HostLock(const HostLock&) = delete;
    HostLock& operator=(const HostLock&) = delete;
};

// Bytes of the C library's heap handed out and not yet freed (glibc's
// mallinfo2 on POSIX, a walk of the C runtime's heap on Windows).
std::size_t heapBytesInUse();

} // namespace zqvhost
