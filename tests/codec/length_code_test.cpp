// The length code's groups, reading and writing against the plain definition: fields of
// width 2, 3, 4, ... added to 2 while a field is all ones.
#include <gtest/gtest.h>

#include <bit>
#include <cstdint>
#include <utility>
#include <vector>

#include "codec/length_code.h"
#include "support/format_rules.h"

namespace norvak {
namespace {

using Field = std::pair<std::uint32_t, unsigned>;  // value, width

// The fields by the tests' own plain rules.
std::vector<Field> plain_fields(std::uint64_t length) {
    std::vector<Field> fields;
    test::for_each_length_field(length, [&fields](std::uint64_t value, unsigned width) {
        fields.emplace_back(static_cast<std::uint32_t>(value), width);
    });
    return fields;
}

// Lengths at and around every group edge, up to the longest content.
std::vector<std::uint64_t> edge_lengths() {
    std::vector<std::uint64_t> lengths;
    for (std::uint64_t length = 2; length <= 300; ++length) lengths.push_back(length);
    for (const LengthGroup& group : kLengthGroups)
        for (std::uint64_t length : {group.first, group.first + 1, group.last - 1, group.last})
            if (length >= 2 && length <= 0x7fffffff) lengths.push_back(length);
    return lengths;
}

TEST(LengthCode, GroupsHoldTheLengthsOfOneFieldCount) {
    EXPECT_EQ(kLengthGroups[0].first, 2u);
    EXPECT_EQ(kLengthGroups[0].last, 4u);
    EXPECT_EQ(kLengthGroups[1].first, 5u);
    EXPECT_EQ(kLengthGroups[1].last, 11u);
    EXPECT_EQ(kLengthGroups[2].first, 12u);
    EXPECT_EQ(kLengthGroups[2].last, 26u);
    EXPECT_GT(kLengthGroups.back().last, std::uint64_t{0x7fffffff});
    for (std::uint64_t length : edge_lengths()) {
        const std::vector<Field> fields = plain_fields(length);
        const unsigned g = length_group(length);
        ASSERT_EQ(g + 1, fields.size()) << length;
        ASSERT_GE(length, kLengthGroups[g].first);
        ASSERT_LE(length, kLengthGroups[g].last);
        unsigned bits = 0;
        for (const Field& field : fields) bits += field.second;
        ASSERT_EQ(kLengthGroups[g].code_bits, bits) << length;
        ASSERT_EQ(length_before_last_field(g), kLengthGroups[g].first) << length;
    }
}

TEST(LengthCode, WritesAndReadsThePlainFields) {
    for (std::uint64_t length : edge_lengths()) {
        std::vector<Field> written;
        write_length_code(length, [&](std::uint32_t value, unsigned width) { written.emplace_back(value, width); });
        ASSERT_EQ(written, plain_fields(length)) << length;

        std::size_t next = 0;
        bool too_long = true;
        const std::uint64_t read = read_length_code(
            [&](unsigned width, std::uint32_t& value) {
                if (next == written.size() || written[next].second != width) return false;
                value = written[next++].first;
                return true;
            },
            too_long);
        ASSERT_EQ(read, length);
        ASSERT_FALSE(too_long);
        ASSERT_EQ(next, written.size());

        // As one value, where the code fits in 32 bits; and the run of ones at its start
        // gives the group.
        const unsigned g = length_group(length);
        if (kLengthGroups[g].code_bits > 32) continue;
        std::uint64_t joined = 0;
        unsigned at = 0;
        for (const Field& field : written) {
            joined |= std::uint64_t{field.first} << at;
            at += field.second;
        }
        ASSERT_EQ(length_code_value(length, g), joined) << length;
        ASSERT_EQ(kLengthGroupByOnesRun[static_cast<unsigned>(std::countr_one(joined))], g) << length;
        ASSERT_EQ(length_field_start(g + 1), kLengthGroups[g].code_bits) << length;
    }
}

TEST(LengthCode, ReadingStopsAtTheEndOrPastTheWidestField) {
    bool too_long = false;
    unsigned widest = 0;
    unsigned read_bits = 0;
    const auto all_ones = [&](unsigned width, std::uint32_t& value) {
        widest = width;
        read_bits += width;
        value = kLengthFieldMasks[width];
        return true;
    };
    EXPECT_EQ(read_length_code(all_ones, too_long), 0u);
    EXPECT_TRUE(too_long);
    EXPECT_EQ(widest, kMaxLengthFieldBits);
    // A reader gives up after the fields of 2 to 31 bits, 495 bits in all: the longest code.
    EXPECT_EQ(read_bits, 495u);
    EXPECT_EQ(kLongestLengthCodeBits, read_bits);

    unsigned calls = 0;
    const auto ends_after_two = [&](unsigned width, std::uint32_t& value) {
        value = kLengthFieldMasks[width];
        return ++calls <= 2;
    };
    EXPECT_EQ(read_length_code(ends_after_two, too_long), 0u);
    EXPECT_FALSE(too_long);
}

}  // namespace
}  // namespace norvak
