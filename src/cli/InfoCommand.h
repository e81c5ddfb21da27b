// tarnwik-cli info FILE: loads FILE as File Open would and prints its byte count, the CRC-32 of
// its data bytes in address order, and the blocks that Write would send.
#pragma once

int RunInfoCommand(const char* path);
