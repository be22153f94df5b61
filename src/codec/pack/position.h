// Positions in the content: a byte's offset, and the parse's node before that byte. The
// content is under 2^31 bytes, so 32 bits hold every one and a value for "none".
#pragma once

#include <cstdint>
#include <limits>

namespace norvak::pack {

using Position = std::uint32_t;
inline constexpr Position kNoPosition = std::numeric_limits<Position>::max();

}  // namespace norvak::pack
