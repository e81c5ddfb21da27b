// How a programmer is made, and how it loads a file: what the command line, the benchmarks and
// the tests choose where a window takes the defaults.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "VerifyResults.h"

struct ProgrammerOptions {
    // The clock every wait and every figure is measured on, in milliseconds as a signed 32-bit
    // count that wraps; the program's own (ProgramClockMs) when empty.
    std::function<std::int32_t()> clock;
    // After opening the port, wait until the line has been quiet before the first request (the
    // answers an earlier run left on the line pass meanwhile). Off only for a board played by a
    // test, which answers nothing but what this run asks.
    bool settleOnOpen = true;
    // Where Verify and Program record their mismatches.
    std::string resultsPath = VERIFY_RESULTS_NAME;
    // Asked while a port's opening waits (a network port's connection): true ends it at once.
    std::function<bool()> stopOpening;
};

// How a file is loaded (OP_OPEN_FILE): in ticks of about sliceMs of work each on the
// programmer's clock (0: no time limit), each taking about sliceBytes of the file at most (of
// the working copy while the index is built; SIZE_MAX: no limit); then the grid's row index
// over the whole image, when the front end shows the grid (the command line shows none).
struct LoadSettings {
    std::int32_t sliceMs = 6;
    std::size_t sliceBytes = SIZE_MAX;
    bool indexesGrid = true;
};
