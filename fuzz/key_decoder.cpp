// The key decoder gives the same keys for the same bytes however they are split across reads, as long
// as each part comes before the Esc timeout has run out since the one before it. The input's first
// byte chooses UTF-8 or ISO-8859-1 typing, the second how many parts to split off, then one pair of
// bytes per part (its length, the milliseconds since the part before); the rest is the key bytes.
#include "FuzzCheck.h"

#include "terminal/KeyDecoder.h"

#include <cstdint>
#include <string_view>
#include <vector>

namespace {

constexpr std::size_t MAX_PARTS = 16;
constexpr std::size_t MAX_PART_LENGTH = 64;
constexpr std::int64_t LONG_AFTER_MS = 10 * KeyDecoder::ESC_TIMEOUT_MS;

// A terminal's table with sequences that are prefixes of the grammar's and of each other.
std::vector<KeyDecoder::Binding> keyTable() {
    return {
        {"\x1bOA", extendedKey(Scan::UP)},           {"\x1bOB", extendedKey(Scan::DOWN)},
        {"\x1bOC", extendedKey(Scan::RIGHT)},        {"\x1bOD", extendedKey(Scan::LEFT)},
        {"\x1bOH", extendedKey(Scan::HOME)},         {"\x1bOF", extendedKey(Scan::END)},
        {"\x1b[5~", extendedKey(Scan::PAGE_UP)},     {"\x1b[6~", extendedKey(Scan::PAGE_DOWN)},
        {"\x1b[2~", extendedKey(Scan::INSERT)},      {"\x1b[3~", extendedKey(Scan::DELETE)},
        {"\x1bOP", extendedKey(Scan::F1)},           {"\x1bOQ", extendedKey(Scan::F1 + 1)},
        {"\x1b[15~", extendedKey(Scan::F1 + 4)},     {"\x1b[24~", extendedKey(Scan::F12)},
        {"\x1b[Z", extendedKey(Scan::SHIFT_TAB)},    {"\x1b[1;2P", extendedKey(Scan::SHIFT_F1)},
        {"\x1b[1;5D", extendedKey(Scan::CTRL_LEFT)}, {"\x1b\t", extendedKey(Scan::SHIFT_TAB)},
    };
}

struct Part {
    std::string_view bytes;
    std::int64_t gapMs;
};

std::vector<PcKey> decodeWhole(std::string_view data, bool utf8) {
    KeyDecoder decoder(keyTable(), utf8);
    std::vector<PcKey> keys;
    decoder.feed(data, 0, keys);
    decoder.flushTimeouts(LONG_AFTER_MS, keys);
    FUZZ_CHECK(!decoder.pending());
    return keys;
}

std::vector<PcKey> decodeInParts(const std::vector<Part> &parts, bool utf8) {
    KeyDecoder decoder(keyTable(), utf8);
    std::vector<PcKey> keys;
    std::int64_t now = 0;
    for (const Part &part : parts) {
        if (part.bytes.empty()) continue; // no read, no time passes
        now += part.gapMs;
        decoder.flushTimeouts(now, keys); // a look at the clock before the bytes come changes nothing
        decoder.feed(part.bytes, now, keys);
        const int wait = decoder.msUntilTimeout(now);
        FUZZ_CHECK(wait >= -1 && wait <= KeyDecoder::ESC_TIMEOUT_MS);
        FUZZ_CHECK((wait == -1) == !decoder.pending());
    }
    decoder.flushTimeouts(now + LONG_AFTER_MS, keys);
    FUZZ_CHECK(!decoder.pending());
    return keys;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    if (size < 2) return 0;
    const bool utf8 = (bytes[0] & 1) != 0;
    const std::size_t partCount = std::min<std::size_t>(bytes[1] % (MAX_PARTS + 1), (size - 2) / 2);
    const std::size_t dataStart = 2 + 2 * partCount;
    const std::string_view data(reinterpret_cast<const char *>(bytes) + dataStart, size - dataStart);

    std::vector<Part> parts;
    std::size_t at = 0;
    for (std::size_t i = 0; i < partCount; ++i) {
        const std::size_t length =
            std::min<std::size_t>(bytes[2 + 2 * i] % MAX_PART_LENGTH, data.size() - at);
        parts.push_back({data.substr(at, length), bytes[3 + 2 * i] % KeyDecoder::ESC_TIMEOUT_MS});
        at += length;
    }
    parts.push_back({data.substr(at), 0});

    FUZZ_CHECK(decodeInParts(parts, utf8) == decodeWhole(data, utf8));
    return 0;
}
