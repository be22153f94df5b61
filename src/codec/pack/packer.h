// The packer's own choices, for tests: the width of its cost sums and how it cuts the content
// into segments to parse side by side.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/packed_stream.h"

namespace norvak::pack {

// 32-bit cost sums are enough while every literal would fit: 9 bits per byte, so up to about
// 477 million bytes; the wide ones serve past that. Both give the same stream.
enum class CostWidth { narrow, wide };

CostWidth cost_width_for(std::uint64_t content_size);

// How the parse cuts the content: into up to `count` segments of about equal size (1: the
// plain run from the start), each beginning where no match runs on for `quiet` bytes (0:
// anywhere), warmed up over `warm_up` positions before it, with snapshots `first_snapshot`
// nodes past its start, twice as far, four times, and so on (pack/segments.h). The stream is
// then written in up to `count` stretches of the path of `piece_steps` steps at least.
struct SegmentPlan {
    unsigned count = 1;
    std::uint32_t warm_up = 1 << 16;
    std::uint32_t first_snapshot = 64;
    std::uint32_t quiet = 1 << 12;
    std::uint32_t piece_steps = 1 << 18;
};

// As many segments as threads, each of at least 1 MiB: a smaller one would spend a good
// share of its time warming up and handing over.
SegmentPlan plan_segments(std::uint64_t content_size, unsigned threads);

// With `threads` null the segments are parsed one after another on the calling thread.
std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content, const PackMemory& memory, CostWidth width,
                                      const SegmentPlan& plan = {}, const PackThreads* threads = nullptr);

}  // namespace norvak::pack
