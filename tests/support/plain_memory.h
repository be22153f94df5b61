// The packer's memory from plain new and delete, for tests that call it directly.
#pragma once

#include <cstddef>
#include <new>

#include "codec/packed_stream.h"

namespace norvak::test {

inline const PackMemory kPlainMemory{[](std::size_t bytes) { return ::operator new(bytes); },
                                     [](void* memory, std::size_t) noexcept { ::operator delete(memory); }};

}  // namespace norvak::test
