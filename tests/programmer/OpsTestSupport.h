// Helpers for the operations' tests: images (address -> byte) written as Intel HEX files and
// read back from the working file, a private temporary folder, and a rig of the simulated
// board, the programmer's state, a recording shell and the tick driver, stepped in the test's
// thread on the test's clock.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "BufferCommands.h"
#include "HexRecordText.h"
#include "Operations.h"
#include "SchedulerHarness.h"

namespace opstest {

using Image = std::map<std::uint32_t, std::uint8_t>;

// A private folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/tarnwik-ops-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        m_Path = made != nullptr ? made : "/tmp";
    }
    ~TempDir() {
        std::error_code ignored;
        if (m_Path != "/tmp") {
            std::filesystem::remove_all(m_Path, ignored);
        }
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string File(const std::string& name) const { return m_Path + "/" + name; }

private:
    std::string m_Path;
};

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
}

inline std::string Record(int type, std::uint16_t address, const std::vector<std::uint8_t>& data) {
    return tarnwik_test::RecordLine(type, address, data) + "\r\n";
}

// The image as a HEX file: runs of consecutive addresses cut into records of recordLength
// bytes (and at every 64 KB boundary), with an extended linear address record whenever the
// upper 16 bits change, and the end record.
inline std::string HexText(const Image& image, int recordLength = 16) {
    std::string text;
    long upper = -1;
    auto it = image.begin();
    while (it != image.end()) {
        const std::uint32_t start = it->first;
        std::vector<std::uint8_t> data;
        std::uint32_t next = start;
        while (it != image.end() && it->first == next && static_cast<int>(data.size()) < recordLength &&
               (data.empty() || (next & 0xFFFF) != 0)) {
            data.push_back(it->second);
            ++next;
            ++it;
        }
        if (static_cast<long>(start >> 16) != upper) {
            upper = start >> 16;
            text += Record(4, 0, {static_cast<std::uint8_t>(upper >> 8), static_cast<std::uint8_t>(upper)});
        }
        text += Record(0, static_cast<std::uint16_t>(start), data);
    }
    return text + ":00000001FF\r\n";
}

// count pseudo-random bytes from address on, added to image.
inline void AddRun(Image& image, std::uint32_t address, std::uint32_t count, std::uint32_t seed = 1) {
    std::uint32_t x = seed * 2654435761u + 12345u;
    for (std::uint32_t i = 0; i < count; ++i) {
        x = x * 1103515245u + 12345u;
        image[address + i] = static_cast<std::uint8_t>(x >> 16);
    }
}

inline Image Bytes(std::uint32_t address, std::uint32_t count, std::uint32_t seed = 1) {
    Image image;
    AddRun(image, address, count, seed);
    return image;
}

// Every data byte of the working file, by address (the 0xFF of gaps left out).
inline Image ImageOf(HexFile& file) {
    Image image;
    HexCursor cursor;
    std::uint32_t address = 0;
    HexRecord record;
    while (file.ReadDataRecordAt(cursor, address, record)) {
        for (int i = 0; i < record.length; ++i) {
            image[address + static_cast<std::uint32_t>(i)] = record.data[i];
        }
    }
    return image;
}

// The board's memory over the image's addresses.
inline Image BoardImage(BoardSimulator& board, BoardMemory memory, const Image& like,
                        std::uint32_t offset = 0) {
    Image image;
    for (const auto& [address, byte] : like) {
        (void)byte;
        image[address] = board.Peek(memory, address + offset);
    }
    return image;
}

inline void PresetImage(BoardSimulator& board, BoardMemory memory, const Image& image,
                        std::uint32_t offset = 0) {
    for (const auto& [address, byte] : image) {
        board.Preset(memory, address + offset, {byte});
    }
}

