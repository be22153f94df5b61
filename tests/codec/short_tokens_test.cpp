// Streams of short tokens, as Pack writes them for a save's fields: single literals and
// copies of 2 to 4 bytes of every distance class in random turn, with now and then a longer
// or self-overlapping copy. expand_stream decodes these in a loop of its own; it must give
// what the reference decoder gives, however the stream and the room end.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "codec/expand_kernels.h"
#include "codec/packed_stream.h"
#include "support/expand_checks.h"
#include "support/expand_kernel_fixture.h"
#include "support/format_rules.h"
#include "support/reference_expander.h"
#include "support/stream_builder.h"

namespace norvak {
namespace {

using test::StreamBuilder;

// 600 literals, then `tokens` short tokens and some others. Returns the content size.
std::uint64_t build_short_tokens(StreamBuilder& builder, std::mt19937_64& rng, std::size_t tokens) {
    std::uint64_t produced = 0;
    for (; produced < 600; ++produced) builder.literal(static_cast<std::uint8_t>(rng()));
    for (std::size_t t = 0; t < tokens; ++t) {
        const unsigned pick = static_cast<unsigned>(rng() % 100);
        if (pick < 45) {
            builder.literal(static_cast<std::uint8_t>(rng() % 4 == 0 ? 0 : rng()));
            ++produced;
        } else if (pick < 92) {
            const unsigned cls = static_cast<unsigned>(rng() % kDistanceClassCount);
            const unsigned field = static_cast<unsigned>(rng() % (2u << cls));
            const std::uint64_t length = kMinCopyLength + rng() % 3;
            builder.copy_in_class(cls, field, length);
            produced += length;
        } else if (pick < 97) {
            const std::uint64_t length = kMinCopyLength + rng() % 40;
            builder.copy(1 + static_cast<unsigned>(rng() % kMaxDistance), length);
            produced += length;
        } else {
            const std::uint64_t length = 2 + rng() % 6;  // overlapping: a period to repeat
            builder.copy(1 + static_cast<unsigned>(rng() % (length - 1)), length);
            produced += length;
        }
    }
    return produced;
}

struct Case {
    std::vector<std::uint8_t> stream;
    std::size_t capacity;
};

void expect_as_reference(const Case& c) {
    const test::ReferenceExpansion expected = test::reference_expand(c.stream, c.capacity);
    const auto actual = test::expand_guarded(c.stream, c.capacity);
    ASSERT_EQ(actual.result.status, expected.status);
    ASSERT_TRUE(actual.guard_intact);
    if (expected.status == ExpandStatus::ok || expected.status == ExpandStatus::output_too_small) {
        ASSERT_TRUE(std::equal(expected.content.begin(), expected.content.end(), actual.output.begin()));
    }
}

class ShortTokens : public test::OnEachExpandKernel {};

INSTANTIATE_TEST_SUITE_P(EachKernel, ShortTokens, test::every_expand_kernel(), test::expand_kernel_name);

// Whole streams, each ended by a last copy that overshoots the content or not.
TEST_P(ShortTokens, DecodeAsTheReferenceDoes) {
    std::mt19937_64 rng(28);
    for (int round = 0; round < 40; ++round) {
        StreamBuilder builder;
        const std::uint64_t produced = build_short_tokens(builder, rng, 2000 + rng() % 3000);
        const auto n = static_cast<std::int32_t>(round % 4 == 0 ? produced - rng() % 2 : produced);
        SCOPED_TRACE(testing::Message() << "round " << round);
        expect_as_reference({builder.stream(n), static_cast<std::size_t>(n)});
    }
}

// The content, the room and the stream ending at each place near the end: the loop must
// stop at its margins and leave the rest, checked, to the other loops.
TEST_P(ShortTokens, EveryEndNearTheMarginsAsTheReference) {
    std::mt19937_64 rng(2028);
    StreamBuilder builder;
    const std::uint64_t produced = build_short_tokens(builder, rng, 3000);
    const std::vector<std::uint8_t> whole = builder.stream(static_cast<std::int32_t>(produced));
    for (std::uint64_t cut = 0; cut < 80; ++cut) {
        SCOPED_TRACE(testing::Message() << "cut " << cut);
        const auto n = static_cast<std::int32_t>(produced - cut);
        expect_as_reference({builder.stream(n), static_cast<std::size_t>(n)});                 // content ends early
        expect_as_reference({whole, static_cast<std::size_t>(produced - cut)});                // room ends early
        expect_as_reference({{whole.begin(), whole.end() - static_cast<std::ptrdiff_t>(cut)},  // stream ends early
                             static_cast<std::size_t>(produced)});
    }
}

// Streams that keep to short tokens up to their end, so that the short-token loop meets the
// end of the output itself: 600 literals, then copies of 2 to 4 bytes (none overlapping
// itself) of every distance class, with or without single literals among them. Each output
// size over the last 600 bytes must stop the loop at its margins: too small, or the whole
// content where it fits, and nothing written past the output.
TEST_P(ShortTokens, EveryOutputSizeNearTheEndIsKeptTo) {
    struct Kind {
        const char* name;
        unsigned shortest_copy;
        unsigned literal_percent;
    };
    const Kind kinds[] = {
        {"copies of 4 bytes", 4, 0},  // the most content a group can add
        {"copies of 2 to 4 bytes", 2, 0},
        {"copies and single literals", 2, 40},
    };
    constexpr unsigned kLongestShortCopy = 4;
    constexpr std::size_t kSwept = 600;
    const auto farthest = [](unsigned cls) { return test::class_base(cls) + (2u << cls); };  // a class's last distance
    std::mt19937_64 rng(37);
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        StreamBuilder builder;
        std::vector<std::uint8_t> content;
        while (content.size() < 600) {
            content.push_back(static_cast<std::uint8_t>(rng()));
            builder.literal(content.back());
        }
        while (content.size() < 600 + 4 * kSwept) {
            if (rng() % 100 < kind.literal_percent) {
                content.push_back(static_cast<std::uint8_t>(rng()));
                builder.literal(content.back());
                continue;
            }
            const auto length =
                static_cast<unsigned>(kind.shortest_copy + rng() % (kLongestShortCopy - kind.shortest_copy + 1));
            // A class at random, then a distance in it that the copy does not overlap.
            unsigned cls = 0;
            do cls = static_cast<unsigned>(rng() % kDistanceClassCount);
            while (farthest(cls) < length);
            const unsigned nearest = std::max(length, test::class_base(cls) + 1);
            const unsigned distance = nearest + static_cast<unsigned>(rng() % (farthest(cls) - nearest + 1));
            builder.copy(distance, length);
            test::append_copy(content, distance, length);
        }
        const std::size_t n = content.size();
        const std::vector<std::uint8_t> stream = builder.stream(static_cast<std::int32_t>(n));
        for (std::size_t capacity = n - kSwept; capacity <= n; ++capacity) {
            SCOPED_TRACE(testing::Message() << "output of " << capacity << " bytes, content of " << n);
            const auto expanded = test::expand_guarded(stream, capacity);
            ASSERT_EQ(expanded.result.status, capacity < n ? ExpandStatus::output_too_small : ExpandStatus::ok);
            ASSERT_TRUE(expanded.guard_intact);
            ASSERT_TRUE(std::equal(expanded.output.begin(), expanded.output.end(), content.begin()));
        }
    }
}

// Bits flipped all through a stream of short tokens: a copy then reads its class, distance
// or length from other bits, or reaches before the start, and each must come out the same.
TEST_P(ShortTokens, DamagedStreamsAsTheReference) {
    std::mt19937_64 rng(82);
    StreamBuilder builder;
    const std::uint64_t produced = build_short_tokens(builder, rng, 1500);
    const std::vector<std::uint8_t> whole = builder.stream(static_cast<std::int32_t>(produced));
    for (std::size_t bit = 8 * kSizeHeaderBytes; bit < 8 * whole.size(); bit += 1 + rng() % 13) {
        std::vector<std::uint8_t> damaged = whole;
        damaged[bit / 8] ^= static_cast<std::uint8_t>(1u << (bit % 8));
        SCOPED_TRACE(testing::Message() << "bit " << bit);
        expect_as_reference({damaged, static_cast<std::size_t>(produced)});
    }
}

}  // namespace
}  // namespace norvak
