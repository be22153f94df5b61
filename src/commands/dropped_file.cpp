// A file dropped on the program: decoded when it is a save, packed when it is not, beside itself
// under the first numbered name that is free, claimed first so that nobody's file is overwritten.
#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <utility>

#include "commands/failure_line.h"
#include "commands/file_commands.h"
#include "commands/messages.h"
#include "commands/save_reading.h"
#include "platform/console.h"
#include "platform/file_names.h"

namespace norvak {
namespace {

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

// "STEM.EXT" for 1, then "STEM (2).EXT", "STEM (3).EXT", ... beside the input.
std::string numbered_name(const NameParts& parts, std::string_view extension, int number) {
    std::string name = parts.folder + parts.stem;
    if (number > 1) name += " (" + std::to_string(number) + ")";
    return name.append(extension);
}

// A name made ours as an empty file, so that nobody's file is overwritten: removed again
// unless the output was made there.
class ClaimedName {
public:
    ClaimedName() = default;
    explicit ClaimedName(std::string path) : path_(std::move(path)) {}
    ClaimedName(const ClaimedName&) = delete;
    ClaimedName& operator=(const ClaimedName&) = delete;
    ~ClaimedName() {
        if (!path_.empty()) platform::remove_claimed(path_);
    }

    bool claimed() const { return !path_.empty(); }
    const std::string& path() const { return path_; }
    void keep() {
        platform::keep_claimed(path_);
        path_.clear();
    }

private:
    std::string path_;
};

// The first free name of the numbered ones, claimed; none when there is none to have.
ClaimedName claim_free_name(const NameParts& parts, std::string_view extension) {
    constexpr int kMostTries = 9999;
    for (int number = 1; number <= kMostTries; ++number) {
        std::string name = numbered_name(parts, extension, number);
        switch (platform::claim_name(name)) {
        case platform::Claim::made:
            return ClaimedName(std::move(name));
        case platform::Claim::taken:
            break;
        case platform::Claim::refused:
            return {};
        }
    }
    return {};
}

bool decode_dropped(ReadSave& save, const NameParts& parts, const std::string& input_path) {
    ClaimedName output = claim_free_name(parts, ".bin");
    if (!output.claimed()) {
        print_failure(platform::ConsoleStream::err, input_path, messages::kDecodeOutputUnopened);
        return false;
    }
    if (!write_content(save, output.path(), input_path)) return false;
    output.keep();
    return true;
}

bool pack_dropped(const NameParts& parts, const std::string& input_path) {
    ClaimedName output = claim_free_name(parts, ".sav");
    if (!output.claimed()) {
        print_failure(platform::ConsoleStream::out, input_path, messages::kEncodeOutputUnopened);
        return false;
    }
    const std::string packed = output.path();
    if (!pack_file(input_path, packed, input_path)) return false;
    output.keep();
    // The game reads a save by its name: say how the new one takes the place of the old.
    const std::string save = numbered_name(parts, ".sav", 1);
    if (packed != save) platform::print_line(platform::ConsoleStream::out, {}, save, messages::kGameReadsAfter);
    return true;
}

}  // namespace

bool convert_dropped_file(const std::string& input_path) {
    const NameParts parts = parts_of(input_path);
    {
        // Read and expanded once: a save is written from here. A file that decodes but has
        // more after its stream than a writer leaves is a plain file that begins like a save,
        // unless its name says it is one (Decode takes such a save too). A .sav that does not
        // decode is a damaged save, and Decode says why.
        ReadSave save = read_save(input_path);
        const bool named_save = is_sav(parts.extension);
        if (save.problem == SaveProblem::none && (save.ends_with_stream || named_save))
            return decode_dropped(save, parts, input_path);
        if (named_save) {
            report_problem(save, input_path);
            return false;
        }
    }
    return pack_dropped(parts, input_path);
}

}  // namespace norvak