inline std::uint32_t AddressOf(const BoardRequest& request) {
    const auto& p = request.payload;
    if (p.size() < 4) {
        return 0xFFFFFFFF;
    }
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

// The requests of one code, in order.
inline std::vector<BoardRequest> RequestsOf(BoardSimulator& board, std::uint8_t code) {
    std::vector<BoardRequest> found;
    for (const BoardRequest& request : board.Requests()) {
        if (request.code == code) {
            found.push_back(request);
        }
    }
    return found;
}

// The board on a pty, the programmer's state with a recording shell, the tick driver and a
// private folder for files and "Verify.dat".
struct Rig {
    explicit Rig(const BoardOptions& options = {}) : board(options), driver(state, board, &shell) {
        state.verifyResultsPath = dir.File("Verify.dat");
        SetUpDataGrid(state);
    }

    // Writes the image as a file and loads it as File Open does.
    bool Load(const Image& image, int recordLength = 16) {
        const std::string path = dir.File("buffer.hex");
        WriteText(path, HexText(image, recordLength));
        return LoadFile(path);
    }
    bool LoadFile(const std::string& path) {
        state.fileName = path;
        state.currentOperation = OP_OPEN_FILE;
        return driver.RunUntilIdle(10) && std::string(state.resultMessage.c_str()) == "Done.";
    }

    // Requests the operation and ticks until it has ended; false when it did not end in time.
    bool Run(OperationCode code, int maxTicks = 200000) {
        shell.boxes.clear();
        shell.statusTexts.clear();
        board->ClearRequests();
        if (!RequestOperation(state, code)) {
            return false;
        }
        return driver.RunUntilIdle(maxTicks);
    }

    std::string Text() const { return state.resultMessage.c_str(); }
    bool Failed() const { return !shell.boxes.empty(); }
    std::string VerifyLines() const { return ReadText(state.verifyResultsPath); }

    TempDir dir;
    tarnwik_test::PtyBoard board;
    ProgrammerState state;
    tarnwik_test::RecordingShell shell;
    tarnwik_test::TickDriver driver;
};

} // namespace opstest

namespace opstest {

// The test plays the board by hand on a bare pty: it reads each request frame the programmer
// sends and writes the answers it chooses, frame by frame, between ticks.
struct HandBoard {
    HandBoard() {
        state.shell = &shell;
        state.clock = [this] { return nowMs; };
        state.portName = pty.SlavePath();
        state.verifyResultsPath = dir.File("Verify.dat");
        SetUpDataGrid(state);
    }

    void Tick() {
        OnMainTimer(state);
        nowMs += MAIN_TIMER_INTERVAL_MS;
    }

    static std::vector<std::uint8_t> Frame(std::uint8_t code, const std::vector<std::uint8_t>& data) {
        std::uint8_t out[FRAME_BUFFER_SIZE];
        const std::size_t size = EncodeFrame(code, data.data(), static_cast<int>(data.size()), out);
        return {out, out + size};
    }

    // The request frame the programmer has sent, as bytes (waits for as many as expected).
    std::vector<std::uint8_t> TakeRequest(std::uint8_t code, const std::vector<std::uint8_t>& payload) {
        return pty.ReadMaster(Frame(code, payload).size());
    }

    // An answer, made readable at the programmer's port before the next tick.
    bool Answer(std::uint8_t code, const std::vector<std::uint8_t>& data) {
        const std::vector<std::uint8_t> frame = Frame(code, data);
        const int before = state.link.port->BytesWaiting();
        return pty.WriteMaster(frame) &&
               tarnwik_test::WaitForWaiting(*state.link.port, before + static_cast<int>(frame.size())) >=
                   before + static_cast<int>(frame.size());
    }

    bool Load(const Image& image) {
        const std::string path = dir.File("buffer.hex");
        WriteText(path, HexText(image));
        state.fileName = path;
        state.currentOperation = OP_OPEN_FILE;
        Tick();
        Tick();
        return std::string(state.resultMessage.c_str()) == "Done.";
    }

    TempDir dir;
    tarnwik_test::RawPty pty;
    ProgrammerState state;
    tarnwik_test::RecordingShell shell;
    std::int32_t nowMs = 1000;
};

} // namespace opstest
