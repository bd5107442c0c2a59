/*
 * Starts a worker copy of this executable inside a job object, reads its messages from a pipe
 * until it ends or a deadline passes, and turns its exit code into a ChildEnd. The pipe's handle
 * travels as a decimal number on the command line; channelNamed turns such a number back into a
 * channel and writeFrame writes to it. endProcessOnCrash makes a crash's exception code the exit
 * code, which runInChild then words as an exception. runSideBySide starts no process: it shares
 * parts among threads, so its callbacks work on the same memory.
 */
#include "tools/zqvhost/run/child_process.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zqvhost {

namespace {

// The exception's code becomes the exit code, which is how the parent learns of the crash. The
// process is gone before the return is reached.
LONG WINAPI endWithCode(EXCEPTION_POINTERS* pointers) {
    TerminateProcess(GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

// The work arrives as work.command plus the options appended here, never as a call of
// work.inChild. An empty ChildEnd means success, a text says what failed, and the flag marks a
// timeout.
ChildEnd runInChild(const ChildWork& work, std::size_t from, double timeoutSeconds,
                    const std::function<void(const nlohmann::json&)>& onMessage) {
    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return {"no pipe (error " + std::to_string(GetLastError()) + ")"};
    }
    // Both ends were created inheritable. A copy of the read end in the worker would keep the pipe
    // from breaking once this process closes its own.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    // This very program, wherever the command line's first word points; the
    // worker writes its messages to the pipe's handle named at the end.
    char self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string commandLine;
    for (std::size_t i = 0; i < work.command.size(); ++i) {
        const std::string argument =
            i == 0 && selfLength > 0 ? std::string(self, selfLength) : work.command[i];
        commandLine += quoteArgument(argument) + " ";
    }
    // An inherited handle has the same value in the new process, so its number is enough. With
    // from 3 and a handle of value 420 this appends "--from 3 --channel 420".
    commandLine += "--from " + std::to_string(from) + " --channel " +
                   std::to_string(reinterpret_cast<std::uintptr_t>(writeEnd));
    if (work.until != kAllItems) {
        commandLine += " --until " + std::to_string(work.until);
    }

    // What the worker and the plug-in print goes nowhere: the report is
    // zqvhost's alone.
    HANDLE quiet = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                               OPEN_EXISTING, 0, nullptr);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = quiet;
    startup.hStdError = quiet;
    // The worker and every process it starts are one job, ended with it.
    HANDLE job = CreateJobObjectA(nullptr, nullptr);
    if (job != nullptr) {
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        // The worker gets no handle to the job, so if this process dies, the system closes the
        // last one and ends the worker with everything in the job.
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
        // The pauses are 100, 200, 300 and 400 ms, so five failures take about a second.
        if (attempt > 0) {
            Sleep(static_cast<DWORD>(100 * attempt));
        }
        // Suspended, the worker can't start a process before it has been put into the job.
        started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE,
                                 CREATE_SUSPENDED, nullptr, nullptr, &startup, &process);
    }
    // Kept now because the CloseHandle calls below may change the last error.
    const DWORD startError = GetLastError();
    // While this process held a write end, the pipe could never report that its writers are gone.
    CloseHandle(writeEnd);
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
    // Without a job the worker still runs, but a timeout then ends only the worker, not what it
    // started.
    if (job != nullptr && !AssignProcessToJobObject(job, process.hProcess)) {
        CloseHandle(job);
        job = nullptr;
    }
    ResumeThread(process.hThread);
    // The pipe is read as far as it holds bytes; in between, the wait for the
    // worker's end is the pause, so that its end is seen at once. The
    // worker's end ends the wait, not its pipe's: a process it started may
    // hold the pipe open.
    const auto milliseconds = [](double seconds) { return static_cast<ULONGLONG>(seconds * 1000); };
    ULONGLONG deadline = GetTickCount64() + milliseconds(timeoutSeconds + kStartAllowance);
    bool hung = false;
    MessageReader reader(static_cast<long long>(process.dwProcessId));
    char buffer[4096];
    // ReadFile on an empty pipe would block and leave the deadline unchecked, so no more is asked
    // for than the peek has found.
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
            // Bytes for which feed returns 0 leave the deadline alone; otherwise the worker gets a
            // full timeoutSeconds again, now without the start allowance.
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
            // TerminateProcess returns before the process has ended, and the exit code is read
            // further down.
            WaitForSingleObject(process.hProcess, INFINITE);
            break;
        }
    }
    // Processes the worker left behind end before the last read, so they can't keep filling the
    // pipe.
    if (job != nullptr) {
        TerminateJobObject(job, 1);
        CloseHandle(job);
    }
    // What the worker wrote after the loop's last read is still in the pipe.
    readAvailable();
    CloseHandle(readEnd);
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
    // Codes from 0xC0000000 up are the system's error statuses: 0xC0000005 reads "exception
    // 0xC0000005", while 3 reads "exit status 3".
    std::snprintf(text, sizeof text, code >= 0xC0000000u ? "exception 0x%08lX" : "exit status %lu",
                  static_cast<unsigned long>(code));
    return {text};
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
