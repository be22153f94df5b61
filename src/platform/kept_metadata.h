// POSIX only: what a replacement takes over from the file it replaces, so that putting the
// new file in its place changes nobody's access.
#pragma once

namespace norvak::platform {

// Gives the file open as `new_file` what the one open as `old_file` has: owner and group
// (the group alone where a user who is not root cannot keep the owner), extended attributes
// and ACLs, then the permissions with setuid and setgid. Called once the data is written,
// since writing clears those two bits. Best effort: what the system refuses is left, but
// never so that anyone gains access the old file denied. Where not even the group can be
// kept, the new file's group (the user's own) gets no rights: no group bits, nothing in the
// ACL's group entry and mask; the ACL's named entries stay, held back by that mask.
void keep_metadata(int old_file, int new_file);

}  // namespace norvak::platform
