// Start-up cost of the shipped library, loaded by path as a host loads it,
// with a host that does only what start-up needs (startup_host.h):
//   loadStartUnload   load (relocations, initialisers), REALPluginMain, unload
//   start             REALPluginMain alone, each on a fresh copy loaded
//                     beforehand, against its floor: one pass that touches
//                     each table entry of the records it registered
// Counters of start: start_ns and floor_ns per start-up, over_floor (how many
// times the floor start-up takes), entries (table entries touched).
// bench/instruction_counts.sh gives the same figures in instructions.
#include "startup_host.h"

#include "host/platform_support.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double seconds(Clock::time_point from, Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

void loadStartUnload(benchmark::State& state) {
    for (auto _ : state) {
        std::string error;
        const std::unique_ptr<zqvhost::PluginLibrary> library =
            zqvhost::PluginLibrary::load(ZQV_PLUGIN_FILE, error);
        if (!library) {
            state.SkipWithError(error.c_str());
            break;
        }
        zqvbench::forgetRegisteredClasses();
        library->entry()(zqvbench::startupResolver);
    }
}

// Start-up changes the process-wide state of the library it runs in, so each
// start-up gets a copy of its own, loaded beforehand.
void start(benchmark::State& state) {
    constexpr std::size_t kCopies = 32;
    std::vector<std::string> copies;
    for (std::size_t i = 0; i < kCopies; ++i) {
        copies.push_back(zqvhost::freshCopy(ZQV_PLUGIN_FILE));
    }
    double startTime = 0;
    double floorTime = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<std::unique_ptr<zqvhost::PluginLibrary>> libraries;
        for (const std::string& copy : copies) {
            std::string error;
            libraries.push_back(zqvhost::PluginLibrary::load(copy, error));
            if (!libraries.back()) {
                state.SkipWithError(error.c_str());
                break;
            }
        }
        state.ResumeTiming();
        zqvbench::forgetRegisteredClasses();
        const Clock::time_point begin = Clock::now();
        for (const std::unique_ptr<zqvhost::PluginLibrary>& library : libraries) {
            library->entry()(zqvbench::startupResolver);
        }
        const Clock::time_point started = Clock::now();
        benchmark::DoNotOptimize(zqvbench::touchEveryEntry(zqvbench::registeredClasses()));
        const Clock::time_point touched = Clock::now();
        startTime += seconds(begin, started);
        floorTime += seconds(started, touched);
        entries = zqvbench::tableEntries(zqvbench::registeredClasses()) / kCopies;
        state.PauseTiming();
        libraries.clear();
        state.ResumeTiming();
    }
    for (const std::string& copy : copies) {
        zqvhost::removeFile(copy);
    }
    const double starts = static_cast<double>(state.iterations() * kCopies);
    state.counters["start_ns"] = startTime / starts * 1e9;
    state.counters["floor_ns"] = floorTime / starts * 1e9;
    state.counters["over_floor"] = floorTime > 0 ? startTime / floorTime : 0;
    state.counters["entries"] = static_cast<double>(entries);
}

BENCHMARK(loadStartUnload);
BENCHMARK(start)->Iterations(400);

} // namespace
