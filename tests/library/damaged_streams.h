// The shared damaged streams, and the status the library gives each kind of damage.
#pragma once

#include "norvak/norvak.h"
#include "support/damaged_streams.h"

namespace norvak::test {

inline norvak_status library_status(ExpandStatus status) {
    switch (status) {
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
    case ExpandStatus::data_after_empty:
        return NORVAK_ERROR_DATA_AFTER_EMPTY;
    default:
        return NORVAK_OK;
    }
}

}  // namespace norvak::test
