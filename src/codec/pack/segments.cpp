// The parse in segments, side by side (segments.h), with its handoffs: once per segment, so
// compiled on its own, for both cost widths.
#include "codec/pack/segments.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include "codec/pack/parse.h"
#include "codec/pack/segment_sweep.h"
#include "codec/pack/side_by_side.h"
#include "codec/packed_stream.h"

namespace norvak::pack {
namespace {

constexpr std::uint64_t kMinSegmentBytes = std::uint64_t{1} << 20;
constexpr unsigned kMaxSegments = 64;

}  // namespace

SegmentPlan plan_segments(std::uint64_t content_size, unsigned threads) {
    SegmentPlan plan;
    plan.count = static_cast<unsigned>(
        std::max<std::uint64_t>(1, std::min<std::uint64_t>({threads, content_size / kMinSegmentBytes, kMaxSegments})));
    return plan;
}

// Whether no match from p runs on for `quiet` bytes. A segment begun inside a longer repeat
// could not hand over before the repeat ends: the sweep from the start has sources in it that
// the segment's sweep never sees.
bool quiet_at(std::span<const std::uint8_t> content, Position p, Position quiet) {
    const Position limit = static_cast<Position>(std::min<std::uint64_t>(content.size(), std::uint64_t{p} + quiet));
    if (limit - p < quiet) return true;  // the content ends sooner
    for (Position distance = 1; distance <= std::min(p, kMaxDistance); ++distance)
        if (common_length(content.data(), limit, p, p - distance) == quiet) return false;
    return true;
}

// Where the segments begin: near each of plan.count equal cuts, the first quiet position of a
// few tried after it; a cut with none is left out (all of a long run of one byte is one
// segment).
std::vector<Position> segment_starts(std::span<const std::uint8_t> content, const SegmentPlan& plan) {
    constexpr Position kTries = 16;
    constexpr Position kTryStep = 1 << 14;
    const auto n = static_cast<Position>(content.size());
    std::vector<Position> starts{0};
    for (unsigned i = 1; i < plan.count; ++i) {
        const auto cut = static_cast<Position>(std::uint64_t{n} * i / plan.count);
        const auto next_cut = static_cast<Position>(std::uint64_t{n} * (i + 1) / plan.count);
        const Position last_try = cut + (next_cut - cut) / 2;  // the cut itself is always tried
        for (Position tries = 0, at = cut; tries < kTries && (tries == 0 || at < last_try); ++tries, at += kTryStep) {
            if (plan.quiet == 0 || quiet_at(content, at, plan.quiet)) {
                starts.push_back(at);
                break;
            }
        }
    }
    return starts;
}

template <typename Cost>
Parse parse_in_segments(std::span<const std::uint8_t> content, const PackMemory& memory, const SegmentPlan& plan,
                        const PackThreads& threads) {
    const auto n = static_cast<Position>(content.size());
    Parse parse;
    parse.steps = allocate_steps(std::size_t{n} + 1, memory);
    Step* const steps = parse.steps.get();

    const std::vector<Position> starts = segment_starts(content, plan);
    std::vector<Segment<Cost>> segments(starts.size());
    for (std::size_t i = 0; i < starts.size(); ++i) {
        segments[i].start = starts[i];
        segments[i].end = i + 1 < starts.size() ? starts[i + 1] : n;
    }
    share_out(threads, segments.size(), [&](std::size_t i) {
        try {
            parse_segment(content, plan, segments[i], steps);
        } catch (...) {
            segments[i].failure = std::current_exception();
        }
    });
    for (const Segment<Cost>& segment : segments)
        if (segment.failure) std::rethrow_exception(segment.failure);

    // The sweep from the start: the first segment's, then, past each handoff, the later
    // segment's from its end. Its costs plus `shift` are the true ones.
    Segment<Cost>* owner = &segments[0];
    std::int64_t shift = 0;
    parse.long_sources = std::move(owner->long_sources);
    const StepsOut out{steps, parse.long_sources};
    for (unsigned i = 1; i < segments.size(); ++i) {
        Segment<Cost>& segment = segments[i];
        const std::optional<Handoff> handoff = sweep_to_handoff(content, *owner->finder, *owner->frontier,
                                                                segment.start, segment.end, segment.snapshots, out);
        if (!handoff) continue;
        take_sources_after(parse.long_sources, segment.long_sources, handoff->node);
        shift += handoff->shift;
        owner = &segment;
    }
    parse.bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(owner->frontier->cost) + shift);
    return parse;
}

template Parse parse_in_segments<std::uint32_t>(std::span<const std::uint8_t>, const PackMemory&, const SegmentPlan&,
                                                const PackThreads&);
template Parse parse_in_segments<std::uint64_t>(std::span<const std::uint8_t>, const PackMemory&, const SegmentPlan&,
                                                const PackThreads&);

}  // namespace norvak::pack
