// The file-size panel's text: the buffer's byte count as "%.3f MB", "%.3f KB" or "%.0f Bytes",
// with a full stop for the decimals in every locale.
#pragma once

#include <cstdint>
#include <string>

struct ProgrammerState;

std::string FormatFileSize(std::uint32_t byteCount);
// Shows the buffer's size in the file-size panel.
void ShowFileSize(ProgrammerState& state);
