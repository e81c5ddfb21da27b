// The buffer's size as the file-size panel shows it.
#include "FileSizeText.h"

#include <charconv>

#include "ProgrammerState.h"

std::string FormatFileSize(std::uint32_t byteCount) {
    // Formatted without the C library's locale, which the window's toolkit sets from the
    // environment: the decimal separator is the full stop in every locale.
    const double n = static_cast<double>(byteCount);
    double value = n;
    int decimals = 0;
    const char* unit = " Bytes";
    if (n > 1048576.0) {
        value = n / 1048576.0;
        decimals = 3;
        unit = " MB";
    } else if (n > 1024.0) {
        value = n / 1024.0;
        decimals = 3;
        unit = " KB";
    }
    char text[64];
    const std::to_chars_result end =
        std::to_chars(text, text + sizeof text, value, std::chars_format::fixed, decimals);
    return std::string(text, end.ptr) + unit;
}

void ShowFileSize(ProgrammerState& state) {
    state.Ui().SetFileSizeText(FormatFileSize(state.hexFile.ByteCount()).c_str());
}
