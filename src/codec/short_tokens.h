// The expander's loop for short tokens: single literals and copies of 2 to 4 bytes (a length
// code of one field) one after another, as an optimal parse writes them for content like a
// save's fields: about one token for two bytes. Three things make them fast:
//  - The one step from a token to the next that cannot wait is finding where the next one
//    starts. It is two shifts and a conditional move: every short token is kShortTokenBits
//    plus 2 (a literal) or its distance class (a copy).
//  - Everything else a token needs comes from one look-up of its first bits, which a short
//    token never passes: its length, 0 for a token that is not short, and a copy's distance.
//  - A literal and a copy are written the same way, without a branch between them, which
//    the processor would mispredict: which kind comes next is a coin toss. Each is an
//    8-byte load and store: from the copy's source, or from the literal's own entry.
// Tokens go in groups of four, whose bits are in one 64-bit word; the next group's bits are
// loaded while a group is decoded, and the margins are checked every two groups. Other
// copies are written by other_copy without leaving the loop; six literals in a row, or a
// token too long for a word, end it with the token unread, for the other loops.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "codec/expand_steps.h"
#include "codec/length_code.h"
#include "codec/packed_stream.h"

namespace norvak {

// Every short token takes kShortTokenBits, and a literal kLiteralExtraBits more, a copy as
// many more as its distance class.
inline constexpr unsigned kShortTokenBits =
    kFlagBits + kDistanceClassBits + kDistanceClasses[0].field_bits + kFirstLengthFieldBits;
inline constexpr unsigned kLiteralExtraBits = kLiteralTokenBits - kShortTokenBits;
static_assert([] {
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls)
        if (kFlagBits + kDistanceClassBits + kDistanceClasses[cls].field_bits + kFirstLengthFieldBits !=
            kShortTokenBits + cls)
            return false;
    return true;
}());
// The longest short token: its look-up index.
inline constexpr unsigned kShortTokenIndexBits = kShortTokenBits + kDistanceClassCount - 1;

// The longest short copy, written with one 8-byte store.
inline constexpr unsigned kLongestShortCopy = kMinCopyLength + kLengthFieldMasks[kFirstLengthFieldBits] - 1;
static_assert(kLongestShortCopy <= sizeof(std::uint64_t));

// A group: as many short tokens as a word's bits always hold.
inline constexpr unsigned kShortGroupTokens = 4;
static_assert(kShortGroupTokens * kShortTokenIndexBits <= 64);
// The next group starts at least this many bytes on, where its word is loaded from: two
// 8-byte loads then reach any bit of it.
inline constexpr std::size_t kShortGroupAheadBytes = kShortGroupTokens * kShortTokenBits / 8;
static_assert(7 + kShortGroupTokens * kShortTokenIndexBits - 8 * kShortGroupAheadBytes + 64 <= 128);
// The input a group reads from its position: the next group's word, or, when a token is not
// short, the word at that token, which starts at most kShortLastTokenBytes on.
inline constexpr std::size_t kShortLastTokenBytes = (7 + (kShortGroupTokens - 1) * kShortTokenIndexBits) / 8;
inline constexpr std::size_t kShortInputMargin =
    std::max(kShortGroupAheadBytes, kShortLastTokenBytes) + 2 * sizeof(std::uint64_t);
// The room a group writes from its output position: all but the last token's bytes, and its
// 8-byte store. The content it adds, and the input it moves on, are at most:
inline constexpr std::size_t kShortGroupRoom = (kShortGroupTokens - 1) * kLongestShortCopy + sizeof(std::uint64_t);
inline constexpr std::size_t kShortGroupContent = kShortGroupTokens * kLongestShortCopy;
inline constexpr std::size_t kShortGroupBytes = (7 + kShortGroupTokens * kShortTokenIndexBits) / 8;

// Where short_tokens left off, and whether the stream is made of short tokens: false when
// other copies came too often, which the general loop writes faster.
struct ShortRun {
    Cursor cursor;
    bool worth_it;
};

// Needs kMaxDistance bytes of output before the cursor, so that no copy can reach before
// the start; kShortInputMargin bytes of input from `in_last` on, and more than
// kShortGroupRoom and kShortGroupContent bytes of room from `out_last` on.
ShortRun short_tokens(Cursor c, const std::uint8_t* in_last, std::uint8_t* out_last, const std::uint8_t* out_begin,
                      std::uint8_t* out_end);

}  // namespace norvak
