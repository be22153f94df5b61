// The public status codes beside the codec's expansion results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <new>
#include <optional>
#include <stdexcept>

#include "codec/packed_stream.h"
#include "norvak/norvak.h"

namespace norvak::library {

constexpr norvak_status public_status(ExpandStatus status) {
    switch (status) {
    case ExpandStatus::ok:
        return NORVAK_OK;
    case ExpandStatus::missing_header:
        return NORVAK_ERROR_MISSING_HEADER;
    case ExpandStatus::copy_before_start:
        return NORVAK_ERROR_COPY_BEFORE_START;
    case ExpandStatus::truncated:
        return NORVAK_ERROR_TRUNCATED;
    case ExpandStatus::length_code_too_long:
        return NORVAK_ERROR_LENGTH_CODE_TOO_LONG;
    case ExpandStatus::stored_truncated:
        return NORVAK_ERROR_STORED_TRUNCATED;
    case ExpandStatus::output_too_small:
        return NORVAK_ERROR_BUFFER_TOO_SMALL;
    case ExpandStatus::data_after_empty:
        return NORVAK_ERROR_DATA_AFTER_EMPTY;
    }
    return NORVAK_ERROR_INVALID_ARGUMENT;  // not reached: every status is listed
}

// The expansion result a damage status stands for; nothing for the other statuses. The
// inverse of public_status over the kinds of damage, so the mapping is written once.
constexpr std::optional<ExpandStatus> damage_of(norvak_status status) {
    for (const ExpandStatus damage :
         {ExpandStatus::missing_header, ExpandStatus::copy_before_start, ExpandStatus::truncated,
          ExpandStatus::length_code_too_long, ExpandStatus::stored_truncated, ExpandStatus::data_after_empty})
        if (public_status(damage) == status) return damage;
    return std::nullopt;
}

// Runs body() and gives its status; nothing may leave through the C boundary. A container's
// length_error is a size no memory can hold, so out of memory too; anything else thrown is a
// fault of the codec's own.
template <class Body>
norvak_status guarded(Body&& body) noexcept {
    try {
        return body();
    } catch (const std::bad_alloc&) {
        return NORVAK_ERROR_OUT_OF_MEMORY;
    } catch (const std::length_error&) {
        return NORVAK_ERROR_OUT_OF_MEMORY;
    } catch (...) {
        return NORVAK_ERROR_INTERNAL;
    }
}

// Content this large can not be told apart from stored mode by the signed size header.
constexpr bool too_large_for_a_stream(std::size_t content_size) {
    return std::uint64_t{content_size} > kMaxContentBytes;
}

}  // namespace norvak::library
