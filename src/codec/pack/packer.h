// The packer's own choices, for tests: the width of its cost sums.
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

std::vector<std::uint8_t> pack_stream(std::span<const std::uint8_t> content, const PackMemory& memory, CostWidth width);

}  // namespace norvak::pack
