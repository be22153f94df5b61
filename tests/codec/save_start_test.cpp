// The look at a file's start: it tells files that are no save at all from their first
// bytes and size, and never a file that a decode of the whole would accept.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "codec/packed_stream.h"
#include "support/contents.h"
#include "support/damaged_streams.h"
#include "support/stream_builder.h"
#include "support/valid_streams.h"

namespace norvak {
namespace {

using test::Bytes;
using test::bytes_of;
using test::StreamBuilder;
using test::with_header;

// The status a decode of the whole file gives, with room for any content it announces.
ExpandStatus decoded(const Bytes& file) {
    const std::uint64_t size = announced_content_size(file).value_or(0);
    Bytes content(static_cast<std::size_t>(std::min<std::uint64_t>(size, 1 << 24)));
    return expand_stream(file, content).status;
}

// The look at the first bytes of a file of `file_size` bytes, given only as many as it reads.
ExpandStatus look(const Bytes& start, std::uint64_t file_size) {
    const std::size_t read = static_cast<std::size_t>(std::min<std::uint64_t>(start.size(), kStartLookBytes));
    return damage_at_start(std::span(start).first(read), file_size);
}
ExpandStatus looked(const Bytes& file) { return look(file, file.size()); }

Bytes joined(Bytes start, const Bytes& rest) {
    start.insert(start.end(), rest.begin(), rest.end());
    return start;
}

struct Case {
    std::string what;
    Bytes start;
    std::uint64_t file_size;
    ExpandStatus verdict;
};

TEST(SaveStart, TellsFilesThatAreNoSaveFromTheirStartAndSize) {
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 'I', 'H', 'D', 'R'};
    const Bytes jpeg = {0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F'};
    const Bytes movie = {0, 0, 0, 0x18, 'f', 't', 'y', 'p', 'm', 'p', '4', '2', 0, 0, 0, 0, 'i', 's', 'o', 'm'};
    const Bytes text = bytes_of("Hello, this is a plain text file and no save at all.\n");
    const Bytes truncated_save = StreamBuilder().literals(bytes_of("abc")).stream(1000);
    // Damage past the first 510 bytes of content is no longer the start's to tell.
    StreamBuilder late;
    late.literals(Bytes(600, 7)).bits(1, 1).bits(0, 3).bits(0, 1);
    for (unsigned width = 2; width <= 31; ++width) late.bits((std::uint64_t{1} << width) - 1, width);
    const Bytes late_damage = late.stream(700);
    const std::vector<Case> cases = {
        {"an empty file", {}, 0, ExpandStatus::missing_header},
        {"three bytes", {1, 0, 0}, 3, ExpandStatus::missing_header},
        {"a size of 0 and a padding word", {0, 0, 0, 0, 1, 2, 3, 4}, 8, ExpandStatus::ok},
        {"a size of 0 and more", {0, 0, 0, 0, 1, 2, 3, 4, 5}, 9, ExpandStatus::data_after_empty},
        {"3 GiB of zeros", Bytes(kStartLookBytes, 0), std::uint64_t{3} << 30, ExpandStatus::data_after_empty},
        {"five stored bytes", with_header(static_cast<std::uint32_t>(-5), {1, 2, 3, 4, 5}), 9, ExpandStatus::ok},
        {"four of five stored bytes", with_header(static_cast<std::uint32_t>(-5), {1, 2, 3, 4}), 8,
         ExpandStatus::stored_truncated},
        {"a JPEG photo", jpeg, 100000, ExpandStatus::stored_truncated},
        {"a PNG image", png, 20000, ExpandStatus::copy_before_start},
        {"a text", text, text.size(), ExpandStatus::copy_before_start},
        {"a movie of 1 GiB", movie, std::uint64_t{1} << 30, ExpandStatus::copy_before_start},
        {"a copy as the first token", StreamBuilder().copy(1, 4).stream(4), 8, ExpandStatus::copy_before_start},
        {"the farthest copy one byte too early", StreamBuilder().literals(Bytes(509, 1)).copy(510, 2).stream(511), 600,
         ExpandStatus::copy_before_start},
        {"a length code that never ends", test::endless_length_code(100, 0), 100, ExpandStatus::length_code_too_long},
        // These look like saves; what is wrong with them is found by the decode.
        {"a save cut short", truncated_save, truncated_save.size(), ExpandStatus::ok},
        {"a save cut short, read in part", truncated_save, 1 << 20, ExpandStatus::ok},
        {"damage after the start", late_damage, late_damage.size(), ExpandStatus::ok},
        {"a start too short to read its header", {0x89, 'P'}, 20000, ExpandStatus::ok},
    };
    for (const Case& c : cases) EXPECT_EQ(look(c.start, c.file_size), c.verdict) << c.what;
    EXPECT_EQ(decoded(late_damage), ExpandStatus::length_code_too_long);
}

TEST(SaveStart, NeverRefusesAFileThatDecodesAndAgreesWithTheDecode) {
    for (const faults::ValidStream& valid : faults::valid_streams()) {
        EXPECT_EQ(looked(valid.stream), ExpandStatus::ok) << valid.name;
        // Whatever follows a stream that ends is never read by a decode.
        if (announced_content_size(valid.stream).value_or(0) > 0) {
            EXPECT_EQ(looked(joined(valid.stream, Bytes(5000, 0xff))), ExpandStatus::ok) << valid.name;
        }
    }
    for (const test::DamagedStream& damaged : test::damaged_streams()) {
        const ExpandStatus verdict = looked(damaged.stream);
        if (verdict != ExpandStatus::ok) {
            EXPECT_EQ(verdict, damaged.status) << damaged.name;
        }
    }
    // Plain files of every shape: what the look refuses, the decode refuses the same way,
    // and the look refuses nearly all of them.
    std::mt19937 random(36);
    const std::vector<Bytes> shapes = {test::text_like(3000), test::save_like(3000), test::noise(3000),
                                       test::save_fields(3000), test::records(40, 3)};
    unsigned refused = 0, files = 0;
    for (unsigned i = 0; i < 400; ++i) {
        const Bytes& shape = shapes[i % shapes.size()];
        const std::size_t from = random() % (shape.size() - 16);
        Bytes file(shape.begin() + static_cast<std::ptrdiff_t>(from), shape.end());
        if (i % 3 == 0) file = test::random_bytes(random, 1 + random() % 2000);
        const ExpandStatus verdict = looked(file);
        ++files;
        if (verdict == ExpandStatus::ok) continue;
        ++refused;
        EXPECT_EQ(verdict, decoded(file)) << i;
    }
    EXPECT_GE(refused, files * 95 / 100);
}

}  // namespace
}  // namespace norvak
