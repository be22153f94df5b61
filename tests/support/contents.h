// Content for tests and benchmarks, made deterministically from a seed: text, random bytes,
// repeats, save-like records and fields, and mixtures of runs, copies and noise. One place, so
// that every suite draws from the same shapes; the benchmarks' contents keep their bytes, so
// figures stay comparable from run to run.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace norvak::test {

using Bytes = std::vector<std::uint8_t>;

inline Bytes text(std::size_t size, unsigned seed) {
    static const char* const kWords[] = {"the",   "ship",  "sails", "to",       "Lubeck", "with",
                                         "cloth", "and",   "salt",  "merchant", "guild",  "of",
                                         "Hanse", "trade", "grain", "beer",     "fish"};
    std::mt19937 random(seed);
    Bytes out;
    while (out.size() < size) {
        const std::string word = kWords[random() % std::size(kWords)];
        out.insert(out.end(), word.begin(), word.end());
        out.push_back(random() % 9 == 0 ? '.' : ' ');
    }
    out.resize(size);
    return out;
}

// Random bytes, or with `alphabet` below 256, letters from 'a' on: the one random-bytes
// helper of the tests, drawing from a caller's generator or from a seed of its own.
inline Bytes random_bytes(std::mt19937& random, std::size_t size, unsigned alphabet = 256) {
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(alphabet == 256 ? random() & 0xff : 'a' + random() % alphabet);
    return out;
}

inline Bytes random_bytes(std::size_t size, std::uint64_t seed, unsigned alphabet = 256) {
    std::mt19937 random(static_cast<std::uint32_t>(seed));
    return random_bytes(random, size, alphabet);
}

inline Bytes repeated(std::size_t size, const Bytes& pattern) {
    Bytes out(size);
    for (std::size_t i = 0; i < size; ++i) out[i] = pattern[i % pattern.size()];
    return out;
}

// Copies longer than a parse step holds, one after another: stretches of tens of thousands of
// bytes repeating patterns of different periods (so of different distances), between short
// random gaps.
inline Bytes long_repeats(unsigned seed) {
    std::mt19937 random(seed);
    Bytes out;
    const std::size_t periods[] = {1, 3, 200, 1, 510, 7};
    for (const std::size_t period : periods) {
        // Drawn one by one, last argument first as before: the order of a call's arguments
        // differs between compilers.
        const std::uint64_t gap_seed = random();
        const Bytes gap = random_bytes(8 + random() % 40, gap_seed);
        out.insert(out.end(), gap.begin(), gap.end());
        const Bytes unit = random_bytes(period, random());
        const Bytes stretch = repeated(33000 + random() % 60000, unit);
        out.insert(out.end(), stretch.begin(), stretch.end());
    }
    return out;
}

// Save-like records: a counter, small integers, a zero-padded name, some zero fill.
inline Bytes records(std::size_t count, unsigned seed) {
    static const char* const kNames[] = {"Anna", "Bremen", "Koggen", "Hamburg", "Visby", "Riga"};
    std::mt19937 random(seed);
    Bytes out;
    for (std::size_t r = 0; r < count; ++r) {
        const auto id = static_cast<std::uint32_t>(r + 1);
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
        for (int i = 0; i < 3; ++i) {
            out.push_back(static_cast<std::uint8_t>(random() % 6));
            out.push_back(0);
        }
        std::string name = kNames[random() % std::size(kNames)];
        name.resize(12, '\0');
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), random() % 4 == 0 ? 10 : 2, 0);
    }
    return out;
}

