// zqvhost: the plug-in author's headless test bench (see run.h).
#include "host/platform_support.h"
#include "tools/zqvhost/run.h"

#include <cstdio>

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
    return zqvhost::runTool(options);
}
