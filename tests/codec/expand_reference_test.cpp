// Random token streams, well-formed and not, against the plain bit-by-bit decoder: the fast
// kernels of expand_stream must give the same status and bytes as one token at a time, and
// find the stream's end where it does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "codec/expand_kernels.h"
#include "codec/length_code.h"
#include "codec/packed_stream.h"
#include "support/expand_checks.h"
#include "support/reference_expander.h"
#include "support/stream_builder.h"

namespace norvak {
namespace {

using test::StreamBuilder;

// A copy length with `k` all-ones fields, anywhere in that group.
std::uint64_t random_length(std::mt19937_64& rng) {
    const unsigned pick = static_cast<unsigned>(rng() % 100);
    const unsigned k = pick < 55   ? 0
                       : pick < 80 ? 1
                       : pick < 97 ? 2 + static_cast<unsigned>(rng() % 5)
                                   : 7 + static_cast<unsigned>(rng() % 6);
    return kLengthGroups[k].first + rng() % kLengthFieldMasks[k + 2];
}

struct RandomCase {
    std::vector<std::uint8_t> stream;
    std::size_t capacity = 0;
};

// Mostly runs of literals and copies the way real data mixes them; now and then a bad
// distance, an endless length code, a header that disagrees with the tokens, a cut, or
// bytes after the end.
RandomCase random_case(std::mt19937_64& rng) {
    StreamBuilder builder;
    std::uint64_t produced = 0;
    const std::size_t tokens = rng() % 3000;
    const unsigned copy_share = static_cast<unsigned>(rng() % 101);
    for (std::size_t t = 0; t < tokens; ++t) {
        if (produced == 0 || rng() % 100 >= copy_share) {
            builder.literal(static_cast<std::uint8_t>(rng()));
            ++produced;
            continue;
        }
        const unsigned oddity = static_cast<unsigned>(rng() % 1000);
        if (oddity == 0 && produced < kMaxDistance) {
            builder.copy(static_cast<unsigned>(produced) + 1, random_length(rng));  // one byte too far back
        } else if (oddity == 1) {
            builder.bits(1, 1).bits(0, 3).bits(0, 1);
            for (unsigned width = 2; width <= 31; ++width) builder.bits(kLengthFieldMasks[width], width);
        } else {
            const std::uint64_t length = random_length(rng);
            builder.copy(1 + static_cast<unsigned>(rng() % std::min<std::uint64_t>(produced, kMaxDistance)), length);
            produced += length;
        }
    }

    std::int64_t n = static_cast<std::int64_t>(produced);
    switch (rng() % 10) {
    case 0:
        n = produced > 1 ? static_cast<std::int64_t>(rng() % produced) + 1 : 1;
        break;  // last copy overshoots
    case 1:
        n += 1 + static_cast<std::int64_t>(rng() % 40);
        break;  // tokens run out
    case 2:
        n = -static_cast<std::int64_t>(rng() % 300);
        break;  // stored or empty
    default:
        break;
    }
    RandomCase c;
    c.stream = builder.stream(static_cast<std::int32_t>(n));
    switch (rng() % 10) {
    case 0:
        c.stream.resize(rng() % (c.stream.size() + 1));
        break;
    case 1:
        c.stream.resize(kSizeHeaderBytes + (builder.bit_count() + 7) / 8);
        break;  // partial last word
    case 2:
        for (unsigned i = rng() % 64; i > 0; --i) c.stream.push_back(static_cast<std::uint8_t>(rng()));
        break;
    default:
        break;
    }
    const std::size_t announced = static_cast<std::size_t>(announced_content_size(c.stream).value_or(0));
    switch (rng() % 10) {
    case 0:
        c.capacity = static_cast<std::size_t>(rng() % (announced + 1));
        break;
    case 1:
        c.capacity = announced + static_cast<std::size_t>(rng() % 100);
        break;
    default:
        c.capacity = announced;
        break;
    }
    return c;
}

// Each way of expanding this processor has, on the same streams.
TEST(ExpandAgainstReference, RandomStreamsGiveTheSameStatusAndBytes) {
    for (ExpandKernel kernel : {ExpandKernel::portable, ExpandKernel::avx2}) {
        if (!expand_kernel_available(kernel)) continue;
        const ExpandKernel before = use_expand_kernel(kernel);
        SCOPED_TRACE(kernel == ExpandKernel::avx2 ? "avx2" : "portable");
        std::mt19937_64 rng(20240611);
        for (int round = 0; round < 1200; ++round) {
            const RandomCase c = random_case(rng);
            const test::ReferenceExpansion expected = test::reference_expand(c.stream, c.capacity);
            const auto actual = test::expand_guarded(c.stream, c.capacity);
            SCOPED_TRACE(testing::Message()
                         << "round " << round << ", " << c.stream.size() << " stream bytes, capacity " << c.capacity);
            ASSERT_EQ(actual.result.status, expected.status);
            ASSERT_TRUE(actual.guard_intact);
            if (expected.status == ExpandStatus::ok || expected.status == ExpandStatus::output_too_small) {
                ASSERT_GE(actual.output.size(), expected.content.size());
                ASSERT_TRUE(std::equal(expected.content.begin(), expected.content.end(), actual.output.begin()));
            }
            if (expected.status == ExpandStatus::output_too_small) {
                ASSERT_EQ(expected.content.size(), c.capacity);
            }
            if (expected.status == ExpandStatus::ok) {
                ASSERT_EQ(actual.result.stream_size, test::stream_end(expected));
            }
        }
        use_expand_kernel(before);
    }
}

}  // namespace
}  // namespace norvak
