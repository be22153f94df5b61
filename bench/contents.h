// Plain contents for the benchmarks, made deterministically so runs compare: save-like
// records, text and random bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace norvak::bench {

struct Random {
    std::uint64_t x;
    std::uint64_t next() {
        x ^= x << 13;
        x ^= x >> 7;
        x ^= x << 17;
        return x;
    }
    unsigned below(unsigned bound) { return static_cast<unsigned>(next() % bound); }
};

inline void put_le(std::vector<std::uint8_t>& out, std::uint64_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

inline void put_name(std::vector<std::uint8_t>& out, const std::string& name, std::size_t field) {
    for (std::size_t i = 0; i < field; ++i) out.push_back(i < name.size() ? static_cast<std::uint8_t>(name[i]) : 0);
}

// Like a trading game's save: town records with stocks and prices, ship records with names,
// cargo and positions, tables of small counters, empty slots and zeroed reserves.
inline std::vector<std::uint8_t> save_like(std::size_t size) {
    static const char* const kTowns[] = {"Luebeck", "Hamburg", "Bremen", "Rostock", "Stralsund", "Danzig",
                                         "Riga",    "Reval",   "Visby",  "Bergen",  "Stockholm", "Novgorod"};
    static const char* const kShips[] = {"Adler", "Kogge", "Snikke", "Holk", "Kraier", "Seeadler", "Margarete"};
    std::vector<std::uint8_t> out;
    Random random{0x5eed};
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

inline std::vector<std::uint8_t> text_like(std::size_t size) {
    static const char* const kWords[] = {
        "the",    "ship",    "sails",  "from",  "harbour",   "with",  "a",      "load", "of",    "cloth", "and",
        "salt",   "towards", "town",   "where", "merchants", "pay",   "well",   "for",  "grain", "beer",  "fish",
        "timber", "in",      "winter", "guild", "council",   "mayor", "prices", "rise", "fall",  "again"};
    std::vector<std::uint8_t> out;
    Random random{42};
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

inline std::vector<std::uint8_t> random_bytes(std::size_t size) {
    std::vector<std::uint8_t> out(size);
    Random random{7};
    for (auto& b : out) b = static_cast<std::uint8_t>(random.next() >> 24);
    return out;
}

// The fields of a save, densely: short words with zero bytes between them, and records of
// small 32-bit numbers. Few repeats are longer than 3 bytes, so an optimal parse writes about
// one token for every two bytes, almost all copies of 2 or 3 bytes with single literals
// between them: the stream that asks most of a decoder per content byte.
inline std::vector<std::uint8_t> save_fields(std::size_t size) {
    std::vector<std::uint8_t> out;
    out.reserve(size + 64);
    Random random{0xf1e1d5};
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

}  // namespace norvak::bench
