// Texts for the status codes: a fixed one per code, and one naming the content size.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#include "codec/packed_stream.h"
#include "library/status.h"
#include "norvak/norvak.h"

extern "C" const char* NORVAK_CALL norvak_status_text(norvak_status status) {
    switch (status) {
    case NORVAK_OK:
        return "";
    // The damage statuses in the codec's own words, the program's too.
    case NORVAK_ERROR_MISSING_HEADER:
    case NORVAK_ERROR_COPY_BEFORE_START:
    case NORVAK_ERROR_TRUNCATED:
    case NORVAK_ERROR_LENGTH_CODE_TOO_LONG:
    case NORVAK_ERROR_STORED_TRUNCATED:
    case NORVAK_ERROR_DATA_AFTER_EMPTY:
        return norvak::damage_summary(*norvak::library::damage_of(status)).data();
    case NORVAK_ERROR_BUFFER_TOO_SMALL:
        return "the output buffer is too small";
    case NORVAK_ERROR_OUT_OF_MEMORY:
        return "there is not enough memory";
    case NORVAK_ERROR_INVALID_ARGUMENT:
        return "a null pointer was given for a buffer that is not empty, or the buffers overlap";
    case NORVAK_ERROR_CONTENT_TOO_LARGE:
        return "content of 2 GiB or more can not be packed";
    case NORVAK_ERROR_CONTENT_OVER_LIMIT:
        return "its content is larger than the limit allowed";
    case NORVAK_ERROR_INTERNAL:
        return "the library failed inside, through no fault of the input";
    case NORVAK_STATUS_MAX_ENUM:
        break;
    }
    return "unknown status";
}

extern "C" const char* NORVAK_CALL norvak_status_name(norvak_status status) {
    // The names as spelt in norvak.h; a switch, so that a status added there without its
    // name here is a warning, and so an error.
    switch (status) {
#define NORVAK_NAME(name) \
    case name:            \
        return #name
        NORVAK_NAME(NORVAK_OK);
        NORVAK_NAME(NORVAK_ERROR_MISSING_HEADER);
        NORVAK_NAME(NORVAK_ERROR_COPY_BEFORE_START);
        NORVAK_NAME(NORVAK_ERROR_TRUNCATED);
        NORVAK_NAME(NORVAK_ERROR_LENGTH_CODE_TOO_LONG);
        NORVAK_NAME(NORVAK_ERROR_STORED_TRUNCATED);
        NORVAK_NAME(NORVAK_ERROR_BUFFER_TOO_SMALL);
        NORVAK_NAME(NORVAK_ERROR_OUT_OF_MEMORY);
        NORVAK_NAME(NORVAK_ERROR_INVALID_ARGUMENT);
        NORVAK_NAME(NORVAK_ERROR_CONTENT_TOO_LARGE);
        NORVAK_NAME(NORVAK_ERROR_CONTENT_OVER_LIMIT);
        NORVAK_NAME(NORVAK_ERROR_DATA_AFTER_EMPTY);
        NORVAK_NAME(NORVAK_ERROR_INTERNAL);
#undef NORVAK_NAME
    case NORVAK_STATUS_MAX_ENUM:
        break;
    }
    return nullptr;
}

namespace {

// snprintf's contract: as much as fits with a NUL, and the whole length back.
size_t copy_text(std::string_view text, char* buffer, size_t buffer_size) {
    if (buffer != nullptr && buffer_size != 0) {
        size_t copied = std::min(text.size(), buffer_size - 1);
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
    }
    return text.size();
}

}  // namespace

extern "C" size_t NORVAK_CALL norvak_damage_text(norvak_status status, size_t content_size, char* buffer,
                                                 size_t buffer_size) {
    std::optional<norvak::ExpandStatus> damage = norvak::library::damage_of(status);
    if (!damage) return copy_text(norvak_status_text(status), buffer, buffer_size);
    try {
        return copy_text(norvak::describe_damage({*damage, content_size}), buffer, buffer_size);
    } catch (...) {
        // No memory for a few dozen bytes: the fixed text still says what is wrong.
        return copy_text(norvak_status_text(status), buffer, buffer_size);
    }
}
