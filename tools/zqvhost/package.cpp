#include "tools/zqvhost/package.h"

#include "host/platform_support.h"
#include "tools/zqvhost/run/child_process.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <system_error>

#ifdef _WIN32
#include <windows.h>
#else
#include <cerrno>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
extern char** environ;
#endif

namespace zqvhost {

namespace fs = std::filesystem;

namespace {

constexpr const char* kPackageExtension = ".xojo_plugin";
constexpr const char* kBuildResources = "Build Resources";

bool endsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() &&
           text.compare(text.size() - end.size(), end.size(), end) == 0;
}

fs::path pathOf(const std::string& text) {
    return fs::path(text);
}

std::string textOf(const fs::path& path) {
    return path.string();
}

bool isLibraryFile(const fs::path& path) {
    const std::string extension = textOf(path.extension());
    return extension == ".so" || extension == ".dll" || extension == ".dylib";
}

// Runs a program with its arguments, its output let go, and answers its exit
// status (-1 when it could not be started).
int exitStatus(const std::vector<std::string>& command) {
#ifdef _WIN32
    std::string line;
    for (const std::string& argument : command) {
        if (!line.empty()) {
            line += ' ';
        }
        line += quoteArgument(argument);
    }
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    HANDLE quiet = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = quiet;
    startup.hStdError = quiet;
    PROCESS_INFORMATION process{};
    const BOOL started = CreateProcessA(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
    if (quiet != INVALID_HANDLE_VALUE) {
        CloseHandle(quiet);
    }
    if (!started) {
        return -1;
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 1;
    GetExitCodeProcess(process.hProcess, &status);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return static_cast<int>(status);
#else
    std::vector<char*> arguments;
    for (const std::string& argument : command) {
        arguments.push_back(const_cast<char*>(argument.c_str()));
    }
    arguments.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    const int failed =
        posix_spawnp(&child, arguments[0], &actions, nullptr, arguments.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (failed != 0) {
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
#endif
}

// Whether a folder holds anything.
bool holdsAnything(const std::string& folder) {
    std::error_code error;
    return fs::directory_iterator(pathOf(folder), error) != fs::directory_iterator();
}

#ifdef _WIN32
// Under Wine, a path as the Unix side names it (Wine's own export), or empty
// elsewhere.
std::string unixPathUnderWine(const std::string& path) {
    using UnixName = char*(__cdecl*)(const wchar_t*);
    const auto unixName = reinterpret_cast<UnixName>(reinterpret_cast<void*>(
        GetProcAddress(GetModuleHandleA("kernel32.dll"), "wine_get_unix_file_name")));
    if (unixName == nullptr) {
        return {};
    }
    std::error_code error;
    fs::path full = fs::absolute(pathOf(path), error);
    const std::wstring wide = full.make_preferred().wstring();
    char* name = unixName(wide.c_str());
    if (name == nullptr) {
        return {};
    }
    std::string out = name;
    HeapFree(GetProcessHeap(), 0, name);
    return out;
}
#endif

#ifdef _WIN32
// Under Wine: unpacks with the Unix side's unzip (or bsdtar). Wine hands
// back a Unix program's process as soon as it started, so the shell that
// runs it writes its exit status to a file beside the folder when it ends,
// which is waited for (a minute at most).
bool unpackedOnUnixSide(const std::string& archive, const std::string& into) {
    const std::string unixArchive = unixPathUnderWine(archive);
    const std::string unixInto = unixPathUnderWine(into);
    if (unixArchive.empty() || unixInto.empty()) {
        return false;
    }
    const auto quotedForShell = [](const std::string& text) {
        std::string out = "'";
        for (char c : text) {
            out += c == '\'' ? std::string("'\\''") : std::string(1, c);
        }
        return out + "'";
    };
    const std::string status = into + ".status";
    const std::string script = "if command -v unzip >/dev/null; then unzip -qq -o " +
                               quotedForShell(unixArchive) + " -d " + quotedForShell(unixInto) +
                               "; else bsdtar -xf " + quotedForShell(unixArchive) + " -C " +
                               quotedForShell(unixInto) + "; fi; echo $? >" +
                               quotedForShell(unixInto + ".status");
    if (exitStatus({"/bin/sh", "-c", script}) < 0) {
        return false;
    }
    std::error_code error;
    for (int waited = 0; waited < 60000 && !fs::exists(pathOf(status), error); waited += 50) {
        Sleep(50);
    }
    std::ifstream file(pathOf(status));
    int code = -1;
    file >> code;
    file.close();
    fs::remove(pathOf(status), error);
    // unzip's 1 is its warnings (as when it cannot set a file's times).
    return (code == 0 || code == 1) && holdsAnything(into);
}
#endif

// Unpacks the zip archive `archive` into the empty folder `into` with a tool
// the system has: Windows's own tar (Windows 10 and later) or PowerShell,
// Unix's unzip, bsdtar or Python; under Wine the Unix side's unzip. A tool
// that ends with 0 but unpacked nothing (a stand-in of one) does not count;
// unzip's 1 is its warnings (as when it cannot set a file's times), the files
// unpacked all the same.
bool unpackZip(const std::string& archive, const std::string& into) {
    std::vector<std::vector<std::string>> tools;
#ifdef _WIN32
    // Under Wine, the Unix side's unzip first (Wine's own stand-ins of the
    // Windows tools unpack nothing).
    if (unpackedOnUnixSide(archive, into)) {
        return true;
    }
    tools.push_back({"tar.exe", "-xf", archive, "-C", into});
    tools.push_back(
        {"powershell.exe", "-NoProfile", "-NonInteractive", "-Command",
         "Expand-Archive -LiteralPath '" + archive + "' -DestinationPath '" + into + "'"});
#else
    tools.push_back({"unzip", "-qq", "-o", archive, "-d", into});
    tools.push_back({"bsdtar", "-xf", archive, "-C", into});
    tools.push_back({"python3", "-m", "zipfile", "-e", archive, into});
#endif
    for (const std::vector<std::string>& tool : tools) {
        const int status = exitStatus(tool);
        const bool unzip = endsWith(tool.front(), "unzip");
        if ((status == 0 || (unzip && status == 1)) && holdsAnything(into)) {
            return true;
        }
    }
    return false;
}

// The "Build Resources" folder of an unpacked package: at its top or in the
// one folder below it that has it.
std::optional<fs::path> buildResources(const fs::path& root) {
    std::error_code error;
    if (fs::is_directory(root / kBuildResources, error)) {
        return root / kBuildResources;
    }
    std::vector<fs::path> found;
    for (const fs::directory_entry& entry : fs::directory_iterator(root, error)) {
        if (entry.is_directory(error) && fs::is_directory(entry.path() / kBuildResources, error)) {
            found.push_back(entry.path() / kBuildResources);
        }
    }
    if (found.size() != 1) {
        return std::nullopt;
    }
    return found.front();
}

// The libraries in a target's folder, in name order.
std::vector<fs::path> librariesIn(const fs::path& folder) {
    std::vector<fs::path> libraries;
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
        if (entry.is_regular_file(error) && isLibraryFile(entry.path())) {
            libraries.push_back(entry.path());
        }
    }
    std::sort(libraries.begin(), libraries.end());
    return libraries;
}

std::string listed(const std::vector<std::string>& names) {
    std::string text;
    for (const std::string& name : names) {
        text += (text.empty() ? "" : ", ") + name;
    }
    return text.empty() ? "none" : text;
}

} // namespace

const char* runningTarget() {
#if defined(_WIN32) && defined(_WIN64)
    return "Windows x86-64";
#elif defined(_WIN32)
    return "Windows";
#elif defined(__aarch64__)
    return "Linux arm64";
#elif defined(__arm__)
    return "Linux ARM";
#elif defined(__i386__)
    return "Linux X86";
#else
    return "Linux x86-64";
#endif
}

bool isPackage(const std::string& path) {
    std::error_code error;
    const fs::path given = pathOf(path);
    return endsWith(textOf(given.filename()), kPackageExtension) ||
           (fs::is_directory(given, error) && buildResources(given).has_value());
}

UnpackedPackage::~UnpackedPackage() {
    if (!scratch_.empty()) {
        std::error_code error;
        fs::remove_all(pathOf(scratch_), error);
    }
}

std::optional<std::string> UnpackedPackage::open(const std::string& path,
                                                 const std::optional<std::string>& target,
                                                 PackageChoice& choice) {
    std::error_code error;
    fs::path root = pathOf(path);
    if (!fs::exists(root, error)) {
        return "cannot open the package " + path + ": no such file or folder";
    }
    if (!fs::is_directory(root, error)) {
        scratch_ = temporaryPath(".package");
        if (!fs::create_directory(pathOf(scratch_), error) || !unpackZip(path, scratch_)) {
            return "cannot unpack the package " + path +
                   ": it is no zip archive, or this system has no tool to unpack one (" +
#ifdef _WIN32
                   "tar.exe" +
#else
                   "unzip" +
#endif
                   std::string("); unpack it and give its folder");
        }
        root = pathOf(scratch_);
    }
    const std::optional<fs::path> resources = buildResources(root);
    if (!resources) {
        return "the package " + path + " holds no \"" + kBuildResources + "\" folder";
    }
    for (const fs::directory_entry& entry : fs::directory_iterator(*resources, error)) {
        if (entry.is_directory(error) && !librariesIn(entry.path()).empty()) {
            choice.targets.push_back(textOf(entry.path().filename()));
        }
    }
    std::sort(choice.targets.begin(), choice.targets.end());
    choice.target = target.value_or(runningTarget());
    if (std::find(choice.targets.begin(), choice.targets.end(), choice.target) ==
        choice.targets.end()) {
        return "the package " + path + " holds no library for " + choice.target + " (it holds " +
               listed(choice.targets) + ")" +
               (target ? std::string() : std::string("; --target NAME picks one"));
    }
    const std::vector<fs::path> libraries = librariesIn(*resources / pathOf(choice.target));
    if (libraries.size() != 1) {
        std::vector<std::string> names;
        for (const fs::path& library : libraries) {
            names.push_back(textOf(library.filename()));
        }
        return "the package " + path + " holds " + std::to_string(libraries.size()) +
               " libraries for " + choice.target + " (" + listed(names) + "), not one";
    }
    choice.library = textOf(libraries.front());
    return std::nullopt;
}

} // namespace zqvhost
