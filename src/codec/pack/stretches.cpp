// Writing the path's tokens in stretches side by side (stretches.h): once per stretch, so
// compiled on its own.
#include "codec/pack/stretches.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>
#include <vector>

#include "codec/bit_writer.h"
#include "codec/internal_fault.h"
#include "codec/length_code.h"
#include "codec/pack/path.h"
#include "codec/pack/side_by_side.h"
#include "codec/pack/token_cost.h"
#include "codec/packed_stream.h"

namespace norvak::pack {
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
struct Stretch {
    PathMark from;
    Position to_step;
    std::uint64_t bit;
    std::uint32_t head = 0;
    std::uint64_t end_bit = 0;  // where it ended, checked against the next one's start
};

void write_stretch(std::span<const std::uint8_t> content, const Parse& parse, const Path& path, std::uint8_t* body,
                   Stretch& stretch) {
    // Until its first word is whole the stretch writes to `scratch`, room for any one token.
    constexpr std::size_t kScratchBytes = 96;
    static_assert(kScratchBytes * 8 >= kWordBits + kFlagBits + kDistanceClassBits + 8 + kLengthGroups.back().code_bits);
    std::uint8_t scratch[kScratchBytes] = {};
    std::uint8_t* const first_word = body + stretch.bit / kWordBits * kWordBytes;
    BitWriter writer{scratch, 0, static_cast<unsigned>(stretch.bit % kWordBits)};
    bool in_scratch = true;
    auto leave_scratch = [&] {
        if (!in_scratch || writer.out == scratch) return;
        const auto written = static_cast<std::size_t>(writer.out - scratch);
        stretch.head = load_le32(scratch);
        std::memcpy(first_word + kWordBytes, scratch + kWordBytes, written - kWordBytes);
        writer.out = first_word + written;
        in_scratch = false;
    };
    follow_path(
        parse, path, stretch.from.step, stretch.to_step, stretch.from.node, stretch.from.long_copies_after,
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
        stretch.head = static_cast<std::uint32_t>(writer.pending);
        stretch.end_bit = stretch.bit / kWordBits * kWordBits + writer.pending_bits;
        return;
    }
    stretch.end_bit = static_cast<std::uint64_t>(writer.out - body) * 8 + writer.pending_bits;
    flush_bits(writer);
}

// Up to plan.count stretches of about equal length, each beginning at a mark.
std::vector<Stretch> cut_path(const Path& path, Position n, const SegmentPlan& plan) {
    const Position steps = n + 1 - path.first_step;
    const unsigned count = plan.stretch_steps == 0 ? 1 : std::max(1u, std::min(plan.count, steps / plan.stretch_steps));
    std::vector<Stretch> stretches;
    stretches.push_back({PathMark{path.first_step, 0, path.bits, path.long_copies.size()}, n + 1, 0});
    // The marks run from the end back: take, for each cut, the first mark at or after it.
    auto mark = path.marks.rbegin();
    for (unsigned i = 1; i < count; ++i) {
        const Position cut = path.first_step + static_cast<Position>(std::uint64_t{steps} * i / count);
        while (mark != path.marks.rend() && mark->step < cut) ++mark;
        if (mark == path.marks.rend()) break;
        if (mark->step == stretches.back().from.step) continue;
        stretches.back().to_step = mark->step;
        stretches.push_back({*mark, n + 1, path.bits - mark->bits_after});
    }
    return stretches;
}

}  // namespace

std::vector<std::uint8_t> write_path(std::span<const std::uint8_t> content, const Parse& parse, const Path& path,
                                     const SegmentPlan& plan, const PackThreads& threads) {
    const auto n = static_cast<Position>(content.size());
    std::vector<std::uint8_t> stream(kSizeHeaderBytes +
                                     kWordBytes * static_cast<std::size_t>((path.bits + kWordBits - 1) / kWordBits));
    write_size_header(n, stream.data());
    std::uint8_t* const body = stream.data() + kSizeHeaderBytes;
    std::vector<Stretch> stretches = cut_path(path, n, plan);
    share_out(threads, stretches.size(),
              [&](std::size_t i) { write_stretch(content, parse, path, body, stretches[i]); });
    // Each stretch's first word, shared with the stretch before, goes in last.
    for (std::size_t i = 0; i < stretches.size(); ++i) {
        const std::uint64_t end = i + 1 < stretches.size() ? stretches[i + 1].bit : path.bits;
        if (stretches[i].end_bit != end) throw InternalFault("packer: a stretch of the path ends elsewhere");
        if (stretches[i].head == 0) continue;  // nothing written there (and maybe no such word)
        std::uint8_t* const word = body + stretches[i].bit / kWordBits * kWordBytes;
        store_le32(word, load_le32(word) | stretches[i].head);
    }
    return stream;
}

}  // namespace norvak::pack
