// The ways write_literals can write whole groups of eight bytes: portable 64-bit code, and
// AVX2 on x86 processors that have it. The fastest available one is used; tests and
// benchmarks switch between them to check and time each.
#pragma once

namespace norvak {

enum class LiteralKernel { portable, avx2 };

bool literal_kernel_available(LiteralKernel kernel);

// Makes write_literals use `kernel` from now on, if this machine has it (else nothing
// changes); returns the kernel used before. Not for use while writing is under way.
LiteralKernel use_literal_kernel(LiteralKernel kernel);

}  // namespace norvak
