// Damage in words for a user: a fixed text for each expansion status, and one that names the
// content size where the size tells more.
#include <string>
#include <string_view>

#include "codec/packed_stream.h"

namespace norvak {

std::string_view damage_summary(ExpandStatus status) {
    switch (status) {
    case ExpandStatus::ok:
        return {};
    case ExpandStatus::missing_header:
        return "it is shorter than 4 bytes";
    case ExpandStatus::copy_before_start:
        return "a copy reaches before the start of the content";
    case ExpandStatus::truncated:
        return "it ends before all its content is decoded";
    case ExpandStatus::length_code_too_long:
        return "a copy length runs past the longest length code";
    case ExpandStatus::stored_truncated:
        return "it holds fewer stored bytes than its header gives";
    case ExpandStatus::output_too_small:
        return "the content does not fit in the output buffer";
    case ExpandStatus::data_after_empty:
        return "its size is 0 but more data follows";
    }
    return {};
}

std::string describe_damage(const ExpandResult& result) {
    // Where the size tells the user more, the words name it.
    switch (result.status) {
    case ExpandStatus::truncated:
        return "it ends before all " + std::to_string(result.content_size) + " bytes are decoded";
    case ExpandStatus::stored_truncated:
        return "it holds fewer than the " + std::to_string(result.content_size) + " stored bytes its header gives";
    default:
        return std::string(damage_summary(result.status));
    }
}

}  // namespace norvak
