// What the match finder tells the parse at each position: for each distance class, the
// furthest match end of that class or a cheaper one. Exact: the parse offers copies only up
// to these ends, so an end that falls short loses the optimum.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>

#include "codec/compiler.h"
#include "codec/pack/token_cost.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#define NORVAK_REACH_SSE2 1
#endif

namespace norvak::pack {
namespace {

// For each class c, the furthest end of a match at the current position whose distance is in
// class c or a cheaper one, and that distance. Ends below position + 2 are stale.
// Carried from node to node: a field added here is compared in same_reach.
struct alignas(16) Reach {
    std::array<Position, kDistanceClassCount> end{};
    std::array<std::uint16_t, kDistanceClassCount> distance{};
    std::uint32_t changes = 1;  // nonzero where an update moved an end at this position (and at position 0)
};

// Whether two reaches serve the same copies from `node` on: the same ends still live there,
// with their distances, and ends moved at the last position in both or neither (it tells the
// parse whether the position repeats the one before). A stale end serves nothing.
inline bool same_reach(const Reach& a, const Reach& b, Position node) {
    const auto& [end, distance, changes] = a;
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls) {
        const bool live = end[cls] >= node + kMinCopyLength;
        if (live != (b.end[cls] >= node + kMinCopyLength)) return false;
        if (live && (end[cls] != b.end[cls] || distance[cls] != b.distance[cls])) return false;
    }
    return (changes != 0) == (b.changes != 0);
}

#if NORVAK_REACH_SSE2
// For each class, the lanes of the classes from it on (the last: none).
alignas(16) inline constexpr std::array<std::array<std::int32_t, kDistanceClassCount>,
                                        kDistanceClassCount + 1> kClassesFrom = [] {
    std::array<std::array<std::int32_t, kDistanceClassCount>, kDistanceClassCount + 1> from{};
    for (unsigned cls = 0; cls <= kDistanceClassCount; ++cls)
        for (unsigned lane = cls; lane < kDistanceClassCount; ++lane) from[cls][lane] = -1;
    return from;
}();
#endif

// The classes from cls on whose ends fall short of `end` move up to it with `distance`. Tile
// maps move one to all eight of them at random, so it is done without a branch where the
// processor has the vector instructions.
NORVAK_ALWAYS_INLINE void extend_reach(Reach& reach, unsigned cls, Position end, unsigned distance) {
#if NORVAK_REACH_SSE2
    const auto* from = reinterpret_cast<const __m128i*>(kClassesFrom[std::min(cls, kDistanceClassCount)].data());
    auto* ends = reinterpret_cast<__m128i*>(reach.end.data());
    const __m128i to = _mm_set1_epi32(static_cast<std::int32_t>(end));  // ends are below 2^31
    const __m128i low = _mm_loadu_si128(ends);
    const __m128i high = _mm_loadu_si128(ends + 1);
    const __m128i up_low = _mm_and_si128(_mm_cmpgt_epi32(to, low), _mm_load_si128(from));
    const __m128i up_high = _mm_and_si128(_mm_cmpgt_epi32(to, high), _mm_load_si128(from + 1));
    _mm_storeu_si128(ends, _mm_or_si128(_mm_andnot_si128(up_low, low), _mm_and_si128(up_low, to)));
    _mm_storeu_si128(ends + 1, _mm_or_si128(_mm_andnot_si128(up_high, high), _mm_and_si128(up_high, to)));
    auto* distances = reinterpret_cast<__m128i*>(reach.distance.data());
    const __m128i up = _mm_packs_epi32(up_low, up_high);
    const __m128i old = _mm_loadu_si128(distances);
    const __m128i moved_to = _mm_set1_epi16(static_cast<std::int16_t>(distance));
    _mm_storeu_si128(distances, _mm_or_si128(_mm_andnot_si128(up, old), _mm_and_si128(up, moved_to)));
    reach.changes |= static_cast<std::uint32_t>(_mm_movemask_epi8(up));
#else
    if (cls >= kDistanceClassCount || end <= reach.end[cls]) return;
    reach.changes = 1;
    for (; cls < kDistanceClassCount && end > reach.end[cls]; ++cls) {
        reach.end[cls] = end;
        reach.distance[cls] = static_cast<std::uint16_t>(distance);
    }
#endif
}

// The classes whose ends pass both `from` and the end of every cheaper class: the cheapest
// class of each end past `from`, as bits. Without a branch where the processor has SSE2.
inline unsigned classes_past(const Reach& reach, Position from) {
#if NORVAK_REACH_SSE2
    const auto* ends = reinterpret_cast<const __m128i*>(reach.end.data());
    const __m128i low = _mm_loadu_si128(ends);
    const __m128i high = _mm_loadu_si128(ends + 1);
    const auto bound = static_cast<std::int32_t>(from);  // callers keep it within the content
    // Each class's end beside the end of the class before it (`from` before class 0).
    const __m128i before_low = _mm_or_si128(_mm_slli_si128(low, 4), _mm_cvtsi32_si128(bound));
    const __m128i before_high = _mm_or_si128(_mm_slli_si128(high, 4), _mm_srli_si128(low, 12));
    const __m128i past = _mm_set1_epi32(bound);
    const __m128i low_past = _mm_and_si128(_mm_cmpgt_epi32(low, before_low), _mm_cmpgt_epi32(low, past));
    const __m128i high_past = _mm_and_si128(_mm_cmpgt_epi32(high, before_high), _mm_cmpgt_epi32(high, past));
    const __m128i both = _mm_packs_epi32(low_past, high_past);
    return static_cast<unsigned>(_mm_movemask_epi8(_mm_packs_epi16(both, both))) & 0xffu;
#else
    unsigned classes = 0;
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls) {
        if (reach.end[cls] <= from) continue;
        classes |= 1u << cls;
        from = reach.end[cls];
    }
    return classes;
#endif
}

