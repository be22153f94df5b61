// Benchmark inputs, made deterministically so runs compare: the size, and packed streams
// written with a small bit writer of the benchmark's own (contents come from the tests' module).
#pragma once

#include <cstdint>
#include <cstdlib>
#include <vector>

#include "codec/packed_stream.h"
#include "support/contents.h"

namespace norvak::bench {

// `default_mib` mebibytes, or NORVAK_BENCH_MIB of them (the smoke test runs on 1).
inline std::size_t bench_bytes(std::size_t default_mib) {
    const char* mib = std::getenv("NORVAK_BENCH_MIB");
    const long value = mib != nullptr ? std::atol(mib) : 0;
    return (value > 0 ? static_cast<std::size_t>(value) : default_mib) << 20;
}

// The expand and copy benchmarks' size: 64 MiB.
inline std::size_t bench_content_bytes() {
    static const std::size_t bytes = bench_bytes(64);
    return bytes;
}

class BitWriter {
public:
    void put(std::uint64_t value, unsigned width) {  // width <= 32
        acc_ |= value << count_;
        count_ += width;
        while (count_ >= 8) {
            bytes_.push_back(static_cast<std::uint8_t>(acc_));
            acc_ >>= 8;
            count_ -= 8;
        }
    }
    std::vector<std::uint8_t> finish(std::uint32_t n) {
        std::vector<std::uint8_t> stream(kSizeHeaderBytes);
        write_size_header(n, stream.data());
        stream.insert(stream.end(), bytes_.begin(), bytes_.end());
        if (count_ != 0) stream.push_back(static_cast<std::uint8_t>(acc_));
        while ((stream.size() - kSizeHeaderBytes) % kWordBytes != 0) stream.push_back(0);
        return stream;
    }

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t acc_ = 0;
    unsigned count_ = 0;
};

// Three copy tokens in four, after 510 opening literals, the kind drawn at random per token
// so that no branch on it can be learned: distance classes evenly, every field value of a
// class alike, and length codes of 1 to 9 fields, each longer one half as often, with a
// random last field. The mean copy is about 20 bytes.
inline std::vector<std::uint8_t> copy_heavy_stream(std::size_t size) {
    BitWriter writer;
    test::XorShift rng = test::XorShift::spread(2);
    std::size_t produced = 0;
    for (; produced < kMaxDistance && produced < size; ++produced)
        writer.put(static_cast<std::uint64_t>(rng.next() & 0xff) << 1, 9);
    while (produced < size) {
        const std::uint64_t r = rng.next();
        if ((r >> 62) == 0) {
            writer.put(((r >> 40) & 0xff) << 1, 9);
            ++produced;
            continue;
        }
        const unsigned cls = r & 7;
        const unsigned field = static_cast<unsigned>(r >> 3) & ((2u << cls) - 1);
        writer.put(1, 1);
        writer.put(cls, 3);
        writer.put(field, cls + 1);
        unsigned all_ones = 0;  // fields before the last: 0 with chance 1/2, 1 with 1/4, ...
        for (std::uint64_t coin = r >> 16; all_ones < 8 && (coin & 1) != 0; coin >>= 1) ++all_ones;
        std::uint64_t length = kMinCopyLength;
        for (unsigned k = 0; k < all_ones; ++k) {
            writer.put(kLengthFieldMasks[k + 2], k + 2);
            length += kLengthFieldMasks[k + 2];
        }
        const std::uint64_t last = (r >> 32) % kLengthFieldMasks[all_ones + 2];  // never all ones
        writer.put(last, all_ones + 2);
        produced += static_cast<std::size_t>(length + last);
    }
    return writer.finish(static_cast<std::uint32_t>(size));
}

}  // namespace norvak::bench
