/*
 * Gives the host its Windows services: capture of debug output, loading of a plug-in DLL,
 * temporary files, a joined thread, a heap count and a recursive lock. Debug text goes from an
 * exception on the emitting thread through a vectored handler into the vector of the current
 * capture object, and captureLock guards both the pointer to that vector and its contents. The
 * host lock is separate: a thread must release it as often as it acquired it.
 */
#include "host/platform_support.h"

#include <windows.h>

#include <atomic>
#include <cstdio>
#include <fcntl.h>
#include <io.h>
#include <malloc.h>

namespace zqvhost {

namespace {

constexpr DWORD kDebugPrintException = 0x40010006; // DBG_PRINTEXCEPTION_C

// A slim reader/writer lock of the system: the win32-threads runtime has no
// std::mutex.
SRWLOCK captureLock = SRWLOCK_INIT;

struct CaptureGuard {
    CaptureGuard() { AcquireSRWLockExclusive(&captureLock); }
    ~CaptureGuard() { ReleaseSRWLockExclusive(&captureLock); }
    CaptureGuard(const CaptureGuard&) = delete;
    CaptureGuard& operator=(const CaptureGuard&) = delete;
};
std::vector<std::string>* activeLines = nullptr;

// Windows passes debug text as an exception whose two parameters are the length and the address of
// the text. Other exceptions go on to the next handler. This one ends here even when no capture is
// active, so the emitting thread resumes.
LONG CALLBACK collectDebugOutput(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    if (record->ExceptionCode != kDebugPrintException || record->NumberParameters < 2) {
        return EXCEPTION_CONTINUE_SEARCH;
    }
    const auto length = static_cast<std::size_t>(record->ExceptionInformation[0]);
    const auto* text = reinterpret_cast<const char*>(record->ExceptionInformation[1]);
    const CaptureGuard guard;
    if (activeLines != nullptr && text != nullptr) {
        // The length counts the terminator.
        activeLines->emplace_back(text, length > 0 ? length - 1 : 0);
    }
    return EXCEPTION_CONTINUE_EXECUTION;
}

} // namespace

struct DiagnosticCapture::State {
    void* handler = nullptr;
    std::vector<std::string> lines;
};

DiagnosticCapture::DiagnosticCapture() : state_(std::make_unique<State>()) {
    {
        // The target is set before the handler is installed, so the first text caught already has
        // a vector to go to. The pointer is shared by the process, so a later capture takes over
        // the output.
        const CaptureGuard guard;
        activeLines = &state_->lines;
    }
    state_->handler = AddVectoredExceptionHandler(1, collectDebugOutput);
}

DiagnosticCapture::~DiagnosticCapture() {
    // The reverse of construction: first no new calls, then no target. A handler call still
    // waiting for the lock then finds null instead of a vector about to be destroyed with state_.
    if (state_->handler != nullptr) {
        RemoveVectoredExceptionHandler(state_->handler);
    }
    const CaptureGuard guard;
    activeLines = nullptr;
}

std::vector<std::string> DiagnosticCapture::lines() {
    const CaptureGuard guard;
    if (state_->lines.size() <= kDiagnosticLineCap) {
        return state_->lines;
    }
    // With three lines over the cap, the result is the first kDiagnosticLineCap lines and one more
    // text made for the number 3.
    std::vector<std::string> capped(state_->lines.begin(),
                                    state_->lines.begin() + kDiagnosticLineCap);
    capped.push_back(moreLinesText(state_->lines.size() - kDiagnosticLineCap));
    return capped;
}

std::unique_ptr<PluginLibrary> PluginLibrary::load(const std::string& path, std::string& error) {
    if (GetFileAttributesA(path.c_str()) == INVALID_FILE_ATTRIBUTES) {
        error = "cannot open " + path + ": no such file";
        return nullptr;
    }
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOOPENFILEERRORBOX);
    // A bare name would make LoadLibrary search the DLL search path.
    const std::string file = path.find_first_of("/\\:") == std::string::npos ? ".\\" + path : path;
    HMODULE module = LoadLibraryA(file.c_str());
    SetErrorMode(previousMode);
    if (module == nullptr) {
        error = "cannot load " + path + ": not a library (error " + std::to_string(GetLastError()) +
                ")";
        return nullptr;
    }
    FARPROC symbol = GetProcAddress(module, "REALPluginMain");
    if (symbol == nullptr) {
        // No PluginLibrary owns the module yet, so this path has to free it by hand.
        FreeLibrary(module);
        error = path + " does not export REALPluginMain";
        return nullptr;
    }
    return std::unique_ptr<PluginLibrary>(new PluginLibrary(
        module, reinterpret_cast<PluginEntry>(reinterpret_cast<void (*)()>(symbol))));
}

