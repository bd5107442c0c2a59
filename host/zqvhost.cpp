// zqvhost: a headless plug-in host. It loads any library that exports
// REALPluginMain into the substitute host, starts it, and shows what it
// registered, the diagnostic lines it wrote and whether it released every host
// reference it obtained.
#include "host/exercise.h"
#include "host/platform_support.h"
#include "host/plugin_report.h"
#include "host/substitute_host.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Turns a command line into an Options value, and one run of a plug-in library into a text report
// and an exit status. main parses first and goes no further on a fault or for --help; otherwise
// run does the rest. The host reached through zqvhost::host() is shared state: run resets it
// before the library loads, and reads its classes, levels, references and faults only after the
// plug-in has run. The report grows in one string and is printed at the end, so a run that stops
// early prints only its error message.
constexpr const char* kUsage = R"(Usage: zqvhost [options] LIBRARY

Loads LIBRARY, a plug-in library that exports REALPluginMain, into a substitute
Xojo host and calls REALPluginMain. Lists every class the plug-in registers,
with its flags as the host received them, its data size and each member as a
Xojo declaration; then the diagnostic lines the plug-in wrote and an audit of
the host references it still holds.

Options:
  --host-version V   the host's version, e.g. 2019.0 (default 2021.0)
  --runtime          host a built application instead of the development
                     environment
  --debug            set ZQVDEBUG=1 before loading the library
  --without NAME     leave out the host entry point NAME (repeatable)
  --exercise         call every method and shared method with nil, 0 and false
                     arguments (instance members on a fresh object) and report
                     results, host exceptions raised and references left over
  --help-html FILE   write a help page of the classes to FILE in place of the
                     listing
  --help-target NAME with --help-html: the page says the plug-in is built for
                     the target NAME (repeatable)
  --help             show this text

Exit status: 0 when the library loaded, wrote no "Error: " line and released
every host reference; 1 when it did not; 2 for bad arguments or a library that
cannot be loaded.
)";

// A completed run that found problems gives 1, while input that stopped the run gives 2, so a
// script can tell the two apart.
constexpr int kStatusFaults = 1;
constexpr int kStatusBadInput = 2;

// Everything the command line can set. parseOptions fills it in, and run takes it as const.
struct Options {
    std::string library;
    zqvhost::HostConfig host;
    bool debug = false;
    bool exercise = false;
    bool help = false;
    // Its presence, not a separate switch, selects the help page over the class listing.
    std::optional<std::string> helpPage;
    std::vector<std::string> helpTargets;
};

// One line on standard error and the bad-input status.
int badInput(const std::string& message) {
    std::fprintf(stderr, "zqvhost: %s\n", message.c_str());
    return kStatusBadInput;
}

// Lets parseOptions reject a misspelt --without name, which would otherwise leave the host
// complete while the report claimed something was left out.
bool knownEntryPoint(const std::string& name) {
    for (const std::string& known : zqvhost::entryPointNames()) {
        if (known == name) {
            return true;
        }
    }
    return false;
}

// Parses the command line; on a fault returns its message.
std::optional<std::string> parseOptions(int argc, char** argv, Options& options) {
    std::vector<std::string> libraries;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        std::optional<std::string> inlineValue;
        if (argument.rfind("--", 0) == 0) {
            // Splits at the first equals sign only, so "--help-html=a=b.html" gives the option
            // "--help-html" and the value "a=b.html".
            if (const std::size_t equals = argument.find('='); equals != std::string::npos) {
                inlineValue = argument.substr(equals + 1);
                argument.resize(equals);
            }
        }
        // Prefers the text after the equals sign and otherwise takes the next argument, advancing
        // i so that the loop does not read it again as an option or library. It must therefore be
        // called just once per option. The next argument is taken even if it starts with a dash.
        const auto value = [&]() -> std::optional<std::string> {
            if (inlineValue) {
                return inlineValue;
            }
            if (i + 1 < argc) {
                return std::string(argv[++i]);
            }
            return std::nullopt;
        };
        // Refuses an inline value, so "--debug=0" is a fault instead of switching debug on.
        const auto flag = [&](bool& target) -> std::optional<std::string> {
            if (inlineValue) {
                return argument + " takes no value";
            }
            target = true;
            return std::nullopt;
        };
        std::optional<std::string> fault;
        if (argument == "--help" || argument == "-h") {
            fault = flag(options.help);
        } else if (argument == "--runtime") {
            fault = flag(options.host.inRuntime);
        } else if (argument == "--debug") {
            fault = flag(options.debug);
        } else if (argument == "--exercise") {
            fault = flag(options.exercise);
        } else if (argument == "--host-version") {
            const std::optional<std::string> text = value();
            char* end = nullptr;
            const double version = text ? std::strtod(text->c_str(), &end) : 0.0;
            // The order of these tests matters: end is set only when there is text, so it may be
            // dereferenced only after the first test. Empty text needs its own test because strtod
            // then leaves end on the terminating zero, as after a full parse. The last test turns
            // away "inf" and "nan", which strtod accepts.
            if (!text || text->empty() || *end != '\0' || !std::isfinite(version)) {
                return "--host-version needs a number such as 2019.0" +
                       (text ? ", not \"" + *text + "\"" : std::string());
            }
            options.host.version = version;
        } else if (argument == "--without") {
            const std::optional<std::string> name = value();
            if (!name) {
                return "--without needs the name of a host entry point";
            }
            if (!knownEntryPoint(*name)) {
                return "--without: the host has no entry point \"" + *name + "\"";
            }
            options.host.missing.insert(*name);
        } else if (argument == "--help-html") {
            options.helpPage = value();
            if (!options.helpPage || options.helpPage->empty()) {
                return "--help-html needs a file name";
            }
        } else if (argument == "--help-target") {
            const std::optional<std::string> target = value();
            if (!target || target->empty()) {
                return "--help-target needs the name of a target";
            }
            options.helpTargets.push_back(*target);
        } else if (argument.size() > 1 && argument[0] == '-') {
            return "unknown option " + argument + " (see zqvhost --help)";
        } else if (argument.empty()) {
            return "an empty LIBRARY path";
        } else {
            libraries.push_back(argument);
        }
        if (fault) {
            return fault;
        }
    }
    // Help needs no library, so this comes before the count check. A fault in any argument has
    // already returned by now, so "--help --bogus" still reports the unknown option.
    if (options.help) {
        return std::nullopt;
    }
    if (libraries.size() != 1) {
        return libraries.empty() ? "no LIBRARY given (see zqvhost --help)"
                                 : "one LIBRARY expected, got " + std::to_string(libraries.size());
    }
    options.library = libraries.front();
    return std::nullopt;
}

