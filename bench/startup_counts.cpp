// The start-up pieces a given number of times, for bench/instruction_counts.sh,
// which runs this under callgrind and counts the instructions of each:
//   startup_counts load N [LIBRARY]    N times: load the library (the shipped
//                                      one by default), REALPluginMain, unload
//   startup_counts start N [LIBRARY]   N fresh copies loaded, then REALPluginMain
//                                      on each and one pass of the floor over
//                                      each copy's records
#include "startup_host.h"

#include "host/platform_support.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

int fail(const std::string& error) {
    std::fprintf(stderr, "startup_counts: %s\n", error.c_str());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 3 && argc != 4) {
        return fail("usage: startup_counts load|start RUNS [LIBRARY]");
    }
    const int runs = std::atoi(argv[2]);
    const std::string path = argc == 4 ? argv[3] : ZQV_PLUGIN_FILE;
    std::string error;
    if (std::strcmp(argv[1], "load") == 0) {
        for (int run = 0; run < runs; ++run) {
            const std::unique_ptr<zqvhost::PluginLibrary> library =
                zqvhost::PluginLibrary::load(path, error);
            if (!library) {
                return fail(error);
            }
            zqvbench::forgetRegisteredClasses();
            library->entry()(zqvbench::startupResolver);
        }
        return 0;
    }
    std::vector<std::string> copies;
    std::vector<std::unique_ptr<zqvhost::PluginLibrary>> libraries;
    for (int run = 0; run < runs; ++run) {
        copies.push_back(zqvhost::freshCopy(path));
        libraries.push_back(zqvhost::PluginLibrary::load(copies.back(), error));
        if (!libraries.back()) {
            return fail(error);
        }
    }
    std::uintptr_t touched = 0;
    for (const std::unique_ptr<zqvhost::PluginLibrary>& library : libraries) {
        zqvbench::forgetRegisteredClasses();
        library->entry()(zqvbench::startupResolver);
        touched += zqvbench::touchEveryEntry(zqvbench::registeredClasses());
    }
    std::printf("%zu table entries, touched to %ju\n",
                zqvbench::tableEntries(zqvbench::registeredClasses()),
                static_cast<std::uintmax_t>(touched));
    libraries.clear();
    for (const std::string& copy : copies) {
        zqvhost::removeFile(copy);
    }
    return 0;
}
