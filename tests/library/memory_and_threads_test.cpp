// What the library promises beyond single calls: running out of memory is a status in C and
// std::bad_alloc in C++, never a crash, wherever an allocation fails; a content limit is
// kept before any memory is spent; and calls from several threads at once do not disturb
// each other. POSIX only: the limits need fork and setrlimit, and this program's operator
// new must be the one the shared library calls. Not in sanitizer builds, whose runtimes
// start under no address-space limit and have an operator new of their own.
#include <gtest/gtest.h>

#ifndef _WIN32

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "norvak/norvak.h"
#include "norvak/norvak.hpp"
#include "support/contents.h"
#include "support/stream_builder.h"

namespace {

using norvak::test::StreamBuilder;
using Bytes = std::vector<std::uint8_t>;

#if defined(__SANITIZE_ADDRESS__)
#define NORVAK_TEST_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define NORVAK_TEST_SANITIZED 1
#endif
#endif
#ifndef NORVAK_TEST_SANITIZED
#define NORVAK_TEST_SANITIZED 0
#endif
constexpr bool kSanitized = NORVAK_TEST_SANITIZED;

// Allocations through this program's operator new (at the end of this file), which the
// shared library's calls use too: how many are live, and which one is to fail.
std::atomic<long> live_allocations{0};
std::atomic<long> allocations_before_failure{-1};  // -1: none is to fail

// Runs `call` with allocation number `failing` (from 0) failing; true when that allocation
// was reached and failed.
template <class Call>
bool with_failing_allocation(long failing, Call&& call) {
    allocations_before_failure.store(failing, std::memory_order_relaxed);
    call();
    const bool failed = allocations_before_failure.load(std::memory_order_relaxed) < 0;
    allocations_before_failure.store(-1, std::memory_order_relaxed);
    return failed;
}

// A size from /proc/self/status ("VmSize:", say) in bytes; 0 where there is none.
std::uint64_t status_bytes(std::string_view field) {
    std::ifstream status("/proc/self/status");
    for (std::string line; std::getline(status, line);)
        if (line.rfind(field, 0) == 0) return std::stoull(line.substr(field.size())) * 1024;
    return 0;
}

// The address space this process holds now.
std::uint64_t address_space_in_use() { return status_bytes("VmSize:"); }

// Starts the peak of resident memory over from what is resident now; false where Linux
// cannot.
bool restart_resident_peak() {
    std::ofstream clear_refs("/proc/self/clear_refs");
    clear_refs << "5";
    clear_refs.flush();
    return clear_refs.good();
}

// How far resident memory rose at its peak above `resident`, what was resident at
// restart_resident_peak.
std::uint64_t resident_rise_since(std::uint64_t resident) {
    const std::uint64_t peak = status_bytes("VmHWM:");
    return peak > resident ? peak - resident : 0;
}

// Runs `check` in a child process whose address space may grow by only `headroom` bytes;
// true when it returned true.
bool holds_under_memory_limit(std::uint64_t headroom, const std::function<bool()>& check) {
    const std::uint64_t limit = address_space_in_use() + headroom;
    pid_t child = fork();
    if (child == 0) {
        rlimit rl{static_cast<rlim_t>(limit), static_cast<rlim_t>(limit)};
        if (setrlimit(RLIMIT_AS, &rl) != 0) _exit(2);
        _exit(check() ? 0 : 1);
    }
    int status = 0;
    waitpid(child, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// 2^31 - 1 bytes of content from a few dozen bytes: one literal and one long copy.
Bytes huge_content_stream() { return StreamBuilder().literal('a').copy(1, 0x7ffffffe).stream(0x7fffffff); }

constexpr std::uint64_t kHeadroom = 256u << 20;

class LibraryMemoryTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (kSanitized) GTEST_SKIP() << "a sanitizer's runtime cannot start under an address-space limit";
    }
};

TEST_F(LibraryMemoryTest, DecodingMoreThanMemoryIsAStatusInC) {
    const Bytes stream = huge_content_stream();
    EXPECT_TRUE(holds_under_memory_limit(kHeadroom, [&] {
        std::uint8_t* content = nullptr;
        std::size_t size = 0;
        const norvak_status status = norvak_decode_alloc(stream.data(), stream.size(), &content, &size);
        return status == NORVAK_ERROR_OUT_OF_MEMORY && content == nullptr && size == 0;
    }));
}

TEST_F(LibraryMemoryTest, PackingMoreThanMemoryIsAStatusInC) {
    // The parse's table alone, two bytes a byte, is more than this headroom.
    const Bytes content(96u << 20, 'x');
    Bytes stream(norvak_pack_bound(content.size()));
    EXPECT_TRUE(holds_under_memory_limit(kHeadroom / 2, [&] {
        std::size_t size = 0;
        return norvak_pack(content.data(), content.size(), stream.data(), stream.size(), &size) ==
               NORVAK_ERROR_OUT_OF_MEMORY;
    }));
}

// The limit is looked at before any byte is decoded: decoding first would fill the headroom
// here (and, without a limit on the process, spend 2 GiB and many seconds) before the
// content is found too large. So resident memory never rises by a mebibyte in the calls.
TEST_F(LibraryMemoryTest, ContentOverTheLimitIsRefusedBeforeMemoryIsSpent) {
    const Bytes stream = huge_content_stream();
    constexpr std::size_t kLimit = 1u << 20;
    EXPECT_TRUE(holds_under_memory_limit(kHeadroom, [&] {
        if (!restart_resident_peak()) return false;
        const std::uint64_t resident = status_bytes("VmRSS:");
        std::uint8_t* content = nullptr;
        std::size_t size = 0;
        const norvak_status status = norvak_decode_alloc_max(stream.data(), stream.size(), kLimit, &content, &size);
        const norvak::Result result = norvak::decode(stream, kLimit);
        return status == NORVAK_ERROR_CONTENT_OVER_LIMIT && content == nullptr && size == 0 &&
               result.status() == norvak::Status::content_over_limit && resident_rise_since(resident) < (1u << 20);
    }));
}

TEST_F(LibraryMemoryTest, RunningOutOfMemoryThrowsBadAllocInCpp) {
    const Bytes stream = huge_content_stream();
    EXPECT_TRUE(holds_under_memory_limit(kHeadroom, [&] {
        try {
            norvak::decode(stream);
        } catch (const std::bad_alloc&) {
            return true;
        }
        return false;
    }));
}

// Each allocation of a call fails in turn, the first, the second and so on, until the call
// makes no more: in C each is NORVAK_ERROR_OUT_OF_MEMORY with nothing written and nothing
// kept; then the call succeeds as before.
TEST(LibraryFailingAllocation, EachIsOutOfMemoryInC) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's operator new is not replaced";
    const Bytes content = norvak::test::varied_content();
    const Bytes packed = norvak::pack(content).bytes();
    Bytes out(norvak_pack_bound(content.size()));
    long failing = 0;
    for (;; ++failing) {
        SCOPED_TRACE(testing::Message() << "allocation " << failing << " fails");
        std::fill(out.begin(), out.end(), '#');
        std::size_t size = 99;
        norvak_status status = NORVAK_OK;
        const long live = live_allocations.load();
        const bool failed = with_failing_allocation(
            failing, [&] { status = norvak_pack(content.data(), content.size(), out.data(), out.size(), &size); });
        if (!failed) {
            ASSERT_EQ(status, NORVAK_OK);
            EXPECT_EQ(Bytes(out.begin(), out.begin() + static_cast<std::ptrdiff_t>(size)), packed);
            break;
        }
        ASSERT_EQ(status, NORVAK_ERROR_OUT_OF_MEMORY);
        EXPECT_EQ(size, 0u);
        EXPECT_EQ(out, Bytes(out.size(), '#'));
        EXPECT_EQ(live_allocations.load(), live);
    }
    EXPECT_GT(failing, 0) << "the library's allocations do not come through this program's operator new";
}

