// A plug-in package as zqvhost's input: a .xojo_plugin file (a zip archive)
// or its unpacked folder. zqvhost hosts the library the package holds for
// the running target, in its folder "Build Resources/TARGET/".
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zqvhost {

// The package folder of the target zqvhost runs on: "Linux x86-64",
// "Linux X86", "Linux ARM", "Linux arm64", "Windows x86-64", "Windows" (32-bit).
const char* runningTarget();

// Whether `path` names a package: a file or folder whose name ends in
// ".xojo_plugin", or a folder holding "Build Resources".
bool isPackage(const std::string& path);

// The library chosen from a package, and what the package holds.
struct PackageChoice {
    std::string library;              // the library's path, in the unpacked tree
    std::string target;               // the folder it was taken from
    std::vector<std::string> targets; // every target folder that holds a library, in name order
};

// An unpacked package: a package file unpacked into a temporary folder (a
// folder as it is), removed when this ends.
class UnpackedPackage {
  public:
    UnpackedPackage() = default;
    ~UnpackedPackage();
    UnpackedPackage(const UnpackedPackage&) = delete;
    UnpackedPackage& operator=(const UnpackedPackage&) = delete;

    // Unpacks or takes the package at `path` and chooses the library of
    // `target` (the running target's when none); on a fault returns its
    // one-line message.
    std::optional<std::string>
    open(const std::string& path, const std::optional<std::string>& target, PackageChoice& choice);

  private:
    std::string scratch_; // the temporary folder, or empty
};

} // namespace zqvhost