// Keeps a whole version looking like a version: 2019 prints as "2019" and becomes "2019.0", while
// 2019.1 is left alone. Text with an exponent, such as "1e+12", gets no suffix either, as ".0"
// after it would not be a number.
std::string versionText(double version) {
    char text[32];
    std::snprintf(text, sizeof text, "%.10g", version);
    std::string result = text;
    if (result.find_first_of(".e") == std::string::npos) {
        result += ".0";
    }
    return result;
}

// "libNSPasteboard.so" and "NSPasteboard.dll" both name the part NSPasteboard.
std::string libraryTitle(const std::string& path) {
    // With no separator find_last_of gives npos, and adding 1 wraps to 0, so the whole path is the
    // name. Both slash kinds count on every platform.
    std::string name = path.substr(path.find_last_of("/\\") + 1);
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot != std::string::npos ? name.substr(dot) : "";
    // A leading dot is not an extension, so a name such as ".so" is kept whole instead of becoming
    // empty.
    if (dot != std::string::npos && dot > 0) {
        name.resize(dot);
    }
    // The prefix goes only with the extensions whose libraries carry it by custom, so "libfoo.dll"
    // stays "libfoo". The size test keeps "lib.so" as "lib" and not as an empty title.
    if ((extension == ".so" || extension == ".dylib") && name.rfind("lib", 0) == 0 &&
        name.size() > 3) {
        name.erase(0, 3);
    }
    return name;
}

// Zero takes the plural, as in "0 classes".
std::string counted(std::size_t count, const char* singular, const char* plural) {
    return std::to_string(count) + " " + (count == 1 ? singular : plural);
}

// Searching backwards from position 0 can match only at the start, so this is a prefix test. It is
// case-sensitive and needs the space after the colon.
bool isErrorLine(const std::string& line) {
    return line.rfind("Error: ", 0) == 0;
}

std::string hostLine(const Options& options, const char* environmentSwitch) {
    std::string line = "Host: Xojo " + versionText(options.host.version) + ", " +
                       (options.host.inRuntime ? "built application" : "development environment");
    // Tested first because run has by then set the variable itself, after which the pointer getenv
    // returned may no longer be valid. With --debug it is never read.
    if (options.debug) {
        line += ", ZQVDEBUG=1";
    } else if (environmentSwitch != nullptr) {
        line += ", ZQVDEBUG=" + std::string(environmentSwitch) + " (from the environment)";
    } else {
        line += ", ZQVDEBUG not set";
    }
    line += "\n";
    if (!options.host.missing.empty()) {
        line += "Left out:";
        for (const std::string& name : options.host.missing) {
            line += " " + name;
        }
        line += "\n";
    }
    return line;
}

// Joins every level the host recorded, in order: levels 3 and 5 give "Interface level: 3, 5".
std::string interfaceLevelLine() {
    const std::vector<std::int32_t>& levels = zqvhost::host().pluginVersions();
    std::string line = "Interface level:";
    if (levels.empty()) {
        line += " not announced";
    }
    for (std::size_t i = 0; i < levels.size(); ++i) {
        line += (i == 0 ? " " : ", ") + std::to_string(levels[i]);
    }
    return line + "\n";
}

void appendLines(std::string& out, const char* indent, const std::vector<std::string>& lines) {
    for (const std::string& line : lines) {
        out += indent + line + "\n";
    }
}

