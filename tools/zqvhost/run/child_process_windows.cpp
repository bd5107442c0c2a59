#include "tools/zqvhost/run/child_process.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <optional>

namespace zqvhost {

namespace {

// The exception's code becomes the exit code, which is how the parent learns of the crash. The
// process is gone before the return is reached.
LONG WINAPI endWithCode(EXCEPTION_POINTERS* pointers) {
    TerminateProcess(GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

namespace {

// The fresh copies of the library a worker kept loaded to its end
// (temporaryPath's names with its process id), removed once it has ended.
void removeCopiesOf(DWORD worker) {
    char folder[MAX_PATH];
    if (GetTempPathA(MAX_PATH, folder) == 0) {
        return;
    }
    const std::string prefix = std::string(folder) + "zqv-plugin-" + std::to_string(worker) + "-";
    WIN32_FIND_DATAA found{};
    HANDLE search = FindFirstFileA((prefix + "*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
        return;
    }
    do {
        DeleteFileA((std::string(folder) + found.cFileName).c_str());
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

// How much longer than its worker's limit a supervisor may be silent before
// zqvhost takes it for stopped.
constexpr double kSupervisorAllowance = 10.0;

// Starts `arguments` (this program in place of the first) with a pipe of its
// own named on its command line as "--channel HANDLE" and the run's token on
// its standard input, and passes each message it writes to `onMessage`.
// The process inherits that pipe, its standard input and NUL as its output
// and error, and nothing else; it and every process it starts are one job,
// ended with it. A process that writes no message for `timeoutSeconds` (its
// first one: `firstAllowance` longer) is stopped.
ChildEnd runProcess(const std::vector<std::string>& arguments, double timeoutSeconds,
                    double firstAllowance,
                    const std::function<void(const nlohmann::json&)>& onMessage) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return {"no pipe (error " + std::to_string(GetLastError()) + ")"};
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // The token goes ahead on standard input, before the process reads it.
    HANDLE tokenRead = nullptr;
    HANDLE tokenWrite = nullptr;
    if (!CreatePipe(&tokenRead, &tokenWrite, &inherit, 0)) {
        CloseHandle(readEnd);
        CloseHandle(writeEnd);
        return {"no pipe (error " + std::to_string(GetLastError()) + ")"};
    }
    SetHandleInformation(tokenWrite, HANDLE_FLAG_INHERIT, 0);
    const std::string tokenLine = channelToken() + "\n";
    DWORD wrote = 0;
    WriteFile(tokenWrite, tokenLine.data(), static_cast<DWORD>(tokenLine.size()), &wrote, nullptr);
    CloseHandle(tokenWrite);
    // This very program, wherever the command line's first word points.
    char self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string commandLine;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        const std::string argument =
            i == 0 && selfLength > 0 ? std::string(self, selfLength) : arguments[i];
        commandLine += quoteArgument(argument) + " ";
    }
    commandLine += "--channel " + std::to_string(reinterpret_cast<std::uintptr_t>(writeEnd));

    // What the process and the plug-in print goes nowhere: the report is
    // zqvhost's alone.
    HANDLE quiet = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    STARTUPINFOEXA startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES;
    startup.StartupInfo.hStdInput = tokenRead;
    startup.StartupInfo.hStdOutput = quiet;
    startup.StartupInfo.hStdError = quiet;
    // Those handles alone are inherited, none of zqvhost's others.
    HANDLE inherited[3] = {writeEnd, tokenRead, quiet};
    SIZE_T listSize = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &listSize);
    std::vector<char> list(listSize);
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    DWORD extended = 0;
    if (listSize != 0 && InitializeProcThreadAttributeList(attributes, 1, 0, &listSize)) {
        if (UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, inherited,
                                      (quiet != INVALID_HANDLE_VALUE ? 3 : 2) * sizeof(HANDLE),
                                      nullptr, nullptr)) {
            startup.lpAttributeList = attributes;
            extended = EXTENDED_STARTUPINFO_PRESENT;
        } else {
            DeleteProcThreadAttributeList(attributes);
        }
    }
    // The process and every process it starts are one job, ended with it
    // (and with this process, which holds the job's only handle).
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE;
        SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits);
    }
    PROCESS_INFORMATION process{};
    std::fflush(stdout);
    // Starting a process can fail for a moment when many start at once (seen
    // under Wine in a new prefix, ERROR_INTERNAL_ERROR): a few tries, then a
    // real failure.
    BOOL started = FALSE;
    for (int attempt = 0; attempt < 5 && !started; ++attempt) {
        if (attempt > 0) {
            Sleep(static_cast<DWORD>(100 * attempt));
        }
        started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED | extended, nullptr, nullptr,
                                 &startup.StartupInfo, &process);
    }
    const DWORD startError = GetLastError();
    if (startup.lpAttributeList != nullptr) {
        DeleteProcThreadAttributeList(attributes);
    }
    CloseHandle(writeEnd);
    CloseHandle(tokenRead);
    if (quiet != INVALID_HANDLE_VALUE) {
        CloseHandle(quiet);
    }
    if (!started) {
        CloseHandle(readEnd);
        if (job != nullptr) {
            CloseHandle(job);
        }
        return {"no child process (error " + std::to_string(startError) + ")"};
    }
    if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(process.hThread);
    // The pipe is read as far as it holds bytes; in between, the wait for the
    // process's end is the pause, so that its end is seen at once. Its end
    // ends the wait, not its pipe's: a process it started may hold the pipe
    // open.
    const auto milliseconds = [](double seconds) { return static_cast<ULONGLONG>(seconds * 1000); };
    ULONGLONG deadline = GetTickCount64() + milliseconds(timeoutSeconds + firstAllowance);
    bool hung = false;
    MessageReader reader(static_cast<long long>(process.dwProcessId));
    char buffer[4096];
    const auto readAvailable = [&] {
        for (;;) {
            DWORD available = 0;
            DWORD count = 0;
            if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr) ||
                available == 0 ||
                !ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof buffer), &count,
                          nullptr) ||
                count == 0) {
                return;
            }
            if (reader.feed(buffer, count, onMessage) != 0) {
                deadline = GetTickCount64() + milliseconds(timeoutSeconds);
            }
        }
    };
    for (;;) {
        readAvailable();
        if (WaitForSingleObject(process.hProcess, 5) == WAIT_OBJECT_0) {
            break;
        }
        if (GetTickCount64() >= deadline) {
            hung = true;
            TerminateProcess(process.hProcess, 1);
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    if (job != nullptr) {
        TerminateJobObject(job, 1);
        CloseHandle(job);
    }
    readAvailable();
    reader.finish(onMessage);
    CloseHandle(readEnd);
    removeCopiesOf(process.dwProcessId);
    DWORD code = 0;
    GetExitCodeProcess(process.hProcess, &code);
    CloseHandle(process.hProcess);
    CloseHandle(process.hThread);
    if (hung) {
        return {{}, true};
    }
    if (code == 0) {
        return {};
    }
    char text[48];
    std::snprintf(text, sizeof text, code >= 0xC0000000u ? "exception 0x%08lX" : "exit status %lu",
                  static_cast<unsigned long>(code));
    return {text};
}

} // namespace

