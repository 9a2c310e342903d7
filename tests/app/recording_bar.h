#pragma once
// A control library for the splash's tests, registered in the test's own class registry in
// place of libprogres.so: its objects are real Progress controls, made by the real library, seen
// through a dispatch interface that writes down every call made to it.
//
// The test loads the library itself first, fills in RecordingBarLog() (which real library
// makes the controls, from which call on they fail) and reads back what was called.
#include "progres/com/com.h"

#include <cstdint>
#include <string>
#include <vector>

struct RecordedCall {
    com::DISPID id;
    std::uint16_t flags;
    std::int32_t value;  // the value written by a put
};

struct RecordingLog {
    std::string realLibrary;  // the control library that makes the controls
    int failFrom = -1;  // Invoke fails once this many calls were made (-1: never)
    std::vector<RecordedCall> calls;  // every Invoke
    std::vector<std::string> other;  // every other call: "QueryInterface {iid}", "GetIDOfName name"
    int live = 0;  // recording objects alive
};

extern "C" {
// The one log of the loaded library.
using RecordingBarLogFn = RecordingLog* (*)();
}
