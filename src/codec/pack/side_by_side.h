// Sharing numbered items of work out among the threads the caller gives the packer.
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <type_traits>

#include "codec/packed_stream.h"

namespace norvak::pack {

// What a thread writes it keeps in objects of their own, a cache line each, so that no two
// threads write to one line.
inline constexpr std::size_t kCacheLine = 64;

namespace {

// Calls work(i) for every i below `count`, on up to threads.count threads at once, each
// taking the next i left (so a thread the system would not start costs nothing but time).
// `work` must not throw.
template <typename Work>
void share_out(const PackThreads& threads, std::size_t count, Work&& work) {
    struct Job {
        std::remove_reference_t<Work>& work;
        std::size_t count;
        std::atomic<std::size_t> next{0};
    } job{work, count};
    threads.run(
        static_cast<unsigned>(std::clamp<std::size_t>(count, 1, std::max(threads.count, 1u))),
        [](void* context) {
            Job& shared = *static_cast<Job*>(context);
            for (std::size_t i = shared.next++; i < shared.count; i = shared.next++) shared.work(i);
        },
        &job);
}

}  // namespace
}  // namespace norvak::pack
