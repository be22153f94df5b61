// Pack on several workers that share no memory, each with a module instance of its own: the
// entry points a caller passes messages between. The result is the program's stream, byte for
// byte. The protocol, in order (web/README.md, "Pack on several workers"):
//  1. Worker 0 (norvak_web_worker_new with the content's size) is given the whole content at
//     norvak_web_worker_content(0); norvak_web_pack_starts gives the segments' starts there
//     (the last segment ends at the content's end). norvak_web_pack_segments tells from the
//     size alone how many there may be, so that the workers can start meanwhile.
//  2. Worker i (another norvak_web_worker_new) is sent the bytes norvak_web_pack_copy names
//     for its segment, written at norvak_web_worker_content(from), and runs
//     norvak_web_worker_parse, in pieces if it likes; it answers its snapshots (bytes).
//  3. For i = 1, 2, ... in turn: the owner (worker 0 at first) is sent segment i's bytes from
//     its start to the end of its copy (those it lacks), and segment i's snapshots, and runs
//     norvak_web_worker_hand_over. It answers the handoff's node and shift (add up the
//     shifts; worker i owns from then on, from the node) or none (it stays the owner).
//  4. Each owner but worker 0 answers the steps and the long copies' sources of the nodes it
//     owned (norvak_web_worker_steps, norvak_web_worker_sources), the last one its cost too.
//     Worker 0 gets the steps written into its own (norvak_web_worker_steps), all the sources
//     in order, and the bits (the last owner's cost plus the shifts), and writes the stream
//     with norvak_web_worker_write.
// Every answer comes from the codec: the JavaScript only moves bytes and numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <stdexcept>
#include <utility>
#include <vector>

#include "codec/pack/workers.h"
#include "library/status.h"
#include "norvak/norvak.h"

namespace {

// A worker and the answers it keeps until its next call.
struct Worker {
    explicit Worker(std::uint32_t size) : pack(size) {}
    norvak::pack::PackWorker pack;
    std::vector<std::uint8_t> snapshots;
    std::vector<std::uint32_t> sources;
};

constexpr std::size_t kSourceWords = 3;  // first node, source, distance

}  // namespace

