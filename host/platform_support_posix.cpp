/*
 * Supplies the host's operating system services through glibc and POSIX calls. Diagnostics are
 * caught by pointing descriptor 2 at an unnamed temporary file, which can be read back while
 * writing goes on. A plug-in is opened with dlopen, often enough from a path made by freshCopy,
 * and ends either by being unloaded or through finish, which runs its finalisers and leaves its
 * code mapped. One recursive mutex serves as the host's lock.
 */
#include "host/platform_support.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <fcntl.h>
#include <fstream>
#include <link.h>
#include <malloc.h>
#include <mutex>
#include <pthread.h>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace zqvhost {

// Descriptors, with -1 for one that is not open. When no file could be made, both stay so and
// standard error is left alone.
struct DiagnosticCapture::State {
    int savedStderr = -1;
    int file = -1;
};

DiagnosticCapture::DiagnosticCapture() : state_(std::make_unique<State>()) {
    // Sends out text buffered before the capture began, so that it does not land in the file.
    std::fflush(stderr);
    char name[] = "/tmp/zqv-diagnostics-XXXXXX";
    state_->file = mkstemp(name);
    // Only standard error is captured: a plug-in that closed standard output
    // must find neither the capture nor the saved standard error there.
    if (state_->file >= 0 && state_->file <= STDERR_FILENO) {
        // A low number is free when the process started with a standard stream closed. If mkstemp
        // returned 1, the file is moved to 3 or above and 1 is closed again.
        const int moved = fcntl(state_->file, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        close(state_->file);
        state_->file = moved;
    }
    if (state_->file >= 0) {
        // The file lives on through its descriptor without a name, so nothing is left behind
        // however the process ends.
        unlink(name);
        state_->savedStderr = fcntl(STDERR_FILENO, F_DUPFD_CLOEXEC, STDERR_FILENO + 1);
        dup2(state_->file, STDERR_FILENO);
    }
}

DiagnosticCapture::~DiagnosticCapture() {
    if (state_->savedStderr >= 0) {
        // Must come before standard error is put back, so that text still buffered goes to the
        // capture.
        std::fflush(stderr);
        dup2(state_->savedStderr, STDERR_FILENO);
        close(state_->savedStderr);
    }
    if (state_->file >= 0) {
        close(state_->file);
    }
}

std::vector<std::string> DiagnosticCapture::lines() {
    std::vector<std::string> result;
    if (state_->file < 0) {
        return result;
    }
    std::string content;
    char buffer[8192];
    for (off_t offset = 0;;) {
        // Reads at its own offset: descriptor 2 shares the file's position, and moving that would
        // make the next write land in the wrong place.
        const ssize_t count = pread(state_->file, buffer, sizeof buffer, offset);
        if (count <= 0) {
            break;
        }
        content.append(buffer, static_cast<std::size_t>(count));
        offset += count;
    }
    std::size_t start = 0;
    while (start < content.size()) {
        const std::size_t end = content.find('\n', start);
        // With 1012 lines written, the first 1000 are returned and then "(and 12 more lines)". A
        // last line without a newline is counted too.
        if (result.size() == kDiagnosticLineCap) {
            const std::size_t more =
                static_cast<std::size_t>(std::count(
                    content.begin() + static_cast<std::ptrdiff_t>(start), content.end(), '\n')) +
                (content.back() != '\n' ? 1 : 0);
            result.push_back(moreLinesText(more));
            break;
        }
        if (end == std::string::npos) {
            result.push_back(content.substr(start));
            break;
        }
        result.push_back(content.substr(start, end - start));
        start = end + 1;
    }
    return result;
}

std::unique_ptr<PluginLibrary> PluginLibrary::load(const std::string& path, std::string& error) {
    struct stat info {};
    if (stat(path.c_str(), &info) != 0) {
        error = "cannot open " + path + ": no such file";
        return nullptr;
    }
    // A name without a slash would make dlopen search the library path.
    const std::string file = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes an unresolved function fail here, with a reason, instead of at its first
    // call. RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    void* handle = dlopen(file.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        const char* reason = dlerror();
        error = "cannot load " + path + ": " + (reason != nullptr ? reason : "not a library");
        return nullptr;
    }
    void* symbol = dlsym(handle, "REALPluginMain");
    if (symbol == nullptr) {
        dlclose(handle);
        error = path + " does not export REALPluginMain";
        return nullptr;
    }
    return std::unique_ptr<PluginLibrary>(
        new PluginLibrary(handle, reinterpret_cast<PluginEntry>(symbol)));
}

