// The notes zqvhost merges into the plug-in's help page (zqvhost --help-notes),
// written at build time from the class records: one line for each member,
// "KIND<TAB>CLASS<TAB>DECLARATION<TAB>SENTENCE", then the lines of the page's
// section on installing, "install<TAB>SENTENCE". Not shipped.
//   help_notes FILE         writes the notes to FILE
//   help_notes --texts      prints each note's text as the sources hold it, one a
//                           line (the library must carry none of them)
#include "classes/member_notes.h"

#include <cstdio>
#include <fstream>
#include <set>
#include <string>

namespace {

// What users of the targets the package does not serve get, and why.
constexpr const char* kInstallNotes[] = {
    "There is no library for macOS (x86-64 or arm64) or for Windows arm64, so a project that "
    "uses these classes cannot be built for them: no toolchain we trust for those targets is "
    "available where the package is built.",
};

int writeTexts() {
    std::set<const BehaviourNote*> behaviours;
    for (const member_notes::MemberNote& note : member_notes::pluginMemberNotes()) {
        if (note.behaviour != nullptr && behaviours.insert(note.behaviour).second) {
            std::printf("%s\n", note.behaviour->sentence);
            if (note.behaviour->assigned != nullptr) {
                std::printf("%s\n", note.behaviour->assigned);
            }
        }
    }
    for (const char* install : kInstallNotes) {
        std::printf("%s\n", install);
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: help_notes FILE | --texts\n");
        return 2;
    }
    if (std::string(argv[1]) == "--texts") {
        return writeTexts();
    }
    std::string text;
    int status = 0;
    for (const member_notes::MemberNote& note : member_notes::pluginMemberNotes()) {
        if (note.sentence.empty()) {
            std::fprintf(stderr,
                         "help_notes: %s %s \"%s\" runs code that no behaviour's note "
                         "describes (classes/member_behaviours.h)\n",
                         note.className.c_str(), note.kind.c_str(), note.declaration.c_str());
            status = 1;
            continue;
        }
        text += note.kind + "\t" + note.className + "\t" + note.declaration + "\t" + note.sentence +
                "\n";
    }
    for (const char* install : kInstallNotes) {
        text += std::string("install\t") + install + "\n";
    }
    if (status != 0) {
        return status;
    }
    std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
    file << text;
    file.close();
    if (!file) {
        std::fprintf(stderr, "help_notes: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