// The worker runs under a supervisor, "zqvhost --supervise SECONDS" and the
// worker's own arguments: the worker's parent is the supervisor, and a plug-in
// that ends its parent ends it alone; the worker's job, whose one handle the
// supervisor holds, ends with it.
ChildEnd runInChild(const ChildWork& work, std::size_t from, double timeoutSeconds,
                    const std::function<void(const nlohmann::json&)>& onMessage) {
    std::vector<std::string> arguments = work.command;
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.17g", timeoutSeconds);
    arguments.insert(arguments.begin() + (arguments.empty() ? 0 : 1), {"--supervise", seconds});
    arguments.insert(arguments.end(), {"--from", std::to_string(from)});
    if (work.until != kAllItems) {
        arguments.insert(arguments.end(), {"--until", std::to_string(work.until)});
    }
    std::optional<nlohmann::json> end;
    const ChildEnd supervisor =
        runProcess(arguments, timeoutSeconds + kSupervisorAllowance, kStartAllowance,
                   [&](const nlohmann::json& record) {
                       if (record.contains("message")) {
                           onMessage(record["message"]);
                       } else if (record.contains("end")) {
                           end = record["end"];
                       } else if (record.contains("stray")) {
                           onMessage(record); // the current item's, as every stray byte
                       }
                   });
    if (end) {
        return {end->value("crashed", ""), end->value("hung", false)};
    }
    if (supervisor.hung) {
        return {{}, true}; // the plug-in stopped it: its item hangs
    }
    return {kEndedHostProcess};
}

int superviseWorker(const std::vector<std::string>& arguments, double timeoutSeconds,
                    Channel channel) {
    std::vector<std::string> worker;
    for (std::size_t i = 0; i < arguments.size(); ++i) {
        if ((arguments[i] == "--supervise" || arguments[i] == "--channel") &&
            i + 1 < arguments.size()) {
            ++i;
        } else {
            worker.push_back(arguments[i]);
        }
    }
    ContainedWriter writer(channel, 0);
    const ChildEnd end =
        runProcess(worker, timeoutSeconds, kStartAllowance, [&](const nlohmann::json& message) {
            writer.send({{"message", message}});
        });
    writer.send({{"end", {{"crashed", end.crashed}, {"hung", end.hung}}}});
    return 0;
}

void keepLoaded(std::unique_ptr<PluginLibrary> library) {
    // Unloaded only when the process exits normally: a worker ends with endWorkerProcess, which
    // runs no destructor.
    static std::vector<std::unique_ptr<PluginLibrary>> kept;
    kept.push_back(std::move(library));
}

