// Writes one of the benchmarks' contents to a file, so that other builds of the codec (the
// WebAssembly module, through web_decode.js) are measured on the very bytes the in-process
// benchmarks use:
//   norvak_write_content save_fields|save_like|grid_like|text MIB FILE
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "support/contents.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: norvak_write_content save_fields|save_like|grid_like|text MIB FILE\n");
        return 2;
    }
    const std::string name = argv[1];
    const std::size_t size = static_cast<std::size_t>(std::atol(argv[2])) << 20;
    std::vector<std::uint8_t> content;
    if (name == "save_fields") {
        content = norvak::test::save_fields(size);
    } else if (name == "save_like") {
        content = norvak::test::save_like(size);
    } else if (name == "grid_like") {
        content = norvak::test::grid_like(size);
    } else if (name == "text") {
        content = norvak::test::text_like(size);
    } else {
        std::fprintf(stderr, "unknown content %s\n", name.c_str());
        return 2;
    }
    std::ofstream file(argv[3], std::ios::binary | std::ios::trunc);
    file.write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    return file ? 0 : 1;
}
