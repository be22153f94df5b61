// The ways expand_stream can expand long runs of literal tokens: portable 64-bit code, and
// AVX2 on x86 processors that have it. The fastest available one is used; tests, fuzzers
// and benchmarks switch between them to check and time each.
#pragma once

namespace norvak {

enum class ExpandKernel { portable, avx2 };

bool expand_kernel_available(ExpandKernel kernel);

// Makes expand_stream use `kernel` from now on, if this machine has it (else nothing
// changes); returns the kernel used before. Not for use while an expansion is under way.
ExpandKernel use_expand_kernel(ExpandKernel kernel);

}  // namespace norvak
