// tarnwik-cli info FILE: loads FILE as File Open would and prints its byte count, the CRC-32 of
// its data bytes in address order, and the blocks that Write would send. The image is streamed:
// the memory it takes does not grow with the file.
#pragma once

#include <string>
#include <vector>

class HexFile;

int RunInfoCommand(const char* path);

// On stderr after a failed load: "Could not open file.", and on the next line the file's name
// and why, when that is known.
void PrintLoadError(const HexFile& file, const char* path);
// On stderr after a load: one line for each warning about the file (no end record, a Ctrl-Z
// before its end, data after an end record).
void PrintLoadWarnings(const std::vector<std::string>& warnings);
