// The packer: the smallest packed stream for a content, by an exact optimal parse. The shortest
// path through the content's positions (pack/parse.h) is the smallest stream, because the
// stream is the header plus the path's bits rounded up to whole words; it is traced back
// (pack/path.h) and its tokens written.
//
// The pieces, in pack/:
//   token_cost.h     the bits of each token (the cost model)
//   match_finder.h   the furthest match end of each distance class at each position, from
//   byte_runs.h        hash chains and, for runs of one byte, from the runs seen before
//   reach.h          those ends, as the parse reads them
//   arrivals.h       the copies of up to 26 bytes, offered to the next nodes
//   source_chains.h  the longer copies, from one chain of sources per class
//   parse.h          the shortest-path run over the nodes
//   handoff.h        when a run begun further on makes the same choices from a node on
//   segments.h       the run in segments, side by side
//   steps.h          its result: how each node is reached
//   path.h           the trace back, and following the path to write it
#include "codec/pack/packer.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "codec/bit_writer.h"
#include "codec/length_code.h"
#include "codec/pack/parse.h"
#include "codec/pack/path.h"
#include "codec/pack/segments.h"
#include "codec/pack/steps.h"
#include "codec/pack/token_cost.h"
#include "codec/packed_stream.h"

namespace norvak {
namespace pack {
namespace {

void put_copy(BitWriter& writer, std::uint64_t length, unsigned distance) {
    const unsigned offset = distance - 1;
    const unsigned cls = distance_class(distance);
    const unsigned head_bits = kFlagBits + kDistanceClassBits + kDistanceClasses[cls].field_bits;
    const std::uint32_t head =
        kCopyFlag | (cls << kFlagBits) | ((offset - kDistanceClasses[cls].base) << (kFlagBits + kDistanceClassBits));
    const unsigned g = length_group(length);
    const unsigned code_bits = kLengthGroups[g].code_bits;
    if (head_bits + code_bits <= kWordBits) {
        put_bits(writer, head | (length_code_value(length, g) << head_bits), head_bits + code_bits);
        return;
    }
    put_bits(writer, head, head_bits);
    write_length_code(length, [&writer](std::uint32_t value, unsigned width) { put_bits(writer, value, width); });
}

std::vector<std::uint8_t> write_path(std::span<const std::uint8_t> content, const Parse& parse, Path& path) {
    const auto n = static_cast<Position>(content.size());
    std::vector<std::uint8_t> stream(kSizeHeaderBytes +
                                     kWordBytes * static_cast<std::size_t>((parse.bits + kWordBits - 1) / kWordBits));
    write_size_header(n, stream.data());
    BitWriter writer{stream.data() + kSizeHeaderBytes};
    follow_path(
        parse, path, n,
        [&](Position at) { put_bits(writer, (unsigned{content[at]} << kFlagBits) | kLiteralFlag, kLiteralTokenBits); },
        [&](std::uint64_t length, unsigned distance) { put_copy(writer, length, distance); });
    NORVAK_INVARIANT(static_cast<std::uint64_t>(writer.out - stream.data() - kSizeHeaderBytes) * 8 +
                         writer.pending_bits ==
                     parse.bits);
    flush_bits(writer);
    return stream;
}

void* allocate_plainly(std::size_t bytes) { return ::operator new(bytes); }
void release_plainly(void* memory, std::size_t) noexcept { ::operator delete(memory); }

void run_in_turn(unsigned, void (*work)(void*), void* context) { work(context); }
constexpr PackThreads kCallingThread{1, run_in_turn};

constexpr std::uint64_t kMinSegmentBytes = std::uint64_t{1} << 20;
constexpr unsigned kMaxSegments = 64;

template <typename Cost>
Parse parse(std::span<const std::uint8_t> content, const PackMemory& memory, const SegmentPlan& plan,
            const PackThreads& threads) {
    if (plan.count <= 1) return parse_content<Cost>(content, memory);
    return parse_in_segments<Cost>(content, memory, plan, threads);
}

}  // namespace

CostWidth cost_width_for(std::uint64_t content_size) {
    return content_size * kLiteralTokenBits < std::numeric_limits<std::uint32_t>::max() ? CostWidth::narrow
                                                                                        : CostWidth::wide;
}

SegmentPlan plan_segments(std::uint64_t content_size, unsigned threads) {
    SegmentPlan plan;
    plan.count = static_cast<unsigned>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>({threads, content_size / kMinSegmentBytes, kMaxSegments})));
    return plan;
}

std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content, const PackMemory& memory, CostWidth width,
                                      const SegmentPlan& plan, const PackThreads* threads) {
    if (content.size() > kMaxPackedContentBytes) throw std::length_error("content too large for a packed stream");
    const PackThreads& runner = threads != nullptr ? *threads : kCallingThread;
    Parse parse = width == CostWidth::narrow ? pack::parse<std::uint32_t>(content, memory, plan, runner)
                                             : pack::parse<std::uint64_t>(content, memory, plan, runner);
    Path path = trace_back(parse, static_cast<Position>(content.size()));
    if (path.bits != parse.bits) throw std::logic_error("packer: the path's bits are not the parse's");
    return write_path(content, parse, path);
}

}  // namespace pack

std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content, const PackMemory& memory,
                                      const PackThreads& threads) {
    return pack::pack_stream(content, memory, pack::cost_width_for(content.size()),
                             pack::plan_segments(content.size(), threads.count), &threads);
}

std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content, const PackMemory& memory) {
    return pack::pack_stream(content, memory, pack::cost_width_for(content.size()));
}

std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content) {
    return pack_stream(content, PackMemory{pack::allocate_plainly, pack::release_plainly});
}

}  // namespace norvak
