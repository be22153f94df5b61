// The yardstick for expand_stream: a plain reader of the packed stream, as the format reads
// in words. Fields are cut one at a time from a 32-bit bit buffer refilled word by word, the
// length code field by field, and copies go a byte at a time. It checks what a reader of
// untrusted input must (the end of the body, copies before the start, the output's room),
// nothing more, and knows none of expand_stream's tricks.
#pragma once

#include <cstdint>
#include <span>

namespace norvak::bench {

class PlainBitReader {
public:
    explicit PlainBitReader(std::span<const std::uint8_t> body) : body_(body) {}

    // The next `width` bits (1 to 31), first bit lowest; false at the end of the body.
    bool take(unsigned width, std::uint32_t& value) {
        if (left_ == 0 && !refill()) return false;
        if (width <= left_) {
            value = static_cast<std::uint32_t>(word_ & ((std::uint64_t{1} << width) - 1));
            word_ >>= width;
            left_ -= width;
            return true;
        }
        // A field straddling two words: the rest of this one, the bottom of the next.
        const unsigned low_bits = left_;
        const std::uint32_t low = static_cast<std::uint32_t>(word_);
        if (!refill()) return false;
        const unsigned high_bits = width - low_bits;
        value = low | static_cast<std::uint32_t>((word_ & ((std::uint64_t{1} << high_bits) - 1)) << low_bits);
        word_ >>= high_bits;
        left_ -= high_bits;
        return true;
    }

private:
    bool refill() {
        if (body_.size() - next_ < 4) return false;
        const std::uint8_t* p = body_.data() + next_;
        word_ = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
        next_ += 4;
        left_ = 32;
        return true;
    }

    std::span<const std::uint8_t> body_;
    std::size_t next_ = 0;
    std::uint64_t word_ = 0;
    unsigned left_ = 0;
};

// Expands a packed-mode stream into `output`; false when the stream is not one or is damaged,
// or the content does not fit.
inline bool plain_expand(std::span<const std::uint8_t> stream, std::span<std::uint8_t> output) {
    if (stream.size() < 4) return false;
    const std::int32_t n = static_cast<std::int32_t>(std::uint32_t{stream[0]} | std::uint32_t{stream[1]} << 8 |
                                                     std::uint32_t{stream[2]} << 16 | std::uint32_t{stream[3]} << 24);
    if (n <= 0 || static_cast<std::size_t>(n) > output.size()) return false;
    PlainBitReader reader(stream.subspan(4));
    std::uint8_t* const begin = output.data();
    std::uint8_t* const end = begin + n;
    std::uint8_t* out = begin;
    while (out < end) {
        std::uint32_t flag = 0;
        if (!reader.take(1, flag)) return false;
        if (flag == 0) {
            std::uint32_t byte = 0;
            if (!reader.take(8, byte)) return false;
            *out++ = static_cast<std::uint8_t>(byte);
            continue;
        }
        std::uint32_t cls = 0;
        std::uint32_t field = 0;
        if (!reader.take(3, cls) || !reader.take(cls + 1, field)) return false;
        const std::size_t distance = (std::size_t{2} << cls) - 2 + field + 1;
        std::uint64_t length = 2;
        for (unsigned width = 2;; ++width) {
            std::uint32_t value = 0;
            if (width > 31 || !reader.take(width, value)) return false;
            length += value;
            if (value != (std::uint32_t{1} << width) - 1) break;
        }
        if (distance > static_cast<std::size_t>(out - begin)) return false;
        for (; length != 0 && out < end; --length, ++out) *out = *(out - distance);
    }
    return true;
}

}  // namespace norvak::bench
