// Decodes packed streams read from files, in process and into a buffer made beforehand,
// so other builds of the codec (the WebAssembly module) can be measured on the same bytes:
//   norvak_expand_file STREAM...
// prints the content size and the best of ten runs for each.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <vector>

#include "codec/packed_stream.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: norvak_expand_file STREAM...\n");
        return 2;
    }
    for (int i = 1; i < argc; ++i) {
        std::ifstream file(argv[i], std::ios::binary);
        const std::vector<std::uint8_t> stream{std::istreambuf_iterator<char>(file), {}};
        std::vector<std::uint8_t> content(static_cast<std::size_t>(norvak::announced_content_size(stream).value_or(0)));
        double best_ms = 1e300;
        for (int run = 0; run < 10; ++run) {
            const auto start = std::chrono::steady_clock::now();
            const norvak::ExpandResult result = norvak::expand_stream(stream, content);
            const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - start;
            if (result.status != norvak::ExpandStatus::ok) {
                std::fprintf(stderr, "%s: %s\n", argv[i], norvak::describe_damage(result).c_str());
                return 1;
            }
            best_ms = std::min(best_ms, took.count());
        }
        std::printf("%s: %zu bytes, best %.2f ms\n", argv[i], content.size(), best_ms);
    }
    return 0;
}
