/*
 * Refuses to open, read, write, save or copy: these calls answer false, and the block reads also
 * set length to 0 so that a caller sees no data. Close does succeed, clearing the open flag and
 * the byte count, and the destructor goes through it.
 */
#include "HexFile.h"
// Placeholder until the working file lands.
HexFile::HexFile() = default;
HexFile::~HexFile() {
    Close();
}
bool HexFile::Open(const char*, std::uint8_t) {
    // OpenErrorText hands this text out after the failed open.
    std::snprintf(m_OpenError, sizeof m_OpenError, "Could not open file.");
    return false;
}
bool HexFile::Close() {
    m_FileOpen = 0;
    m_ByteCount = 0;
    return true;
}
bool HexFile::ReadBlock(std::uint32_t&, std::uint8_t*, int& length) {
    length = 0;
    return false;
}
bool HexFile::ReadBlockNumber(int, std::uint32_t&, std::uint8_t*, int& length) {
    length = 0;
    return false;
}
bool HexFile::WriteData(std::uint32_t, const std::uint8_t*, int) {
    return false;
}
bool HexFile::Save(const char*) {
    return false;
}
bool HexFile::ParseRecord(const char*, HexRecord&) {
    return false;
}
HexCursor HexFile::Tell() {
    return {};
}
bool HexFile::ReadBlockAt(HexCursor&, std::uint32_t&, std::uint8_t*, int& length) {
    length = 0;
    return false;
}
bool MakeWorkingFileName(char (&)[HEX_NAME_SIZE]) {
    return false;
}
bool CopyTextFile(const char*, const char*) {
    return false;
}
// END stops a caller's block loop on the first call, with the block left untouched.
TransferBlockReader::Result TransferBlockReader::Next(HexFile&, bool, TransferBlock&) {
    return END;
}