int run(const Options& options) {
    // Read before --debug changes it.
    const char* environmentSwitch = std::getenv("ZQVDEBUG");
    if (options.debug) {
        zqvhost::setEnvironmentVariable("ZQVDEBUG", "1");
    }
    // Has to come before the entry call below, since the plug-in looks up its entry points through
    // this host and must meet the chosen version and omissions.
    zqvhost::host().reset(options.host);

    std::string error;
    // Held until run returns, because the exercise calls into the library's code after the entry
    // function has finished.
    std::unique_ptr<zqvhost::PluginLibrary> library =
        zqvhost::PluginLibrary::load(options.library, error);
    if (library == nullptr) {
        return badInput(error);
    }

    std::vector<std::string> startLines;
    {
        // The lines are taken inside the block, while the capture exists. Ending it before the
        // exercise keeps start-up lines apart from those each member writes, which arrive in
        // MemberOutcome.
        zqvhost::DiagnosticCapture capture;
        library->entry()(&zqvhost::SubstituteHost::resolve);
        startLines = capture.lines();
    }
    std::vector<zqvhost::ClassExercise> exercised;
    if (options.exercise) {
        exercised = zqvhost::exerciseRegisteredClasses();
    }

    std::vector<zqvhost::ClassSnapshot> classes;
    for (const zqvhost::RegisteredClass& registered : zqvhost::host().registered()) {
        classes.push_back(registered.snapshot);
    }

    std::string out = hostLine(options, environmentSwitch) + interfaceLevelLine();
    out += "Classes registered: " + std::to_string(classes.size()) + "\n";
    if (options.helpPage) {
        std::ofstream page(*options.helpPage, std::ios::binary | std::ios::trunc);
        page << zqvhost::helpPage(libraryTitle(options.library), classes, options.helpTargets);
        // Closing flushes the buffered text, so the test below catches a failed open, a failed
        // write and a full disk alike. On failure the report built so far is dropped.
        page.close();
        if (!page) {
            return badInput("cannot write " + *options.helpPage);
        }
        out += "Help page: " + libraryTitle(options.library) + ", " +
               counted(classes.size(), "class", "classes") + "\n";
    } else {
        for (const zqvhost::ClassSnapshot& snapshot : classes) {
            out += '\n';
            out += zqvhost::classListing(snapshot);
        }
    }

    // Counts error lines from start-up and, further down, from the exercise, so both affect the
    // exit status.
    std::size_t errorLines = 0;
    for (const std::string& line : startLines) {
        errorLines += isErrorLine(line) ? 1 : 0;
    }
    out +=
        "\nDiagnostics: " +
        (startLines.empty() ? std::string("none") : counted(startLines.size(), "line", "lines")) +
        "\n";
    appendLines(out, "  ", startLines);

    if (options.exercise) {
        out += "\nExercise:\n";
        if (exercised.empty()) {
            out += "  no classes to call\n";
        }
        for (const zqvhost::ClassExercise& exercise : exercised) {
            out += "  " + exercise.className + "\n";
            for (const zqvhost::MemberOutcome& member : exercise.members) {
                out += "    " + member.member + " " + member.result + "\n";
                appendLines(out, "      ", member.notes);
                for (const std::string& line : member.lines) {
                    out += "      wrote: " + line + "\n";
                    errorLines += isErrorLine(line) ? 1 : 0;
                }
            }
        }
    }

    // Read after the exercise, so references left over by the called members count as well as
    // those from start-up.
    const std::vector<std::string> unreleased = zqvhost::host().unreleased();
    const std::vector<std::string>& faults = zqvhost::host().faults();
    out += "\nReferences: " +
           (unreleased.empty() ? std::string("balanced")
                               : std::to_string(unreleased.size()) + " unreleased") +
           "\n";
    appendLines(out, "  ", unreleased);
    if (!faults.empty()) {
        out += "Host misuse: " + counted(faults.size(), "fault", "faults") + "\n";
        appendLines(out, "  ", faults);
    }

    // One entry for each kind of problem, not for each occurrence. Two error lines and one
    // leftover reference give two entries, shown comma-separated after "Result: ", and status 1;
    // an empty list gives "ok" and 0.
    std::vector<std::string> problems;
    if (errorLines != 0) {
        problems.push_back(counted(errorLines, "\"Error: \" line", "\"Error: \" lines"));
    }
    if (!unreleased.empty()) {
        problems.push_back(
            counted(unreleased.size(), "unreleased reference", "unreleased references"));
    }
    if (!faults.empty()) {
        problems.push_back(counted(faults.size(), "host misuse", "host misuses"));
    }
    out += "Result: ";
    if (problems.empty()) {
        out += "ok";
    }
    for (std::size_t i = 0; i < problems.size(); ++i) {
        out += (i == 0 ? "" : ", ") + problems[i];
    }
    out += "\n";
    std::fwrite(out.data(), 1, out.size(), stdout);
    std::fflush(stdout);
    return problems.empty() ? 0 : kStatusFaults;
}

} // namespace

int main(int argc, char** argv) {
    // Comes before the first output, so that usage, errors and report are all written in the same
    // mode.
    zqvhost::useBinaryStandardStreams();
    Options options;
    if (const std::optional<std::string> fault = parseOptions(argc, argv, options)) {
        return badInput(*fault);
    }
    if (options.help) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    return run(options);
}
