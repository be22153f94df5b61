// Pack on one thread beside the strongest parsers of general codecs on the same content, in
// the same run: libdeflate 12, LZ4 HC 12 and zstd 19, where the build found them. The packers
// take turns in each iteration, each timed by the processor time it takes, so that all see
// the same load on a shared machine; the counters give each one's MB/s, norvak's speed over
// each (x_deflate, x_lz4, x_zstd), and each stream's bytes per content byte. Every stream is
// decoded once and checked against the content.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <ctime>
#include <span>
#include <string>
#include <vector>

#include "bench_streams.h"
#include "codec/packed_stream.h"
#include "platform/byte_buffer.h"
#include "platform/threads.h"
#include "support/contents.h"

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

using Bytes = std::vector<std::uint8_t>;

// The content the packers take turns on: 4 MiB.
std::size_t content_bytes() { return bench_bytes(4); }

// One packer: `pack` writes its stream of the content, `unpack` gives the content back from it
// (false where it cannot).
struct Packer {
    const char* name;
    Bytes (*pack)(const Bytes& content);
    bool (*unpack)(const Bytes& stream, Bytes& out);
};

Bytes pack_norvak(const Bytes& content) {
    // As the Pack command packs on one thread: its large table in the platform's large pages.
    static const PackMemory memory{platform::allocate_large, platform::release_large};
    static const PackThreads one{1, platform::run_side_by_side};
    return pack_stream(content, memory, one);
}

bool unpack_norvak(const Bytes& stream, Bytes& out) { return expand_stream(stream, out).status == ExpandStatus::ok; }

#ifdef NORVAK_BENCH_DEFLATE
Bytes pack_deflate(const Bytes& content) {
    static libdeflate_compressor* const compressor = libdeflate_alloc_compressor(12);
    Bytes stream(libdeflate_deflate_compress_bound(compressor, content.size()));
    stream.resize(
        libdeflate_deflate_compress(compressor, content.data(), content.size(), stream.data(), stream.size()));
    return stream;
}

bool unpack_deflate(const Bytes& stream, Bytes& out) {
    static libdeflate_decompressor* const decompressor = libdeflate_alloc_decompressor();
    return libdeflate_deflate_decompress(decompressor, stream.data(), stream.size(), out.data(), out.size(), nullptr) ==
           LIBDEFLATE_SUCCESS;
}
#endif
#ifdef NORVAK_BENCH_LZ4
Bytes pack_lz4(const Bytes& content) {
    Bytes stream(static_cast<std::size_t>(LZ4_compressBound(static_cast<int>(content.size()))));
    const int size =
        LZ4_compress_HC(reinterpret_cast<const char*>(content.data()), reinterpret_cast<char*>(stream.data()),
                        static_cast<int>(content.size()), static_cast<int>(stream.size()), 12);
    stream.resize(static_cast<std::size_t>(size));
    return stream;
}

bool unpack_lz4(const Bytes& stream, Bytes& out) {
    return LZ4_decompress_safe(reinterpret_cast<const char*>(stream.data()), reinterpret_cast<char*>(out.data()),
                               static_cast<int>(stream.size()),
                               static_cast<int>(out.size())) == static_cast<int>(out.size());
}
#endif
#ifdef NORVAK_BENCH_ZSTD
Bytes pack_zstd(const Bytes& content) {
    static ZSTD_CCtx* const context = ZSTD_createCCtx();
    Bytes stream(ZSTD_compressBound(content.size()));
    stream.resize(ZSTD_compressCCtx(context, stream.data(), stream.size(), content.data(), content.size(), 19));
    return stream;
}

bool unpack_zstd(const Bytes& stream, Bytes& out) {
    static ZSTD_DCtx* const context = ZSTD_createDCtx();
    return ZSTD_decompressDCtx(context, out.data(), out.size(), stream.data(), stream.size()) == out.size();
}
#endif

const std::vector<Packer>& packers() {
    static const std::vector<Packer> all = {
        {"norvak", pack_norvak, unpack_norvak},
#ifdef NORVAK_BENCH_DEFLATE
        {"deflate", pack_deflate, unpack_deflate},
#endif
#ifdef NORVAK_BENCH_LZ4
        {"lz4", pack_lz4, unpack_lz4},
#endif
#ifdef NORVAK_BENCH_ZSTD
        {"zstd", pack_zstd, unpack_zstd},
#endif
    };
    return all;
}

void BM_PackBesideGeneral(benchmark::State& state, Bytes (*make)(std::size_t)) {
    const Bytes content = make(content_bytes());
    const std::vector<Packer>& all = packers();
    std::vector<std::clock_t> time(all.size(), 0);
    std::vector<Bytes> streams(all.size());
    for (auto _ : state) {
        for (std::size_t i = 0; i < all.size(); ++i) {
            const std::clock_t start = std::clock();
            streams[i] = all[i].pack(content);
            benchmark::DoNotOptimize(streams[i].data());
            time[i] += std::clock() - start;
        }
    }
    Bytes out(content.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        if (!all[i].unpack(streams[i], out) || out != content) {
            state.SkipWithError((std::string(all[i].name) + " packed other bytes").c_str());
            return;
        }
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(content.size());
    const auto mb_per_s = [&](std::size_t i) { return bytes / (static_cast<double>(time[i]) / CLOCKS_PER_SEC) / 1e6; };
    for (std::size_t i = 0; i < all.size(); ++i) {
        state.counters[std::string(all[i].name) + "_MBps"] = mb_per_s(i);
        state.counters[std::string(all[i].name) + "/B"] =
            static_cast<double>(streams[i].size()) / static_cast<double>(content.size());
        if (i != 0) state.counters[std::string("x_") + all[i].name] = mb_per_s(0) / mb_per_s(i);
    }
}

BENCHMARK_CAPTURE(BM_PackBesideGeneral, save_like, test::save_like)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PackBesideGeneral, grid_like, test::grid_like)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PackBesideGeneral, text, test::text_like)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace norvak::bench
