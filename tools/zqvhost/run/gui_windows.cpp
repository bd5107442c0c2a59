/*
 * Keeps one hidden top-level window for the process and makes, ends and serves the child panes in
 * it. The first call of windowsDesktopProblem() registers both window classes and makes that
 * window; makeControlPane() goes through it, so a pane has its parent by then. A new pane's handle
 * is recorded for its instance together with the top-level window's. Windows queues messages by
 * the thread that made the window, so panes must be made, pumped and ended on the same thread.
 */
#include "tools/zqvhost/run/gui_windows.h"

#include "host/control_widgets.h"

#include <windows.h>

#include <algorithm>
#include <chrono>

namespace zqvhost {

namespace {

constexpr const wchar_t* kWindowClass = L"ZqvhostWindow";
constexpr const wchar_t* kPaneClass = L"ZqvhostControlPane";

// The framework's own procedure: what a plug-in's subclass passes on.
LRESULT CALLBACK hostProcedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window, message, w, l);
}

HINSTANCE thisModule() {
    return GetModuleHandleW(nullptr);
}

// A class that is registered already counts as success; any other failure stops at once, and no
// window is made.
bool registerClasses() {
    for (const wchar_t* name : {kWindowClass, kPaneClass}) {
        WNDCLASSEXW windowClass{};
        windowClass.cbSize = sizeof windowClass;
        windowClass.style = CS_DBLCLKS;
        windowClass.lpfnWndProc = hostProcedure;
        windowClass.hInstance = thisModule();
        windowClass.hCursor = LoadCursorW(nullptr, MAKEINTRESOURCEW(32512)); // IDC_ARROW
        windowClass.lpszClassName = name;
        if (RegisterClassExW(&windowClass) == 0 && GetLastError() != ERROR_CLASS_ALREADY_EXISTS) {
            return false;
        }
    }
    return true;
}

HWND topLevel = nullptr;

} // namespace

const std::string& windowsDesktopProblem() {
    // The static's initialiser runs once, so a failure is kept as well: later calls give the same
    // answer without trying again.
    static const std::string problem = [] {
        if (registerClasses()) {
            // Never shown, as a window of the IDE's that a control's pane
            // sits in before it is.
            topLevel = CreateWindowExW(0, kWindowClass, L"zqvhost", WS_OVERLAPPEDWINDOW, 0, 0, 1024,
                                       768, nullptr, nullptr, thisModule(), nullptr);
        }
        return topLevel != nullptr ? std::string() : std::string(kNeedsDesktop);
    }();
    return problem;
}

std::intptr_t makeControlPane(HostObject instance, ControlRect bounds, std::uint32_t flags) {
    // Besides asking for the problem, this call makes the top-level window if nothing has yet.
    if (!windowsDesktopProblem().empty()) {
        return 0;
    }
    constexpr std::uint32_t kAcceptFocus = 0x1;
    const DWORD style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS |
                        ((flags & kAcceptFocus) != 0 ? WS_TABSTOP : 0);
    // Bounds are edges, while the call takes a size: left 10 and right 110 make a pane 100 wide.
    HWND pane = CreateWindowExW(0, kPaneClass, L"", style, bounds.left, bounds.top,
                                bounds.right - bounds.left, bounds.bottom - bounds.top, topLevel,
                                nullptr, thisModule(), nullptr);
    const auto handle = reinterpret_cast<std::intptr_t>(pane);
    if (pane != nullptr) {
        rememberControlWidget(instance, handle, reinterpret_cast<std::intptr_t>(topLevel));
    }
    return handle;
}

void endControlPane(std::intptr_t pane) {
    if (pane != 0) {
        DestroyWindow(reinterpret_cast<HWND>(pane));
        // Dispatches what the destruction left in the queue, without waiting for more.
        pumpMessages(0);
    }
}

void pumpMessages(int settleMilliseconds) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(settleMilliseconds);
    // A quiet time this long ends the wait: what a pane posts itself, or a
    // short timer, comes within it.
    constexpr DWORD kQuiet = 20;
    // Bounded: a window that posts itself a message for each it handles
    // never leaves the queue empty.
    for (int dispatched = 0; dispatched < 100000;) {
        MSG message;
        while (dispatched < 100000 && PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE) != 0) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
            ++dispatched;
        }
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
        // With a settle time of 0 this returns after one emptying of the queue. With 100, and a
        // last message at 30 ms, the wait times out at about 50 ms; messages that keep coming are
        // served until the 100 ms are over. Less than a whole millisecond left counts as none.
        if (left.count() <= 0 ||
            MsgWaitForMultipleObjects(0, nullptr, FALSE,
                                      static_cast<DWORD>(std::min<long long>(left.count(), kQuiet)),
                                      QS_ALLINPUT) != WAIT_OBJECT_0) {
            return;
        }
    }
}

} // namespace zqvhost
