// The source chains: copies of 27 bytes and more (length groups 3 and up), and the group-2
// copies a source offers when it joins. Exact: the cheapest far copy into each node comes
// from the oldest source of its length group in its class's chain, once the older sources
// that cost no less than a newer one are dropped (a newer source reaches at least as far
// with shorter, never dearer lengths). Fast because each chain's best offer is kept until
// the first node where it can change, and every chain is walked only then.
#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <limits>
#include <vector>

#include "codec/compiler.h"
#include "codec/pack/arrivals.h"
#include "codec/pack/cost_shift.h"
#include "codec/pack/reach.h"
#include "codec/pack/token_cost.h"

namespace norvak::pack {
namespace {

// A source position that can copy into every node up to `end` with `distance`. Compared in
// same_source.
template <typename Cost>
struct Source {
    Position at;
    Position end;
    Cost cost;  // of reaching `at`
    std::uint16_t distance;
};

template <typename Cost>
bool same_source(const Source<Cost>& a, const Source<Cost>& b, Shift<Cost> shift) {
    const auto& [at, end, cost, distance] = a;
    return at == b.at && end == b.end && distance == b.distance && shift.same(cost, b.cost);
}

// The sources of one class, oldest first, that still matter: a newer source that costs no more
// reaches at least as far with shorter, never dearer lengths, so it replaces every such older
// one. What is left costs strictly more from front to back, and the cheapest copy of each
// length group is the group's oldest source. Every group's oldest source is remembered as
// `first[g]` (an absolute index), which only moves forward as the sources age.
//
// Group 2 (12 to 26 bytes) is not looked up here: a source offers its whole group 2 to the next
// nodes when it joins (see join_chains). The far groups change only when a source ages across a
// group edge, expires, or is displaced, so their best offer is kept until the first node where
// that can happen; between those nodes first[] may lag, which only means longer walks later.
// Carried from node to node: a field added here is compared in same_chain.
template <typename Cost>
struct SourceChain {
    std::vector<Source<Cost>> ring;  // power-of-two size
    std::uint32_t mask = 0;          // ring.size() - 1, once there is a ring
    std::uint32_t front = 0;         // absolute indices
    std::uint32_t back = 0;
    std::array<std::uint32_t, kLengthGroupCount> first{};
    unsigned groups_in_use = 0;  // first[] is meaningful below this
    Position far_valid_until = 0;
    Cost far_total = 0;  // the far groups' best offer; far_at == kNoPosition when none
    Position far_at = kNoPosition;
    std::uint16_t far_distance = 0;
};

template <typename Cost>
Source<Cost>& chain_at(SourceChain<Cost>& chain, std::uint32_t index) {
    return chain.ring[index & chain.mask];
}

template <typename Cost>
const Source<Cost>& chain_at(const SourceChain<Cost>& chain, std::uint32_t index) {
    return chain.ring[index & chain.mask];
}

// first[g] as a walk uses it: at least the front, at most the back.
template <typename Cost>
std::uint32_t first_from_front(const SourceChain<Cost>& chain, unsigned g) {
    return std::min(std::max(chain.first[g], chain.front), chain.back) - chain.front;
}

// Whether two chains give the same copies from here on: the same sources from the front,
// the same groups' first sources counted from the front, the same far offer kept until the
// same node. Where the ring sits in memory and its absolute indices do not count.
template <typename Cost>
bool same_chain(const SourceChain<Cost>& a, const SourceChain<Cost>& b, Shift<Cost> shift) {
    const auto& [ring, mask, front, back, first, groups_in_use, far_valid_until, far_total, far_at, far_distance] = a;
    static_cast<void>(ring), static_cast<void>(mask), static_cast<void>(first);  // read through a and b below
    const std::uint32_t size = back - front;
    if (size != b.back - b.front || groups_in_use != b.groups_in_use) return false;
    for (std::uint32_t i = 0; i < size; ++i)
        if (!same_source(chain_at(a, front + i), chain_at(b, b.front + i), shift)) return false;
    for (unsigned g = kChainGroup; g < groups_in_use; ++g)
        if (first_from_front(a, g) != first_from_front(b, g)) return false;
    if (far_valid_until != b.far_valid_until || far_at != b.far_at) return false;
    return far_at == kNoPosition || (far_distance == b.far_distance && shift.same(far_total, b.far_total));
}

// Adds a source to its chain and returns the first of its group-2 lengths still worth offering:
// the chain's last source costs less, so its own group-2 copies beat ours into every node
// it reaches with them.
template <typename Cost>
Position chain_add(SourceChain<Cost>& chain, const Source<Cost>& source) {
    while (chain.back != chain.front && chain_at(chain, chain.back - 1).cost >= source.cost) --chain.back;
    Position first_length = kShortestChainLength;
    if (chain.back != chain.front) {
        const Source<Cost>& last = chain_at(chain, chain.back - 1);
        const Position covered =
            std::min<Position>(last.end, last.at + static_cast<Position>(kLengthGroups[kChainGroup].last));
        if (covered >= source.at + kShortestChainLength) first_length = covered + 1 - source.at;
    }
    if (chain.groups_in_use > kChainGroup && chain.back < chain.first[kChainGroup]) chain.far_valid_until = 0;
    for (unsigned g = kChainGroup; g < chain.groups_in_use && chain.first[g] > chain.back; ++g)
        chain.first[g] = chain.back;
    if (chain.back - chain.front == chain.ring.size()) {
        std::vector<Source<Cost>> grown(std::max<std::size_t>(16, chain.ring.size() * 2));
        for (std::uint32_t i = chain.front; i != chain.back; ++i) grown[i & (grown.size() - 1)] = chain_at(chain, i);
        chain.ring.swap(grown);
        chain.mask = static_cast<std::uint32_t>(chain.ring.size() - 1);
    }
    chain_at(chain, chain.back++) = source;
    // It turns far when its copies reach the first far group.
    chain.far_valid_until = std::min<Position>(chain.far_valid_until,
                                               source.at + static_cast<Position>(kLengthGroups[kFirstFarGroup].first));
    return first_length;
}

// Where checked: the chain's sources cost strictly more and start later from front to back.
template <typename Cost>
void check_chain_tail([[maybe_unused]] SourceChain<Cost>& chain) {
#if NORVAK_CHECK_INVARIANTS
    if (chain.back - chain.front < 2) return;
    const Source<Cost>& last = chain_at(chain, chain.back - 1);
    const Source<Cost>& before = chain_at(chain, chain.back - 2);
    NORVAK_INVARIANT(before.cost < last.cost);
    NORVAK_INVARIANT(before.at < last.at);
#endif
}

// Walks the groups from `g` on over the sources before `upper`, moving each group's first[]
// past the sources that have aged out of it, until the group that holds the front. Calls
// offer(g, source) for each group's oldest source and returns the group after the last.
template <typename Cost, typename OfferFn>
unsigned walk_groups(SourceChain<Cost>& chain, Position node, unsigned g, unsigned g_end, std::uint32_t upper,
                     OfferFn offer) {
    for (; g < g_end; ++g) {
        std::uint32_t f = g < chain.groups_in_use ? std::max(chain.first[g], chain.front) : chain.front;
        f = std::min(f, upper);
        const std::uint64_t last = kLengthGroups[g].last;
        while (f != upper && chain_at(chain, f).at + last < node) ++f;
        chain.first[g] = f;
        if (f != upper) offer(g, chain_at(chain, f));
        if (f == chain.front) {
            chain.groups_in_use = g + 1;
            return g + 1;
        }
        upper = f;
    }
    chain.groups_in_use = std::max(chain.groups_in_use, g_end);
    return g_end;
}

// Brings the chain's far offer up to `node`: drops the expired sources, finds where group 2
// begins, and walks the far groups before it for their best copy and the next node where that
// can change.
template <typename Cost>
void refresh_far_offer(SourceChain<Cost>& chain, unsigned cls, Position node) {
    while (chain.front != chain.back && chain_at(chain, chain.front).end < node) ++chain.front;
    chain.far_at = kNoPosition;
    if (chain.front == chain.back) {
        chain.groups_in_use = 0;
        chain.far_valid_until = 0;
        return;
    }
    walk_groups(chain, node, kChainGroup, kFirstFarGroup, chain.back, [](unsigned, const Source<Cost>&) {});
    const std::uint32_t near_start = chain.first[kChainGroup];
    const Source<Cost>& front = chain_at(chain, chain.front);
    if (near_start == chain.front) {
        // Nothing far until the front turns far or expires.
        chain.far_valid_until =
            std::min<Position>(front.end + 1, front.at + static_cast<Position>(kLengthGroups[kFirstFarGroup].first));
        return;
    }
    // The next change: a far group's oldest source ages out, the oldest group-2 source turns
    // far, or the front expires.
    Position until = front.end + 1;
    if (near_start != chain.back)
        until = std::min<Position>(
            until, chain_at(chain, near_start).at + static_cast<Position>(kLengthGroups[kFirstFarGroup].first));
    walk_groups(
        chain, node, kFirstFarGroup, kLengthGroupCount, near_start, [&](unsigned g, const Source<Cost>& source) {
            const Cost total = source.cost + copy_token_bits(cls, g);
            if (chain.far_at == kNoPosition || total < chain.far_total) {
                chain.far_total = total;
                chain.far_at = source.at;
                chain.far_distance = source.distance;
            }
            until = static_cast<Position>(std::min<std::uint64_t>(until, source.at + kLengthGroups[g].last + 1));
        });
    chain.far_valid_until = until;
}

// The cheapest far copy of all the chains, until the first node where one of them may change:
// the one a walk over the classes from the cheapest would take, a dearer class only when it is
// strictly cheaper. `total` is the maximum when there is none.
// Carried from node to node: a field added here is compared in same_far_offer.
template <typename Cost>
struct BestFarOffer {
    Cost total = std::numeric_limits<Cost>::max();
    Position at = 0;
    std::uint16_t distance = 0;
    Position valid_until = 0;
    std::uint32_t long_step = 0;  // the step of a long copy from it, once there is one
};

// The same offer, kept until the same node; of its long step only whether there is one yet
// (whether the sweep has listed the copy's source, handoff.h).
template <typename Cost>
bool same_far_offer(const BestFarOffer<Cost>& a, const BestFarOffer<Cost>& b, Shift<Cost> shift) {
    const auto& [total, at, distance, valid_until, long_step] = a;
    return shift.same(total, b.total) && at == b.at && distance == b.distance && valid_until == b.valid_until &&
           (long_step == 0) == (b.long_step == 0);
}

// The least a far copy from a source of class cls reached for `cost` can cost.
template <typename Cost>
Cost far_copy_floor(unsigned cls, Cost cost) {
    return static_cast<Cost>(cost + copy_token_bits(cls, kFirstFarGroup));
}

template <typename Cost>
void refresh_best_far_offer(std::array<SourceChain<Cost>, kDistanceClassCount>& chains, unsigned& live_classes,
                            Position node, BestFarOffer<Cost>& far, Cost& floor) {
    far = BestFarOffer<Cost>{};
    far.valid_until = kNoPosition;
    floor = std::numeric_limits<Cost>::max();
    for (unsigned live = live_classes; live != 0; live &= live - 1) {
        const auto cls = static_cast<unsigned>(std::countr_zero(live));
        SourceChain<Cost>& chain = chains[cls];
        if (node >= chain.far_valid_until) {
            refresh_far_offer(chain, cls, node);
            if (chain.front == chain.back) {
                live_classes &= ~(1u << cls);
                continue;
            }
        }
        if (chain.far_at != kNoPosition && chain.far_total < far.total) {
            far.total = chain.far_total;
            far.at = chain.far_at;
            far.distance = chain.far_distance;
        }
        far.valid_until = std::min(far.valid_until, chain.far_valid_until);
        floor = std::min(floor, far_copy_floor(cls, chain_at(chain, chain.front).cost));
    }
}

// A source waits kShortestChainLength nodes to join its chain, so a slot for each of the last
// 16 positions holds every waiting one (a power of two: the slot is a mask of the position).
inline constexpr unsigned kWaitingSlots = 16;
static_assert(kWaitingSlots > kShortestChainLength && std::has_single_bit(kWaitingSlots));

// The sources of one position p: in each class, from p to that class's end with its distance,
// all reached for `cost`. The whole reach is kept, so that keeping it takes no branch.
template <typename Cost>
struct WaitingPosition {
    std::array<Position, kDistanceClassCount> end;
    std::array<std::uint16_t, kDistanceClassCount> distance;
    Cost cost;
};

// Sources waiting to join their classes' chains: slot p % kWaitingSlots holds position p's,
// those of the classes in `classes`, until node p + 12.
// Carried from node to node: a field added here is compared in same_waiting.
template <typename Cost>
struct WaitingSources {
    std::array<WaitingPosition<Cost>, kWaitingSlots> positions{};
    std::array<std::uint8_t, kWaitingSlots> classes{};
};

// The same sources waiting in the same slots; an empty slot's leftovers do not count.
template <typename Cost>
bool same_waiting(const WaitingSources<Cost>& a, const WaitingSources<Cost>& b, Shift<Cost> shift) {
    const auto& [positions, classes] = a;
    if (classes != b.classes) return false;
    for (unsigned slot = 0; slot < classes.size(); ++slot) {
        if (classes[slot] == 0) continue;
        const auto& [end, distance, cost] = positions[slot];
        const WaitingPosition<Cost>& other = b.positions[slot];
        if (!shift.same(cost, other.cost)) return false;
        for (unsigned waiting = classes[slot]; waiting != 0; waiting &= waiting - 1) {
            const auto cls = static_cast<unsigned>(std::countr_zero(waiting));
            if (end[cls] != other.end[cls] || distance[cls] != other.distance[cls]) return false;
        }
    }
    return true;
}

// The source of position p (reached for `cost`) in class cls where that class's end is past
// p + 11 and past every cheaper class's: the copies of 12 bytes and more that p offers, each
// class serving the lengths past those a cheaper class reaches. The source of p - 1 in a
// class, if it cost no less, is never needed: from its first long copy on, p offers the same
// nodes as cheaply (its 11-byte copy, then its own long ones).
template <typename Cost>
NORVAK_ALWAYS_INLINE void offer_long_copies(WaitingSources<Cost>& waiting, const Reach& reach, Position p, Cost cost,
                                            Cost previous_cost) {
    if (reach.end[kDistanceClassCount - 1] - p < kShortestChainLength) return;
    const unsigned classes = classes_past(reach, p + kShortestChainLength - 1);
    WaitingPosition<Cost>& position = waiting.positions[p % kWaitingSlots];
    position.end = reach.end;
    position.distance = reach.distance;
    position.cost = cost;
    waiting.classes[p % kWaitingSlots] = static_cast<std::uint8_t>(classes);
    const unsigned displaced = classes & (0u - unsigned{previous_cost >= cost});
    waiting.classes[(p - 1) % kWaitingSlots] &= static_cast<std::uint8_t>(~displaced);
}

// All the chains of one parse and the best far offer among them. Compared in same_chains.
// No far copy costs less than `far_floor` (a front source's cost and the fewest bits of its
// class's far copy, the front as it was when last looked at: the sources behind it and those
// that replace it cost more): where a node is reached for no more than that, the far offer
// need not be brought up to date there. Tile maps mostly reach their nodes that cheaply.
template <typename Cost>
struct Chains {
    std::array<SourceChain<Cost>, kDistanceClassCount> chain;
    unsigned live_classes = 0;
    BestFarOffer<Cost> far;
    Cost far_floor = std::numeric_limits<Cost>::max();
    WaitingSources<Cost> waiting;
};

template <typename Cost>
bool same_chains(const Chains<Cost>& a, const Chains<Cost>& b, Shift<Cost> shift) {
    const auto& [chain, live_classes, far, far_floor, waiting] = a;
    if (live_classes != b.live_classes || !shift.same(far_floor, b.far_floor) ||
        !same_waiting(waiting, b.waiting, shift))
        return false;
    for (unsigned cls = 0; cls < kDistanceClassCount; ++cls)
        if (!same_chain(chain[cls], b.chain[cls], shift)) return false;
    return same_far_offer(far, b.far, shift);
}

// Sources whose 12-byte copies first arrive at `node` join their chains, and offer their
// group-2 copies, into this node and the next 14 as far as the match runs. Those are kept even
// if a cheaper source displaces the source later: each is a real copy, and the displacing
// source's own copies are no dearer. (Before node 12 the slot is one no position has filled.)
template <typename Cost>
NORVAK_ALWAYS_INLINE void join_chains(Chains<Cost>& chains, Position node, ShortArrivals<Cost>& arrivals) {
    const unsigned slot = (node - kShortestChainLength) % kWaitingSlots;
    unsigned joining = chains.waiting.classes[slot];
    if (joining == 0) return;
    chains.waiting.classes[slot] = 0;
    const WaitingPosition<Cost>& position = chains.waiting.positions[slot];
    const Position at = node - kShortestChainLength;
    do {
        const auto cls = static_cast<unsigned>(std::countr_zero(joining));
        const Source<Cost> source{at, position.end[cls], position.cost, position.distance[cls]};
        constexpr auto kChainGroupLast = static_cast<Position>(kLengthGroups[kChainGroup].last);
        const Position first_length = chain_add(chains.chain[cls], source);
        check_chain_tail(chains.chain[cls]);
        offer_arrivals(arrivals, source.at, first_length, std::min(source.end - source.at, kChainGroupLast),
                       source.cost + copy_token_bits(cls, kChainGroup), source.distance - 1u);
        chains.live_classes |= 1u << cls;
        chains.far.valid_until = std::min(chains.far.valid_until, chains.chain[cls].far_valid_until);
        chains.far_floor = std::min(chains.far_floor, far_copy_floor(cls, source.cost));
        joining &= joining - 1;
    } while (joining != 0);
}

// The cheapest far copy into `node` if it can cost less than `best`, else none: refreshed
// where one of the chains may have changed and a far copy may beat `best`.
template <typename Cost>
NORVAK_ALWAYS_INLINE const BestFarOffer<Cost>* far_offer(Chains<Cost>& chains, Position node, Cost best) {
    if (node >= chains.far.valid_until) {
        if (chains.far_floor >= best) return nullptr;
        refresh_best_far_offer(chains.chain, chains.live_classes, node, chains.far, chains.far_floor);
    }
    return &chains.far;
}

}  // namespace
}  // namespace norvak::pack
