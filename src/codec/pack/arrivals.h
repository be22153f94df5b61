// The arrivals: the cheapest copy found so far into each of the next 16 nodes, which the
// shortest-path sweep takes from as it reaches each node. Exact: every copy of up to 26 bytes
// that can be the cheapest way into a node is offered here (the shorter ones from each
// position, those of 12 to 26 bytes when their source joins its chain, source_chains.h).
// Offering each length in the cheapest class that reaches it, and only the last length of
// each group where a position repeats the one before, only make it fast.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

#include "codec/compiler.h"
#include "codec/pack/cost_shift.h"
#include "codec/pack/reach.h"
#include "codec/pack/steps.h"
#include "codec/pack/token_cost.h"

namespace norvak::pack {
namespace {

inline constexpr Position kShortestChainLength = 12;  // the first length of group 2
inline constexpr unsigned kChainGroup = 2;            // offered as the source joins
inline constexpr unsigned kFirstFarGroup = 3;         // remembered between changes
static_assert(kLengthGroups[kChainGroup].first == kShortestChainLength);

inline constexpr unsigned kShortCopyMask = 15;  // ring of arrivals for the next nodes
// A joining source reaches 14 nodes past the current one, which is taken right after.
static_assert(kLengthGroups[kChainGroup].last - kShortestChainLength < kShortCopyMask);

// The cheapest short copy found so far into each of the next nodes, as (total << 32) | step
// so that one unsigned minimum keeps the cheaper. 32-bit costs only; the 64-bit ones (for
// contents of more than 477 million bytes) keep the two apart.
// Carried from node to node: a field added here is compared in same_arrivals.
template <typename Cost>
struct ShortArrivals {
    std::array<Cost, kShortCopyMask + 1> total;
    std::array<std::uint32_t, kShortCopyMask + 1> step{};
};

template <>
struct ShortArrivals<std::uint32_t> {
    std::array<std::uint64_t, kShortCopyMask + 1> packed;
};

// Whether two sweeps offer the same short copies to the next nodes: the same totals, one shift
// apart, and where there is one, the same step.
inline bool same_arrivals(const ShortArrivals<std::uint32_t>& a, const ShortArrivals<std::uint32_t>& b,
                          Shift<std::uint32_t> shift) {
    const auto& [packed] = a;
    for (unsigned slot = 0; slot <= kShortCopyMask; ++slot) {
        const std::uint64_t pa = packed[slot];
        const std::uint64_t pb = b.packed[slot];
        if (!shift.same(static_cast<std::uint32_t>(pa >> 32), static_cast<std::uint32_t>(pb >> 32))) return false;
        if (pa != std::numeric_limits<std::uint64_t>::max() &&
            static_cast<std::uint32_t>(pa) != static_cast<std::uint32_t>(pb))
            return false;
    }
    return true;
}

inline bool same_arrivals(const ShortArrivals<std::uint64_t>& a, const ShortArrivals<std::uint64_t>& b,
                          Shift<std::uint64_t> shift) {
    const auto& [total, step] = a;
    for (unsigned slot = 0; slot <= kShortCopyMask; ++slot) {
        if (!shift.same(total[slot], b.total[slot])) return false;
        if (total[slot] != std::numeric_limits<std::uint64_t>::max() && step[slot] != b.step[slot]) return false;
    }
    return true;
}

inline void clear_arrivals(ShortArrivals<std::uint32_t>& arrivals) {
    arrivals.packed.fill(std::numeric_limits<std::uint64_t>::max());
}

inline void clear_arrivals(ShortArrivals<std::uint64_t>& arrivals) {
    arrivals.total.fill(std::numeric_limits<std::uint64_t>::max());
}

// Offers copies of lengths first..last (one length group) from p, all of one total.
inline void offer_arrivals(ShortArrivals<std::uint32_t>& arrivals, Position p, Position first, Position last,
                           std::uint32_t total, std::uint32_t distance_bits) {
    std::uint64_t packed = (std::uint64_t{total} << 32) | (first << kStepDistanceBits) | distance_bits;
    for (Position length = first; length <= last; ++length, packed += 1u << kStepDistanceBits) {
        std::uint64_t& slot = arrivals.packed[(p + length) & kShortCopyMask];
        slot = std::min(slot, packed);
    }
}

inline void offer_arrivals(ShortArrivals<std::uint64_t>& arrivals, Position p, Position first, Position last,
                           std::uint64_t total, std::uint32_t distance_bits) {
    for (Position length = first; length <= last; ++length) {
        const unsigned slot = (p + length) & kShortCopyMask;
        if (total < arrivals.total[slot]) {
            arrivals.total[slot] = total;
            arrivals.step[slot] = (length << kStepDistanceBits) | distance_bits;
        }
    }
}

// Takes the arrival into `slot`'s node if it beats `best`, and frees the slot.
inline void take_arrival(ShortArrivals<std::uint32_t>& arrivals, unsigned slot, std::uint32_t& best,
                         std::uint32_t& step) {
    const std::uint64_t packed = arrivals.packed[slot];
    arrivals.packed[slot] = std::numeric_limits<std::uint64_t>::max();
    if ((packed >> 32) < best) {
        best = static_cast<std::uint32_t>(packed >> 32);
        step = static_cast<std::uint32_t>(packed);
    }
}

inline void take_arrival(ShortArrivals<std::uint64_t>& arrivals, unsigned slot, std::uint64_t& best,
                         std::uint32_t& step) {
    if (arrivals.total[slot] < best) {
        best = arrivals.total[slot];
        step = arrivals.step[slot];
    }
    arrivals.total[slot] = std::numeric_limits<std::uint64_t>::max();
}

// The cheapest class of a copy into each of the next 16 nodes, a nibble each: nibble L counts
// the classes whose match ends before p + L. Ends never fall from a class to a dearer one, so
// that count is the cheapest class that reaches p + L, or kDistanceClassCount where none does.
inline constexpr std::array<std::uint64_t, 16> kClassStairs = [] {
    std::array<std::uint64_t, 16> stairs{};  // [span]: a one in each nibble past span
    for (unsigned span = 0; span < 15; ++span) stairs[span] = 0x1111111111111111u << (4 * span + 4);
    return stairs;
}();

inline std::uint64_t cheapest_classes(const Reach& reach, Position p) {
#if NORVAK_REACH_SSE2
    const __m128i spans = spans_past(reach, p);
    static_assert(kDistanceClassCount == 8);
    return kClassStairs[_mm_extract_epi16(spans, 0)] + kClassStairs[_mm_extract_epi16(spans, 1)] +
           kClassStairs[_mm_extract_epi16(spans, 2)] + kClassStairs[_mm_extract_epi16(spans, 3)] +
           kClassStairs[_mm_extract_epi16(spans, 4)] + kClassStairs[_mm_extract_epi16(spans, 5)] +
           kClassStairs[_mm_extract_epi16(spans, 6)] + kClassStairs[_mm_extract_epi16(spans, 7)];
#else
    const std::uint64_t spans = spans_past(reach, p);
    std::uint64_t classes = 0;
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls) classes += kClassStairs[(spans >> (8 * cls)) & 0xffu];
    return classes;
#endif
}

inline unsigned class_of_length(std::uint64_t classes, Position length) {
    return static_cast<unsigned>(classes >> (4 * length)) & 15u;
}

// Each class costs one field bit more than the one before.
static_assert(copy_token_bits(kDistanceClassCount - 1, 0) == copy_token_bits(0, 0) + kDistanceClassCount - 1);

// Each class's part of a packed arrival: its extra bits over class 0 and its step's distance.
inline void class_keys(const Reach& reach, std::array<std::uint64_t, 16>& keys) {
#if NORVAK_REACH_SSE2
    const __m128i distances = _mm_loadu_si128(reinterpret_cast<const __m128i*>(reach.distance.data()));
    const __m128i ones = _mm_set1_epi32(1);
    const __m128i low = _mm_sub_epi32(_mm_unpacklo_epi16(distances, _mm_setzero_si128()), ones);
    const __m128i high = _mm_sub_epi32(_mm_unpackhi_epi16(distances, _mm_setzero_si128()), ones);
    const __m128i low_classes = _mm_setr_epi32(0, 1, 2, 3);
    const __m128i high_classes = _mm_setr_epi32(4, 5, 6, 7);
    auto* out = reinterpret_cast<__m128i*>(keys.data());
    _mm_storeu_si128(out, _mm_unpacklo_epi32(low, low_classes));
    _mm_storeu_si128(out + 1, _mm_unpackhi_epi32(low, low_classes));
    _mm_storeu_si128(out + 2, _mm_unpacklo_epi32(high, high_classes));
    _mm_storeu_si128(out + 3, _mm_unpackhi_epi32(high, high_classes));
#else
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls)
        keys[cls] = (std::uint64_t{cls} << 32) | (reach.distance[cls] - 1u);
#endif
}

