// The packer: the smallest packed stream for a content, by an exact optimal parse. The shortest
// path through the content's positions (parse.h) is the smallest stream, because the stream
// is the header plus the path's bits rounded up to whole words; it is traced back (path.h)
// and its tokens written (stretches.h). The README's map of the codec lists every file.
#include "codec/pack/packer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "codec/internal_fault.h"
#include "codec/pack/parse.h"
#include "codec/pack/path.h"
#include "codec/pack/segments.h"
#include "codec/pack/steps.h"
#include "codec/pack/stretches.h"
#include "codec/pack/token_cost.h"
#include "codec/packed_stream.h"

namespace norvak {
namespace pack {
namespace {

// Plain allocation for the steps array: global operator new, which throws std::bad_alloc on
// failure; the release ignores the size it is given.
void* allocate_plainly(std::size_t bytes) { return ::operator new(bytes); }
void release_plainly(void* memory, std::size_t) noexcept { ::operator delete(memory); }

// Runs the work item at once on the calling thread, so segment work given to kCallingThread runs
// one item after another.
void run_in_turn(unsigned, void (*work)(void*), void* context) { work(context); }
constexpr PackThreads kCallingThread{1, run_in_turn};

template <typename Cost>
Parse parse(std::span<const std::uint8_t> content, const PackMemory& memory, const SegmentPlan& plan,
            const PackThreads& threads) {
    // With one segment or none, a single sweep from position 0 fills every node; otherwise the
    // segments' sweeps are joined by handoffs.
    if (plan.count <= 1) return parse_content<Cost>(content, memory);
    return parse_in_segments<Cost>(content, memory, plan, threads);
}

}  // namespace

// The cheapest total into any node is at most the all-literal total, 9 bits a byte, so that bound
// decides the width: 400,000,000 bytes give 3.6e9 bits, under 2^32 - 1, so narrow; 500,000,000
// give 4.5e9, so wide.
CostWidth cost_width_for(std::uint64_t content_size) {
    return content_size * kLiteralTokenBits < std::numeric_limits<std::uint32_t>::max() ? CostWidth::narrow
                                                                                        : CostWidth::wide;
}

std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content, const PackMemory& memory, CostWidth width,
                                      const SegmentPlan& plan, const PackThreads* threads) {
    // Refused before anything is allocated or parsed.
    if (content.size() > kMaxContentBytes) throw std::length_error("content too large for a packed stream");
    // Null threads means a runner of count 1 that does each item inline.
    const PackThreads& runner = threads != nullptr ? *threads : kCallingThread;
    Parse parse = width == CostWidth::narrow ? pack::parse<std::uint32_t>(content, memory, plan, runner)
                                             : pack::parse<std::uint64_t>(content, memory, plan, runner);
    return write_stream(content, parse, plan, runner);
}

std::vector<std::uint8_t> write_stream(std::span<const std::uint8_t> content, Parse& parse, const SegmentPlan& plan,
                                       const PackThreads& threads) {
    // Marks are only needed to write stretches side by side, so only with several segments; the
    // max keeps the spacing at least 1 when stretch_steps is under kMarksPerStretch.
    Path path = trace_back(parse, static_cast<Position>(content.size()),
                           plan.count > 1 ? std::max<Position>(1, plan.stretch_steps / kMarksPerStretch) : 0);
    // The stream is sized by the path's bits, so a path that disagrees with the parse's final cost
    // would size the stream wrongly.
    if (path.bits != parse.bits) throw InternalFault("packer: the path's bits are not the parse's");
    return write_path(content, parse, path, plan, threads);
}

}  // namespace pack

std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content, const PackMemory& memory,
                                      const PackThreads& threads) {
    // Both the cost width and the segment plan are chosen from the content size.
    return pack::pack_stream(content, memory, pack::cost_width_for(content.size()),
                             pack::plan_segments(content.size(), threads.count), &threads);
}

std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content, const PackMemory& memory) {
    return pack::pack_stream(content, memory, pack::cost_width_for(content.size()));
}

std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content) {
    // The default entry point uses plain heap memory and the default plan, on the calling thread.
    return pack_stream(content, PackMemory{pack::allocate_plainly, pack::release_plainly});
}

}  // namespace norvak
