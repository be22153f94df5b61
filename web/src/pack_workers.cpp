// Pack on several workers that share no memory, each with a module instance of its own: the
// entry points a caller passes messages between. The result is the program's stream, byte for
// byte. The protocol, in order (web/README.md, "Pack on several workers"):
//  1. One instance with the content: norvak_web_pack_starts gives the segments' starts (the
//     last segment ends at the content's end).
//  2. Worker i (norvak_web_worker_new with the content's size) is sent the bytes
//     norvak_web_pack_copy names for its segment, written at norvak_web_worker_content(from),
//     and runs norvak_web_worker_parse; it answers its snapshots (bytes).
//  3. For i = 1, 2, ... in turn: the owner (worker 0 at first) is sent segment i's bytes from
//     its start to the end of its copy, and segment i's snapshots, and runs
//     norvak_web_worker_hand_over. It answers the handoff's node and shift (add up the
//     shifts; worker i owns from then on, from the node) or none (it stays the owner).
//  4. Each owner answers the steps and the long copies' sources of the nodes it owned
//     (norvak_web_worker_steps, norvak_web_worker_sources), the last one its cost too; one
//     instance with the content gets them all in order, and the bits (the last owner's cost plus
//     the shifts), and writes the stream with norvak_web_pack_write.
// Every answer comes from the codec: the JavaScript only moves bytes and numbers.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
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

// The segments' starts for up to `workers` workers into starts[0..64); how many, 0 on failure.
std::uint32_t norvak_web_pack_starts(const std::uint8_t* content, std::uint32_t size, std::uint32_t workers,
                                     std::uint32_t* starts) {
    std::uint32_t count = 0;
    norvak::library::guarded([&] {
        const std::vector<norvak::pack::Position> found = norvak::pack::worker_starts({content, size}, workers);
        std::memcpy(starts, found.data(), found.size() * sizeof found[0]);
        count = static_cast<std::uint32_t>(found.size());
        return NORVAK_OK;
    });
    return count;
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

// Parses the segment [start, end); its snapshots at *snapshots, *size bytes.
int norvak_web_worker_parse(void* handle, std::uint32_t start, std::uint32_t end, std::uint8_t** snapshots,
                            std::uint32_t* size) {
    Worker& worker = *static_cast<Worker*>(handle);
    return norvak::library::guarded([&] {
        worker.pack.parse(start, end);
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

// The steps of nodes from + 1 .. to: 16 bits each.
const std::uint16_t* norvak_web_worker_steps(void* worker, std::uint32_t from, std::uint32_t to) {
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

// The stream from every node's step (1..size), the sources in order and the bits: at *out (a
// buffer for norvak_free), *out_size bytes.
int norvak_web_pack_write(const std::uint8_t* content, std::uint32_t size, const std::uint16_t* steps,
                          const std::uint32_t* sources, std::uint32_t count, double bits, std::uint8_t** out,
                          std::uint32_t* out_size) {
    return norvak::library::guarded([&] {
        std::vector<norvak::pack::LongSource> long_sources(count);
        for (std::uint32_t i = 0; i < count; ++i) {
            const std::uint32_t* words = sources + i * kSourceWords;
            long_sources[i] = {words[0], words[1], static_cast<std::uint16_t>(words[2])};
        }
        const std::vector<std::uint8_t> stream = norvak::pack::write_from_steps(
            {content, size}, {steps, size}, std::move(long_sources), static_cast<std::uint64_t>(bits));
        auto* buffer = static_cast<std::uint8_t*>(std::malloc(stream.size()));
        if (buffer == nullptr) throw std::bad_alloc();
        std::memcpy(buffer, stream.data(), stream.size());
        *out = buffer;
        *out_size = static_cast<std::uint32_t>(stream.size());
        return NORVAK_OK;
    });
}

}  // extern "C"
