#include "platform/kept_metadata.h"

#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <vector>

namespace norvak::platform {
namespace {

// The extended attributes of `from` (ACLs among them) onto `to`, as far as the file system
// and the user's rights let them be read and written. False when an access ACL could not
// be carried over.
bool copy_attributes(int from, int to) {
    constexpr std::string_view kAccessAcl = "system.posix_acl_access";
    std::vector<char> names;
    for (;;) {
        const ssize_t size = ::flistxattr(from, nullptr, 0);
        if (size <= 0) break;
        names.resize(static_cast<std::size_t>(size));
        const ssize_t got = ::flistxattr(from, names.data(), names.size());
        if (got >= 0) {
            names.resize(static_cast<std::size_t>(got));
            break;
        }
        if (errno != ERANGE) {
            names.clear();
            break;
        }
    }
    bool has_acl = false;
    bool acl_kept = false;
    std::vector<char> value;
    for (std::size_t at = 0; at < names.size();) {
        const std::string name(names.data() + at);
        at += name.size() + 1;
        const bool is_acl = name == kAccessAcl;
        has_acl = has_acl || is_acl;
        ssize_t size = ::fgetxattr(from, name.c_str(), nullptr, 0);
        if (size < 0) continue;
        value.resize(static_cast<std::size_t>(size));
        size = ::fgetxattr(from, name.c_str(), value.data(), value.size());
        if (size < 0) continue;
        const bool copied = ::fsetxattr(to, name.c_str(), value.data(), static_cast<std::size_t>(size), 0) == 0;
        acl_kept = acl_kept || (is_acl && copied);
    }
    // A new file takes its folder's default ACL; the replacement of a file without one must
    // not gain it.
    if (!has_acl) ::fremovexattr(to, kAccessAcl.data());
    return !has_acl || acl_kept;
}

}  // namespace

// Permissions last: a change of owner clears setuid and setgid too.
void keep_metadata(int old_file, int new_file) {
    struct stat old_info {};
    if (::fstat(old_file, &old_info) != 0) return;
    if (::fchown(new_file, old_info.st_uid, old_info.st_gid) != 0) {
        [[maybe_unused]] const int grouped = ::fchown(new_file, static_cast<uid_t>(-1), old_info.st_gid);
    }
    struct stat new_info {};
    if (::fstat(new_file, &new_info) != 0) return;
    mode_t mode = old_info.st_mode & 07777;
    // The bits would lend the new owner's or group's rights to whoever runs the file.
    if (new_info.st_uid != old_info.st_uid) mode &= ~mode_t{S_ISUID};
    if (new_info.st_gid != old_info.st_gid) mode &= ~mode_t{S_ISGID};
    // Without its ACL the group bits would be the ACL's mask, and the users and groups it
    // named would fall back to the group's or everyone's rights: let only the owner in.
    if (!copy_attributes(old_file, new_file)) mode &= ~mode_t{077};
    [[maybe_unused]] const int moded = ::fchmod(new_file, mode);
}

}  // namespace norvak::platform