// How far each class's end lies past p, within 0..15: what the parse needs of the ends to know
// the cheapest class of each short copy. With SSE2 as the 16-bit lanes of a vector (class c in
// lane c), each read out with one instruction; else as the bytes of a word (class c in byte c).
#if NORVAK_REACH_SSE2
inline __m128i spans_past(const Reach& reach, Position p) {
    const auto* ends = reinterpret_cast<const __m128i*>(reach.end.data());
    const __m128i at = _mm_set1_epi32(static_cast<std::int32_t>(p));  // positions are below 2^31
    const __m128i low = _mm_sub_epi32(_mm_loadu_si128(ends), at);
    const __m128i high = _mm_sub_epi32(_mm_loadu_si128(ends + 1), at);
    return _mm_min_epi16(_mm_max_epi16(_mm_packs_epi32(low, high), _mm_setzero_si128()), _mm_set1_epi16(15));
}
#else
inline std::uint64_t spans_past(const Reach& reach, Position p) {
    std::uint64_t bytes = 0;
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls) {
        const auto span = static_cast<std::int32_t>(reach.end[cls] - p);
        bytes |= std::uint64_t{static_cast<std::uint8_t>(std::clamp(span, 0, 15))} << (8 * cls);
    }
    return bytes;
}
#endif

// The reach at p, where checked: ends do not fall from a class to a dearer one, and each
// live end is a real match of its distance, of that class or a cheaper one.
inline void check_reach([[maybe_unused]] const Reach& reach, [[maybe_unused]] const std::uint8_t* content,
                        [[maybe_unused]] Position p) {
#if NORVAK_CHECK_INVARIANTS
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls) {
        NORVAK_INVARIANT(cls == 0 || reach.end[cls] >= reach.end[cls - 1]);
        if (reach.end[cls] < p + kMinCopyLength) continue;
        const unsigned distance = reach.distance[cls];
        NORVAK_INVARIANT(distance >= 1 && distance <= p && distance_class(distance) <= cls);
        NORVAK_INVARIANT(content[reach.end[cls] - 1] == content[reach.end[cls] - 1 - distance]);
        NORVAK_INVARIANT(content[p] == content[p - distance]);
    }
#endif
}

}  // namespace
}  // namespace norvak::pack
