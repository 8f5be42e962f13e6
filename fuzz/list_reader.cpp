// The list reader on any bytes: it never fails but with 62 (data ended early), keeps every value within
// the longest text, reads nothing past the 32nd field and no more than the read limit, and loads exactly
// the first 32 fields of the stream, in order.
#include "FuzzCheck.h"

#include <cstdint>
#include <vector>

namespace {

constexpr std::size_t FIELD_COUNT = 4 * ENTRY_COUNT;

// The first 32 fields of the stream (fewer when it ends), as the field reader gives them one by one,
// and how many bytes reading them took.
std::pair<std::vector<std::string>, std::size_t> firstFields(const std::string &data) {
    BytesSource source(data);
    ListStream stream(source);
    std::vector<std::string> fields;
    try {
        while (fields.size() < FIELD_COUNT)
            fields.push_back(readListField(stream));
    } catch (const RuntimeError &e) {
        FUZZ_CHECK(e.number == ErrorNumber::INPUT_PAST_END);
    }
    return {fields, source.position()};
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *bytes, std::size_t size) {
    const std::string data(reinterpret_cast<const char *>(bytes), size);
    PhoneList list;
    BytesSource source(data);
    int error = 0;
    try {
        readPhoneList(list, source);
    } catch (const RuntimeError &e) {
        error = e.number;
    }
    FUZZ_CHECK(error == 0 || error == ErrorNumber::INPUT_PAST_END);
    FUZZ_CHECK(source.position() <= LIST_READ_LIMIT);

    const auto [fields, fieldBytes] = firstFields(data);
    FUZZ_CHECK((error == 0) == (fields.size() == FIELD_COUNT));
    FUZZ_CHECK(source.position() == fieldBytes); // nothing after the 32nd field is taken
    for (std::size_t i = 0; i < FIELD_COUNT; ++i) {
        const PhoneEntry &e = list.entry(static_cast<int>(i / 4) + 1);
        const std::string *values[] = {&e.location, &e.phoneNumber, &e.dialMode, &e.prefix800};
        const std::string &value = *values[i % 4];
        FUZZ_CHECK(value.size() <= MAX_VALUE_LENGTH);
        FUZZ_CHECK(value == (i < fields.size() ? fields[i] : std::string()));
    }
    for (int k = 1; k <= ENTRY_COUNT; ++k) {
        const bool loaded = fields.size() >= static_cast<std::size_t>(4 * k);
        FUZZ_CHECK(list.menuLine(k).size() == (loaded ? menuLineLength(list.entry(k)) : 0));
    }
    return 0;
}
