// Writing the path's tokens, in stretches side by side: each stretch begins at a mark the
// trace back left (path.h) and is written on its own from its bit of the body on. Exact: the
// stretches meet where the path's bits say, each checked against the next one's start.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "codec/pack/path.h"
#include "codec/pack/position.h"
#include "codec/pack/segments.h"
#include "codec/pack/steps.h"
#include "codec/packed_stream.h"

namespace norvak::pack {

// A trace back marks the path every quarter stretch, so each cut finds a mark within a
// quarter stretch past it and the stretches come out of about equal length.
inline constexpr Position kMarksPerStretch = 4;

// The stream of `path`: the size header and the tokens, in up to plan.count stretches of at
// least plan.stretch_steps steps, on up to threads.count threads.
std::vector<std::uint8_t> write_path(std::span<const std::uint8_t> content, const Parse& parse, const Path& path,
                                     const SegmentPlan& plan, const PackThreads& threads);

}  // namespace norvak::pack
