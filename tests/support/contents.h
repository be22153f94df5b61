// Content for tests, made deterministically from a seed: text, random bytes, repeats, save-like
// records and mixtures of runs, copies and noise. One place, so that every suite draws from the
// same shapes.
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
// helper of the tests.
inline Bytes random_bytes(std::size_t size, std::uint64_t seed, unsigned alphabet = 256) {
    std::mt19937 random(static_cast<std::uint32_t>(seed));
    Bytes out(size);
    for (auto& b : out) b = static_cast<std::uint8_t>(alphabet == 256 ? random() & 0xff : 'a' + random() % alphabet);
    return out;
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
        const Bytes gap = random_bytes(8 + random() % 40, random());
        out.insert(out.end(), gap.begin(), gap.end());
        const Bytes stretch = repeated(33000 + random() % 60000, random_bytes(period, random()));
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
        case 0:
            content.insert(content.end(), 1 + random() % 40, static_cast<std::uint8_t>(random() % 3));
            content.push_back(static_cast<std::uint8_t>('t' + random() % 2));
            break;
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

}  // namespace norvak::test
