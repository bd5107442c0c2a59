// What the fuzz targets share: reports of a finding on the real standard
// error (the plug-in's lines may be captured or closed), and host versions.
#pragma once

#include <fuzzer/FuzzedDataProvider.h>

#include <string>

// Keeps a copy of standard error for reports and hands it to the sanitizers;
// call from LLVMFuzzerInitialize. `target` prefixes every finding.
void startFuzzReports(const char* target);

// Writes one line to the report stream.
void showFuzzLine(const std::string& line);

// Reports what the input broke and stops, so libFuzzer keeps the input.
[[noreturn]] void fuzzFinding(const std::string& what);

// A host version: one of the boundaries the plug-in knows, or any double.
double fuzzedHostVersion(FuzzedDataProvider& input);
