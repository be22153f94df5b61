// pack_stream must write a valid stream of exactly the smallest size the format allows.
// The optimum is checked against a plain exhaustive search (every distance, every length);
// validity against the bit-by-bit reference decoder, with no slack after the content, and
// against expand_stream with an output of exactly the content's size.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <limits>
#include <random>
#include <span>
#include <string>
#include <vector>

#include "codec/pack/packer.h"
#include "codec/pack/steps.h"
#include "codec/packed_stream.h"
#include "platform/threads.h"
#include "support/contents.h"
#include "support/exhaustive_optimum.h"
#include "support/expand_checks.h"
#include "support/plain_memory.h"
#include "support/reference_expander.h"

namespace norvak {
namespace {

using Bytes = std::vector<std::uint8_t>;
using test::long_repeats;
using test::mixed_pieces;
using test::random_bytes;
using test::records;
using test::repeated;
using test::text;

// ---------------------------------------------------------------------------------------
// Every check on: the reference decoder, and what a smallest stream must be besides

struct ReadResult {
    Bytes content;
    std::uint64_t token_bits = 0;
    std::string error;  // empty when the stream is well formed
};

ReadResult read_stream(const Bytes& stream) {
    ReadResult result;
    const test::ReferenceExpansion read = test::reference_expand(stream, announced_content_size(stream).value_or(0));
    result.content = read.content;
    result.token_bits = read.token_bits;
    if (read.status == ExpandStatus::missing_header) {
        result.error = "no header";
    } else if (read.stored) {
        result.error = "stored mode";
    } else if ((stream.size() - 4) % 4 != 0) {
        result.error = "body is not whole words";
    } else if (read.status == ExpandStatus::length_code_too_long) {
        result.error = "length code too long";
    } else if (read.status == ExpandStatus::copy_before_start) {
        result.error = "copy before the start";
    } else if (read.surplus != 0) {
        result.error = "copy past the end";
    } else if (read.status != ExpandStatus::ok) {
        result.error = "stream ends early";
    } else if (stream.size() - 4 != 4 * ((read.token_bits + 31) / 32)) {
        result.error = "body is not the fewest words";
    }
    if (!result.error.empty()) return result;
    for (std::uint64_t at = read.token_bits; at < (stream.size() - 4) * 8; ++at)
        if ((stream[4 + at / 8] >> (at % 8)) & 1u) result.error = "nonzero bits after the last token";
    return result;
}

// ---------------------------------------------------------------------------------------
// Content shapes

// Runs of one byte exactly one past the edges of the length groups, between random bytes.
Bytes runs_at_group_edges() {
    Bytes out;
    std::mt19937 random(7);
    for (std::size_t run : {2, 3, 4, 5, 6, 11, 12, 13, 26, 27, 28, 57, 58, 59, 120, 121, 122, 247, 248}) {
        for (int i = 0; i < 3; ++i) out.push_back(static_cast<std::uint8_t>(random()));
        out.insert(out.end(), run + 1, static_cast<std::uint8_t>(0x40 + run % 50));
    }
    return out;
}

// A block repeated 511 and 512 bytes later (out of reach) and 510 bytes later (just in reach).
Bytes repeats_at_window_edge() {
    const Bytes block = random_bytes(40, 11);
    Bytes out = block;
    for (std::size_t gap : {511 - 40, 512 - 40, 510 - 40}) {
        const Bytes filler = random_bytes(gap, static_cast<unsigned>(gap));
        out.insert(out.end(), filler.begin(), filler.end());
        out.insert(out.end(), block.begin(), block.end());
    }
    return out;
}

// Runs of one byte, each followed by one of a few short tails, so that a run often follows a
// shorter one with the same tail: the shorter run matches longest only deep inside the longer
// one, at exactly the length left. Each run's tail is one of three, the gaps random.
Bytes runs_with_shared_tails() {
    Bytes out;
    std::mt19937 random(17);
    for (std::size_t run : {4, 5, 7, 9, 12, 3, 14, 6, 20, 8, 31, 11, 45, 27, 60, 5, 90, 13, 33, 4, 70}) {
        out.insert(out.end(), run, 0);
        const std::uint8_t tail[] = {'t', static_cast<std::uint8_t>('a' + random() % 3), 'q', 'z'};
        out.insert(out.end(), std::begin(tail), std::end(tail));
        for (unsigned i = random() % 3; i > 0; --i) out.push_back(static_cast<std::uint8_t>(1 + random() % 4));
    }
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

struct Shape {
    const char* name;
    Bytes content;
};

std::vector<Shape> shapes() {
    return {
        {"text", text(900, 1)},
        {"zeros", Bytes(700, 0)},
        {"alternating", repeated(600, {0xAB, 0x00})},
        {"period_three", repeated(500, {1, 2, 3})},
        {"random", random_bytes(1000, 2)},
        {"two_letters", random_bytes(800, 3, 2)},
        {"four_letters", random_bytes(800, 4, 4)},
        {"records", records(30, 5)},
        {"runs_at_group_edges", runs_at_group_edges()},
        {"repeats_at_window_edge", repeats_at_window_edge()},
        {"zeros_between_text", concat({text(200, 6), Bytes(300, 0), text(100, 7), Bytes(299, 0), text(50, 8)})},
        {"long_run_then_tail", concat({Bytes(600, 'z'), text(30, 9)})},
        {"runs_with_shared_tails", runs_with_shared_tails()},
        {"runs_to_the_end", concat({Bytes(7, 0), text(40, 10), Bytes(30, 0), {'x'}, Bytes(25, 0)})},
    };
}

// Valid for both readers, and exactly the content comes back.
void expect_round_trip(const Bytes& content, const Bytes& stream) {
    const ReadResult read = read_stream(stream);
    ASSERT_EQ(read.error, "");
    ASSERT_TRUE(read.content == content);
    const test::Expanded expanded = test::expand_exact(stream);
    ASSERT_EQ(expanded.result.status, ExpandStatus::ok);
    ASSERT_TRUE(expanded.guard_intact);
    ASSERT_TRUE(expanded.output == content);
}

void expect_optimal_and_valid(const Bytes& content) {
    const Bytes stream = pack_stream(content);
    ASSERT_NO_FATAL_FAILURE(expect_round_trip(content, stream));
    const ReadResult read = read_stream(stream);
    EXPECT_EQ(read.token_bits, test::optimal_token_bits(content));
    EXPECT_LE(stream.size(), literal_stream_size(content.size()));
}

TEST(PackStream, ReachesTheExhaustiveOptimumOnEveryShape) {
    for (const Shape& shape : shapes()) {
        SCOPED_TRACE(shape.name);
        expect_optimal_and_valid(shape.content);
    }
}

TEST(PackStream, ReachesTheOptimumOnManyMixedInputs) {
    struct Case {
        int rounds;
        std::size_t largest;
        std::size_t longest_piece;
    };
    // Short pieces stress the near lengths, long ones the far length groups and expiry.
    for (const Case c : {Case{200, 400, 30}, Case{25, 1500, 400}}) {
        std::mt19937 random(static_cast<unsigned>(99 + c.largest));
        for (int round = 0; round < c.rounds; ++round) {
            const Bytes content = mixed_pieces(random, 1 + random() % c.largest, c.longest_piece);
            SCOPED_TRACE(testing::Message() << "largest " << c.largest << " round " << round);
            expect_optimal_and_valid(content);
            if (HasFatalFailure() || HasNonfatalFailure()) return;
        }
    }
}

TEST(PackStream, ReachesTheOptimumOnEveryShortTwoLetterInput) {
    for (unsigned length = 0; length <= 10; ++length) {
        for (unsigned bits = 0; bits < (1u << length); ++bits) {
            Bytes content(length);
            for (unsigned i = 0; i < length; ++i) content[i] = (bits >> i) & 1u ? 'b' : 'a';
            SCOPED_TRACE(std::string(content.begin(), content.end()));
            expect_optimal_and_valid(content);
        }
    }
}

// Where the optimum is unique, the stream is known byte for byte.
TEST(PackStream, WritesKnownStreams) {
    struct Case {
        const char* name;
        Bytes content;
        Bytes stream;
    };
    const Case cases[] = {
        {"empty", {}, {0x00, 0x00, 0x00, 0x00}},
        {"no repeat", {'a', 'b', 'c'}, {0x03, 0x00, 0x00, 0x00, 0xc2, 0x88, 0x19, 0x03}},
        {"eleven A", Bytes(11, 'A'), {0x0b, 0x00, 0x00, 0x00, 0x82, 0xc2, 0x05, 0x00}},
        {"one byte", {0xff}, {0x01, 0x00, 0x00, 0x00, 0xfe, 0x01, 0x00, 0x00}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(pack_stream(c.content), c.stream);
    }
}

// Where several parses are smallest the packer picks one by its ties (the cheaper class, the
// shorter copy, a literal before a copy of the same cost), and its bytes must not move: a
// save packed again comes out as it was. Each stream is known by its size and digest.
TEST(PackStream, KeepsItsChoiceAmongSmallestStreams) {
    auto digest = [](const Bytes& bytes) {
        std::uint64_t hash = 0xcbf29ce484222325u;  // FNV-1a
        for (const std::uint8_t byte : bytes) hash = (hash ^ byte) * 0x100000001b3u;
        return hash;
    };
    std::mt19937 random(33);
    struct Case {
        const char* name;
        Bytes content;
        std::size_t size;
        std::uint64_t digest;
    };
    const Case cases[] = {
        {"save-like", test::save_like(200000), 64456, 0x30861a1c0694a154},
        {"tile map among records", test::grid_like(200000), 49376, 0x035b1f21a120aa26},
        {"text", test::text_like(100000), 34232, 0xe8117e545e3fa045},
        {"fields", test::save_fields(100000), 67140, 0x5fcc214872d92911},
        {"records", records(3000, 46), 19888, 0xf4ec23a97c156cf3},
        {"mixed pieces", mixed_pieces(random, 80000, 300), 4132, 0xd3d7cc79eeed0aca},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = pack_stream(c.content);
        EXPECT_EQ(stream.size(), c.size);
        EXPECT_EQ(digest(stream), c.digest) << std::hex << "0x" << digest(stream);
    }
}

// One stretch of 419 bytes, runs of one byte among them, repeated to the end: every run
// inside the repeat matches all the way on.
Bytes periodic_with_runs(std::size_t size, std::size_t period) {
    Bytes content = random_bytes(period, 15);
    for (std::size_t i = 0; i + 8 < period; i += 37)
        std::fill_n(content.begin() + static_cast<std::ptrdiff_t>(i), 6, content[i]);
    while (content.size() < size) content.push_back(content[content.size() - period]);
    return content;
}

// A megabyte of zeros takes the header and seven words: one literal and one copy of
// distance 1 for all the rest need 223 bits, and no parse fits in 192.
TEST(PackStream, LongRunIsTheExactOptimum) {
    const Bytes content(1u << 20, 0);
    const Bytes stream = pack_stream(content);
    EXPECT_EQ(stream.size(), 32u);
    expect_round_trip(content, stream);
}

// Large inputs: long copies and many records, checked for validity and size.
TEST(PackStream, PacksLargeInputsValidly) {
    struct Case {
        const char* name;
        Bytes content;
        std::size_t most_bytes;  // a bound any sensible parse stays under
    };
    const Case cases[] = {
        {"long copies of several distances", long_repeats(15), 2048},
        {"records", records(20000, 12), literal_stream_size(20000 * 32) / 3},
        {"random", random_bytes(100000, 13), literal_stream_size(100000)},
        {"text", text(200000, 14), literal_stream_size(200000) / 2},
        {"a long repeat at distance 419 holding runs", periodic_with_runs(300000, 419), literal_stream_size(419) + 32},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes stream = pack_stream(c.content);
        expect_round_trip(c.content, stream);
        EXPECT_LE(stream.size(), c.most_bytes);
    }
}

// ---------------------------------------------------------------------------------------
// The parse in segments: the very same stream as the sweep from the start, however the content
// is cut, whether a segment's sweep hands over early or never (then the sweep from the start
// parses that segment again), on the calling thread or side by side; and so is the stream
// written in stretches of the path, each beginning mid-word.

using test::kPlainMemory;

TEST(PackInSegments, WritesTheSameStreamAsOneRun) {
    std::mt19937 random(31);
    struct Case {
        const char* name;
        Bytes content;
    };
    const Case cases[] = {
        {"text", text(120000, 41)},
        {"records", records(5000, 42)},
        {"random", random_bytes(40000, 43)},
        {"mixed pieces", mixed_pieces(random, 90000, 400)},
        {"long copies of several distances", long_repeats(44)},
        {"zeros", Bytes(70000, 0)},
        {"a long repeat at distance 419 holding runs", periodic_with_runs(60000, 419)},
        {"runs with shared tails, again and again", repeated(50000, runs_with_shared_tails())},
        {"two bytes", {'a', 'b'}},
        {"empty", {}},
    };
    const PackThreads side_by_side{4, platform::run_side_by_side};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const Bytes one_run = pack_stream(c.content);
        expect_round_trip(c.content, one_run);
        // Cut anywhere, or only where no match runs on (so long runs stay whole); the path
        // written in stretches of a single step and up.
        for (const pack::SegmentPlan plan :
             {pack::SegmentPlan{2, 0, 1, 0, 1}, pack::SegmentPlan{3, 0, 64, 0, 100}, pack::SegmentPlan{7, 0, 1, 0, 7},
              pack::SegmentPlan{2, 0, 64, 4096, 1 << 18}, pack::SegmentPlan{7, 0, 16, 1000, 50}}) {
            SCOPED_TRACE(testing::Message() << plan.count << " segments, first snapshot " << plan.first_snapshot
                                            << ", quiet " << plan.quiet << ", stretches of " << plan.stretch_steps);
            EXPECT_EQ(pack::pack_stream(c.content, kPlainMemory, pack::CostWidth::narrow, plan), one_run);
            EXPECT_EQ(pack::pack_stream(c.content, kPlainMemory, pack::CostWidth::narrow, plan, &side_by_side),
                      one_run);
        }
    }
}

// The wide cost sums hand over as the narrow ones do.
TEST(PackInSegments, WritesTheSameStreamWithWideCosts) {
    std::mt19937 random(32);
    for (const Bytes& content : {text(80000, 45), mixed_pieces(random, 60000, 400)}) {
        const Bytes one_run = pack::pack_stream(content, kPlainMemory, pack::CostWidth::wide);
        EXPECT_EQ(pack::pack_stream(content, kPlainMemory, pack::CostWidth::wide, pack::SegmentPlan{5, 0, 16, 0, 33}),
                  one_run);
    }
}

// The Pack command's way in: as many segments as the threads allow, each of 1 MiB at least
// (a smaller one spends its time warming up), and never more than 64. One more segment would
// break one of those rules.
TEST(PackInSegments, PlansAsManySegmentsAsThreadsAllowOfAMebibyteAtLeast) {
    constexpr std::uint64_t kMiB = 1 << 20;
    for (const std::uint64_t size : {std::uint64_t{0}, kMiB - 1, kMiB, kMiB + 1, 2 * kMiB - 1, 3 * kMiB, 32 * kMiB,
                                     64 * kMiB + 5, std::uint64_t{2} << 30}) {
        for (const unsigned threads : {0u, 1u, 2u, 3u, 8u, 1000u}) {
            SCOPED_TRACE(testing::Message() << size << " bytes, " << threads << " threads");
            const unsigned count = pack::plan_segments(size, threads).count;
            ASSERT_GE(count, 1u);
            EXPECT_LE(count, std::max(threads, 1u));
            EXPECT_LE(count, 64u);
            if (count > 1) {
                EXPECT_GE(size / count, kMiB);
            }
            const bool one_more_fits = count + 1 <= threads && size / (count + 1) >= kMiB && count + 1 <= 64;
            EXPECT_FALSE(one_more_fits) << count << " segments";
        }
    }
}

// The wide cost sums serve only contents of more than 477 million bytes; on small ones they
// must find a smallest stream too. Where several paths are smallest the two may differ: the
// narrow arrivals keep the smaller step on a tie, the wide ones the first offered.
TEST(CostWidth, WideSumsFindASmallestStreamToo) {
    EXPECT_EQ(pack::cost_width_for(1000), pack::CostWidth::narrow);
    EXPECT_EQ(pack::cost_width_for(477218588), pack::CostWidth::narrow);
    EXPECT_EQ(pack::cost_width_for(477218589), pack::CostWidth::wide);
    std::mt19937 random(9);
    std::vector<Bytes> all = test::small_contents();
    for (int round = 0; round < 10; ++round) all.push_back(test::mixed_content(random, 1 + random() % 800));
    for (const Bytes& content : all) {
        SCOPED_TRACE(testing::Message() << content.size() << " bytes");
        const Bytes narrow = pack::pack_stream(content, kPlainMemory, pack::CostWidth::narrow);
        ASSERT_EQ(narrow, pack_stream(content));
        const Bytes wide = pack::pack_stream(content, kPlainMemory, pack::CostWidth::wide);
        const test::ReferenceExpansion read = test::reference_expand(wide, content.size());
        ASSERT_EQ(read.status, ExpandStatus::ok);
        ASSERT_EQ(read.content, content);
        ASSERT_EQ(read.surplus, 0u);
        ASSERT_EQ(read.token_bits, test::reference_expand(narrow, content.size()).token_bits);
        if (content.size() <= 800) {
            ASSERT_EQ(read.token_bits, test::optimal_token_bits(content));
        }
        ASSERT_EQ(wide.size(), narrow.size());
    }
}

// The packer takes its one large table from the caller's memory, and gives it back.
TEST(PackMemory, TakesAndReturnsTheStepsThroughTheCaller) {
    static std::vector<std::size_t> taken;
    static std::vector<std::size_t> returned;
    taken.clear();
    returned.clear();
    const PackMemory counting{[](std::size_t bytes) {
                                  taken.push_back(bytes);
                                  return ::operator new(bytes);
                              },
                              [](void* memory, std::size_t bytes) noexcept {
                                  returned.push_back(bytes);
                                  ::operator delete(memory);
                              }};
    const Bytes content(5000, 'x');
    EXPECT_EQ(pack_stream(content, counting), pack_stream(content));
    EXPECT_EQ(taken, std::vector<std::size_t>{sizeof(pack::Step) * (content.size() + 1)});
    EXPECT_EQ(returned, taken);
}

}  // namespace
}  // namespace norvak
