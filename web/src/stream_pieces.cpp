// What the browser build needs beyond the C API to work on files larger than it may hold:
// a literal-only stream written piece by piece as the file is read, how much of a file a
// decode can need, whether a file's start can be a save's, and which statuses mean a
// damaged stream. Each answer comes from the
// codec, so the JavaScript knows nothing of the format.
#include <cstddef>
#include <cstdint>
#include <span>

#include "codec/packed_stream.h"
#include "library/status.h"
#include "norvak/norvak.h"

extern "C" {

// A piece must start at a multiple of this many content bytes.
std::uint32_t norvak_web_piece_alignment() { return static_cast<std::uint32_t>(norvak::kLiteralPieceAlignment); }

// Room enough for the stream bytes of a piece of `size` content bytes.
std::uint32_t norvak_web_piece_bound(std::uint32_t size) {
    return static_cast<std::uint32_t>(norvak::literal_stream_size(size));
}

// The size header of a literal-only stream of `content_size` bytes, into out[0..4).
std::uint32_t norvak_web_literal_header(std::uint32_t content_size, std::uint8_t* out) {
    norvak::write_size_header(content_size, out);
    return static_cast<std::uint32_t>(norvak::kSizeHeaderBytes);
}

// The stream bytes of one piece; returns how many were written.
std::uint32_t norvak_web_literal_piece(const std::uint8_t* piece, std::uint32_t size, std::uint8_t* out) {
    return static_cast<std::uint32_t>(norvak::write_literal_piece({piece, size}, out));
}

// The most bytes of a file that a decode reads, from its first four (a double: it may pass
// 4 GiB).
double norvak_web_stream_limit(const std::uint8_t* header) {
    return static_cast<double>(norvak::longest_stream_size(norvak::read_size_header(header)));
}

// The look at a file's start, with the file's size as a double: it may pass 4 GiB.
int norvak_web_look_at_start(const std::uint8_t* start, std::uint32_t size, double file_size) {
    return norvak_look_at_start(start, size, static_cast<std::uint64_t>(file_size));
}

// Nonzero when `status` says the stream itself is damaged.
int norvak_web_is_damage(int status) {
    return norvak::library::damage_of(static_cast<norvak_status>(status)).has_value() ? 1 : 0;
}

}  // extern "C"
