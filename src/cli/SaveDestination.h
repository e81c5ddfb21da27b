// Whether the image read from the board can be saved under a given name, checked before the
// board is read: a read of the whole memory takes minutes, and its end is no time to learn
// that the folder is read-only. SaveDestinationPosix.cpp and SaveDestinationWin32.cpp answer it;
// the build takes one of them.
#pragma once

#include <string>

// Empty when a save to name can be made; else what stands in the way, as a sentence for the
// user: a missing or read-only folder, a name too long, a destination that is not a regular file.
std::string SaveDestinationProblem(const std::string& name);
