// The path: the steps of the cheapest way from node n back to node 0, traced back through the
// parse's steps, then followed front to back to write the tokens. Exact: it is the parse's
// path; the steps are only moved, to be read in order from a compact stretch, and the
// prefetch only makes the walk back fast.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "codec/compiler.h"
#include "codec/internal_fault.h"
#include "codec/pack/steps.h"
#include "codec/pack/token_cost.h"

namespace norvak::pack {

struct LongCopy {
    Position length;
    std::uint16_t distance;
};

// Where a stretch of the path begins, so that stretches can be written side by side: the
// index of its first step, the content position that step starts from, and the bits and the
// long copies of the steps from there to the end.
struct PathMark {
    Position step;
    Position node;
    std::uint64_t bits_after;
    std::size_t long_copies_after;
};

// The path's steps first to last are those of nodes first_step..n; the copies longer than a
// step can hold are in long_copies, last first.
struct Path {
    Position first_step;
    std::vector<LongCopy> long_copies;
    std::uint64_t bits = 0;       // of its tokens, which the stream is sized by
    std::vector<PathMark> marks;  // every mark_every steps, the last first
};

namespace {

// Walks back from the end and gathers the path's steps at the end of the array, first to
// last: the k-th step from the end goes to steps[n - k], which is no lower than the node it
// was read from, so nothing the walk has yet to read is overwritten. Marks the path every
// `mark_every` steps (0: nowhere).
inline Path trace_back(Parse& parse, Position n, Position mark_every = 0) {
    Step* steps = parse.steps.get();
    Path path{n + 1, {}, 0, {}};
    Position until_mark = mark_every;
    // The long copies' entries rise with the nodes that first took them: walking back, the
    // entry of a node is the last one taken at or before it.
    std::size_t long_entry = parse.long_sources.size();
    for (Position node = n; node != 0;) {
        // The walk runs backwards through an array far bigger than the caches, at a pace the
        // processor does not foresee: ask for the steps a few hundred nodes on early.
        constexpr Position kPrefetchDistance = 256;
        if (node >= kPrefetchDistance) prefetch_for_reading(steps + (node - kPrefetchDistance));
        const std::uint32_t step = steps[node];
        Position length = 1;
        unsigned distance = 0;
        if (step == kLongCopy) {
            while (long_entry > 1 && parse.long_sources[long_entry - 1].first_node > node) --long_entry;
            if (long_entry == 0 || parse.long_sources[long_entry - 1].first_node > node)
                throw InternalFault("packer: a long copy without its source");
            const LongSource& source = parse.long_sources[long_entry - 1];
            length = node - source.at;
            distance = source.distance;
            path.long_copies.push_back({length, source.distance});
        } else if (step != 0) {
            length = step_length(step);
            distance = step_distance(step);
        }
        // The parse's steps are its own; a step that leaves the content would be a fault of
        // the packer, and a stream sized wrongly by it would be written past its end.
        if (length < 1 || length > node) throw InternalFault("packer: a step leaves the content");
        path.bits +=
            distance == 0 ? kLiteralTokenBits : copy_token_bits(distance_class(distance), length_group(length));
        steps[--path.first_step] = static_cast<Step>(step);
        node -= length;
        if (mark_every != 0 && --until_mark == 0) {
            path.marks.push_back({path.first_step, node, path.bits, path.long_copies.size()});
            until_mark = mark_every;
        }
    }
    return path;
}

// Calls literal(position) or copy(length, distance) for the steps from_step..to_step - 1 of
// the path in order, the first starting from content position `node`, with
// `long_copies_after` long copies from from_step to the end. Returns the position reached.
template <typename Literal, typename Copy>
Position follow_path(const Parse& parse, const Path& path, Position from_step, Position to_step, Position node,
                     std::size_t long_copies_after, Literal&& literal, Copy&& copy) {
    const Step* steps = parse.steps.get();
    std::size_t long_index = long_copies_after;  // forward, the long copies run from the back
    for (Position i = from_step; i != to_step; ++i) {
        const std::uint32_t step = steps[i];
        if (step == 0) {
            literal(node);
            ++node;
        } else if (step == kLongCopy) {
            const LongCopy& long_copy = path.long_copies[--long_index];
            copy(long_copy.length, long_copy.distance);
            node += long_copy.length;
        } else {
            copy(step_length(step), step_distance(step));
            node += step_length(step);
        }
    }
    return node;
}

}  // namespace
}  // namespace norvak::pack
