// The simulated board: answers the boot loader's requests on the master side of a
// pseudo-terminal, with memories that erase to 0xFF and programming that only clears bits,
// optional pacing at a baud rate, and faults injected on request.
#pragma once

#include <cstdint>
#include <string>

struct BoardFaults {
    bool silent = false;       // never answers
    bool wrongAck = false;     // acknowledges with the wrong code
    bool noResult = false;     // acknowledges but never sends a result
    int lateResultMs = 0;      // result this many ms after the acknowledgement
    int eraseError = 0;        // error code for every erase (0: success)
    int writeError = 0;        // error code for every write (0: success)
    int corruptEvery = 0;      // every k-th frame sent with a wrong checksum
    int garbageBytes = 0;      // bytes of garbage before every frame sent
    int readLimit = 0;         // reads answered with at most this many bytes (0: as asked)
    int hangUpAfterFrames = 0; // closes the line after this many frames received (0: never)
};

class BoardSimulator; // the helper implementing the board defines it here
