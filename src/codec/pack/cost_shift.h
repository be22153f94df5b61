// Costs compared across two sweeps of the parse: one begun further on counts its costs from 0
// there, so the same state carries costs one constant apart. Each state the parse carries
// from node to node says beside its struct how two copies compare, with such a shift; the
// handoff (handoff.h) composes those.
//
// Exact: a sweep's choices compare costs only with costs, so costs one shift apart make the
// same choices. Each comparison names every field of its struct in a structured binding, so
// a field added to a carried struct does not compile until the comparison says whether it
// counts.
#pragma once

#include <cstdint>
#include <limits>

namespace norvak::pack {
namespace {

// The second sweep's costs plus `by` equal the first's. Maxima stand for "none" in both.
template <typename Cost>
struct Shift {
    std::int64_t by;
    bool same(Cost a, Cost b) const {
        constexpr Cost kNone = std::numeric_limits<Cost>::max();
        if (a == kNone || b == kNone) return a == b;
        return static_cast<std::int64_t>(a) - static_cast<std::int64_t>(b) == by;
    }
};

}  // namespace
}  // namespace norvak::pack
