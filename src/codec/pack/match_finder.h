// The match finder: at each position, the furthest match end of every distance class (the
// Reach). Exact where the parse needs it: the ends equal the longest match of each class or a
// cheaper one (checked against a search of every distance in the tests). Fast because a
// match that merely continues one from the position before keeps its end, so only matches
// that start here are looked for: hash chains of the last 512 positions by their first 2, 3
// and 4 bytes, and the runs of one byte beside them (byte_runs.h).
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "codec/compiler.h"
#include "codec/pack/byte_runs.h"
#include "codec/pack/content_bytes.h"
#include "codec/pack/reach.h"
#include "codec/pack/token_cost.h"

namespace norvak::pack {
namespace {

inline constexpr unsigned kRingSize = 512;  // more than the window: live positions never share a slot
inline constexpr unsigned kRingMask = kRingSize - 1;
inline constexpr unsigned kHashBits = 12;  // small tables stay in the first-level cache

// Recent positions by their first 2, 3 and 4 bytes, in hash chains from the newest. A quad's
// skip link leads past the following chain entries that have the same byte before them.
// Positions inside runs of one byte are kept apart, as runs.
struct MatchIndex {
    std::vector<Position> pair_head = std::vector<Position>(std::size_t{1} << kHashBits, kNoPosition);
    std::vector<Position> triple_head = std::vector<Position>(std::size_t{1} << kHashBits, kNoPosition);
    std::vector<Position> quad_head = std::vector<Position>(std::size_t{1} << kHashBits, kNoPosition);
    std::array<Position, kRingSize> pair_prev{};
    std::array<Position, kRingSize> triple_prev{};
    std::array<Position, kRingSize> quad_prev{};
    std::array<Position, kRingSize> quad_skip{};