PluginLibrary::~PluginLibrary() {
    FreeLibrary(static_cast<HMODULE>(handle_));
}

void PluginLibrary::finish(std::unique_ptr<PluginLibrary> library) {
    if (library != nullptr) {
        // ExitProcess does not go through the C exit(), so buffered output is flushed first. The
        // call does not return, so the library's destructor does not run and the DLL is still
        // loaded at detach.
        std::fflush(nullptr);
        ExitProcess(0); // its detach notification runs its static destructors
    }
}

std::string temporaryPath(const std::string& extension) {
    static std::atomic<int> counter{0};
    char folder[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0) {
        return {};
    }
    // The process id separates processes and the counter separates calls: in process 4120 the
    // first call with ".dll" ends in "zqv-plugin-4120-0.dll". Only a name is made, no file.
    return std::string(folder) + "zqv-plugin-" + std::to_string(GetCurrentProcessId()) + "-" +
           std::to_string(counter.fetch_add(1)) + extension;
}

std::string freshCopy(const std::string& path) {
    const std::string copy = temporaryPath(".dll");
    // FALSE lets the copy replace a file that already has this name.
    if (copy.empty() || !CopyFileA(path.c_str(), copy.c_str(), FALSE)) {
        return {};
    }
    return copy;
}

void setEnvironmentVariable(const char* name, const char* value) {
    SetEnvironmentVariableA(name, value);
}

void useBinaryStandardStreams() {
    _setmode(_fileno(stdout), _O_BINARY);
    _setmode(_fileno(stderr), _O_BINARY);
}

void removeFile(const std::string& path) {
    DeleteFileA(path.c_str());
}

namespace {
struct ThreadBody {
    void (*body)(void*);
    void* context;
};

DWORD WINAPI runThreadBody(void* body) {
    const ThreadBody& run = *static_cast<const ThreadBody*>(body);
    run.body(run.context);
    return 0;
}
} // namespace

bool runOnNewThread(void (*body)(void*), void* context) {
    ThreadBody run{body, context};
    HANDLE thread = CreateThread(nullptr, 0, runThreadBody, &run, 0, nullptr);
    if (thread == nullptr) {
        return false;
    }
    // The new thread reads run from this stack frame, so the function must not return before the
    // thread has ended.
    const bool ended = WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

std::size_t heapBytesInUse() {
    std::size_t total = 0;
    _HEAPINFO entry{};
    while (_heapwalk(&entry) == _HEAPOK) {
        if (entry._useflag == _USEDENTRY) {
            total += entry._size;
        }
    }
    return total;
}

namespace {
// A slim reader/writer lock is not recursive: the owner and its depth make it so.
SRWLOCK hostLock = SRWLOCK_INIT;
std::atomic<DWORD> hostLockOwner{0};
int hostLockDepth = 0;
} // namespace

void acquireHostLock() {
    const DWORD self = GetCurrentThreadId();
    // Relaxed order is enough: only a thread itself stores its own id, so it reads that id back
    // only while it holds the lock. The depth is a plain int because only the holder touches it.
    if (hostLockOwner.load(std::memory_order_relaxed) != self) {
        AcquireSRWLockExclusive(&hostLock);
        hostLockOwner.store(self, std::memory_order_relaxed);
    }
    ++hostLockDepth;
}

void releaseHostLock() {
    if (--hostLockDepth == 0) {
        // The owner is cleared while the lock is still held; afterwards the store could wipe out
        // the id of the next owner.
        hostLockOwner.store(0, std::memory_order_relaxed);
        ReleaseSRWLockExclusive(&hostLock);
    }
}

} // namespace zqvhost
