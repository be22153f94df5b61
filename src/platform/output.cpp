// What Output does the same on every system: moving one, and the unpredictable
// ".NAME.norvak-XXXXXX" name of the new file beside the output.
#include "platform/output.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <random>
#include <string_view>
#include <utility>

#include "platform/output_name.h"

namespace norvak::platform {

Output::Output(Output&& other) noexcept
    : file_(std::move(other.file_)),
      temporary_path_(std::exchange(other.temporary_path_, {})),
      target_path_(std::exchange(other.target_path_, {})),
      folder_(std::move(other.folder_)),
      old_(std::move(other.old_)),
      unnamed_(std::exchange(other.unnamed_, false)),
      is_standard_output_(other.is_standard_output_) {}

Output& Output::operator=(Output&& other) noexcept {
    if (this != &other) {
        discard();
        file_ = std::move(other.file_);
        temporary_path_ = std::exchange(other.temporary_path_, {});
        target_path_ = std::exchange(other.target_path_, {});
        folder_ = std::move(other.folder_);
        old_ = std::move(other.old_);
        unnamed_ = std::exchange(other.unnamed_, false);
        is_standard_output_ = other.is_standard_output_;
    }
    return *this;
}

Output::~Output() { discard(); }

std::string temporary_name(std::string_view target_name) {
    // Unpredictable, so that nobody can lay a link in its place beforehand; the file is
    // created exclusively all the same. The system's entropy where it has it, else the
    // clock and the object's own address.
    static constexpr std::string_view kLetters = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::uint64_t seed = static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    seed ^= reinterpret_cast<std::uintptr_t>(&target_name);
    try {
        std::random_device entropy;
        seed ^= (std::uint64_t{entropy()} << 32) | entropy();
    } catch (...) {
        // The clock alone still gives a name; creating it exclusively keeps it safe.
    }
    std::mt19937_64 random(seed);
    // Room for the rest of the name within the 255 bytes a folder entry may hold.
    constexpr std::size_t kMaxTargetPart = 200;
    // Cut where a character starts, never inside one (a file system that checks its names
    // refuses half a character).
    std::size_t kept = std::min(target_name.size(), kMaxTargetPart);
    while (kept > 0 && kept < target_name.size() && (static_cast<unsigned char>(target_name[kept]) & 0xc0) == 0x80)
        --kept;
    std::string name = ".";
    name.append(target_name.substr(0, kept));
    name.append(".norvak-");
    for (int i = 0; i < 6; ++i) name.push_back(kLetters[random() % kLetters.size()]);
    return name;
}

}  // namespace norvak::platform