// Runs of one byte (some of equal length with equal tails), copies of earlier stretches at
// every distance, and noise from a small alphabet.
inline Bytes mixed_content(std::mt19937& random, std::size_t size) {
    Bytes content;
    while (content.size() < size) {
        switch (random() % 5) {
        case 0: {
            const auto byte = static_cast<std::uint8_t>(random() % 3);  // drawn first, as in mixed_pieces
            content.insert(content.end(), 1 + random() % 40, byte);
            content.push_back(static_cast<std::uint8_t>('t' + random() % 2));
            break;
        }
        case 1:
        case 2:
            if (!content.empty()) {
                const std::size_t distance = 1 + random() % std::min<std::size_t>(content.size(), 600);
                for (std::size_t i = 1 + random() % 60; i > 0; --i)
                    content.push_back(content[content.size() - distance]);
                break;
            }
            [[fallthrough]];
        default:
            for (std::size_t i = 1 + random() % 6; i > 0; --i)
                content.push_back(static_cast<std::uint8_t>(random() % 4));
        }
    }
    content.resize(size);
    return content;
}

// Small contents of every shape the packer's pieces meet: a run, three bytes, nothing, and
// mixtures of up to 2500 bytes.
inline std::vector<Bytes> small_contents() {
    std::vector<Bytes> all = {Bytes(300, 0), Bytes{1, 2, 3}, {}};
    std::mt19937 random(5);
    for (int round = 0; round < 40; ++round) all.push_back(mixed_content(random, 1 + random() % 2500));
    return all;
}

// Text-like content from a small alphabet with repeats from every distance class, so a
// parse of it holds copies of all classes and of short and long lengths.
inline Bytes content_with_repeats(std::size_t size, std::mt19937& random) {
    Bytes bytes;
    while (bytes.size() < size) {
        if (bytes.size() < 2 || random() % 3 == 0) {
            bytes.push_back(static_cast<std::uint8_t>("abcdeABCDE 0123\n\xff"[random() % 17]));
            continue;
        }
        const std::size_t reach = std::min<std::size_t>(bytes.size(), 510);
        const std::size_t distance = 1 + random() % reach;
        const std::size_t length = 2 + (random() % 4 == 0 ? random() % 300 : random() % 12);
        for (std::size_t i = 0; i < length; ++i) bytes.push_back(bytes[bytes.size() - distance]);
    }
    bytes.resize(size);
    return bytes;
}

// Pieces of runs, copies of earlier pieces and noise, so that matches of every class and
// length overlap each other; `longest` bounds a piece.
inline Bytes mixed_pieces(std::mt19937& random, std::size_t size, std::size_t longest) {
    Bytes content;
    while (content.size() < size) {
        switch (random() % 4) {
        case 0: {
            // Drawn one by one: the order of a call's arguments differs between compilers.
            const auto byte = static_cast<std::uint8_t>(random() % 3);
            content.insert(content.end(), 1 + random() % longest, byte);
            break;
        }
        case 1:
            if (!content.empty()) {
                const std::size_t from = random() % content.size();
                const std::size_t length = 1 + random() % (longest + longest / 2);
                for (std::size_t i = 0; i < length; ++i) content.push_back(content[from + i]);
                break;
            }
            [[fallthrough]];
        default:
            for (std::size_t i = 1 + random() % 6; i > 0; --i)
                content.push_back(static_cast<std::uint8_t>(random() % 4));
        }
    }
    return content;
}

// 20000 bytes of runs, short repeats and noise in turn, so the packer uses every kind of token.
inline Bytes varied_content() {
    Bytes content;
    std::uint32_t state = 12345;
    for (int i = 0; i < 20000; ++i) {
        state = state * 1103515245u + 12345u;
        if (i % 1000 < 300)
            content.push_back('z');
        else if (i % 1000 < 600)
            content.push_back(static_cast<std::uint8_t>("save-file "[i % 10]));
        else
            content.push_back(static_cast<std::uint8_t>(state >> 24));
    }
    return content;
}

// A xorshift generator: cheap at benchmark sizes, and the same bytes on every platform.
struct XorShift {
    std::uint64_t x;
    std::uint64_t next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
    unsigned below(unsigned bound) { return static_cast<unsigned>(next() % bound); }
    // Small seeds spread over the bits, so that seeds 1, 2, ... start far apart.
    static XorShift spread(std::uint64_t seed) { return {seed * 0x9e3779b97f4a7c15u + 1}; }
};

