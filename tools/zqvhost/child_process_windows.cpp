#include "tools/zqvhost/child_process.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <io.h>

namespace zqvhost {

namespace {

// Quotes one argument the way the C runtime splits a command line.
std::string quoteArgument(const std::string& argument) {
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) {
        return argument;
    }
    std::string out = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        out.append(c == '"' ? backslashes * 2 + 1 : backslashes, '\\');
        backslashes = 0;
        out += c;
    }
    out.append(backslashes * 2, '\\');
    return out + "\"";
}

LONG WINAPI endWithCode(EXCEPTION_POINTERS* pointers) {
    TerminateProcess(GetCurrentProcess(), pointers->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

} // namespace

ChildEnd runInChild(const ChildWork& work, std::size_t from, double timeoutSeconds,
                    const std::function<void(const std::string&)>& onLine) {
    // This very program, wherever the command line's first word points.
    char self[MAX_PATH];
    const DWORD selfLength = GetModuleFileNameA(nullptr, self, MAX_PATH);
    std::string commandLine;
    for (std::size_t i = 0; i < work.command.size(); ++i) {
        const std::string argument =
            i == 0 && selfLength > 0 ? std::string(self, selfLength) : work.command[i];
        commandLine += quoteArgument(argument) + " ";
    }
    commandLine += std::to_string(from);

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr;
    HANDLE writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inherit, 0)) {
        return {"no pipe (error " + std::to_string(GetLastError()) + ")"};
    }
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);
    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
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
        started = CreateProcessA(nullptr, commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                 nullptr, &startup, &process);
    }
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        return {"no child process (error " + std::to_string(GetLastError()) + ")"};
    }
    // The pipe is read as far as it holds bytes; in between, the wait for the
    // worker's end is the pause, so that its end is seen at once.
    const auto milliseconds = [](double seconds) { return static_cast<ULONGLONG>(seconds * 1000); };
    ULONGLONG deadline = GetTickCount64() + milliseconds(timeoutSeconds + kStartAllowance);
    bool hung = false;
    std::string pending;
    char buffer[4096];
    for (;;) {
        DWORD available = 0;
        if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) {
            break; // the worker closed its end: it has ended
        }
        if (available == 0) {
            if (GetTickCount64() >= deadline) {
                hung = true;
                TerminateProcess(process.hProcess, 1);
                break;
            }
            WaitForSingleObject(process.hProcess, 5);
            continue;
        }
        DWORD count = 0;
        if (!ReadFile(readEnd, buffer, std::min<DWORD>(available, sizeof buffer), &count,
                      nullptr) ||
            count == 0) {
            break;
        }
        pending.append(buffer, count);
        for (std::size_t end; (end = pending.find('\n')) != std::string::npos;) {
            onLine(pending.substr(0, end));
            pending.erase(0, end + 1);
            deadline = GetTickCount64() + milliseconds(timeoutSeconds);
        }
    }
    CloseHandle(readEnd);
    WaitForSingleObject(process.hProcess, INFINITE);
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

std::FILE* takeStandardOutput() {
    std::fflush(stdout);
    std::FILE* results = _fdopen(_dup(_fileno(stdout)), "wb");
    // Libraries loaded from now on find the null device as standard output.
    HANDLE quiet = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    if (quiet != INVALID_HANDLE_VALUE) {
        SetStdHandle(STD_OUTPUT_HANDLE, quiet);
    }
    static_cast<void>(std::freopen("NUL", "wb", stdout));
    return results != nullptr ? results : stdout;
}

bool childRunsCommand() {
    return true;
}

void endProcessOnCrash() {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endWithCode);
}

} // namespace zqvhost
