// expand_stream on what Pack writes, beside general decoders on their own streams of the same
// content, in the same run: LZ4 (HC 9), zstd (3) and libdeflate (6), where the build found
// them. The decoders take turns in each iteration, each timed by the processor time it takes,
// so that all see the same load on a shared machine; the counters give each one's MB/s and
// norvak's speed over each (x_lz4, x_zstd, x_deflate), and what kind of stream it is: tokens
// per content byte and the share of tokens that are copies of 2 and of 3 bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "bench_streams.h"
#include "codec/expand_kernels.h"
#include "codec/packed_stream.h"
#include "platform/byte_buffer.h"
#include "platform/threads.h"
#include "support/contents.h"
#include "support/reference_expander.h"

#ifdef NORVAK_BENCH_LZ4
#include <lz4.h>
#include <lz4hc.h>
#endif
#ifdef NORVAK_BENCH_ZSTD
#include <zstd.h>
#endif
#ifdef NORVAK_BENCH_DEFLATE
#include <libdeflate.h>
#endif

namespace norvak::bench {
namespace {

using test::save_fields;
using test::save_like;
using test::text_like;

// The content the decoders take turns on: 16 MiB.
std::size_t content_bytes() { return bench_bytes(16); }

// One decoder of one stream: the call returns false when the bytes are not the content.
struct Decoder {
    // Printed in the error message and used to build the counter names `<name>_MBps` and
    // `x_<name>`.
    const char* name;
    // The decoder's own encoding of the subject's content, made once in subject_of and never
    // changed afterwards.
    std::vector<std::uint8_t> stream;
    bool (*decode)(const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& out);
};

// Only the status is checked here. The caller compares every output byte with the content.
bool decode_norvak(const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& out) {
    return expand_stream(stream, out).status == ExpandStatus::ok;
}

#ifdef NORVAK_BENCH_LZ4
bool decode_lz4(const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& out) {
    // LZ4_decompress_safe returns the number of bytes it wrote, or a negative number on error.
    // Requiring exactly out.size() treats a short result as a failure too.
    return LZ4_decompress_safe(reinterpret_cast<const char*>(stream.data()), reinterpret_cast<char*>(out.data()),
                               static_cast<int>(stream.size()),
                               static_cast<int>(out.size())) == static_cast<int>(out.size());
}
#endif
#ifdef NORVAK_BENCH_ZSTD
bool decode_zstd(const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& out) {
    // The context is created on the first call and reused by every later one, so its setup is not
    // counted in the timing.
    static ZSTD_DCtx* const context = ZSTD_createDCtx();
    // An error code never equals out.size(), so only a complete decode of the full size returns
    // true.
    return ZSTD_decompressDCtx(context, out.data(), out.size(), stream.data(), stream.size()) == out.size();
}
#endif
#ifdef NORVAK_BENCH_DEFLATE
bool decode_deflate(const std::vector<std::uint8_t>& stream, std::vector<std::uint8_t>& out) {
    static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
    // With a null actual-size pointer, libdeflate reports success only when it fills all of
    // out.size() bytes.
    return libdeflate_deflate_decompress(decompressor, stream.data(), stream.size(), out.data(), out.size(), nullptr) ==
           LIBDEFLATE_SUCCESS;
}
#endif

// What kind of stream Pack wrote.
struct TokenCensus {
    // Counts every token, literal or copy. It is the denominator for the copy2 and copy3 shares.
    std::uint64_t tokens = 0;
    std::uint64_t copies_of_2 = 0;
    std::uint64_t copies_of_3 = 0;
    void literal() { ++tokens; }
    // The distance is ignored. Only copies of exactly 2 or 3 bytes are tallied, and longer copies
    // only add to `tokens`.
    void copy(std::uint64_t /*distance*/, std::uint64_t length) {
        ++tokens;
        copies_of_2 += length == 2 ? 1 : 0;
        copies_of_3 += length == 3 ? 1 : 0;
    }
};

struct Subject {
    std::vector<std::uint8_t> content;
    // Index 0 must be norvak, because every `x_` counter divides its speed by that of decoder 0.
    std::vector<Decoder> decoders;  // norvak first
    TokenCensus census;
};

Subject subject_of(std::vector<std::uint8_t> content) {
    Subject s;
    // Packs the way the Pack command does, using every processor and the platform's large
    // allocator.
    const PackMemory memory{platform::allocate_large, platform::release_large};
    const PackThreads threads{platform::processor_count(), platform::run_side_by_side};
    s.decoders.push_back({"norvak", pack_stream(content, memory, threads), decode_norvak});
    std::vector<std::uint8_t> scratch(content.size());
    // The expanded bytes in `scratch` are thrown away. This pass is only there to fill the census
    // from the norvak stream.
    test::reference_expand_into(s.decoders.front().stream, scratch, s.census);
#ifdef NORVAK_BENCH_LZ4
    {
        std::vector<std::uint8_t> stream(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(content.size()))));
        const int size =
            LZ4_compress_HC(reinterpret_cast<const char*>(content.data()), reinterpret_cast<char*>(stream.data()),
                            static_cast<int>(content.size()), static_cast<int>(stream.size()), 9);
        // Shrinks the bound-sized buffer to the bytes LZ4 HC actually wrote at level 9.
        stream.resize(static_cast<std::size_t>(size));
        s.decoders.push_back({"lz4", std::move(stream), decode_lz4});
    }
#endif
#ifdef NORVAK_BENCH_ZSTD
    {
        std::vector<std::uint8_t> stream(ZSTD_compressBound(content.size()));
        // The buffer starts at zstd's worst-case bound and is cut to the size returned by level 3.
        stream.resize(ZSTD_compress(stream.data(), stream.size(), content.data(), content.size(), 3));
        s.decoders.push_back({"zstd", std::move(stream), decode_zstd});
    }
#endif
#ifdef NORVAK_BENCH_DEFLATE
    {
        libdeflate_compressor* const compressor = libdeflate_alloc_compressor(6);
        std::vector<std::uint8_t> stream(libdeflate_deflate_compress_bound(compressor, content.size()));
        stream.resize(
            libdeflate_deflate_compress(compressor, content.data(), content.size(), stream.data(), stream.size()));
        // The compressor is used once per subject, so it is freed here rather than kept in a
        // static.
        libdeflate_free_compressor(compressor);
        s.decoders.push_back({"deflate", std::move(stream), decode_deflate});
    }
#endif
    // The content is moved only after every packer has read it, and it stays as the reference the
    // outputs are checked against.
    s.content = std::move(content);
    return s;
}