// The same in C++: std::bad_alloc, never a result that is not the content, and nothing kept.
TEST(LibraryFailingAllocation, EachThrowsBadAllocInCpp) {
    if (kSanitized) GTEST_SKIP() << "a sanitizer's operator new is not replaced";
    const Bytes content = norvak::test::varied_content();
    const Bytes packed = norvak::pack(content).bytes();
    const Bytes encoded = norvak::encode(content).bytes();
    struct Case {
        const char* name;
        norvak::Result (*call)(const Bytes& input);
        const Bytes& input;
        const Bytes& output;
    };
    const Case cases[] = {
        {"decode", [](const Bytes& input) { return norvak::decode(input); }, packed, content},
        {"encode", [](const Bytes& input) { return norvak::encode(input); }, content, encoded},
        {"pack", [](const Bytes& input) { return norvak::pack(input); }, content, packed},
    };
    for (const Case& c : cases) {
        for (long failing = 0;; ++failing) {
            SCOPED_TRACE(testing::Message() << c.name << ", allocation " << failing << " fails");
            const long live = live_allocations.load();
            bool thrown = false;
            bool same = false;
            const bool failed = with_failing_allocation(failing, [&] {
                try {
                    same = c.call(c.input).bytes() == c.output;
                } catch (const std::bad_alloc&) {
                    thrown = true;
                }
            });
            if (!failed) {
                EXPECT_TRUE(same);
                break;
            }
            EXPECT_TRUE(thrown || same);  // a shrink_to_fit that could not allocate changes nothing
            EXPECT_EQ(live_allocations.load(), live);
        }
    }
}

