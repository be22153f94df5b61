// The C face of the library: plain pointers and sizes, status codes, no exceptions.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>
#include <span>
#include <vector>

#include "codec/growing_expand.h"
#include "codec/packed_stream.h"
#include "library/status.h"
#include "norvak/norvak.h"

namespace {

using norvak::library::guarded;
using norvak::library::public_status;
using norvak::library::too_large_for_a_stream;

// A pointer may be NULL only when its size is 0.
bool valid_buffer(const void* pointer, size_t size) { return pointer != nullptr || size == 0; }

// Whether two byte ranges share a byte; an empty range shares none. Written with
// differences so that no end address is formed that could wrap around.
bool overlap(const void* a, size_t a_size, const void* b, size_t b_size) {
    // With two non-empty ranges, both differences are taken from the lower start, so they cannot
    // go negative and no end address is ever computed.
    if (a_size == 0 || b_size == 0) return false;
    auto a_start = reinterpret_cast<std::uintptr_t>(a);
    auto b_start = reinterpret_cast<std::uintptr_t>(b);
    // The range that starts later shares a byte only if its start lies within the earlier range.
    // For example, a at 100 with size 10 and b at 105 gives 5 < 10, so they overlap; b at 110
    // gives 10 < 10, so ranges that merely touch do not overlap.
    return a_start >= b_start ? a_start - b_start < b_size : b_start - a_start < a_size;
}

// A zero size gives an empty span even when data is NULL, which valid_buffer allows, so no span is
// ever built from a null pointer.
std::span<const std::uint8_t> input_span(const std::uint8_t* data, size_t size) {
    if (size == 0) return {};
    return {data, size};
}

}  // namespace

