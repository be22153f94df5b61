// One table of damaged streams, for every kind of damage, used by the codec, the library
// and the command-line tests alike: each must report the same kind and the same words.
#pragma once

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "codec/packed_stream.h"
#include "support/stream_builder.h"

namespace norvak::test {

struct DamagedStream {
    std::string name;  // a test-name-safe word
    std::vector<std::uint8_t> stream;
    ExpandStatus status;
    std::uint64_t content_size;  // what the header announces
    std::string reason;          // the words a user reads, without a full stop
};

// Literal 'a', then a copy of distance 1 whose length fields of widths 2 to 31 are all ones,
// then `trailing` zero bits, so the stream does not simply end after the code.
inline std::vector<std::uint8_t> endless_length_code(std::int32_t n, unsigned trailing) {
    StreamBuilder builder;
    builder.literal('a').bits(1, 1).bits(0, 3).bits(0, 1);
    for (unsigned width = 2; width <= 31; ++width) builder.bits((std::uint64_t{1} << width) - 1, width);
    builder.bits(0, trailing);
    return builder.stream(n);
}

inline std::vector<std::uint8_t> with_header(std::uint32_t n, const std::vector<std::uint8_t>& body) {
    std::vector<std::uint8_t> stream(4 + body.size());
    for (int i = 0; i < 4; ++i) stream[i] = static_cast<std::uint8_t>(n >> (8 * i));
    std::copy(body.begin(), body.end(), stream.begin() + 4);
    return stream;
}

inline void PrintTo(const DamagedStream& damaged, std::ostream* os) { *os << damaged.name; }

inline std::vector<DamagedStream> damaged_streams() {
    const std::string short_header = "it is shorter than 4 bytes";
    const std::string before_start = "a copy reaches before the start of the content";
    const std::string endless = "a copy length runs past the longest length code";
    return {
        {"NoBytes", {}, ExpandStatus::missing_header, 0, short_header},
        {"ThreeBytes", {0x05, 0x00, 0x00}, ExpandStatus::missing_header, 0, short_header},
        {"CopyAsFirstToken", StreamBuilder().copy(1, 4).stream(4), ExpandStatus::copy_before_start, 4, before_start},
        {"CopyOneByteTooFar", StreamBuilder().literals(bytes_of("abc")).copy(4, 2).stream(5),
         ExpandStatus::copy_before_start, 5, before_start},
        {"FarthestCopyAfter509Bytes",
         StreamBuilder().literals(std::vector<std::uint8_t>(509, 1)).copy(510, 2).stream(511),
         ExpandStatus::copy_before_start, 511, before_start},
        {"HeaderOnly", with_header(16, {}), ExpandStatus::truncated, 16, "it ends before all 16 bytes are decoded"},
        {"TooFewLiterals", StreamBuilder().literals(bytes_of("ab")).stream(5), ExpandStatus::truncated, 5,
         "it ends before all 5 bytes are decoded"},
        {"CopyShortOfTheContent", StreamBuilder().literal('x').copy(1, 5).stream(100), ExpandStatus::truncated, 100,
         "it ends before all 100 bytes are decoded"},
        {"BodyEndsEarly", StreamBuilder().literals(bytes_of("abc")).stream(1000), ExpandStatus::truncated, 1000,
         "it ends before all 1000 bytes are decoded"},
        {"LengthCodeNeverEnds", endless_length_code(100, 0), ExpandStatus::length_code_too_long, 100, endless},
        {"LengthCodeNeverEndsBeforeMoreBits", endless_length_code(1000, 8), ExpandStatus::length_code_too_long, 1000,
         endless},
        {"StoredBytesMissing", with_header(static_cast<std::uint32_t>(-10), bytes_of("abc")),
         ExpandStatus::stored_truncated, 10, "it holds fewer than the 10 stored bytes its header gives"},
        {"EmptyWithData", with_header(0, {0, 0, 0, 0, 'P'}), ExpandStatus::data_after_empty, 0,
         "its size is 0 but more data follows"},
        {"StoredTwoGiBMissing", with_header(0x80000000u, {1, 2, 3}), ExpandStatus::stored_truncated,
         std::uint64_t{1} << 31, "it holds fewer than the 2147483648 stored bytes its header gives"},
    };
}

}  // namespace norvak::test
