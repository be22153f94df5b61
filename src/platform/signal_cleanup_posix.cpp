// Removing a named new file when a signal interrupts the run: a handler that only unlinks, then
// ends the process by the same signal, so its exit status still tells what stopped it.
#include "platform/signal_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace norvak::platform {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// What the handler reads: set before `armed`, so it never sees half a name.
volatile sig_atomic_t armed = 0;
int armed_folder = -1;
char armed_name[256];  // the longest folder entry and its NUL
bool installed = false;
// Taken by the first interruption, on whichever thread it lands: the file is removed once,
// and the process ends once.
std::atomic_flag ending = ATOMIC_FLAG_INIT;

void on_interrupt(int signal) {
    // Every interruption is held in this thread while the handler runs; one that reaches
    // another thread meanwhile waits there for this one to end the process.
    if (ending.test_and_set()) {
        for (;;) ::pause();
    }
    if (armed) ::unlinkat(armed_folder, armed_name, 0);
    // Then the process ends as the signal alone would have ended it, so that its exit
    // status tells what stopped the run.
    struct sigaction default_action {};
    default_action.sa_handler = SIG_DFL;
    sigemptyset(&default_action.sa_mask);
    ::sigaction(signal, &default_action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
}

sigset_t interrupts() {
    sigset_t set;
    sigemptyset(&set);
    for (int signal : kInterrupts) sigaddset(&set, signal);
    return set;
}

}  // namespace

void remove_on_signal(int folder, const std::string& name) {
    armed = 0;
    if (name.size() >= sizeof armed_name) return;
    if (!installed) {
        installed = true;
        for (int signal : kInterrupts) {
            struct sigaction earlier {};
            if (::sigaction(signal, nullptr, &earlier) != 0 || earlier.sa_handler == SIG_IGN) continue;
            struct sigaction action {};
            action.sa_handler = on_interrupt;
            action.sa_mask = interrupts();
            ::sigaction(signal, &action, nullptr);
        }
    }
    std::memcpy(armed_name, name.c_str(), name.size() + 1);
    armed_folder = folder;
    armed = 1;
}

void forget_on_signal() { armed = 0; }

SignalsHeld::SignalsHeld() {
    static_assert(sizeof(sigset_t) <= sizeof saved_, "room for a signal mask");
    const sigset_t held = interrupts();
    sigset_t saved;
    ::pthread_sigmask(SIG_BLOCK, &held, &saved);
    std::memcpy(saved_, &saved, sizeof saved);
}

SignalsHeld::~SignalsHeld() {
    sigset_t saved;
    std::memcpy(&saved, saved_, sizeof saved);
    ::pthread_sigmask(SIG_SETMASK, &saved, nullptr);
}

}  // namespace norvak::platform
