// The entry points of the environment a plug-in runs in: the event loop,
// the debugger and runtime, default fonts and captions, messages shown,
// threads and appearance, the IDE's data sources and database connection
// dialog, and the records a desktop host keeps but does not run (mobile
// controls).
#include "host/substitute_host.h"
#include "host/value_entry_points.h"

#include <string>
#include <thread>

namespace zqvhost {

namespace {

SubstituteHost& h() {
    return SubstituteHost::instance();
}

// The thread the host started on: Xojo's main thread.
const std::thread::id kMainThread = std::this_thread::get_id();

} // namespace

namespace entry {

// The event loop turns once: the background tasks that are due run.
void REALYieldToRB() {
    {
        const auto held = h().lock();
        h().enter("REALYieldToRB", "");
    }
    h().runBackgroundTasks(false);
}

// In the IDE's debugger unless the run stands for a built app.
HostBool REALInDebugMode() {
    const auto held = h().lock();
    h().enter("REALInDebugMode", "");
    return h().config().inRuntime ? 0 : 1;
}

HostString PluginDefaultControlFont() {
    const auto held = h().lock();
    h().enter("PluginDefaultControlFont", "");
    if (h().nilResult("PluginDefaultControlFont")) {
        return nullptr;
    }
    return h().newString("System", kREALTextEncodingUTF8);
}

std::uint32_t PluginDefaultControlFontSize() {
    const auto held = h().lock();
    h().enter("PluginDefaultControlFontSize", "");
    return 0; // the system's size, as Xojo's FontSize 0 means
}

HostString PluginDefaultControlCaption() {
    const auto held = h().lock();
    h().enter("PluginDefaultControlCaption", "");
    if (h().nilResult("PluginDefaultControlCaption")) {
        return nullptr;
    }
    return h().newString("Untitled", kREALTextEncodingUTF8);
}

// Recorded as a message the plug-in showed; nothing is shown.
void RuntimeMsgBox(HostString message) {
    const auto held = h().lock();
    h().enter("RuntimeMsgBox", h().describe(message));
    h().checkUse("RuntimeMsgBox", message);
    h().recordMessage(stringBytes(message).value_or(""));
}

HostBool IsDarkMode() {
    const auto held = h().lock();
    h().enter("IsDarkMode", "");
    return 0;
}

// Xojo's threads are the host's: the thread it started on is the main one,
// and any other a plug-in calls from is not a Xojo thread.
HostBool IsXojoThread() {
    const auto held = h().lock();
    h().enter("IsXojoThread", "");
    return 0;
}

HostBool IsXojoMainThread() {
    const auto held = h().lock();
    h().enter("IsXojoMainThread", "");
    return std::this_thread::get_id() == kMainThread ? 1 : 0;
}

HostBool UseNativeControlSizes() {
    const auto held = h().lock();
    h().enter("UseNativeControlSizes", "");
    return 0;
}

HostBool UsesWinUI() {
    const auto held = h().lock();
    h().enter("UsesWinUI", "");
    return 0;
}

#if defined(_WIN32)
// ANSI_CHARSET.
int REALGetWin32Charset() {
    const auto held = h().lock();
    h().enter("REALGetWin32Charset", "");
    return 0;
}
#endif

EncodingCode REALGetFontEncoding(const char* font) {
    const auto held = h().lock();
    h().enter("REALGetFontEncoding", nameText(font));
    return kREALTextEncodingUTF8;
}

// The IDE's data sources and connections: listed, never opened here.
void RegisterDataSourceInterface(const char* name, void* proc) {
    const auto held = h().lock();
    h().enter("RegisterDataSourceInterface", nameText(name));
    h().recordDataSource("data source interface " + std::string(name != nullptr ? name : "") +
                         (proc != nullptr ? "" : " (no callback)"));
}

void RegisterDataSource(const char* name, void* proc) {
    const auto held = h().lock();
    h().enter("RegisterDataSource", nameText(name));
    h().recordDataSource("data source " + std::string(name != nullptr ? name : "") +
                         (proc != nullptr ? "" : " (no callback)"));
}

void RegisterDatabaseConnection(void* definition) {
    const auto held = h().lock();
    h().enter("RegisterDatabaseConnection", definition != nullptr ? "record" : "null");
    h().recordDataSource("database connection");
}

void DesignAddDataSource(const char* baseName, const char* dataSourceName, void* data, int length) {
    const auto held = h().lock();
    h().enter("DesignAddDataSource",
              nameText(baseName) + ", " + nameText(dataSourceName) + ", " + std::to_string(length));
    static_cast<void>(data);
    h().recordDataSource("design data source " +
                         std::string(dataSourceName != nullptr ? dataSourceName : ""));
}

// The connection dialog: made and filled in, and answered as if the user
// cancelled it.
HostDialog REALDBConnectionDialogCreate() {
    const auto held = h().lock();
    h().enter("REALDBConnectionDialogCreate", "");
    if (h().nilResult("REALDBConnectionDialogCreate")) {
        return nullptr;
    }
    return h().newDialog();
}

void REALDBConnectionDialogAddField(HostDialog dialog, HostString label, HostString value,
                                    HostBool masked) {
    const auto held = h().lock();
    h().enter("REALDBConnectionDialogAddField", h().describe(label) + ", " + h().describe(value) +
                                                    ", " + (masked != 0 ? "true" : "false"));
    h().checkUse("REALDBConnectionDialogAddField", label);
    h().checkUse("REALDBConnectionDialogAddField", value);
    if (!h().knowsDialog(dialog)) {
        h().fault("REALDBConnectionDialogAddField of an unknown dialog", Misuse::UnknownHandle);
    }
}

HostString REALDBConnectionDialogShow(HostDialog dialog, HostString title) {
    const auto held = h().lock();
    h().enter("REALDBConnectionDialogShow", h().describe(title));
    h().checkUse("REALDBConnectionDialogShow", title);
    if (!h().knowsDialog(dialog)) {
        h().fault("REALDBConnectionDialogShow of an unknown dialog", Misuse::UnknownHandle);
    }
    return nullptr;
}

void REALDBConnectionDialogDelete(HostDialog dialog) {
    const auto held = h().lock();
    h().enter("REALDBConnectionDialogDelete", dialog != nullptr ? "dialog" : "null");
    if (dialog != nullptr && !h().endDialog(dialog)) {
        h().fault("REALDBConnectionDialogDelete of a dialog the host did not make, or deleted "
                  "before",
                  Misuse::ReleasedTwice);
    }
}

// A desktop host keeps a mobile control's record and runs none of it.
void PluginRegisterMobileControl(ControlRecordName* control) {
    const auto held = h().lock();
    h().enter("PluginRegisterMobileControl", control != nullptr ? "record" : "null");
}

} // namespace entry

} // namespace zqvhost
