// Pack on workers that share no memory (workers.h): each worker's sweep, its snapshots as
// bytes, and the stream written from the steps gathered from all of them.
#include "codec/pack/workers.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "codec/pack/packer.h"
#include "codec/pack/segment_sweep.h"
#include "codec/packed_stream.h"

namespace norvak::pack {
namespace {

// The table of steps each sweep allocates comes from plain operator new; the size passed back to
// `release` is ignored here.
const PackMemory kPlainMemory{[](std::size_t bytes) { return ::operator new(bytes); },
                              [](void* memory, std::size_t) noexcept { ::operator delete(memory); }};

// Appends the raw object bytes of each value, so a ByteReader must ask for the same types in the
// same order as they were put, and both sides must lay those types out alike.
class ByteWriter {
public:
    template <typename T>
    void put(const T& value) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* at = reinterpret_cast<const std::uint8_t*>(&value);
        bytes_.insert(bytes_.end(), at, at + sizeof value);
    }
    std::vector<std::uint8_t> take() { return std::move(bytes_); }

private:
    std::vector<std::uint8_t> bytes_;
};

class ByteReader {
public:
    explicit ByteReader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}
    template <typename T>
    T get() {
        static_assert(std::is_trivially_copyable_v<T>);
        // `at_` never passes the span's size, so this subtraction cannot wrap; a read that would
        // run past the end throws instead of copying.
        if (bytes_.size() - at_ < sizeof(T)) throw std::invalid_argument("packer: snapshots cut short");
        T value;
        std::memcpy(&value, bytes_.data() + at_, sizeof value);
        at_ += sizeof value;
        return value;
    }
    // hand_over reads snapshots until this holds, so a last snapshot cut short throws rather than
    // being dropped.
    bool done() const { return at_ == bytes_.size(); }

private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

// A snapshot as bytes: everything same_course compares, each chain's sources from its front
// and its groups' first sources counted from there (where its ring sits does not count).
template <typename Cost>
void put_snapshot(ByteWriter& out, const Snapshot<Cost>& snapshot) {
    out.put(snapshot.node);
    out.put(snapshot.reach);
    out.put(snapshot.idle_until);
    out.put(snapshot.long_source);
    const Frontier<Cost>& frontier = snapshot.frontier;
    out.put(frontier.arrivals);
    out.put(frontier.cost);
    out.put(frontier.previous_cost);
    out.put(frontier.chains.live_classes);
    out.put(frontier.chains.far);
    out.put(frontier.chains.far_floor);
    out.put(frontier.chains.waiting);
    for (const SourceChain<Cost>& chain : frontier.chains.chain) {
        // The count comes first and the sources follow from the front, so get_snapshot can rebuild
        // the chain from index 0 without knowing where the ring sat.
        out.put(chain.back - chain.front);
        for (std::uint32_t i = chain.front; i != chain.back; ++i) out.put(chain_at(chain, i));
        for (unsigned g = 0; g < kLengthGroupCount; ++g) out.put(first_from_front(chain, g));
        out.put(chain.groups_in_use);
        out.put(chain.far_valid_until);
        out.put(chain.far_total);
        out.put(chain.far_at);
        out.put(chain.far_distance);
    }
}

// Reads the fields in exactly the order put_snapshot writes them; any change to one side must be
// made to the other.
template <typename Cost>
Snapshot<Cost> get_snapshot(ByteReader& in) {
    const auto node = in.get<Position>();
    const auto reach = in.get<Reach>();
    const auto idle_until = in.get<Position>();
    const auto long_source = in.get<LastLongSource>();
    Frontier<Cost> frontier;
    frontier.arrivals = in.get<ShortArrivals<Cost>>();
    frontier.cost = in.get<Cost>();
    frontier.previous_cost = in.get<Cost>();
    frontier.chains.live_classes = in.get<unsigned>();
    frontier.chains.far = in.get<BestFarOffer<Cost>>();
    frontier.chains.far_floor = in.get<Cost>();
    frontier.chains.waiting = in.get<WaitingSources<Cost>>();
    for (SourceChain<Cost>& chain : frontier.chains.chain) {
        const auto count = in.get<std::uint32_t>();
        // The count is checked before the resize, so damaged bytes cannot ask for a huge ring.
        if (count > kMaxDistance + 1) throw std::invalid_argument("packer: a snapshot's chain is too long");
        // The ring is a power of two of at least 16 entries so that `mask` can wrap indices: a
        // count of 100 gives 128 entries and mask 127; a count of 5 gives 16 and mask 15.
        chain.ring.resize(std::max<std::size_t>(16, std::bit_ceil(std::size_t{count})));
        chain.mask = static_cast<std::uint32_t>(chain.ring.size() - 1);
        for (chain.back = 0; chain.back != count; ++chain.back) chain_at(chain, chain.back) = in.get<Source<Cost>>();
        for (std::uint32_t& first : chain.first) first = in.get<std::uint32_t>();
        chain.groups_in_use = in.get<unsigned>();
        chain.far_valid_until = in.get<Position>();
        chain.far_total = in.get<Cost>();
        chain.far_at = in.get<Position>();
        chain.far_distance = in.get<std::uint16_t>();
    }
    return {node, reach, idle_until, std::move(frontier), long_source};
}

}  // namespace

