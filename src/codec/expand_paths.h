// The ways expand_stream can expand long runs of literal tokens: portable 64-bit code, and
// AVX2 on x86 processors that have it. The fastest available one is used; tests, fuzzers
// and benchmarks switch between them to check and time each.
#pragma once

namespace norvak {

enum class ExpandPath { portable, avx2 };

bool expand_path_available(ExpandPath path);

// Makes expand_stream use `path` from now on, if this machine has it (else nothing
// changes); returns the path used before. Not for use while an expansion is under way.
ExpandPath use_expand_path(ExpandPath path);

}  // namespace norvak
