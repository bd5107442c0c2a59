// Test support: registration adapts the plug-in's class records in place
// (flags, version, dataSize), and unit tests start the plug-in many times in
// one process. Restoring the records lets each case start from the state at
// load.
#pragma once

namespace zqvtest {

// The first call saves the records as they are at that moment, which must be
// before the first registration; every call puts them back in that state.
void restoreClassRecords();

} // namespace zqvtest
