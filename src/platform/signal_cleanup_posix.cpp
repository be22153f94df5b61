#include "platform/signal_cleanup.h"

#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cstring>

namespace norvak::platform {
namespace {

constexpr int kInterrupts[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};

// What the handler reads: set before `armed`, so it never sees half a name.
volatile sig_atomic_t armed = 0;
int armed_folder = -1;
char armed_name[256];  // the longest folder entry and its NUL
bool installed = false;

void on_interrupt(int signal) {
    if (armed) ::unlinkat(armed_folder, armed_name, 0);
    // The handler was reset on entry and the signal is not blocked: this ends the process
    // as the signal alone would have.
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
            sigemptyset(&action.sa_mask);
            action.sa_flags = SA_RESETHAND | SA_NODEFER;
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