inline void put_le(Bytes& out, std::uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void put_name(Bytes& out, const std::string& name, std::size_t field) {
    for (std::size_t i = 0; i < field; ++i) out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

// Like a trading game's save: town records with stocks and prices, ship records with names,
// cargo and positions, tables of small counters, empty slots and zeroed reserves.
inline Bytes save_like(std::size_t size) {
    static const char* const kTowns[] = {"Luebeck", "Hamburg", "Bremen", "Rostock", "Stralsund", "Danzig",
                                         "Riga",    "Reval",   "Visby",  "Bergen",  "Stockholm", "Novgorod"};
    static const char* const kShips[] = {"Adler", "Kogge", "Snikke", "Holk", "Kraier", "Seeadler", "Margarete"};
    Bytes out;
    XorShift random{0x5eed};
    std::uint32_t next_id = 1;
    while (out.size() < size) {
        for (const char* town : kTowns) {
            put_name(out, town, 32);
            put_le(out, next_id++, 4);
            for (int good = 0; good < 20; ++good) {
                put_le(out, random.below(4) == 0 ? 0 : random.below(5000), 4);
                put_le(out, 10 + random.below(40) * 5, 2);
                put_le(out, random.below(3), 2);
            }
            for (int building = 0; building < 64; ++building)
                out.push_back(random.below(4) == 0 ? static_cast<std::uint8_t>(random.below(4)) : 0);
            out.insert(out.end(), 16, 0);
        }
        for (int ship = 0; ship < 200; ++ship) {
            const bool empty_slot = random.below(5) == 0;
            if (empty_slot) {
                out.insert(out.end(), 96, 0);
                continue;
            }
            put_name(out, std::string(kShips[random.below(7)]) + " " + std::to_string(ship), 20);
            out.push_back(static_cast<std::uint8_t>(random.below(4)));
            out.push_back(0);
            put_le(out, 0x44000000u + random.below(1 << 20), 4);  // float-like position
            put_le(out, 0x43800000u + random.below(1 << 20), 4);
            for (int good = 0; good < 20; ++good) put_le(out, random.below(3) == 0 ? random.below(200) : 0, 2);
            put_le(out, random.below(400), 4);
            put_le(out, random.below(12), 2);
            out.insert(out.end(), 20, 0);
        }
        for (int day = 0; day < 365; ++day) put_le(out, random.below(100), 4);
        out.insert(out.end(), 256 + random.below(2048), 0);
    }
    out.resize(size);
    return out;
}

// Like a save's tile maps among its records: blocks of rows of one-byte tiles, about 63% zeros
// in runs broken by short clusters of small values (terrain, roads, buildings), a third of the
// clusters repeating the row above, and a few records between the blocks. Short matches at
// many distances, zeros on every side: the content that asks most of a parse per byte.
inline Bytes grid_like(std::size_t size) {
    static const char* const kPlaces[] = {"Luebeck", "Hamburg", "Bremen", "Rostock", "Visby", "Riga"};
    constexpr std::size_t kRow = 192;
    Bytes out;
    XorShift random{0x711e5};
    std::uint32_t next_id = 1;
    while (out.size() < size) {
        for (unsigned record = 0, records = 2 + random.below(6); record < records; ++record) {
            put_name(out, kPlaces[random.below(6)], 16);
            put_le(out, next_id++, 4);
            for (int field = 0; field < 6; ++field) put_le(out, random.below(3) == 0 ? 0 : random.below(300), 2);
        }
        const std::size_t block = out.size();
        const std::size_t rows = 64 + random.below(192);
        unsigned zeros_left = random.below(20);
        unsigned cluster_left = 0;
        unsigned value = 1;
        bool from_above = false;
        for (std::size_t tile = 0; tile < rows * kRow; ++tile) {
            if (zeros_left != 0) {
                --zeros_left;
                out.push_back(0);
                if (zeros_left == 0) {
                    cluster_left = 1 + random.below(11);
                    from_above = tile >= kRow && random.below(3) == 0;
                    value = 1 + random.below(9);
                }
                continue;
            }
            if (from_above) {
                out.push_back(out[block + tile - kRow]);
            } else {
                if (random.below(3) == 0) value = 1 + (value + random.below(3)) % 9;
                out.push_back(static_cast<std::uint8_t>(value));
            }
            if (--cluster_left == 0) zeros_left = 1 + random.below(15);
        }
    }
    out.resize(size);
    return out;
}

// Words of a trading town's letters with stops and line ends.
inline Bytes text_like(std::size_t size) {
    static const char* const kWords[] = {
        "the",    "ship",    "sails",  "from",  "harbour",   "with",  "a",      "load", "of",    "cloth", "and",
        "salt",   "towards", "town",   "where", "merchants", "pay",   "well",   "for",  "grain", "beer",  "fish",
        "timber", "in",      "winter", "guild", "council",   "mayor", "prices", "rise", "fall",  "again"};
    Bytes out;
    XorShift random{42};
    while (out.size() < size) {
        const std::string word = kWords[random.below(32)];
        out.insert(out.end(), word.begin(), word.end());
        const unsigned end = random.below(12);
        out.push_back(end == 0 ? '.' : end == 1 ? ',' : ' ');
        if (end == 0 && random.below(4) == 0) out.push_back('\n');
    }
    out.resize(size);
    return out;
}

// Random bytes at benchmark sizes, from a fixed seed.
inline Bytes noise(std::size_t size) {
    Bytes out(size);
    XorShift random{7};
    for (auto& b : out) b = static_cast<std::uint8_t>(random.next() >> 24);
    return out;
}

// The fields of a save, densely: short words with zero bytes between them, and records of
// small 32-bit numbers. Few repeats are longer than 3 bytes, so an optimal parse writes about
// one token for every two bytes, almost all copies of 2 or 3 bytes with single literals
// between them: the stream that asks most of a decoder per content byte.
inline Bytes save_fields(std::size_t size) {
    Bytes out;
    out.reserve(size + 64);
    XorShift random{0xf1e1d5};
    while (out.size() < size) {
        if (random.below(2) == 0) {
            for (unsigned word = 0, words = 1 + random.below(6); word < words; ++word) {
                for (unsigned letter = 0, letters = 2 + random.below(5); letter < letters; ++letter)
                    out.push_back(static_cast<std::uint8_t>('a' + random.below(26)));
                out.insert(out.end(), 1 + random.below(3), 0);
            }
        } else {
            for (unsigned number = 0, numbers = 2 + random.below(8); number < numbers; ++number)
                put_le(out, random.below(8) == 0 ? random.below(70000) : random.below(600), 4);
        }
    }
    out.resize(size);
    return out;
}

// Random bytes, eight from each draw: the plain content of the expand and copy benchmarks.
inline Bytes plain_content(std::size_t size) {
    Bytes content(size);
    XorShift rng = XorShift::spread(1);
    for (std::size_t i = 0; i < size; i += 8) {
        const std::uint64_t r = rng.next();
        for (std::size_t k = 0; k < 8 && i + k < size; ++k) content[i + k] = static_cast<std::uint8_t>(r >> (8 * k));
    }
    return content;
}

// Fixed-size records (a counter, small values, a name, zero fill), long enough that the
// parse in segments begins its later runs after a warm-up.
inline Bytes fixed_records(std::size_t size) {
    static const char* const kNames[] = {"Adler", "Kogge", "Holk", "Snikke"};
    Bytes out;
    for (std::uint32_t id = 1; out.size() < size; ++id) {
        for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(id >> (8 * i)));
        out.push_back(static_cast<std::uint8_t>(id * 37 % 11));
        const std::string name = kNames[id % 4];
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), 12 + id % 3 * 9, 0);
    }
    out.resize(size);
    return out;
}

}  // namespace norvak::test
