// A replaced file's owner, group, extended attributes, ACLs and permissions given to its
// replacement; the access ACL read and edited as the kernel stores it, without libacl.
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

// An access ACL as the kernel stores it: a 4-byte version, then 8-byte entries of a 2-byte
// tag, 2-byte permissions and a 4-byte id, little-endian.
constexpr std::size_t kAclHeaderBytes = 4;
constexpr std::size_t kAclEntryBytes = 8;
constexpr unsigned kAclOwningGroup = 0x04;
constexpr unsigned kAclMask = 0x10;

// Takes every permission from the ACL's owning-group entry and its mask, which limits every
// named entry: the group now named by the file is not the one the ACL gave them to.
void shut_out_group(std::vector<char>& acl) {
    for (std::size_t at = kAclHeaderBytes; at + kAclEntryBytes <= acl.size(); at += kAclEntryBytes) {
        const unsigned tag = static_cast<unsigned char>(acl[at]) | static_cast<unsigned char>(acl[at + 1]) << 8;
        if (tag == kAclOwningGroup || tag == kAclMask) acl[at + 2] = acl[at + 3] = 0;
    }
}

// The extended attributes of `from` (ACLs among them) onto `to`, as far as the file system
// and the user's rights let them be read and written; the group's rights in the ACL only
// where the group was kept. False when an access ACL could not be carried over.
bool copy_attributes(int from, int to, bool group_kept) {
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
        value.resize(static_cast<std::size_t>(size));
        if (is_acl && !group_kept) shut_out_group(value);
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
    const bool group_kept = new_info.st_gid == old_info.st_gid;
    mode_t mode = old_info.st_mode & 07777;
    // The bits would lend the new owner's or group's rights to whoever runs the file.
    if (new_info.st_uid != old_info.st_uid) mode &= ~mode_t{S_ISUID};
    // The user's own group, where the old one could not be kept, never had the old group's
    // rights: it gets none (with an ACL these bits are its mask).
    if (!group_kept) mode &= ~mode_t{S_ISGID | S_IRWXG};
    // Without its ACL the group bits would be the ACL's mask, and the users and groups it
    // named would fall back to the group's or everyone's rights: let only the owner in.
    if (!copy_attributes(old_file, new_file, group_kept)) mode &= ~mode_t{077};
    [[maybe_unused]] const int moded = ::fchmod(new_file, mode);
}

}  // namespace norvak::platform
