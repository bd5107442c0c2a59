/*
 * Starts the shipped library inside the substitute host and checks the host's books after each
 * case. A start resets the host, copies the library file, loads the copy, runs its entry point and
 * keeps the lines written. The StartedPlugin owns both library and copy; cases hold it in a local,
 * so it is unloaded before TearDown asks for unreleased references. callRaisingMembers needs a
 * started plug-in, because it finds members through the classes registered with the host.
 */
#include "loaded_plugin.h"

namespace zqvtest {

void ShippedPluginTest::SetUp() {
    zqvhost::setEnvironmentVariable("ZQVDEBUG", nullptr);
}

void ShippedPluginTest::TearDown() {
    zqvhost::setEnvironmentVariable("ZQVDEBUG", nullptr);
    EXPECT_EQ(zqvhost::host().unreleased(), std::vector<std::string>{});
    EXPECT_EQ(zqvhost::host().faults(), std::vector<std::string>{});
}

StartedPlugin::~StartedPlugin() {
    // Unload first: Windows does not delete the file of a DLL that is still loaded.
    library.reset();
    if (!copy.empty()) {
        zqvhost::removeFile(copy);
    }
}

std::unique_ptr<StartedPlugin> startShippedPlugin(zqvhost::HostConfig config, bool nullResolver) {
    auto started = std::make_unique<StartedPlugin>();
    zqvhost::host().reset(std::move(config));
    started->copy = zqvhost::freshCopy(ZQV_PLUGIN_FILE);
    if (started->copy.empty()) {
        started->error = "cannot copy " + std::string(ZQV_PLUGIN_FILE);
        return started;
    }
    started->library = zqvhost::PluginLibrary::load(started->copy, started->error);
    // The copy's path is already stored, so the destructor removes the file after a failed load
    // too.
    if (started->library == nullptr) {
        return started;
    }
    zqvhost::DiagnosticCapture capture;
    started->library->entry()(nullResolver ? nullptr : &zqvhost::SubstituteHost::resolve);
    started->lines = capture.lines();
    return started;
}

RaisingMemberResults callRaisingMembers() {
    zqvhost::SubstituteHost& host = zqvhost::host();
    RaisingMemberResults results;
    HostObject initialised = host.makeObject("NSPasteboardZQV");
    // Offset 0 holds Handle; the 5 makes the object count as initialised when Constructor runs.
    host.storeField<HostInteger>(initialised, 0, 5);
    memberFunction<void(HostObject)>("NSPasteboardZQV", "Constructor")(initialised);
    results.setPasteboardItems = memberFunction<HostBool(HostObject, HostObject)>(
        "NSPasteboardZQV", "SetPasteboardItems(items() as NSPasteboardItemZQV) as boolean")(
        host.makeObject("NSPasteboardZQV"), nullptr);
    results.setDataProviderForType = memberFunction<HostBool(HostObject, HostObject, HostObject)>(
        "NSPasteboardItemZQV", "setDataProviderForType(dataProvider as "
                               "NSPasteboardItemDataProviderZQV, types() as string) as boolean")(
        host.makeObject("NSPasteboardItemZQV"), nullptr, nullptr);
    return results;
}

} // namespace zqvtest
