// Encode: every byte a literal token. Into a new file, 256 KiB chunks on up to four threads; to a
// direct output, in order, the size header first.
#include <algorithm>
#include <atomic>
#include <cstdint>
#include <limits>
#include <new>
#include <span>
#include <vector>

#include "codec/packed_stream.h"
#include "commands/file_commands.h"
#include "commands/messages.h"
#include "commands/plain_to_save.h"
#include "platform/threads.h"

namespace norvak {
namespace {

// A literal-only stream can be written in pieces, each at its own place, so the chunks go
// through the system on several threads at once: one reads or encodes while another writes.
//
// 256 KiB a call keeps the system-call cost small while a chunk and its packed form still
// sit in the cache.
constexpr std::size_t kChunkBytes = 256 * 1024;
static_assert(kChunkBytes % kLiteralPieceAlignment == 0, "a chunk must start a piece of the stream");

// More threads than this only queue for the output file's lock, and every one holds
// its own buffers.
constexpr unsigned kMaxThreads = 4;

constexpr std::uint64_t kNoChunk = std::numeric_limits<std::uint64_t>::max();
// A file whose size the system does not tell: more than any stream may hold.
constexpr std::uint64_t kUnknownSize = std::numeric_limits<std::uint64_t>::max();

// One thread's buffers, the first chunk it could not encode, and the first chunk it found
// short: the input ends there. The buffers are left unfilled and start no larger than the
// input seems to need, so a small file touches little memory.
struct ChunkWorker {
    explicit ChunkWorker(std::size_t first_capacity) { reserve(first_capacity); }
    void reserve(std::size_t capacity) {
        plain.resize(capacity);
        packed.resize(static_cast<std::size_t>(literal_stream_size(capacity)));
    }
    platform::ByteBuffer plain;
    platform::ByteBuffer packed;
    std::uint64_t failed_chunk = kNoChunk;
    WriteOutcome failure = WriteOutcome::ok;
    std::uint64_t short_chunk = kNoChunk;
    std::size_t short_length = 0;
};

struct EncodeJob {
    platform::File& input;
    platform::File& output;
    // A file on a disk is read at each chunk's offset, from several threads; a pipe or a
    // device in order, on one.
    bool positioned;
    std::atomic<std::uint64_t> next_chunk{0};
    std::atomic<std::uint64_t> end_chunk{kNoChunk};  // the lowest short chunk found so far
    std::atomic<bool> stop{false};
};

// Reads chunk `chunk` into the worker's buffer, growing it to a whole chunk if the input
// turns out larger than it seemed. Returns its length (short only at the input's end), or
// -1 when a read fails.
std::int64_t read_chunk(EncodeJob& job, std::uint64_t chunk, ChunkWorker& worker) {
    const std::uint64_t offset = chunk * kChunkBytes;
    std::size_t filled = 0;
    while (filled < kChunkBytes) {
        if (filled == worker.plain.size()) worker.reserve(kChunkBytes);
        std::uint8_t* place = worker.plain.data() + filled;
        const std::size_t room = worker.plain.size() - filled;
        const std::int64_t got = job.positioned ? platform::read_at(job.input, offset + filled, place, room)
                                                : platform::read_some(job.input, place, room);
        if (got < 0) return -1;
        if (got == 0) break;
        filled += static_cast<std::size_t>(got);
    }
    return static_cast<std::int64_t>(filled);
}

WriteOutcome encode_chunk(EncodeJob& job, std::uint64_t chunk, ChunkWorker& worker) {
    const std::int64_t got = read_chunk(job, chunk, worker);
    if (got < 0) return WriteOutcome::read_failed;
    const auto length = static_cast<std::size_t>(got);
    const std::uint64_t offset = chunk * kChunkBytes;
    if (offset + length > kMaxContentBytes) return WriteOutcome::too_large;

    const std::size_t packed_bytes = write_literal_piece({worker.plain.data(), length}, worker.packed.data());
    if (!platform::write_all_at(job.output, literal_stream_offset(offset), worker.packed.data(), packed_bytes))
        return WriteOutcome::write_failed;
    const bool last = length < kChunkBytes;

    if (last && chunk < worker.short_chunk) {
        worker.short_chunk = chunk;
        worker.short_length = length;
        std::uint64_t end = job.end_chunk.load(std::memory_order_relaxed);
        while (chunk < end && !job.end_chunk.compare_exchange_weak(end, chunk, std::memory_order_relaxed)) {
        }
    }
    return WriteOutcome::ok;
}

// Takes chunks until the input's end is behind it or one has failed anywhere.
void encode_chunks(EncodeJob& job, ChunkWorker& worker) {
    while (!job.stop.load(std::memory_order_relaxed)) {
        const std::uint64_t chunk = job.next_chunk.fetch_add(1, std::memory_order_relaxed);
        if (chunk > job.end_chunk.load(std::memory_order_relaxed)) return;
        const WriteOutcome outcome = encode_chunk(job, chunk, worker);
        if (outcome != WriteOutcome::ok) {
            worker.failed_chunk = chunk;
            worker.failure = outcome;
            job.stop.store(true, std::memory_order_relaxed);
            return;
        }
    }
}

// Into a new file that replaces the output at the end: the tokens chunk by chunk, until
// the input ends, then the size header, now that the size is known. The input is read to
// its end, whatever size it announced.
WriteOutcome encode_to_file(platform::File& input, platform::File& output) {
    const bool positioned = platform::allows_positioned_io(input);
    // A file on a disk tells roughly how much work there is; a pipe goes on one thread.
    std::uint64_t expected = kChunkBytes;
    if (positioned) expected = platform::file_size(input).value_or(0);
    const std::uint64_t expected_chunks = expected / kChunkBytes + 1;
    const auto threads = static_cast<unsigned>(
        positioned ? std::min<std::uint64_t>({platform::processor_count(), kMaxThreads, expected_chunks}) : 1);

    EncodeJob job{input, output, positioned};
    // Allocated here, where running out of memory is reported.
    std::vector<ChunkWorker> workers;
    workers.reserve(threads);
    for (unsigned i = 0; i < threads; ++i) workers.emplace_back(std::min<std::uint64_t>(kChunkBytes, expected + 1));
    std::atomic<unsigned> next_worker{0};
    auto run = [&] { encode_chunks(job, workers[next_worker.fetch_add(1)]); };
    platform::run_side_by_side(threads, run);

    // Every chunk before the first that failed was taken, and succeeded, so that failure is
    // the one a single thread working in order would have met, unless it lies past the end.
    const std::uint64_t end_chunk = job.end_chunk.load();
    const ChunkWorker* failed = nullptr;
    const ChunkWorker* end = nullptr;
    for (const ChunkWorker& worker : workers) {
        if (worker.failed_chunk != kNoChunk && worker.failed_chunk <= end_chunk &&
            (failed == nullptr || worker.failed_chunk < failed->failed_chunk))
            failed = &worker;
        if (worker.short_chunk == end_chunk) end = &worker;
    }
    if (failed != nullptr) return failed->failure;
    if (end == nullptr) return WriteOutcome::read_failed;  // cannot happen: reading stops only at an end or a failure

    const std::uint64_t size = end_chunk * kChunkBytes + end->short_length;
    std::uint8_t header[kSizeHeaderBytes];
    write_size_header(static_cast<std::uint32_t>(size), header);
    // A chunk taken past the end (a file that grew meanwhile) may have written there.
    if (!platform::write_all_at(output, 0, header, kSizeHeaderBytes) ||
        !platform::set_file_length(output, literal_stream_size(size)))
        return WriteOutcome::write_failed;
    return WriteOutcome::ok;
}

// To a direct output (a device, a pipe, or a file standard output or error has open), which
// takes the bytes in order: the size header comes first. A file on a disk says its size up
// front, and must hold exactly that; anything else is read whole first.
WriteOutcome encode_in_order(platform::File& input, platform::File& output) {
    platform::ByteBuffer content;
    std::uint64_t size = 0;
    const bool positioned = platform::allows_positioned_io(input);
    if (positioned) {
        size = platform::file_size(input).value_or(kUnknownSize);
        if (size > kMaxContentBytes) return WriteOutcome::read_failed;
    } else {
        if (const WriteOutcome read = read_whole_plain(input, content); read != WriteOutcome::ok) return read;
        size = content.size();
    }

    std::uint8_t header[kSizeHeaderBytes];
    write_size_header(static_cast<std::uint32_t>(size), header);
    if (!platform::write_all(output, header, kSizeHeaderBytes)) return WriteOutcome::write_failed;

    EncodeJob job{input, output, false};  // one thread, reading in order
    ChunkWorker worker(static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, size + 1)));
    for (std::uint64_t offset = 0;; offset += kChunkBytes) {
        std::span<const std::uint8_t> piece;
        if (positioned) {
            const std::int64_t got = read_chunk(job, offset / kChunkBytes, worker);
            // Exactly the announced size: a file that changes while it is read is not encoded.
            if (got < 0 || offset + static_cast<std::uint64_t>(got) != std::min(size, offset + kChunkBytes))
                return WriteOutcome::read_failed;
            piece = {worker.plain.data(), static_cast<std::size_t>(got)};
        } else {
            piece = std::span<const std::uint8_t>(content).subspan(
                static_cast<std::size_t>(offset),
                static_cast<std::size_t>(std::min<std::uint64_t>(kChunkBytes, size - offset)));
        }
        const std::size_t packed_bytes = write_literal_piece(piece, worker.packed.data());
        if (!platform::write_all(output, worker.packed.data(), packed_bytes)) return WriteOutcome::write_failed;
        const bool last = piece.size() < kChunkBytes;
        if (last) return WriteOutcome::ok;
    }
}

WriteOutcome encode_stream(platform::File& input, platform::Output& output) {
    return output.replaces() ? encode_to_file(input, output.file()) : encode_in_order(input, output.file());
}

}  // namespace

bool encode_file(const std::string& input_path, const std::string& output_path, std::string_view subject) {
    return convert_plain_to_save(input_path, output_path, encode_stream,
                                 {messages::kEncodeDone, messages::kEncodeOutOfMemory}, subject);
}

}  // namespace norvak
