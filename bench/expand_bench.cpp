// expand_stream's speed on a literal-only stream and a copy-heavy one, and, for each kernel this
// processor has, how many times faster it is than the plain bit-by-bit decoder on the same stream.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "bench_streams.h"
#include "codec/expand_kernels.h"
#include "codec/packed_stream.h"
#include "support/reference_expander.h"

namespace norvak::bench {
namespace {

using test::plain_content;

const std::vector<std::uint8_t>& literal_only_stream() {
    static const std::vector<std::uint8_t> stream = write_literal_stream(plain_content(bench_content_bytes()));
    return stream;
}

const std::vector<std::uint8_t>& copy_heavy() {
    static const std::vector<std::uint8_t> stream = copy_heavy_stream(bench_content_bytes());
    return stream;
}

void run_expand(benchmark::State& state, const std::vector<std::uint8_t>& stream) {
    std::vector<std::uint8_t> output(bench_content_bytes());
    for (auto _ : state) {
        const ExpandResult result = expand_stream(stream, output);
        if (result.status != ExpandStatus::ok) {
            state.SkipWithError("expansion failed");
            break;
        }
        benchmark::DoNotOptimize(output.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(bench_content_bytes()));
}

void BM_ExpandLiteralOnly(benchmark::State& state) { run_expand(state, literal_only_stream()); }
BENCHMARK(BM_ExpandLiteralOnly)->Unit(benchmark::kMillisecond);

void BM_ExpandCopyHeavy(benchmark::State& state) { run_expand(state, copy_heavy()); }
BENCHMARK(BM_ExpandCopyHeavy)->Unit(benchmark::kMillisecond);

// expand_stream against the plain reference decoder on the same stream, the two taking turns in each
// iteration so that both see the same load on the machine, each timed by the processor time
// it takes (the machine may be shared). The counters give each one's speed and `ratio`, how
// many times faster expand_stream is; the case's own time is the pair. Each way of
// expanding this processor has is timed on its own.
void run_versus_plain_loop(benchmark::State& state, const std::vector<std::uint8_t>& stream) {
    std::vector<std::uint8_t> expanded(bench_content_bytes());
    std::vector<std::uint8_t> plain(bench_content_bytes());
    std::clock_t expand_time = 0;
    std::clock_t plain_time = 0;
    for (auto _ : state) {
        const std::clock_t t0 = std::clock();
        const ExpandResult result = expand_stream(stream, expanded);
        benchmark::DoNotOptimize(expanded.data());
        benchmark::ClobberMemory();
        const std::clock_t t1 = std::clock();
        const bool plain_ok = test::reference_expand_into(stream, plain) == ExpandStatus::ok;
        benchmark::DoNotOptimize(plain.data());
        benchmark::ClobberMemory();
        const std::clock_t t2 = std::clock();
        if (result.status != ExpandStatus::ok || !plain_ok) {
            state.SkipWithError("expansion failed");
            return;
        }
        expand_time += t1 - t0;
        plain_time += t2 - t1;
    }
    if (expanded != plain) {
        state.SkipWithError("the two expansions differ");
        return;
    }
    const double bytes = static_cast<double>(state.iterations()) * static_cast<double>(bench_content_bytes());
    const auto seconds = [](std::clock_t ticks) { return static_cast<double>(ticks) / CLOCKS_PER_SEC; };
    state.counters["expand_GBps"] = bytes / seconds(expand_time) / 1e9;
    state.counters["plain_GBps"] = bytes / seconds(plain_time) / 1e9;
    state.counters["ratio"] = seconds(plain_time) / seconds(expand_time);
}
void BM_ExpandVersusPlainLoop(benchmark::State& state, const std::vector<std::uint8_t>& (*stream_of)(),
                              ExpandKernel kernel) {
    const ExpandKernel before = use_expand_kernel(kernel);
    run_versus_plain_loop(state, stream_of());
    use_expand_kernel(before);
}

// A kernel this processor lacks has no case, rather than a case that fails.
const bool kRegistered = [] {
    struct Case {
        const char* name;
        const std::vector<std::uint8_t>& (*stream_of)();
        ExpandKernel kernel;
    };
    const Case cases[] = {
        {"BM_ExpandVersusPlainLoop/literal_only_avx2", literal_only_stream, ExpandKernel::avx2},
        {"BM_ExpandVersusPlainLoop/literal_only_portable", literal_only_stream, ExpandKernel::portable},
        {"BM_ExpandVersusPlainLoop/copy_heavy_avx2", copy_heavy, ExpandKernel::avx2},
        {"BM_ExpandVersusPlainLoop/copy_heavy_portable", copy_heavy, ExpandKernel::portable},
    };
    for (const Case& c : cases)
        if (expand_kernel_available(c.kernel))
            benchmark::RegisterBenchmark(c.name, BM_ExpandVersusPlainLoop, c.stream_of, c.kernel)
                ->Unit(benchmark::kMillisecond);
    return true;
}();

}  // namespace
}  // namespace norvak::bench
