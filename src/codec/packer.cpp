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
//   side_by_side.h   numbered pieces of work shared out among the caller's threads
//   steps.h          its result: how each node is reached
//   path.h           the trace back, and following the path to write it
#include "codec/pack/packer.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <limits>
#include <new>
#include <span>
#include <stdexcept>
#include <vector>

#include "codec/bit_writer.h"
#include "codec/internal_fault.h"
#include "codec/length_code.h"
#include "codec/pack/parse.h"
#include "codec/pack/path.h"
#include "codec/pack/segments.h"
#include "codec/pack/side_by_side.h"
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

// A stretch of the path, written on its own from bit `bit` of the body on. Its first word is
// kept apart in `head`: the stretch before writes its last bits into the same word.
struct Piece {
    PathMark from;
    Position to_step;
    std::uint64_t bit;
    std::uint32_t head = 0;
    std::uint64_t end_bit = 0;  // where it ended, checked against the next one's start
};

void write_piece(std::span<const std::uint8_t> content, const Parse& parse, const Path& path, std::uint8_t* body,
                 Piece& piece) {
    // Until its first word is whole the piece writes to `scratch`, room for any one token.
    constexpr std::size_t kScratchBytes = 96;
    static_assert(kScratchBytes * 8 >= kWordBits + kFlagBits + kDistanceClassBits + 8 + kLengthGroups.back().code_bits);
    std::uint8_t scratch[kScratchBytes] = {};
    std::uint8_t* const first_word = body + piece.bit / kWordBits * kWordBytes;
    BitWriter writer{scratch, 0, static_cast<unsigned>(piece.bit % kWordBits)};
    bool in_scratch = true;
    auto leave_scratch = [&] {
        if (!in_scratch || writer.out == scratch) return;
        const auto written = static_cast<std::size_t>(writer.out - scratch);
        piece.head = load_le32(scratch);
        std::memcpy(first_word + kWordBytes, scratch + kWordBytes, written - kWordBytes);
        writer.out = first_word + written;
        in_scratch = false;
    };
    follow_path(
        parse, path, piece.from.step, piece.to_step, piece.from.node, piece.from.long_copies_after,
        [&](Position at) {
            put_bits(writer, (unsigned{content[at]} << kFlagBits) | kLiteralFlag, kLiteralTokenBits);
            leave_scratch();
        },
        [&](std::uint64_t length, unsigned distance) {
            put_copy(writer, length, distance);
            leave_scratch();
        });
    if (in_scratch) {
        // Shorter than its first word.
        piece.head = static_cast<std::uint32_t>(writer.pending);
        piece.end_bit = piece.bit / kWordBits * kWordBits + writer.pending_bits;
        return;
    }
    piece.end_bit = static_cast<std::uint64_t>(writer.out - body) * 8 + writer.pending_bits;
    flush_bits(writer);
}

// Up to plan.count stretches of about equal length, each beginning at a mark.
std::vector<Piece> cut_path(const Path& path, Position n, const SegmentPlan& plan) {
    const Position steps = n + 1 - path.first_step;
    const unsigned count = plan.piece_steps == 0 ? 1 : std::max(1u, std::min(plan.count, steps / plan.piece_steps));
    std::vector<Piece> pieces;
    pieces.push_back({PathMark{path.first_step, 0, path.bits, path.long_copies.size()}, n + 1, 0});
    // The marks run from the end back: take, for each cut, the first mark at or after it.
    auto mark = path.marks.rbegin();
    for (unsigned i = 1; i < count; ++i) {
        const Position cut = path.first_step + static_cast<Position>(std::uint64_t{steps} * i / count);
        while (mark != path.marks.rend() && mark->step < cut) ++mark;
        if (mark == path.marks.rend()) break;
        if (mark->step == pieces.back().from.step) continue;
        pieces.back().to_step = mark->step;
        pieces.push_back({*mark, n + 1, path.bits - mark->bits_after});
    }
    return pieces;
}

std::vector<std::uint8_t> write_path(std::span<const std::uint8_t> content, const Parse& parse, const Path& path,
                                     const SegmentPlan& plan, const PackThreads& threads) {
    const auto n = static_cast<Position>(content.size());
    std::vector<std::uint8_t> stream(kSizeHeaderBytes +
                                     kWordBytes * static_cast<std::size_t>((path.bits + kWordBits - 1) / kWordBits));
    write_size_header(n, stream.data());
    std::uint8_t* const body = stream.data() + kSizeHeaderBytes;
    std::vector<Piece> pieces = cut_path(path, n, plan);
    run_each(threads, pieces.size(), [&](std::size_t i) { write_piece(content, parse, path, body, pieces[i]); });
    // Each piece's first word, shared with the piece before, goes in last.
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        const std::uint64_t end = i + 1 < pieces.size() ? pieces[i + 1].bit : path.bits;
        if (pieces[i].end_bit != end) throw InternalFault("packer: a stretch of the path ends elsewhere");
        if (pieces[i].head == 0) continue;  // nothing written there (and maybe no such word)
        std::uint8_t* const word = body + pieces[i].bit / kWordBits * kWordBytes;
        store_le32(word, load_le32(word) | pieces[i].head);
    }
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
    Path path = trace_back(parse, static_cast<Position>(content.size()),
                           plan.count > 1 ? std::max<Position>(1, plan.piece_steps / 4) : 0);
    if (path.bits != parse.bits) throw InternalFault("packer: the path's bits are not the parse's");
    return write_path(content, parse, path, plan, runner);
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
