// The packed stream decoded the plain, obvious way, as the format reads in words: fields are
// cut one at a time from a 32-bit word refilled word by word, the length code field by field,
// copies go a byte at a time. Nothing is shared with the codec but its status names, and none
// of expand_stream's tricks. It is the one yardstick for expand_stream: the tests want the
// same status and the same bytes from both for any input, well-formed or not, with any output
// capacity (reference_expand); the benchmarks time expand_stream against its loop
// (reference_expand_into); and what it reports besides checks the streams the packer writes.
#pragma once

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "codec/packed_stream.h"

namespace norvak::test {

// Reads fields of 1 to 31 bits from a body of 32-bit little-endian words, first bit lowest.
// A last word of fewer than 4 bytes gives only the bits it has.
class WordBitReader {
public:
    explicit WordBitReader(std::span<const std::uint8_t> body) : body_(body) {}

    // The next `width` bits; false when the body has fewer left.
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
        const std::uint64_t low = word_;
        if (!refill()) return false;
        const unsigned high_bits = width - low_bits;
        if (high_bits > left_) return false;
        value = static_cast<std::uint32_t>(low | ((word_ & ((std::uint64_t{1} << high_bits) - 1)) << low_bits));
        word_ >>= high_bits;
        left_ -= high_bits;
        return true;
    }

    // Bits of the body taken so far.
    std::uint64_t position() const { return std::uint64_t{next_} * 8 - left_; }

private:
    bool refill() {
        if (body_.size() - next_ < 4) return refill_last();
        const std::uint8_t* p = body_.data() + next_;
        word_ = std::uint32_t{p[0]} | std::uint32_t{p[1]} << 8 | std::uint32_t{p[2]} << 16 | std::uint32_t{p[3]} << 24;
        next_ += 4;
        left_ = 32;
        return true;
    }

    // Kept out of line: the one word it serves should not weigh on the loop's code.
    [[gnu::noinline]] bool refill_last() {
        const std::size_t count = body_.size() - next_;
        if (count == 0) return false;
        word_ = 0;
        for (std::size_t i = 0; i < count; ++i) word_ |= std::uint64_t{body_[next_ + i]} << (8 * i);
        next_ += count;
        left_ = static_cast<unsigned>(8 * count);
        return true;
    }

    std::span<const std::uint8_t> body_;
    std::size_t next_ = 0;
    std::uint64_t word_ = 0;
    unsigned left_ = 0;
};

// Told of each token as it is read, before it is checked or copied.
struct NoTokenWatch {
    void literal() {}
    void copy(std::uint64_t /*distance*/, std::uint64_t /*length*/) {}
};

struct ReferenceExpansion {
    ExpandStatus status = ExpandStatus::ok;
    std::uint64_t content_size = 0;     // what the header announces
    std::vector<std::uint8_t> content;  // the bytes produced before it stopped, at most the capacity
    bool stored = false;                // the header announces stored mode
    std::uint64_t token_bits = 0;       // bits of the body read as tokens
    std::uint64_t surplus = 0;          // bytes of a last copy past the content, dropped
};

