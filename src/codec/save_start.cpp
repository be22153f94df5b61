// The look at a file's start: the damage its size and its first tokens already show, so that a
// file that is no save is turned away before it is read whole.
#include <algorithm>
#include <array>
#include <cstdint>
#include <span>

#include "codec/packed_stream.h"

namespace norvak {

ExpandStatus damage_at_start(std::span<const std::uint8_t> start, std::uint64_t file_size) {
    if (file_size < kSizeHeaderBytes) return ExpandStatus::missing_header;
    if (start.size() < kSizeHeaderBytes) return ExpandStatus::ok;  // nothing to judge by
    const std::int64_t n = read_size_header(start.data());
    const std::uint64_t body = file_size - kSizeHeaderBytes;
    if (n == 0) return body > kEmptyStreamSlackBytes ? ExpandStatus::data_after_empty : ExpandStatus::ok;
    if (n < 0) return body < static_cast<std::uint64_t>(-n) ? ExpandStatus::stored_truncated : ExpandStatus::ok;
    // The first tokens, into room for the content a copy can still reach before: the rest of
    // the start, or of the room, running out is no verdict.
    std::array<std::uint8_t, kMaxDistance> room;
    const std::size_t looked = static_cast<std::size_t>(std::min<std::uint64_t>(start.size(), kStartLookBytes));
    const ExpandStatus status = expand_stream(start.first(looked), room).status;
    if (status == ExpandStatus::copy_before_start || status == ExpandStatus::length_code_too_long) return status;
    return ExpandStatus::ok;
}

}  // namespace norvak
