// The codec's bit writer: tokens go in lowest bit first and leave as 32-bit little-endian
// words. The caller gives room for every word it will write.
#pragma once

#include <cstdint>

#include "codec/byte_order.h"
#include "codec/packed_stream.h"

namespace norvak {

// `pending` holds `pending_bits` (0-31) bits not yet written, oldest in bit 0.
struct BitWriter {
    std::uint8_t* out;
    std::uint64_t pending = 0;
    unsigned pending_bits = 0;
};

// Up to 32 bits.
inline void put_bits(BitWriter& writer, std::uint32_t value, unsigned width) {
    writer.pending |= std::uint64_t{value} << writer.pending_bits;
    writer.pending_bits += width;
    if (writer.pending_bits >= kWordBits) {
        store_le32(writer.out, writer.pending);
        writer.out += kWordBytes;
        writer.pending >>= kWordBits;
        writer.pending_bits -= kWordBits;
    }
}

// Writes the last, partial word (zero bits above the last token), if there is one.
inline void flush_bits(BitWriter& writer) {
    if (writer.pending_bits == 0) return;
    store_le32(writer.out, writer.pending);
    writer.out += kWordBytes;
    writer.pending = 0;
    writer.pending_bits = 0;
}

}  // namespace norvak