namespace detail {

// Where the bytes go: a span (fast, for the benchmarks) or a vector (any capacity, for tests).
struct SpanBytes {
    std::uint8_t* begin;
    std::uint8_t* out;
    std::uint8_t* end;
    std::uint64_t size() const { return static_cast<std::uint64_t>(out - begin); }
    bool full() const { return out == end; }
    std::uint64_t room() const { return static_cast<std::uint64_t>(end - out); }
    void push(std::uint8_t byte) { *out++ = byte; }
    std::uint8_t back(std::uint64_t distance) const { return *(out - distance); }
};

struct VectorBytes {
    std::vector<std::uint8_t>& bytes;
    std::uint64_t capacity;
    std::uint64_t size() const { return bytes.size(); }
    bool full() const { return bytes.size() == capacity; }
    std::uint64_t room() const { return capacity - bytes.size(); }
    void push(std::uint8_t byte) { bytes.push_back(byte); }
    std::uint8_t back(std::uint64_t distance) const { return bytes[static_cast<std::size_t>(bytes.size() - distance)]; }
};

// The one decoding loop. Tokens are read whole before they are checked, a copy from before
// the first byte is refused before it writes, and output_too_small means a byte of the
// content had no room left. The state is kept in locals, `bytes` taken by value: byte stores
// could otherwise change it, as far as the compiler knows, and it would reload it after each.
template <class Bytes, class Watch>
ReferenceExpansion decode(std::span<const std::uint8_t> stream, Bytes bytes, Watch& watch) {
    ReferenceExpansion r;
    if (stream.size() < 4) {
        r.status = ExpandStatus::missing_header;
        return r;
    }
    const std::uint32_t raw = std::uint32_t{stream[0]} | std::uint32_t{stream[1]} << 8 |
                              std::uint32_t{stream[2]} << 16 | std::uint32_t{stream[3]} << 24;
    const std::span<const std::uint8_t> body = stream.subspan(4);
    r.stored = (raw & 0x80000000u) != 0;
    const std::uint64_t content_size = r.stored ? (~std::uint64_t{raw} + 1) & 0xffffffffu : raw;
    r.content_size = content_size;
    std::uint64_t token_bits = 0;
    std::uint64_t surplus = 0;
    const auto stop = [&](ExpandStatus status) {
        r.status = status;
        r.token_bits = token_bits;
        r.surplus = surplus;
        return r;
    };

    // Empty, with room for one padding word and no more.
    if (raw == 0 && body.size() > 4) return stop(ExpandStatus::data_after_empty);

    if (r.stored) {
        if (body.size() < content_size) return stop(ExpandStatus::stored_truncated);
        for (std::uint64_t i = 0; i < content_size; ++i) {
            if (bytes.full()) return stop(ExpandStatus::output_too_small);
            bytes.push(body[static_cast<std::size_t>(i)]);
        }
        return stop(ExpandStatus::ok);
    }

    WordBitReader reader(body);
    while (bytes.size() < content_size) {
        std::uint32_t flag = 0;
        if (!reader.take(1, flag)) return stop(ExpandStatus::truncated);
        if (flag == 0) {
            std::uint32_t byte = 0;
            if (!reader.take(8, byte)) return stop(ExpandStatus::truncated);
            watch.literal();
            if (bytes.full()) return stop(ExpandStatus::output_too_small);
            bytes.push(static_cast<std::uint8_t>(byte));
            token_bits = reader.position();
            continue;
        }
        std::uint32_t distance_class = 0;
        std::uint32_t field = 0;
        if (!reader.take(3, distance_class) || !reader.take(distance_class + 1, field))
            return stop(ExpandStatus::truncated);
        const std::uint64_t distance = (std::uint64_t{2} << distance_class) - 2 + field + 1;
        std::uint64_t length = 2;
        for (unsigned width = 2;; ++width) {
            std::uint32_t part = 0;
            if (!reader.take(width, part)) return stop(ExpandStatus::truncated);
            length += part;
            if (part != (std::uint32_t{1} << width) - 1) break;
            if (width == 31) return stop(ExpandStatus::length_code_too_long);
        }
        token_bits = reader.position();
        watch.copy(distance, length);
        if (distance > bytes.size()) return stop(ExpandStatus::copy_before_start);
        // Bytes past the content are the surplus a final copy may carry; they are dropped.
        const std::uint64_t missing = content_size - bytes.size();
        if (length > missing) {
            surplus = length - missing;
            length = missing;
        }
        const std::uint64_t fits = length < bytes.room() ? length : bytes.room();
        for (std::uint64_t i = 0; i < fits; ++i) bytes.push(bytes.back(distance));
        if (fits < length) return stop(ExpandStatus::output_too_small);
    }
    return stop(ExpandStatus::ok);
}

}  // namespace detail

// Decodes `stream` as expand_stream does into an output of `capacity` bytes.
inline ReferenceExpansion reference_expand(std::span<const std::uint8_t> stream, std::uint64_t capacity) {
    std::vector<std::uint8_t> content;
    NoTokenWatch watch;
    ReferenceExpansion r = detail::decode(stream, detail::VectorBytes{content, capacity}, watch);
    r.content = std::move(content);
    return r;
}

// Where a stream that decoded ends, header included: the byte that holds its last token
// bit, its last stored byte, or an empty stream's header.
inline std::uint64_t stream_end(const ReferenceExpansion& r) {
    return 4 + (r.stored ? r.content_size : (r.token_bits + 7) / 8);
}

// The same into `output`, with no vector in the way: the status alone. `watch` hears of
// every token (literal(), copy(distance, length)).
template <class Watch = NoTokenWatch>
ExpandStatus reference_expand_into(std::span<const std::uint8_t> stream, std::span<std::uint8_t> output,
                                   Watch&& watch = {}) {
    return detail::decode(stream, detail::SpanBytes{output.data(), output.data(), output.data() + output.size()}, watch)
        .status;
}

}  // namespace norvak::test
