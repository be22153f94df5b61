// The literal writer timed on its own, fed 256 KiB at a time as Encode feeds it but without its
// files, for each way of writing groups this processor has.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "bench_streams.h"
#include "codec/literal_kernels.h"
#include "codec/packed_stream.h"

namespace norvak::bench {
namespace {

using test::plain_content;

// The streaming literal writer as the Encode command drives it: 256 KiB of input at a time,
// each way of writing groups that this processor has.
void BM_WriteLiterals(benchmark::State& state, LiteralKernel kernel) {
    const LiteralKernel before = use_literal_kernel(kernel);
    static const std::vector<std::uint8_t> content = plain_content(bench_content_bytes());
    constexpr std::size_t kChunk = std::size_t{256} << 10;
    std::vector<std::uint8_t> stream(static_cast<std::size_t>(literal_stream_size(content.size())) + kWordBytes);
    for (auto _ : state) {
        LiteralWriter literals;
        std::size_t size = 0;
        for (std::size_t offset = 0; offset < content.size(); offset += kChunk)
            size += write_literals(literals, std::span(content).subspan(offset, kChunk), stream.data() + size);
        size += finish_literals(literals, stream.data() + size);
        benchmark::DoNotOptimize(size);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(content.size()));
    use_literal_kernel(before);
}
// A kernel this processor lacks has no case, rather than a case that fails.
const bool kRegistered = [] {
    const std::pair<LiteralKernel, const char*> kernels[] = {{LiteralKernel::avx2, "BM_WriteLiterals/avx2"},
                                                             {LiteralKernel::portable, "BM_WriteLiterals/portable"}};
    for (const auto& [kernel, name] : kernels)
        if (literal_kernel_available(kernel))
            benchmark::RegisterBenchmark(name, BM_WriteLiterals, kernel)->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
}  // namespace norvak::bench