extern "C" {

// How many segments a content of `size` bytes is cut into for up to `workers` workers, at
// most (where the content gives no place to begin one, fewer): so many workers can be
// started before the content is read.
std::uint32_t norvak_web_pack_segments(std::uint32_t size, std::uint32_t workers) {
    return norvak::pack::plan_segments(size, workers).count;
}

// The segments' starts for up to `workers` workers into starts[0..room), how many at *count.
int norvak_web_pack_starts(const std::uint8_t* content, std::uint32_t size, std::uint32_t workers,
                           std::uint32_t* starts, std::uint32_t room, std::uint32_t* count) {
    return norvak::library::guarded([&] {
        const std::vector<norvak::pack::Position> found = norvak::pack::worker_starts({content, size}, workers);
        if (found.size() > room) throw std::logic_error("more segments than room for their starts");
        std::memcpy(starts, found.data(), found.size() * sizeof found[0]);
        *count = static_cast<std::uint32_t>(found.size());
        return NORVAK_OK;
    });
}

// What the worker of the segment [start, end) is sent: bytes from_to[0] .. from_to[1].
void norvak_web_pack_copy(std::uint32_t start, std::uint32_t end, std::uint32_t size, std::uint32_t* from_to) {
    const norvak::pack::WorkerCopy copy = norvak::pack::worker_copy(start, end, size);
    from_to[0] = copy.from;
    from_to[1] = copy.to;
}

// A worker for a content of `size` bytes; null when out of memory.
void* norvak_web_worker_new(std::uint32_t size) {
    Worker* worker = nullptr;
    norvak::library::guarded([&] {
        worker = new Worker(size);
        return NORVAK_OK;
    });
    return worker;
}

void norvak_web_worker_free(void* worker) { delete static_cast<Worker*>(worker); }

// Where the content's bytes from `at` on are written.
std::uint8_t* norvak_web_worker_content(void* worker, std::uint32_t at) {
    return static_cast<Worker*>(worker)->pack.content_at(at);
}

// Parses the segment [start, end) on to node `until`, on from where the last call stopped.
int norvak_web_worker_parse(void* handle, std::uint32_t start, std::uint32_t end, std::uint32_t until) {
    Worker& worker = *static_cast<Worker*>(handle);
    return norvak::library::guarded([&] {
        worker.pack.parse(start, end, until);
        return NORVAK_OK;
    });
}

// The snapshots of a segment parsed to its end: at *snapshots, *size bytes.
int norvak_web_worker_snapshots(void* handle, std::uint8_t** snapshots, std::uint32_t* size) {
    Worker& worker = *static_cast<Worker*>(handle);
    return norvak::library::guarded([&] {
        worker.snapshots = worker.pack.snapshots();
        *snapshots = worker.snapshots.data();
        *size = static_cast<std::uint32_t>(worker.snapshots.size());
        return NORVAK_OK;
    });
}

// As the owner, into the segment [start, end) to the handoff to the worker of these snapshots:
// 1 with its node and shift, 0 without one, or a negative status.
int norvak_web_worker_hand_over(void* handle, std::uint32_t start, std::uint32_t end, const std::uint8_t* snapshots,
                                std::uint32_t size, std::uint32_t* node, double* shift) {
    Worker& worker = *static_cast<Worker*>(handle);
    int handed = 0;
    const norvak_status status = norvak::library::guarded([&] {
        const std::optional<norvak::pack::WorkerHandoff> handoff = worker.pack.hand_over(start, end, {snapshots, size});
        if (handoff) {
            *node = handoff->node;
            *shift = static_cast<double>(handoff->shift);
            handed = 1;
        }
        return NORVAK_OK;
    });
    return status == NORVAK_OK ? handed : -static_cast<int>(status);
}

// The cost of the cheapest way to the node the worker's sweep has reached.
double norvak_web_worker_cost(void* worker) { return static_cast<double>(static_cast<Worker*>(worker)->pack.cost()); }

// The steps of nodes from + 1 .. to, 16 bits each: read, or on worker 0 filled in with those
// other workers swept last.
std::uint16_t* norvak_web_worker_steps(void* worker, std::uint32_t from, std::uint32_t to) {
    return static_cast<Worker*>(worker)->pack.steps(from, to).data();
}

// The long copies' sources that nodes from + 1 .. to took: *count of them at *sources, three
// 32-bit words each.
int norvak_web_worker_sources(void* handle, std::uint32_t from, std::uint32_t to, std::uint32_t** sources,
                              std::uint32_t* count) {
    Worker& worker = *static_cast<Worker*>(handle);
    return norvak::library::guarded([&] {
        worker.sources.clear();
        for (const norvak::pack::LongSource& source : worker.pack.long_sources(from, to))
            worker.sources.insert(worker.sources.end(), {source.first_node, source.at, source.distance});
        *sources = worker.sources.data();
        *count = static_cast<std::uint32_t>(worker.sources.size() / kSourceWords);
        return NORVAK_OK;
    });
}

// Worker 0, its whole content given and every node's step filled in: the stream from the
// long copies' sources in order (three words each) and the bits, at *out (a buffer for
// norvak_free), *out_size bytes. Its steps go into it.
int norvak_web_worker_write(void* handle, const std::uint32_t* sources, std::uint32_t count, double bits,
                            std::uint8_t** out, std::uint32_t* out_size) {
    Worker& worker = *static_cast<Worker*>(handle);
    return norvak::library::guarded([&] {
        std::vector<norvak::pack::LongSource> long_sources(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t* words = sources + i * kSourceWords;
            long_sources[i] = {words[0], words[1], static_cast<std::uint16_t>(words[2])};
        }
        std::vector<std::uint8_t> stream = worker.pack.write(std::move(long_sources), static_cast<std::uint64_t>(bits));
        auto* buffer = static_cast<std::uint8_t*>(std::malloc(stream.size()));
        if (buffer == nullptr) throw std::bad_alloc();
        std::memcpy(buffer, stream.data(), stream.size());
        *out = buffer;
        *out_size = static_cast<std::uint32_t>(stream.size());
        return NORVAK_OK;
    });
}

}  // extern "C"
