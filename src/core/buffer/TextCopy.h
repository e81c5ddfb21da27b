// Text as the working copies have it: a Ctrl-Z ends the text, and every line end (LF, CR LF,
// or a CR alone) is written as CR LF. One converter for the load, the save and CopyTextFile.
#pragma once

#include <cstddef>
#include <cstdio>

class TextConverter {
public:
    // Converts count characters into out (room for 2 x count + 1); answers the characters put.
    // ended: a Ctrl-Z was met; at is then the number of input characters before it.
    std::size_t Convert(const char* in, std::size_t count, char* out, bool& ended, std::size_t& at);
    // Whether count characters that follow what was converted so far need no conversion: every
    // LF after a CR, no CR alone, no Ctrl-Z, and not ending in a CR.
    bool IsPlainCrLf(const char* in, std::size_t count) const;
    // What the end of the text still needs (the LF of a CR that ended it); room for 1.
    std::size_t Finish(char* out);

private:
    bool m_AfterCr = false; // the last character converted was a CR
};

// Whether the characters hold anything but blanks and Ctrl-Z (what comes after a Ctrl-Z).
bool HoldsText(const char* text, std::size_t count);

// Copies a whole text stream with the conversion above; false when reading or writing failed.
bool CopyTextStream(std::FILE* in, std::FILE* out);
