// What a load in pieces keeps between two of them (HexLoad.cpp): the user's file being read,
// the text conversion and the check of the lines so far. Private to the buffer's files.
#pragma once

#include <cstdio>
#include <vector>

#include "HexFile.h"
#include "ImageScan.h"
#include "TextCopy.h"

struct HexFile::LoadState {
    LoadState() = default;
    LoadState(const LoadState&) = delete;
    LoadState& operator=(const LoadState&) = delete;
    ~LoadState() {
        if (source != nullptr) {
            std::fclose(source);
        }
    }

    std::FILE* source = nullptr; // the user's file, closed with the load
    TextConverter converter;
    ImageScan scan;
    HexCursor cursor;
    HexRecord record;
    std::vector<char> partial; // the start of a line that runs on into the next piece
    bool lineTooLong = false;
    bool sawEnd = false;
    long dataAfterEnd = 0;
    long ctrlZLine = 0;
    long recordAfterLine = 0; // the first line with another record after its checksum
    char firstMark = '\0';    // the first line's first character other than a blank
    bool firstLineSeen = false;
    bool lastLineEnded = true;
    bool afterCtrlZ = false; // a Ctrl-Z ended the text: what follows is only looked at
};