PluginLibrary::~PluginLibrary() {
    dlclose(handle_);
}

void PluginLibrary::finish(std::unique_ptr<PluginLibrary> library) {
    // Kept to the process's end, which runs no exit handler: it is not
    // unloaded, so its finalisers run once.
    static std::vector<std::unique_ptr<PluginLibrary>> finished;
    link_map* map = nullptr;
    if (library == nullptr || dlinfo(library->handle_, RTLD_DI_LINKMAP, &map) != 0 ||
        map == nullptr) {
        return;
    }
    // Stored before any finaliser runs, so the handle stays open and the code mapped while they
    // do.
    finished.push_back(std::move(library));
    // The array's last first, then DT_FINI, as the process's exit runs them.
    using Finaliser = void (*)();
    ElfW(Addr) array = 0;
    std::size_t arrayBytes = 0;
    ElfW(Addr) single = 0;
    // Walks the library's dynamic section to its end marker. The addresses found are relative to
    // where the library was loaded, so l_addr is added before use.
    for (const ElfW(Dyn)* entry = map->l_ld; entry->d_tag != DT_NULL; ++entry) {
        if (entry->d_tag == DT_FINI_ARRAY) {
            array = entry->d_un.d_ptr;
        } else if (entry->d_tag == DT_FINI_ARRAYSZ) {
            arrayBytes = entry->d_un.d_val;
        } else if (entry->d_tag == DT_FINI) {
            single = entry->d_un.d_ptr;
        }
    }
    if (array != 0) {
        const auto* finalisers = reinterpret_cast<const Finaliser*>(map->l_addr + array);
        // Counts down without passing below zero: 24 bytes of eight-byte pointers are three
        // entries, called as 2, 1, 0.
        for (std::size_t i = arrayBytes / sizeof(Finaliser); i-- > 0;) {
            finalisers[i]();
        }
    }
    if (single != 0) {
        reinterpret_cast<Finaliser>(map->l_addr + single)();
    }
}

// The process id separates processes and the atomic counter separates calls and threads within
// one. Only the name is made, not the file.
std::string temporaryPath(const std::string& extension) {
    static std::atomic<int> counter{0};
    return "/tmp/zqv-plugin-" + std::to_string(getpid()) + "-" +
           std::to_string(counter.fetch_add(1)) + extension;
}

std::string freshCopy(const std::string& path) {
    const std::string copy = temporaryPath(".so");
    std::ifstream in(path, std::ios::binary);
    std::ofstream out(copy, std::ios::binary | std::ios::trunc);
    if (!in || !out) {
        return {};
    }
    out << in.rdbuf();
    // Closed before the test, so that an error in writing out the last buffered bytes is seen. An
    // empty source also gives an empty text, because inserting no characters sets the stream's
    // fail bit.
    out.close();
    return out ? copy : std::string();
}

void setEnvironmentVariable(const char* name, const char* value) {
    if (value != nullptr) {
        setenv(name, value, 1);
    } else {
        unsetenv(name);
    }
}

// POSIX streams do not translate line ends, so there is nothing to switch.
void useBinaryStandardStreams() {}

void removeFile(const std::string& path) {
    unlink(path.c_str());
}

namespace {
struct ThreadBody {
    void (*body)(void*);
    void* context;
};

void* runThreadBody(void* body) {
    const ThreadBody& run = *static_cast<const ThreadBody*>(body);
    run.body(run.context);
    return nullptr;
}
} // namespace

bool runOnNewThread(void (*body)(void*), void* context) {
    // May live on this stack because the join below keeps the function from returning before the
    // thread has ended.
    ThreadBody run{body, context};
    pthread_t thread;
    if (pthread_create(&thread, nullptr, runThreadBody, &run) != 0) {
        return false;
    }
    return pthread_join(thread, nullptr) == 0;
}

std::size_t heapBytesInUse() {
    const struct mallinfo2 info = mallinfo2();
    // Blocks within the heap arenas plus large ones mapped on their own, which mallinfo2 counts
    // separately.
    return info.uordblks + info.hblkhd;
}

namespace {
// Recursive because host functions that hold the lock call others that take it; each acquire needs
// its own release on the same thread.
std::recursive_mutex hostLock;
} // namespace

void acquireHostLock() {
    hostLock.lock();
}

void releaseHostLock() {
    hostLock.unlock();
}

} // namespace zqvhost