// The cheapest classes as the sweep keeps them: worked out where the ends move, and moved on a
// nibble a position while they stay, as long as the lengths offered are still in the nibbles.
// Beside them each class's part of a packed arrival: its extra bits over class 0 and its step's
// distance; past the classes all ones, which no offer survives (offer_cheapest).
struct KnownClasses {
    std::uint64_t nibbles;
    Position at;  // where they were worked out
    std::array<std::uint64_t, 16> keys;
};
inline constexpr Position kKnownClassesAge = 15 - (kShortestChainLength - 1);

inline KnownClasses unknown_classes(Position p) {
    KnownClasses known{0, p - kKnownClassesAge - 1, {}};
    std::fill(known.keys.begin() + kDistanceClassCount, known.keys.end(), std::numeric_limits<std::uint64_t>::max());
    return known;
}

inline std::uint64_t classes_at(KnownClasses& known, const Reach& reach, Position p) {
    if (reach.changes != 0 || p - known.at > kKnownClassesAge) {
        known.nibbles = cheapest_classes(reach, p);
        known.at = p;
        class_keys(reach, known.keys);
    }
    return known.nibbles >> (4 * (p - known.at));
}

// Offers the copy of `length` bytes from p in its cheapest class, if one reaches: no branch
// on the class, so that the many short matches of tile maps do not cost mispredictions.
NORVAK_ALWAYS_INLINE void offer_cheapest(ShortArrivals<std::uint32_t>& arrivals, const KnownClasses& known,
                                         const Reach&, std::uint64_t classes, Position p, Position length,
                                         std::uint32_t cost) {
    const unsigned cls = class_of_length(classes, length);
    const std::uint64_t base =
        (std::uint64_t{cost + copy_token_bits(0, length_group(length))} << 32) + (length << kStepDistanceBits);
    std::uint64_t packed = known.keys[cls] + base;
    // Where no class reaches, the key of all ones wraps the sum round below `base` (which is
    // never 0): all ones again.
    if (packed < base) packed = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t& slot = arrivals.packed[(p + length) & kShortCopyMask];
    slot = std::min(slot, packed);
}