const Subject& save_fields_subject() {
    // A function-local static builds each subject on first use. Packing stays out of the timed
    // loop and is shared by the avx2 and portable cases.
    static const Subject s = subject_of(save_fields(content_bytes()));
    return s;
}

const Subject& save_like_subject() {
    static const Subject s = subject_of(save_like(content_bytes()));
    return s;
}

const Subject& text_subject() {
    static const Subject s = subject_of(text_like(content_bytes()));
    return s;
}

void BM_DecodeBesideGeneral(benchmark::State& state, const Subject& (*subject_of)(), ExpandKernel kernel) {
    const Subject& s = subject_of();
    // The previous kernel is kept so that both the error return and the normal end can restore it.
    const ExpandKernel before = use_expand_kernel(kernel);
    std::vector<std::uint8_t> out(s.content.size());
    std::vector<std::clock_t> time(s.decoders.size(), 0);
    for (auto _ : state) {
        for (std::size_t i = 0; i < s.decoders.size(); ++i) {
            const std::clock_t start = std::clock();
            const bool ok = s.decoders[i].decode(s.decoders[i].stream, out);
            benchmark::DoNotOptimize(out.data());
            benchmark::ClobberMemory();
            // The clock is read before the byte comparison, so checking the output is not charged
            // to the decoder.
            time[i] += std::clock() - start;
            // Every decoder writes into the same `out` buffer, so each result is checked right
            // away, before the next decoder overwrites it.
            if (!ok || out != s.content) {
                state.SkipWithError((std::string(s.decoders[i].name) + " decoded other bytes").c_str());
                use_expand_kernel(before);
                return;
            }
        }
    }
    use_expand_kernel(before);
    // Each decoder handles the whole content once per iteration. For example, 10 iterations of 16
    // MiB give 167772160 bytes for each of them.
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(s.content.size());
    const auto mb_per_s = [&](std::size_t i) { return bytes / (static_cast<double>(time[i]) / CLOCKS_PER_SEC) / 1e6; };
    for (std::size_t i = 0; i < s.decoders.size(); ++i) {
        state.counters[std::string(s.decoders[i].name) + "_MBps"] = mb_per_s(i);
        // A speed ratio. If norvak decodes at 2000 MB/s and lz4 at 4000 MB/s, x_lz4 is 0.5.
        if (i != 0) state.counters[std::string("x_") + s.decoders[i].name] = mb_per_s(0) / mb_per_s(i);
    }
    const double size = static_cast<double>(s.content.size());
    state.counters["tokens/B"] = static_cast<double>(s.census.tokens) / size;
    // These are shares of all tokens, not of copies alone, so literals lower both figures.
    state.counters["copy2"] = static_cast<double>(s.census.copies_of_2) / static_cast<double>(s.census.tokens);
    state.counters["copy3"] = static_cast<double>(s.census.copies_of_3) / static_cast<double>(s.census.tokens);
    // The size of norvak's packed stream per content byte. Decoder 0 is always norvak's.
    state.counters["packed/B"] = static_cast<double>(s.decoders.front().stream.size()) / size;
}

// A kernel this processor lacks has no case, rather than a case that fails.
const bool kRegistered = [] {
    struct Case {
        const char* name;
        const Subject& (*subject_of)();
        ExpandKernel kernel;
    };
    const Case cases[] = {
        {"BM_DecodeBesideGeneral/save_fields_avx2", save_fields_subject, ExpandKernel::avx2},
        {"BM_DecodeBesideGeneral/save_fields_portable", save_fields_subject, ExpandKernel::portable},
        {"BM_DecodeBesideGeneral/save_like_avx2", save_like_subject, ExpandKernel::avx2},
        {"BM_DecodeBesideGeneral/save_like_portable", save_like_subject, ExpandKernel::portable},
        {"BM_DecodeBesideGeneral/text_avx2", text_subject, ExpandKernel::avx2},
        {"BM_DecodeBesideGeneral/text_portable", text_subject, ExpandKernel::portable},
    };
    // Runs during static initialisation, before the benchmark library lists its cases, so only the
    // kernels available on this processor are registered.
    for (const Case& c : cases)
        if (expand_kernel_available(c.kernel))
            benchmark::RegisterBenchmark(c.name, BM_DecodeBesideGeneral, c.subject_of, c.kernel)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
}  // namespace norvak::bench
