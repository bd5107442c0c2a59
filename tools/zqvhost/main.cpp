// zqvhost: the plug-in author's headless test bench (see run.h).
#include "host/platform_support.h"
#include "tools/zqvhost/run.h"

#include <cstdio>
#include <fstream>

// Turns the command line into one Options value, answers requests that need no library (help,
// version, manual page) at once, and hands the rest to runTool, whose result becomes the exit
// status.
int main(int argc, char** argv) {
    zqvhost::useBinaryStandardStreams();
    zqvhost::Options options;
    if (const std::optional<std::string> fault = zqvhost::parseOptions(argc, argv, options)) {
        std::fprintf(stderr, "zqvhost: %s\n", fault->c_str());
        return zqvhost::kStatusBadInput;
    }
    if (options.help) {
        std::fputs(zqvhost::usageText(), stdout);
        return zqvhost::kStatusOk;
    }
    if (options.version) {
        std::printf("%s\n", zqvhost::versionText());
        return zqvhost::kStatusOk;
    }
    if (options.manPage) {
        std::ofstream page(*options.manPage, std::ios::binary | std::ios::trunc);
        page << zqvhost::manPage();
        // Closed before the test so that a write failing only when the buffer is flushed is
        // reported too.
        page.close();
        if (!page) {
            std::fprintf(stderr, "zqvhost: cannot write %s\n", options.manPage->c_str());
            return zqvhost::kStatusBadInput;
        }
        return zqvhost::kStatusOk;
    }
    return zqvhost::runTool(options);
}