// Each thread works through its own contents while the others do theirs; every result must
// equal what one thread alone gets.
TEST(LibraryThreads, CallsFromSeveralThreadsAtOnceGiveTheSameResults) {
    constexpr int kThreads = 4;
    std::vector<Bytes> contents;
    for (int i = 0; i < kThreads; ++i) {
        Bytes content;
        for (int j = 0; j < 20000; ++j) content.push_back(static_cast<std::uint8_t>((j * (i + 3)) % (40 + 50 * i)));
        contents.push_back(content);
    }
    std::vector<Bytes> packed_alone;
    for (const Bytes& content : contents) packed_alone.push_back(norvak::pack(content).bytes());

    std::vector<int> mismatches(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int round = 0; round < 20; ++round) {
                const norvak::Result packed = norvak::pack(contents[i]);
                const norvak::Result encoded = norvak::encode(contents[i]);
                if (packed.bytes() != packed_alone[i]) ++mismatches[i];
                if (norvak::decode(packed.bytes()).bytes() != contents[i]) ++mismatches[i];
                if (norvak::decode(encoded.bytes()).bytes() != contents[i]) ++mismatches[i];
            }
        });
    }
    for (std::thread& thread : threads) thread.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(mismatches[i], 0) << "thread " << i;
}

}  // namespace

// The operator new and delete of this program and of the library it loads: malloc and
// free, counted, and failing when told to.
#if !NORVAK_TEST_SANITIZED
namespace {

void* allocate(std::size_t size, std::size_t alignment) {
    const long before = allocations_before_failure.load(std::memory_order_relaxed);
    if (before >= 0) {
        allocations_before_failure.store(before - 1, std::memory_order_relaxed);
        if (before == 0) throw std::bad_alloc();
    }
    size = size == 0 ? 1 : size;
    void* memory = alignment <= alignof(std::max_align_t)
                       ? std::malloc(size)
                       : std::aligned_alloc(alignment, (size + alignment - 1) / alignment * alignment);
    if (memory == nullptr) throw std::bad_alloc();
    live_allocations.fetch_add(1, std::memory_order_relaxed);
    return memory;
}

void release(void* memory) noexcept {
    if (memory == nullptr) return;
    live_allocations.fetch_sub(1, std::memory_order_relaxed);
    std::free(memory);
}

}  // namespace

void* operator new(std::size_t size) { return allocate(size, 0); }
void* operator new(std::size_t size, std::align_val_t alignment) {
    return allocate(size, static_cast<std::size_t>(alignment));
}
void operator delete(void* memory) noexcept { release(memory); }
void operator delete(void* memory, std::size_t) noexcept { release(memory); }
void operator delete(void* memory, std::align_val_t) noexcept { release(memory); }
void operator delete(void* memory, std::size_t, std::align_val_t) noexcept { release(memory); }
#endif

#endif  // _WIN32
