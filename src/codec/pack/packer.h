// The packer's own choices, for tests: the width of its cost sums and how it cuts the content
// into segments to parse side by side (segments.h).
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/pack/segments.h"
#include "codec/pack/steps.h"
#include "codec/packed_stream.h"

namespace norvak::pack {

// 32-bit cost sums are enough while every literal would fit: 9 bits per byte, so up to about
// 477 million bytes; the wide ones serve past that. Both give the same stream.
enum class CostWidth { narrow, wide };

CostWidth cost_width_for(std::uint64_t content_size);

// With `threads` null the segments are parsed one after another on the calling thread.
std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content, const PackMemory& memory, CostWidth width,
                                      const SegmentPlan& plan = {}, const PackThreads* threads = nullptr);

// The stream of a finished parse: its path traced back and written in stretches as `plan` says.
std::vector<std::uint8_t> write_stream(std::span<const std::uint8_t> content, Parse& parse, const SegmentPlan& plan,
                                       const PackThreads& threads);

}  // namespace norvak::pack