NORVAK_ALWAYS_INLINE void offer_cheapest(ShortArrivals<std::uint64_t>& arrivals, const KnownClasses&,
                                         const Reach& reach, std::uint64_t classes, Position p, Position length,
                                         std::uint64_t cost) {
    const unsigned cls = class_of_length(classes, length);
    if (cls >= kDistanceClassCount) return;
    offer_arrivals(arrivals, p, length, length, cost + copy_token_bits(cls, length_group(length)),
                   reach.distance[cls] - 1u);
}

// Offers the copies of lengths first..last (at most 11) from p in class cls, at the cost of
// their groups.
template <typename Cost>
NORVAK_ALWAYS_INLINE void offer_short_copies(ShortArrivals<Cost>& arrivals, Position p, unsigned cls, Position first,
                                             Position last, Cost cost, std::uint32_t distance_bits) {
    constexpr auto kGroup0Last = static_cast<Position>(kLengthGroups[0].last);
    offer_arrivals(arrivals, p, first, std::min(last, kGroup0Last), cost + copy_token_bits(cls, 0), distance_bits);
    offer_arrivals(arrivals, p, std::max(first, kGroup0Last + 1), last, cost + copy_token_bits(cls, 1), distance_bits);
}

// Offers the last length of group g from p in class cls, if the match reaches it.
template <typename Cost>
NORVAK_ALWAYS_INLINE void offer_group_end(ShortArrivals<Cost>& arrivals, Position p, Position span, unsigned cls,
                                          unsigned g, Cost cost, std::uint32_t distance_bits) {
    const auto length = static_cast<Position>(kLengthGroups[g].last);
    if (span >= length) offer_arrivals(arrivals, p, length, length, cost + copy_token_bits(cls, g), distance_bits);
}

// Offers every copy of 2 to 11 bytes from p, each length in the cheapest class that reaches it.
template <typename Cost>
NORVAK_ALWAYS_INLINE void relax_short_copies(const Reach& reach, const KnownClasses& known, std::uint64_t classes,
                                             Position p, Cost cost, ShortArrivals<Cost>& arrivals) {
    constexpr Position kHalf = 7;  // the longer lengths only where the match reaches them
    for (Position length = kMinCopyLength; length < kHalf; ++length)
        offer_cheapest(arrivals, known, reach, classes, p, length, cost);
    if (reach.end[kDistanceClassCount - 1] < p + kHalf) return;
    for (Position length = kHalf; length < kShortestChainLength; ++length)
        offer_cheapest(arrivals, known, reach, classes, p, length, cost);
}

// The same when p - 1 had the very same match ends and cost no more than p: then each node
// gets the same class from both, and a copy from p is no cheaper than the one a byte longer
// from p - 1 unless that one's length is in the next group. So only the last length of each
// group below the chain group (which a source offers as it joins) is offered; the others are
// matched by what p - 1 (or the first of these alike positions) has offered already.
template <typename Cost>
NORVAK_ALWAYS_INLINE void relax_group_ends(const Reach& reach, const KnownClasses& known, std::uint64_t classes,
                                           Position p, Cost cost, ShortArrivals<Cost>& arrivals) {
    for (unsigned g = 0; g < kChainGroup; ++g)
        offer_cheapest(arrivals, known, reach, classes, p, static_cast<Position>(kLengthGroups[g].last), cost);
}

// Both when distance class 0 alone serves every length (inside runs, mostly): one class, so
// no classes to work out, and branches that runs keep predictable.
template <typename Cost>
NORVAK_ALWAYS_INLINE void relax_class_zero(const Reach& reach, Position p, Cost cost, bool same_as_before,
                                           ShortArrivals<Cost>& arrivals) {
    const Position span = reach.end[0] - p;
    const std::uint32_t distance_bits = reach.distance[0] - 1u;
    if (same_as_before) {
        offer_group_end(arrivals, p, span, 0, 0, cost, distance_bits);
        offer_group_end(arrivals, p, span, 0, 1, cost, distance_bits);
    } else {
        offer_short_copies(arrivals, p, 0, kMinCopyLength, std::min(span, kShortestChainLength - 1), cost,
                           distance_bits);
    }
}

}  // namespace
}  // namespace norvak::pack