void endWorkerProcess(int status) {
    std::fflush(stdout);
    TerminateProcess(GetCurrentProcess(), static_cast<UINT>(status));
    std::abort(); // not reached
}

void receiveChannelToken() {
    std::string token;
    HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
    char c = 0;
    DWORD count = 0;
    while (token.size() < 64 && ReadFile(in, &c, 1, &count, nullptr) && count == 1 && c != '\n') {
        token += c;
    }
    setChannelToken(token);
}

long long currentProcessId() {
    return static_cast<long long>(GetCurrentProcessId());
}

void writeFrame(Channel channel, const std::string& frame) {
    DWORD written = 0;
    WriteFile(reinterpret_cast<HANDLE>(channel), frame.data(), static_cast<DWORD>(frame.size()),
              &written, nullptr);
}

void pauseMilliseconds(int milliseconds) {
    Sleep(static_cast<DWORD>(milliseconds));
}

namespace {

DWORD WINAPI runBody(LPVOID body) {
    (*static_cast<const std::function<void()>*>(body))();
    return 0;
}

} // namespace

unsigned processorCount() {
    SYSTEM_INFO system{};
    GetSystemInfo(&system);
    return std::max<unsigned>(system.dwNumberOfProcessors, 1U);
}

// The toolchain's std::thread is not there for every Windows target: the
// threads are the system's own.
void runSideBySide(std::size_t parts, unsigned jobs,
                   const std::function<nlohmann::json(std::size_t part)>& run,
                   const std::function<void(std::size_t part, const nlohmann::json&)>& take) {
    // InterlockedIncrement returns the new value, so the first caller gets part 0 and no two
    // threads get the same part.
    volatile LONG next = -1;
    // take runs on whichever thread ran the part, so calls may overlap and come in any order; both
    // callbacks must allow for that.
    const std::function<void()> body = [&] {
        for (auto part = static_cast<std::size_t>(InterlockedIncrement(&next)); part < parts;
             part = static_cast<std::size_t>(InterlockedIncrement(&next))) {
            take(part, run(part));
        }
    };
    const std::size_t count = std::min<std::size_t>(jobs, parts);
    std::vector<HANDLE> helpers;
    // Counts from 1 because the calling thread works too: 4 jobs and 3 parts make two new threads.
    // One that can't be created costs only speed, as the others take its parts.
    for (std::size_t i = 1; i < count; ++i) {
        if (HANDLE helper = CreateThread(nullptr, 0, runBody,
                                         const_cast<std::function<void()>*>(&body), 0, nullptr)) {
            helpers.push_back(helper);
        }
    }
    body();
    // The threads use body and next, which live in this stack frame, so it must not return before
    // they end.
    for (HANDLE helper : helpers) {
        WaitForSingleObject(helper, INFINITE);
        CloseHandle(helper);
    }
}

std::size_t threadCount() {
    std::size_t count = 0;
    HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (threads == INVALID_HANDLE_VALUE) {
        return 0;
    }
    const DWORD self = GetCurrentProcessId();
    THREADENTRY32 entry{};
    // Thread32First fails unless the size is set.
    entry.dwSize = sizeof entry;
    // The snapshot holds the threads of the whole system, hence the test of the owner.
    for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry)) {
        count += entry.th32OwnerProcessID == self ? 1 : 0;
    }
    CloseHandle(threads);
    return count;
}

void endOtherProcessesOfGroup() {
    BOOL inJob = FALSE;
    if (!IsProcessInJob(GetCurrentProcess(), nullptr, &inJob) || !inJob) {
        return; // not a worker zqvhost started
    }
    // The job's processes: its own list of ids, room for a few hundred.
    struct {
        JOBOBJECT_BASIC_PROCESS_ID_LIST list;
        // The list itself has room for one id; these follow it directly and make 256, the bound of
        // the loop below.
        ULONG_PTR more[255];
    } ids{};
    // A null job means the one this process belongs to.
    if (!QueryInformationJobObject(nullptr, JobObjectBasicProcessIdList, &ids, sizeof ids,
                                   nullptr)) {
        return;
    }
    const DWORD self = GetCurrentProcessId();
    for (DWORD i = 0; i < ids.list.NumberOfProcessIdsInList && i < 256; ++i) {
        const ULONG_PTR id = ids.list.ProcessIdList[i];
        if (id == self) {
            continue;
        }
        if (HANDLE other = OpenProcess(PROCESS_TERMINATE, FALSE, static_cast<DWORD>(id))) {
            TerminateProcess(other, 1);
            CloseHandle(other);
        }
    }
}

Channel channelNamed(const std::string& text) {
    return static_cast<Channel>(std::strtoull(text.c_str(), nullptr, 10));
}

bool childRunsCommand() {
    return true;
}

void endProcessOnCrash() {
    // An error dialog would keep a crashed worker alive until its timeout.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endWithCode);
}

} // namespace zqvhost