// Hides the cost width behind virtual calls; the buffer holds the whole content's size, but only
// the worker's copy is written, and the steps table has content_size + 1 entries, one per node 0
// .. n.
struct PackWorker::Sweep {
    Sweep(Position content_size, const SegmentPlan& segment_plan)
        : n(content_size),
          plan(segment_plan),
          content(new std::uint8_t[content_size]),  // left unwritten but for the copies
          steps(allocate_steps(std::size_t{content_size} + 1, kPlainMemory)) {}
    virtual ~Sweep() = default;

    std::span<const std::uint8_t> bytes() const { return {content.get(), n}; }

    virtual void parse(Position start, Position end, Position until) = 0;
    virtual std::vector<std::uint8_t> snapshots() const = 0;
    virtual std::optional<WorkerHandoff> hand_over(Position start, Position end,
                                                   std::span<const std::uint8_t> snapshots) = 0;
    virtual std::uint64_t cost() const = 0;
    virtual const std::vector<LongSource>& long_sources() const = 0;

    Position n;
    SegmentPlan plan;
    std::unique_ptr<std::uint8_t[]> content;
    Steps steps;
};

namespace {

template <typename Cost>
struct SweepOf final : PackWorker::Sweep {
    using Sweep::Sweep;

    // The bounds are set again on each call; parse_segment goes on from where the last call
    // stopped, up to node `until`.
    void parse(Position start, Position end, Position until) override {
        segment.start = start;
        segment.end = end;
        parse_segment(bytes(), plan, segment, steps.get(), until);
    }

    std::vector<std::uint8_t> snapshots() const override {
        ByteWriter out;
        for (const Snapshot<Cost>& snapshot : segment.snapshots) put_snapshot(out, snapshot);
        return out.take();
    }

    // Rebuilds the later worker's snapshots, then sweeps on with this owner's finder and frontier,
    // writing steps and long sources into this worker's own tables; nullopt means no handoff was
    // found and this owner swept the whole segment.
    std::optional<WorkerHandoff> hand_over(Position start, Position end,
                                           std::span<const std::uint8_t> bytes_of_snapshots) override {
        std::vector<Snapshot<Cost>> later;
        for (ByteReader in(bytes_of_snapshots); !in.done();) later.push_back(get_snapshot<Cost>(in));
        const std::optional<Handoff> handoff = sweep_to_handoff(bytes(), *segment.finder, *segment.frontier, start, end,
                                                                later, StepsOut{steps.get(), segment.long_sources});
        if (!handoff) return std::nullopt;
        return WorkerHandoff{handoff->node, handoff->shift};
    }

    std::uint64_t cost() const override { return segment.frontier->cost; }
    const std::vector<LongSource>& long_sources() const override { return segment.long_sources; }

