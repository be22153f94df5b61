// POSIX only: a new file that has a name while it is written is removed when the run is
// interrupted (Ctrl+C, a closed terminal, kill, the file size limit), so a player's stop
// leaves nothing behind.
#pragma once

#include <string>

namespace norvak::platform {

// From now on an interrupting signal removes `name` in the folder open as `folder` before
// the process ends as it would have. However many arrive, on whichever threads, the file is
// removed once, and the first of them ends the process only then. One file at a time; a
// signal the process ignores stays ignored.
void remove_on_signal(int folder, const std::string& name);

// The file is no longer to be removed: it was renamed, or removed already.
void forget_on_signal();

// Holds the interrupting signals back in this thread while it lives, for steps that must
// not be cut in two; they arrive when it ends.
class SignalsHeld {
public:
    SignalsHeld();
    ~SignalsHeld();
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    unsigned char saved_[128];  // the thread's earlier signal mask, a sigset_t
};

}  // namespace norvak::platform
