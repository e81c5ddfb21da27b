/*
 * Stores no results: Open succeeds, but adding a mismatch or reading rows back answers false.
 * Destruction goes through Close.
 */
#include "VerifyResults.h"
// Placeholder until the results file lands.
VerifyResultsWriter::~VerifyResultsWriter() {
    Close();
}
bool VerifyResultsWriter::Open(const char*) {
    return true;
}
bool VerifyResultsWriter::AddMismatch(std::uint32_t, std::uint8_t, std::uint8_t) {
    return false;
}
void VerifyResultsWriter::Close() {}
bool ReadVerifyResults(const char*, std::vector<VerifyResultRow>&) {
    return false;
}