    Segment<Cost> segment;
};

}  // namespace

// Plans the segments from the content size and worker count, then finds their starts.
std::vector<Position> worker_starts(std::span<const std::uint8_t> content, unsigned workers) {
    return worker_starts(content, plan_segments(content.size(), workers));
}

std::vector<Position> worker_starts(std::span<const std::uint8_t> content, const SegmentPlan& plan) {
    if (content.size() > kMaxContentBytes) throw std::length_error("content too large for a packed stream");
    return segment_starts(content, plan);
}

WorkerCopy worker_copy(Position start, Position end, Position content_size, const SegmentPlan& plan) {
    // Example: start 1000 warming up from 500 with end 2000, quiet 64 and content size 10000 gives
    // the copy [499, 2064); a warm-up from 0 gives from 0, since there is no byte before it.
    const Position warm_up_from = warm_up_start(start, plan);
    // Without a quiet stretch at the end a match may run on to the content's end.
    const std::uint64_t to = plan.quiet == 0 ? content_size : std::uint64_t{end} + plan.quiet;
    return {warm_up_from == 0 ? 0 : warm_up_from - 1, static_cast<Position>(std::min<std::uint64_t>(content_size, to))};
}

PackWorker::PackWorker(Position content_size, const SegmentPlan& plan) {
    if (content_size > kMaxContentBytes) throw std::length_error("content too large for a packed stream");
    // A content small enough for narrow costs gets 32-bit costs, any other 64-bit ones.
    if (cost_width_for(content_size) == CostWidth::narrow) {
        sweep_ = std::make_unique<SweepOf<std::uint32_t>>(content_size, plan);
    } else {
        sweep_ = std::make_unique<SweepOf<std::uint64_t>>(content_size, plan);
    }
}

PackWorker::~PackWorker() = default;

std::uint8_t* PackWorker::content_at(Position at) { return sweep_->content.get() + at; }

void PackWorker::parse(Position start, Position end, Position until) { sweep_->parse(start, end, until); }

std::vector<std::uint8_t> PackWorker::snapshots() const { return sweep_->snapshots(); }

std::optional<WorkerHandoff> PackWorker::hand_over(Position start, Position end,
                                                   std::span<const std::uint8_t> snapshots) {
    return sweep_->hand_over(start, end, snapshots);
}

std::uint64_t PackWorker::cost() const { return sweep_->cost(); }

// Node k's step sits at index k of the table, so this span covers nodes from + 1 .. to: from 10,
// to 20 gives ten steps, nodes 11 through 20.
std::span<const Step> PackWorker::steps(Position from, Position to) const {
    return {sweep_->steps.get() + from + 1, std::size_t{to} - from};
}

std::span<Step> PackWorker::steps(Position from, Position to) {
    return {sweep_->steps.get() + from + 1, std::size_t{to} - from};
}

// Keeps the sources first taken in (from, to], the same nodes whose steps `steps(from, to)`
// covers, so the caller can gather both from the same worker for each range.
std::vector<LongSource> PackWorker::long_sources(Position from, Position to) const {
    std::vector<LongSource> taken;
    for (const LongSource& source : sweep_->long_sources())
        if (source.first_node > from && source.first_node <= to) taken.push_back(source);
    return taken;
}

// The steps table is moved into the parse, so spans from `steps` no longer point into it
// afterwards and a second write would have no steps.
std::vector<std::uint8_t> PackWorker::write(std::vector<LongSource> long_sources, std::uint64_t bits) {
    Parse parse;
    parse.steps = std::move(sweep_->steps);
    parse.long_sources = std::move(long_sources);
    parse.bits = bits;
    // Runs the one piece of work directly on this thread, so the stream is written in a single
    // stretch.
    const PackThreads calling_thread{1, [](unsigned, void (*work)(void*), void* context) { work(context); }};
    return write_stream(sweep_->bytes(), parse, SegmentPlan{}, calling_thread);
}

}  // namespace norvak::pack