    RunIndex runs;  // the runs of one byte, kept out of the chains
};

inline unsigned hash_bytes(std::uint32_t bytes) { return (bytes * 0x9E3779B1u) >> (32 - kHashBits); }

inline std::uint32_t pair_bytes(const std::uint8_t* at) { return at[0] | (std::uint32_t{at[1]} << 8); }

inline std::uint32_t triple_bytes(const std::uint8_t* at) {
    return at[0] | (std::uint32_t{at[1]} << 8) | (std::uint32_t{at[2]} << 16);
}

// The nearest earlier position (in the window) whose first bytes equal `key`, the bytes of a
// candidate as `bytes` reads them.
template <typename ReadBytes>
Position nearest(Position p, std::uint32_t key, unsigned hash, const std::vector<Position>& head,
                 const std::array<Position, kRingSize>& prev, ReadBytes bytes) {
    for (Position q = head[hash]; in_window(p, q); q = prev[q & kRingMask])
        if (bytes(q) == key) return q;
    return kNoPosition;
}

// The first 2, 3 and 4 bytes at a position with 4 or more bytes left, and their hashes:
// worked out once for the lookups and the index.
struct Keys {
    std::uint32_t pair;
    std::uint32_t triple;
    std::uint32_t quad;
    unsigned pair_hash;
    unsigned triple_hash;
    unsigned quad_hash;
};

inline Keys keys_at(const std::uint8_t* content, Position p) {
    const std::uint32_t quad = load32(content + p);
    const std::uint32_t pair = quad & 0xffffu;
    const std::uint32_t triple = quad & 0xffffffu;
    return {pair, triple, quad, hash_bytes(pair), hash_bytes(triple), hash_bytes(quad)};
}

// Brings `reach` from p - 1 to p elsewhere (forced inline, like index_position: both run at
// every byte, where a call is a measurable share). A match at p either continues one at p - 1 (same
// distance, byte before equal too), whose end `reach` already holds, or starts at p. Matches of
// 2 and 3 bytes count only their shortest distance; longer ones that start at p are found in
// the quad chain, skipping whole stretches of entries whose byte before equals ours, or among
// the runs. The last 3 positions of the content, which have no quad, are left to
// find_matches_near_end.
NORVAK_ALWAYS_INLINE void find_matches(const std::uint8_t* content, Position n, Position p, const Keys& keys,
                                       MatchIndex& index, Reach& reach) {
    const Position pair_at = nearest(p, keys.pair, keys.pair_hash, index.pair_head, index.pair_prev,
                                     [content](Position q) { return pair_bytes(content + q); });
    if (pair_at == kNoPosition) {
        // No pair, so nothing longer either; but a run starting here must be known.
        if (is_byte_run(keys.quad) && p >= index.runs.run_end) start_byte_run(content, n, p, index.runs, reach);
        return;
    }
    {
        const unsigned distance = p - pair_at;
        const bool third_equal = content[pair_at + 2] == content[p + 2];
        extend_reach(reach, distance_class(distance), p + (third_equal ? 3 : 2), distance);
        if (!third_equal) {
            const Position q = nearest(p, keys.triple, keys.triple_hash, index.triple_head, index.triple_prev,
                                       [content](Position at) { return load32(content + at) & 0xffffffu; });
            if (q == kNoPosition) {
                // No triple, so no quad either; but a run starting here must be known.
                if (is_byte_run(keys.quad)) start_byte_run(content, n, p, index.runs, reach);
                return;
            }
            extend_reach(reach, distance_class(p - q), p + 3, p - q);
        }
    }
    const std::uint32_t quad = keys.quad;
    if (is_byte_run(quad)) {
        start_byte_run(content, n, p, index.runs, reach);
        return;
    }
    const unsigned before = byte_before(content, p);
    Position q = index.quad_head[keys.quad_hash];
    while (in_window(p, q)) {
        if (byte_before(content, q) == before) {
            q = index.quad_skip[q & kRingMask];
            continue;
        }
        if (load32(content + q) == quad) {
            const unsigned distance = p - q;
            const unsigned cls = distance_class(distance);
            const Position known_end = reach.end[cls];
            // Only a match running past known_end matters; test that byte first.
            if (known_end < p + 4 || (known_end < n && content[known_end] == content[known_end - distance])) {
                const Position end = p + common_length(content, n, p, q);
                if (end > known_end) extend_reach(reach, cls, end, distance);
            }
        }
        q = index.quad_prev[q & kRingMask];
    }
}

// The same for the last 3 positions: pairs and triples only.
inline void find_matches_near_end(const std::uint8_t* content, Position n, Position p, MatchIndex& index,
                                  Reach& reach) {
    if (n - p < 2) return;
    const std::uint32_t pair = pair_bytes(content + p);
    const Position pair_at = nearest(p, pair, hash_bytes(pair), index.pair_head, index.pair_prev,
                                     [content](Position q) { return pair_bytes(content + q); });
    if (pair_at == kNoPosition) return;
    const unsigned distance = p - pair_at;
    const bool third_equal = n - p >= 3 && content[pair_at + 2] == content[p + 2];
    extend_reach(reach, distance_class(distance), p + (third_equal ? 3 : 2), distance);
    if (!third_equal && n - p >= 3) {
        const std::uint32_t triple = triple_bytes(content + p);
        const Position q = nearest(p, triple, hash_bytes(triple), index.triple_head, index.triple_prev,
                                   [content](Position at) { return triple_bytes(content + at); });
        if (q != kNoPosition) extend_reach(reach, distance_class(p - q), p + 3, p - q);
    }
}

NORVAK_ALWAYS_INLINE void index_position(const std::uint8_t* content, Position p, const Keys& keys, MatchIndex& index) {
    Position& pair_head = index.pair_head[keys.pair_hash];
    index.pair_prev[p & kRingMask] = pair_head;
    pair_head = p;
    Position& triple_head = index.triple_head[keys.triple_hash];
    index.triple_prev[p & kRingMask] = triple_head;
    triple_head = p;
    if (is_byte_run(keys.quad)) return;
    Position& quad_head = index.quad_head[keys.quad_hash];
    const Position next = quad_head;
    index.quad_prev[p & kRingMask] = next;
    const bool same_before = in_window(p, next) && byte_before(content, next) == byte_before(content, p);
    index.quad_skip[p & kRingMask] = same_before ? index.quad_skip[next & kRingMask] : next;
    quad_head = p;
}

// The same for the last 3 positions, which have no quad.
inline void index_near_end(const std::uint8_t* content, Position n, Position p, MatchIndex& index) {
    const Position left = n - p;
    if (left < 2) return;
    Position& pair_head = index.pair_head[hash_bytes(pair_bytes(content + p))];
    index.pair_prev[p & kRingMask] = pair_head;
    pair_head = p;
    if (left < 3) return;
    Position& triple_head = index.triple_head[hash_bytes(triple_bytes(content + p))];
    index.triple_prev[p & kRingMask] = triple_head;
    triple_head = p;
}

// The match finder as the parse uses it: brings `reach` from p - 1 to p for p = 0, 1, 2, ...
// in turn, and returns the next position where it has work. Inside a run that is the next
// earlier run that only now matches longest, or the run's last indexed position; until then
// `reach` stays as it is.
NORVAK_ALWAYS_INLINE Position advance_match_finder(MatchIndex& index, const std::uint8_t* content, Position n,
                                                   Position p, Reach& reach) {
    RunIndex& runs = index.runs;
    Position next = p + 1;
    if (inside_run(runs, p)) {
        find_matches_inside_run(p, runs, reach);
        const Position indexed_from = runs.run_start + runs.interior_length;
        next = runs.later_matches.empty() ? indexed_from : std::min(indexed_from, runs.later_matches.back().at);
        if (indexed(runs, p)) index_position(content, p, keys_at(content, p), index);
    } else if (n - p >= 4) {
        const Keys keys = keys_at(content, p);
        find_matches(content, n, p, keys, index, reach);
        if (indexed(runs, p)) index_position(content, p, keys, index);
    } else {
        find_matches_near_end(content, n, p, index, reach);
        if (indexed(runs, p)) index_near_end(content, n, p, index);
    }
    return next;
}

}  // namespace
}  // namespace norvak::pack
