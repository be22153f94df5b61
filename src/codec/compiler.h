// The few compiler-specific spellings the codec uses, with plain fallbacks, so that the
// codec builds with any C++20 compiler (GCC, MinGW, clang, Emscripten, MSVC): forced
// inlining and its opposite, conditional moves, prefetching, the AVX2 path's target
// attribute and processor check, and the invariant checks of the sanitizer builds.
#pragma once

#if defined(__GNUC__) || defined(__clang__)
// Inline even where the compiler's cost model would not: for the few functions that run at
// every byte, where a call is a measurable share.
#define NORVAK_ALWAYS_INLINE [[gnu::always_inline]] inline
#elif defined(_MSC_VER)
#define NORVAK_ALWAYS_INLINE __forceinline
#else
#define NORVAK_ALWAYS_INLINE inline
#endif

// Kept out of line: for a loop that would otherwise crowd the registers of the loop it is
// called from.
#if defined(__GNUC__) || defined(__clang__)
#define NORVAK_NEVER_INLINE [[gnu::noinline]]
#elif defined(_MSC_VER)
#define NORVAK_NEVER_INLINE __declspec(noinline)
#else
#define NORVAK_NEVER_INLINE
#endif

// Set in builds with AddressSanitizer and in the dev preset (-DNORVAK_CHECK_INVARIANTS=1), where
// the codec's invariant checks run.
#if defined(__SANITIZE_ADDRESS__)
#define NORVAK_CHECK_INVARIANTS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORVAK_CHECK_INVARIANTS 1
#endif
#endif
#ifndef NORVAK_CHECK_INVARIANTS
#define NORVAK_CHECK_INVARIANTS 0
#endif

// NORVAK_HAVE_AVX2_KERNEL: code for AVX2 can be compiled here (x86 with GCC or clang), in
// functions marked NORVAK_TARGET_AVX2, and cpu_has_avx2() says whether this processor runs it.
#if (defined(__GNUC__) || defined(__clang__)) && (defined(__x86_64__) || defined(__i386__))
#define NORVAK_HAVE_AVX2_KERNEL 1
#define NORVAK_TARGET_AVX2 __attribute__((target("avx2")))
#endif

#include <cstdint>

namespace norvak {

inline bool cpu_has_avx2() {
#ifdef NORVAK_HAVE_AVX2_KERNEL
    // This may run among the static initialisers, possibly before the runtime's own
    // detection has: ask for it first.
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
#else
    return false;
#endif
}

// Sets `a` to `a_if` and `b` to `b_if` when bit 0 of `bits` is set, with conditional moves:
// a compiler may make a branch of ?: or of an if, which a condition that is a coin toss
// mispredicts half the time.
NORVAK_ALWAYS_INLINE void move_if_low_bit(std::uint64_t bits, std::uint64_t& a, std::uint64_t a_if, std::uint64_t& b,
                                          std::uint64_t b_if) {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    asm("test $1, %b[bits]\n\tcmovnz %[a_if], %[a]\n\tcmovnz %[b_if], %[b]"
        : [a] "+r"(a), [b] "+r"(b)
        : [bits] "r"(bits), [a_if] "r"(a_if), [b_if] "r"(b_if)
        : "cc");
#elif defined(__clang__)
    // Clang keeps an unpredictable choice a select (WebAssembly's, say).
    const bool set = (bits & 1) != 0;
    a = __builtin_unpredictable(set) ? a_if : a;
    b = __builtin_unpredictable(set) ? b_if : b;
#else
    const std::uint64_t mask = std::uint64_t{0} - (bits & 1);
    a ^= (a ^ a_if) & mask;
    b ^= (b ^ b_if) & mask;
#endif
}

// `value`, which the compiler then keeps in a register and copies at each use, where it
// would write a known constant anew, an instruction more, into a register move_if_low_bit
// overwrites.
NORVAK_ALWAYS_INLINE std::uint64_t in_register(std::uint64_t value) {
#if (defined(__GNUC__) || defined(__clang__)) && defined(__x86_64__)
    asm("" : "+r"(value));
#endif
    return value;
}

// Asks for the cache line at `address` to be read soon; only a hint.
inline void prefetch_for_reading(const void* address) {
#if defined(__GNUC__) || defined(__clang__)
    __builtin_prefetch(address);
#else
    (void)address;
#endif
}

}  // namespace norvak

// NORVAK_INVARIANT(condition): checked where NORVAK_CHECK_INVARIANTS is set (the sanitizer
// builds), where a broken one stops the program with the condition's text; elsewhere not
// evaluated at all.
#if NORVAK_CHECK_INVARIANTS
#include <cstdio>
#include <cstdlib>
namespace norvak {
[[noreturn]] inline void invariant_broken(const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: invariant broken: %s\n", file, line, condition);
    std::abort();
}
}  // namespace norvak
#define NORVAK_INVARIANT(condition) ((condition) ? void(0) : ::norvak::invariant_broken(#condition, __FILE__, __LINE__))
#else
#define NORVAK_INVARIANT(condition) ((void)sizeof(condition))
#endif
