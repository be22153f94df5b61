// Packs plain content into the smallest packed save with norvak's C++ API, and checks the
// result by decoding it again before writing it.
//
//     pack_save INPUT OUTPUT
//
// Exit status: 0 when packed, 1 on failure, 2 on bad usage.
#include <norvak/norvak.hpp>

#include <cstdint>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

int main(int argc, char** argv) {
    if (argc != 3) {
        std::cerr << "usage: pack_save INPUT OUTPUT\n";
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    if (!in) {
        std::cerr << argv[1] << ": can not open it\n";
        return 1;
    }
    const std::vector<std::uint8_t> content(std::istreambuf_iterator<char>(in), {});

    norvak::Result packed = norvak::pack(content);
    if (!packed) {
        std::cerr << argv[1] << " can not be packed: " << packed.reason() << '\n';
        return 1;
    }
    if (norvak::decode(packed.bytes()).bytes() != content) {
        std::cerr << "the packed stream does not decode to the content\n";
        return 1;
    }

    std::ofstream out(argv[2], std::ios::binary);
    out.write(reinterpret_cast<const char*>(packed.bytes().data()),
              static_cast<std::streamsize>(packed.bytes().size()));
    out.close();
    if (!out) {
        std::cerr << argv[2] << ": can not write it\n";
        return 1;
    }
    std::cout << argv[1] << ": " << content.size() << " bytes packed to " << packed.bytes().size() << " in " << argv[2]
              << '\n';
    return 0;
}
