#include <algorithm>
#include <cctype>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "codec/growing_expand.h"
#include "codec/packed_stream.h"
#include "commands/file_commands.h"
#include "commands/messages.h"
#include "platform/console.h"
#include "platform/file_names.h"
#include "platform/files.h"

namespace norvak {
namespace {

// Whether the file holds a save that decodes whole, read as Decode reads it. Any failure,
// to read it or for want of memory, counts as no.
bool decodes_as_save(const std::string& path) {
    try {
        platform::File input = platform::open_input(path);
        if (!input.is_open()) return false;
        platform::ByteBuffer stream;
        if (platform::read_up_to(input, kSizeHeaderBytes, stream) != platform::ReadStatus::ok ||
            stream.size() < kSizeHeaderBytes)
            return false;
        if (platform::read_up_to(input, longest_stream_size(read_size_header(stream.data())), stream) !=
            platform::ReadStatus::ok)
            return false;
        platform::ByteBuffer content;
        auto grow = [&](std::size_t capacity) -> std::optional<std::span<std::uint8_t>> {
            content = platform::ByteBuffer();
            content.resize(capacity);
            return std::span<std::uint8_t>(content);
        };
        return expand_growing(stream, grow)->status == ExpandStatus::ok;
    } catch (const std::bad_alloc&) {
        return false;
    }
}

struct NameParts {
    std::string folder;  // with its separator, or empty
    std::string stem;    // the name without its last extension
    std::string extension;
};

NameParts parts_of(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/:");
    const std::size_t start = separator == std::string::npos ? 0 : separator + 1;
    NameParts parts{path.substr(0, start), path.substr(start), {}};
    // A leading dot starts a name, not an extension.
    const std::size_t dot = parts.stem.find_last_of('.');
    if (dot != std::string::npos && dot > 0) {
        parts.extension = parts.stem.substr(dot);
        parts.stem.resize(dot);
    }
    return parts;
}

bool is_sav(std::string_view extension) {
    return extension.size() == 4 && std::equal(extension.begin(), extension.end(), ".sav", [](char a, char b) {
               return std::tolower(static_cast<unsigned char>(a)) == b;
           });
}

// The first free name of "STEM.EXT", "STEM (2).EXT", ... beside the input, made ours as an
// empty file so that nobody's file is overwritten; empty when there is none to have.
std::string claim_free_name(const NameParts& parts, std::string_view extension) {
    constexpr int kMostTries = 9999;
    for (int number = 1; number <= kMostTries; ++number) {
        std::string name = parts.folder + parts.stem;
        if (number > 1) name += " (" + std::to_string(number) + ")";
        name += extension;
        switch (platform::claim_name(name)) {
        case platform::Claim::made:
            return name;
        case platform::Claim::taken:
            break;
        case platform::Claim::refused:
            return {};
        }
    }
    return {};
}

}  // namespace

bool convert_dropped_file(const std::string& input_path) {
    const NameParts parts = parts_of(input_path);
    // A .sav that does not decode is a damaged save, and Decode says why.
    const bool decode = is_sav(parts.extension) || decodes_as_save(input_path);
    const std::string output_path = claim_free_name(parts, decode ? ".bin" : ".sav");
    if (output_path.empty()) {
        if (decode)
            platform::print_line(platform::ConsoleStream::err, messages::kDecodeOutputUnopened);
        else
            platform::print_line(platform::ConsoleStream::out, messages::kEncodeOutputUnopened);
        return false;
    }
    const bool done = decode ? decode_file(input_path, output_path) : pack_file(input_path, output_path);
    // The claimed name is still the empty file made for it.
    if (!done) platform::remove_file(output_path);
    return done;
}

}  // namespace norvak
