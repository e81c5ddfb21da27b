/*
 * Turns text into CR LF lines chunk by chunk and stops at a Ctrl-Z. CopyTextStream reads a chunk,
 * passes it through Convert and writes what comes out. A chunk may end anywhere, so the converter
 * carries one fact from call to call: whether the last character was a CR whose LF is still open.
 * Finish settles that after the last chunk. IsPlainCrLf tells from the same state whether a chunk
 * could go out unconverted.
 */
#include "TextCopy.h"

#include <algorithm>
#include <cstring>

namespace {
constexpr char CTRL_Z = 0x1A;
constexpr std::size_t COPY_CHUNK = 64UL * 1024;
} // namespace

std::size_t TextConverter::Convert(const char* in, std::size_t count, char* out, bool& ended,
                                   std::size_t& at) {
    std::size_t put = 0;
    ended = false;
    std::size_t i = 0;
    while (i < count) {
        const char* start = in + i;
        const auto* lf = static_cast<const char*>(std::memchr(start, '\n', count - i));
        const std::size_t length = lf != nullptr ? static_cast<std::size_t>(lf - start) : count - i;
        // The usual line: no CR but one before its LF, no Ctrl-Z; it is copied whole.
        const std::size_t body =
            lf != nullptr && length > 0 && start[length - 1] == '\r' ? length - 1 : length;
        // A CR left open by the previous chunk rules out the whole-line copy: the first character
        // here decides whether an LF must go before it.
        if (!m_AfterCr && std::memchr(start, '\r', body) == nullptr &&
            std::memchr(start, CTRL_Z, body) == nullptr) {
            std::memcpy(out + put, start, body);
            put += body;
            if (lf == nullptr) {
                return put;
            }
            out[put++] = '\r';
            out[put++] = '\n';
            i += length + 1;
            continue;
        }
        // Anything else, character by character to the end of this line.
        const std::size_t stop = lf != nullptr ? i + length + 1 : count;
        for (; i < stop; ++i) {
            const char c = in[i];
            if (c == CTRL_Z) {
                ended = true;
                at = i;
                return put;
            }
            if (c == '\n') {
                // After a CR the LF only completes the pair, even across chunks: "a\r" and then
                // "\nb" give "a\r\nb".
                if (!m_AfterCr) {
                    out[put++] = '\r';
                }
            } else if (m_AfterCr && c != '\r') {
                out[put++] = '\n'; // a CR alone ended the line before this character
            }
            out[put++] = c;
            m_AfterCr = c == '\r';
        }
    }
    return put;
}

bool TextConverter::IsPlainCrLf(const char* in, std::size_t count) const {
    // A CR at the end is refused because its LF may open the next chunk, and this const method
    // cannot note it in m_AfterCr.
    if (m_AfterCr || count == 0 || in[count - 1] == '\r' || std::memchr(in, CTRL_Z, count) != nullptr) {
        return false;
    }
    std::size_t lineEnds = 0;
    for (const char* p = in;
         (p = static_cast<const char*>(std::memchr(p, '\n', count - static_cast<std::size_t>(p - in)))) !=
         nullptr;
         ++p) {
        if (p == in || p[-1] != '\r') {
            return false;
        }
        ++lineEnds;
        if (p + 1 == in + count) {
            break;
        }
    }
    // Each LF was found to have its own CR, so a surplus CR stands alone: "a\rb\r\n" has two CRs
    // to one LF and fails.
    return static_cast<std::size_t>(std::count(in, in + count, '\r')) == lineEnds;
}

std::size_t TextConverter::Finish(char* out) {
    if (m_AfterCr) {
        m_AfterCr = false;
        out[0] = '\n';
        return 1;
    }
    return 0;
}

bool HoldsText(const char* text, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i) {
        const char c = text[i];
        if (c != ' ' && c != '\t' && c != '\r' && c != '\n' && c != CTRL_Z) {
            return true;
        }
    }
    return false;
}

bool CopyTextStream(std::FILE* in, std::FILE* out) {
    static thread_local char inBuffer[COPY_CHUNK];
    // An input character yields at most two, and Finish may add one more.
    static thread_local char outBuffer[2 * COPY_CHUNK + 1];
    TextConverter converter;
    for (;;) {
        const std::size_t got = std::fread(inBuffer, 1, sizeof inBuffer, in);
        bool ended = false;
        std::size_t at = 0;
        std::size_t put = converter.Convert(inBuffer, got, outBuffer, ended, at);
        // A short read is not taken as the end; the loop reads on until nothing comes.
        if (got == 0 || ended) {
            put += converter.Finish(outBuffer + put);
        }
        if (std::fwrite(outBuffer, 1, put, out) != put) {
            return false;
        }
        if (ended) {
            return true;
        }
        if (got == 0) {
            return !std::ferror(in);
        }
    }
}