extern "C" {

const char* NORVAK_CALL norvak_version(void) { return NORVAK_VERSION_STRING; }

unsigned NORVAK_CALL norvak_version_number(void) { return NORVAK_VERSION_NUMBER; }

// Reads only the size announced by the stream's header; a stream without one leaves content_size
// untouched.
norvak_status NORVAK_CALL norvak_content_size(const uint8_t* stream, size_t stream_size, size_t* content_size) {
    if (!valid_buffer(stream, stream_size) || content_size == nullptr) return NORVAK_ERROR_INVALID_ARGUMENT;
    return guarded([&] {
        std::optional<std::uint64_t> size = norvak::announced_content_size(input_span(stream, stream_size));
        if (!size) return NORVAK_ERROR_MISSING_HEADER;
        *content_size = static_cast<size_t>(*size);
        return NORVAK_OK;
    });
}

norvak_status NORVAK_CALL norvak_look_at_start(const uint8_t* start, size_t start_size, uint64_t file_size) {
    if (!valid_buffer(start, start_size)) return NORVAK_ERROR_INVALID_ARGUMENT;
    return guarded([&] { return public_status(norvak::damage_at_start(input_span(start, start_size), file_size)); });
}

size_t NORVAK_CALL norvak_start_look_size(void) { return static_cast<size_t>(norvak::kStartLookBytes); }

// Zero stands for a content size no stream can describe; otherwise this is the length of an
// all-literal stream.
size_t NORVAK_CALL norvak_encoded_size(size_t content_size) {
    if (too_large_for_a_stream(content_size)) return 0;
    return static_cast<size_t>(norvak::literal_stream_size(content_size));
}

size_t NORVAK_CALL norvak_pack_bound(size_t content_size) {
    // An optimal parse is never longer than all literals, and never uses stored mode.
    return norvak_encoded_size(content_size);
}

norvak_status NORVAK_CALL norvak_decode(const uint8_t* stream, size_t stream_size, uint8_t* out, size_t out_capacity,
                                        size_t* out_size) {
    // Overlapping buffers are refused so that the output is never written over the stream it is
    // decoded from.
    if (!valid_buffer(stream, stream_size) || !valid_buffer(out, out_capacity) || out_size == nullptr ||
        overlap(stream, stream_size, out, out_capacity))
        return NORVAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    return guarded([&] {
        std::span<std::uint8_t> output;
        // A zero capacity keeps the default empty span, because out may be NULL in that case.
        if (out_capacity != 0) output = {out, out_capacity};
        norvak::ExpandResult result = norvak::expand_stream(input_span(stream, stream_size), output);
        // The content size is reported on output_too_small as well as on ok; every other status
        // leaves out_size at 0.
        if (result.status == norvak::ExpandStatus::ok || result.status == norvak::ExpandStatus::output_too_small)
            *out_size = static_cast<size_t>(result.content_size);
        return public_status(result.status);
    });
}

norvak_status NORVAK_CALL norvak_decode_alloc_max(const uint8_t* stream, size_t stream_size, size_t max_content_size,
                                                  uint8_t** out, size_t* out_size) {
    if (!valid_buffer(stream, stream_size) || out == nullptr || out_size == nullptr)
        return NORVAK_ERROR_INVALID_ARGUMENT;
    *out = nullptr;
    *out_size = 0;
    // The buffers never grow past the announced size, so refusing that size up front keeps
    // every allocation within the limit.
    std::optional<std::uint64_t> announced = norvak::announced_content_size(input_span(stream, stream_size));
    // With no header nothing is refused here, and the result of the expansion decides.
    if (announced && *announced > std::uint64_t{max_content_size}) return NORVAK_ERROR_CONTENT_OVER_LIMIT;
    std::uint8_t* buffer = nullptr;
    // Each attempt starts over, so the old bytes need not be kept: free, then allocate.
    auto grow = [&buffer](std::size_t capacity) -> std::optional<std::span<std::uint8_t>> {
        // Freeing first means at most one buffer exists at a time; on the first call buffer is
        // NULL, and freeing it does nothing.
        std::free(buffer);
        // At least one byte is requested, so that a NULL return can only mean failure, since
        // malloc(0) may return NULL.
        buffer = static_cast<std::uint8_t*>(std::malloc(std::max<std::size_t>(capacity, 1)));
        if (buffer == nullptr) return std::nullopt;
        return std::span<std::uint8_t>(buffer, capacity);
    };
    norvak_status status = guarded([&] {
        std::optional<norvak::ExpandResult> result = norvak::expand_growing(input_span(stream, stream_size), grow);
        // expand_growing gives no result when grow could not allocate, which here is the only way
        // to run out of memory.
        if (!result) return NORVAK_ERROR_OUT_OF_MEMORY;
        // Only a complete, non-empty content passes ownership to the caller; empty content leaves
        // *out NULL and *out_size 0.
        if (result->status == norvak::ExpandStatus::ok && result->content_size != 0) {
            *out = buffer;
            *out_size = static_cast<size_t>(result->content_size);
            // Clearing the local pointer keeps the free below from releasing the buffer just
            // handed to the caller.
            buffer = nullptr;
        }
        return public_status(result->status);
    });
    // Releases the buffer on every outcome that did not hand it over.
    std::free(buffer);
    return status;
}

norvak_status NORVAK_CALL norvak_decode_alloc(const uint8_t* stream, size_t stream_size, uint8_t** out,
                                              size_t* out_size) {
    // SIZE_MAX places no limit beyond what size_t can hold; where size_t is 32 bits, a larger
    // announcement is still refused as over the limit.
    return norvak_decode_alloc_max(stream, stream_size, SIZE_MAX, out, out_size);
}

// Releases buffers from norvak_decode_alloc, which come from malloc; passing NULL does nothing.
void NORVAK_CALL norvak_free(void* buffer) { std::free(buffer); }

norvak_status NORVAK_CALL norvak_encode(const uint8_t* content, size_t content_size, uint8_t* out, size_t out_capacity,
                                        size_t* out_size) {
    if (!valid_buffer(content, content_size) || !valid_buffer(out, out_capacity) || out_size == nullptr)
        return NORVAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    // The size is checked before the overlap, so content that is too large reports
    // CONTENT_TOO_LARGE whatever the buffers are.
    if (too_large_for_a_stream(content_size)) return NORVAK_ERROR_CONTENT_TOO_LARGE;
    if (overlap(content, content_size, out, out_capacity)) return NORVAK_ERROR_INVALID_ARGUMENT;
    size_t needed = norvak_encoded_size(content_size);
    // A short buffer gets nothing written, but out_size tells the caller the capacity to retry
    // with.
    if (out_capacity < needed) {
        *out_size = needed;
        return NORVAK_ERROR_BUFFER_TOO_SMALL;
    }
    return guarded([&] {
        // Writes straight into out, which was just shown to hold at least needed bytes.
        norvak::write_literal_stream(input_span(content, content_size), out);
        *out_size = needed;
        return NORVAK_OK;
    });
}

norvak_status NORVAK_CALL norvak_pack(const uint8_t* content, size_t content_size, uint8_t* out, size_t out_capacity,
                                      size_t* out_size) {
    if (!valid_buffer(content, content_size) || !valid_buffer(out, out_capacity) || out_size == nullptr)
        return NORVAK_ERROR_INVALID_ARGUMENT;
    *out_size = 0;
    if (too_large_for_a_stream(content_size)) return NORVAK_ERROR_CONTENT_TOO_LARGE;
    if (overlap(content, content_size, out, out_capacity)) return NORVAK_ERROR_INVALID_ARGUMENT;
    return guarded([&] {
        // The parse builds its stream in its own vector, because its length is known only once the
        // parse is done.
        std::vector<std::uint8_t> stream = norvak::pack_stream(input_span(content, content_size));
        *out_size = stream.size();
        // out_size is set before this check, so a call with too small a buffer still learns the
        // stream's exact length.
        if (out_capacity < stream.size()) return NORVAK_ERROR_BUFFER_TOO_SMALL;
        std::copy(stream.begin(), stream.end(), out);
        return NORVAK_OK;
    });
}

}  // extern "C"
