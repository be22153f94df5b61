// The C API through the shared library: main paths, every status, buffer sizes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "norvak/norvak.h"
#include "support/contents.h"
#include "support/damaged_streams.h"
#include "support/literal_sizes.h"
#include "support/size_headers.h"
#include "support/stream_builder.h"

namespace {

using norvak::test::bytes_of;
using norvak::test::StreamBuilder;
using norvak::test::varied_content;
using Bytes = std::vector<std::uint8_t>;

// Decodes into a buffer of exactly the announced size.
Bytes decode_c(const Bytes& stream) {
    // Asks the header's size first, so norvak_decode gets a buffer of exactly the content's size
    // and no slack; a decode that needed more room than the header gives would fail the status
    // check.
    size_t size = 0;
    EXPECT_EQ(norvak_content_size(stream.data(), stream.size(), &size), NORVAK_OK);
    Bytes out(size);
    size_t written = 0;
    // `written` must equal the announced size, so a decode that stops short of the header's size
    // does not pass as a success.
    EXPECT_EQ(norvak_decode(stream.data(), stream.size(), out.data(), out.size(), &written), NORVAK_OK);
    EXPECT_EQ(written, size);
    return out;
}

// The library allocates the buffer; its bytes are copied into a vector before the buffer is
// released. On empty content the pointer is null with size 0 (see the test at 688), and
// `Bytes(nullptr, nullptr)` is an empty range.
Bytes decode_alloc_c(const Bytes& stream) {
    std::uint8_t* out = nullptr;
    size_t size = 0;
    EXPECT_EQ(norvak_decode_alloc(stream.data(), stream.size(), &out, &size), NORVAK_OK);
    Bytes content(out, out + size);
    // Released through the library's own function, since the library made the buffer.
    norvak_free(out);
    return content;
}

// norvak_encoded_size is exact, not a bound: `written` must fill the whole buffer. For "abc" that
// is 8 bytes, as the test at 532 shows.
Bytes encode_c(const Bytes& content) {
    Bytes out(norvak_encoded_size(content.size()));
    size_t written = 0;
    EXPECT_EQ(norvak_encode(content.data(), content.size(), out.data(), out.size(), &written), NORVAK_OK);
    EXPECT_EQ(written, out.size());
    return out;
}

// norvak_pack_bound is only an upper bound, so the result is trimmed to what was written.
Bytes pack_c(const Bytes& content) {
    Bytes out(norvak_pack_bound(content.size()));
    size_t written = 0;
    EXPECT_EQ(norvak_pack(content.data(), content.size(), out.data(), out.size(), &written), NORVAK_OK);
    EXPECT_LE(written, out.size());
    out.resize(written);
    return out;
}

// Fixed streams tie the decoder to the format itself rather than to this library's own encoder.
TEST(CApi, KnownStreamsDecode) {
    EXPECT_EQ(decode_c({0x03, 0, 0, 0, 0xc2, 0x88, 0x19, 0x03}), bytes_of("abc"));
    EXPECT_EQ(decode_c({0x06, 0, 0, 0, 0x82, 0x08, 0x45, 0x01}), bytes_of("ABABAB"));
    EXPECT_EQ(decode_c({0x0b, 0, 0, 0, 0x82, 0xc2, 0x05, 0x00}), Bytes(11, 'A'));
    // The header 0xfffffffb, read little-endian, is 0u - 5: stored mode, so the five bytes after
    // it are the content as they stand.
    EXPECT_EQ(decode_c({0xfb, 0xff, 0xff, 0xff, 1, 2, 3, 4, 5}), (Bytes{1, 2, 3, 4, 5}));
    // A header of 0 with two bytes after it still decodes, to empty content; the look at a start
    // below refuses a 6 GiB all-zero file with NORVAK_ERROR_DATA_AFTER_EMPTY instead.
    EXPECT_EQ(decode_c({0, 0, 0, 0, 9, 9}), Bytes{});
}

// Encoding "abc" gives the very stream that decodes to "abc" at 524; empty content is the bare
// 4-byte header of 0.
TEST(CApi, EncodeWritesLiteralStream) {
    EXPECT_EQ(encode_c(bytes_of("abc")), (Bytes{0x03, 0, 0, 0, 0xc2, 0x88, 0x19, 0x03}));
    EXPECT_EQ(encode_c({}), (Bytes{0, 0, 0, 0}));
}

// Each content goes through both writers and both decoders, so a fault in any one of the four
// paths shows on its own line.
TEST(CApi, RoundTripsThroughEveryDecoder) {
    const std::vector<Bytes> contents = {
        {}, {0x00}, bytes_of("abc"), Bytes(32, 0xff), Bytes(4097, 'x'), bytes_of("ABABABABABABAB"), varied_content(),
    };
    for (const Bytes& content : contents) {
        SCOPED_TRACE(content.size());
        Bytes encoded = encode_c(content);
        Bytes packed = pack_c(content);
        // Packing must never do worse than the literal stream.
        EXPECT_LE(packed.size(), encoded.size());
        EXPECT_EQ(decode_c(encoded), content);
        EXPECT_EQ(decode_c(packed), content);
        EXPECT_EQ(decode_alloc_c(encoded), content);
        EXPECT_EQ(decode_alloc_c(packed), content);
    }
}

// The status is the one that names the damage: its text for the announced size is the
// stream's reason (each status's own text is checked below).
std::string damage_text(norvak_status status, size_t content_size) {
    // The first call, with no buffer, returns the length the text needs, as snprintf does. The
    // second gets that length plus one, so the closing zero lands on the string's own terminator.
    std::string text(norvak_damage_text(status, content_size, nullptr, 0), '\0');
    norvak_damage_text(status, content_size, text.data(), text.size() + 1);
    return text;
}

// Both decoders must agree on the status of each damaged stream, and both must leave their outputs
// reset.
TEST(CApi, DamagedStreamsGiveTheirStatus) {
    for (const auto& damaged : norvak::test::damaged_streams()) {
        SCOPED_TRACE(damaged.name);
        Bytes out(4096, 0);
        // 99 is a non-zero start, so seeing 0 afterwards proves the failed call cleared the size.
        size_t size = 99;
        const norvak_status status =
            norvak_decode(damaged.stream.data(), damaged.stream.size(), out.data(), out.size(), &size);
        EXPECT_EQ(damage_text(status, damaged.content_size), damaged.reason);
        EXPECT_EQ(size, 0u);

        // Starts as a non-null pointer (the address of `size`, never freed), so the null check
        // afterwards proves the failed call wrote null.
        std::uint8_t* allocated = reinterpret_cast<std::uint8_t*>(&size);
        size = 99;
        // The allocating decoder must fail the same way as norvak_decode on the same bytes.
        EXPECT_EQ(norvak_decode_alloc(damaged.stream.data(), damaged.stream.size(), &allocated, &size), status);
        EXPECT_EQ(allocated, nullptr);
        EXPECT_EQ(size, 0u);
    }
}

// The look at a file's start, through the C API: a file that is no save is told by its first
// bytes and its size, before it is read whole; a save and a damaged save pass.
TEST(CApi, LookAtStartTellsAFileThatIsNoSave) {
    // The first 16 bytes of a PNG image; looked at as a save, it is refused with
    // NORVAK_ERROR_COPY_BEFORE_START.
    const Bytes png = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 0x0d, 'I', 'H', 'D', 'R'};
    Bytes save(norvak_encoded_size(1000));
    size_t size = 0;
    const Bytes content = varied_content();
    // Only the first 1000 bytes of the varied content are encoded, giving a valid save of known
    // size.
    ASSERT_EQ(norvak_encode(content.data(), 1000, save.data(), save.size(), &size), NORVAK_OK);
    // Announces 1000 bytes but holds three literals. It passes the look at the start all the same,
    // because a stream's start cannot show what is missing later.
    const Bytes cut = StreamBuilder().literals(bytes_of("abc")).stream(1000);
    const struct {
        const char* what;
        Bytes start;
        std::uint64_t file_size;
        norvak_status status;
    } cases[] = {
        {"a PNG image", png, 20000, NORVAK_ERROR_COPY_BEFORE_START},
        {"6 GiB of zeros", Bytes(64, 0), std::uint64_t{6} << 30, NORVAK_ERROR_DATA_AFTER_EMPTY},
        {"two bytes", {1, 2}, 2, NORVAK_ERROR_MISSING_HEADER},
        {"a save", save, save.size(), NORVAK_OK},
        {"a save cut short", cut, cut.size(), NORVAK_OK},
    };
    for (const auto& c : cases)
        EXPECT_EQ(norvak_look_at_start(c.start.data(), c.start.size(), c.file_size), c.status) << c.what;
    // A null start with length 0 is a missing header rather than an invalid argument, in line with
    // empty input allowed as null elsewhere; a null start that claims 4 bytes is an invalid
    // argument.
    EXPECT_EQ(norvak_look_at_start(nullptr, 0, 0), NORVAK_ERROR_MISSING_HEADER);
    EXPECT_EQ(norvak_look_at_start(nullptr, 4, 4), NORVAK_ERROR_INVALID_ARGUMENT);
    // The C function hands C callers the C++ constant, so both learn how many leading bytes to
    // read before looking.
    EXPECT_EQ(norvak_start_look_size(), norvak::kStartLookBytes);
}

TEST(CApi, ContentSizeReadsTheHeaderInEveryMode) {
    // Cases with a content size must read it in every header mode; the rest are too short to hold
    // a header.
    for (const norvak::test::SizeHeaderCase& c : norvak::test::size_header_cases()) {
        SCOPED_TRACE(c.stream.size());
        size_t size = 1;
        const norvak_status status = norvak_content_size(c.stream.data(), c.stream.size(), &size);
        if (c.content_size) {
            EXPECT_EQ(status, NORVAK_OK);
            EXPECT_EQ(size, *c.content_size);
        } else {
            EXPECT_EQ(status, NORVAK_ERROR_MISSING_HEADER);
        }
    }
    size_t size = 0;
    // Null with no bytes is a missing header, not an invalid argument.
    EXPECT_EQ(norvak_content_size(nullptr, 0, &size), NORVAK_ERROR_MISSING_HEADER);
}

TEST(CApi, SizeFunctions) {
    // The literal stream's size for each listed content size, from the shared table.
    for (const norvak::test::LiteralSize& size : norvak::test::literal_sizes())
        EXPECT_EQ(norvak_encoded_size(static_cast<size_t>(size.content)), size.stream) << size.content;
    // Compiled in only where size_t can hold 2^31. There both size functions give 0 for 2 GiB, a
    // size no stream has (even empty content takes 4 bytes), so 0 marks content too large.
    if constexpr (std::numeric_limits<size_t>::max() > 0x7fffffffu) {
        EXPECT_EQ(norvak_encoded_size(size_t{0x80000000u}), 0u);
        EXPECT_EQ(norvak_pack_bound(size_t{0x80000000u}), 0u);
    }
}

// pack_bound is room enough for any content, the least compressible too: random bytes, and
// sizes on either side of a word's end.
TEST(CApi, PackFitsInItsBound) {
    // 31, 32 and 33 sit on either side of a 32-byte word's end. Each size is also its own seed, so
    // every run packs the same bytes.
    for (const size_t size : {size_t{0}, size_t{1}, size_t{31}, size_t{32}, size_t{33}, size_t{1000}, size_t{4099}}) {
        SCOPED_TRACE(size);
        const Bytes content = norvak::test::random_bytes(size, static_cast<unsigned>(size));
        Bytes out(norvak_pack_bound(size));
        size_t packed = 0;
        ASSERT_EQ(norvak_pack(content.data(), content.size(), out.data(), out.size(), &packed), NORVAK_OK);
        EXPECT_LE(packed, out.size());
    }
}

TEST(CApi, DecodeNeedsRoomForTheContentOnly) {
    // Header 3; the final copy makes 5 bytes, but only the content is written.
    const Bytes stream = StreamBuilder().literal('x').copy(1, 4).stream(3);
    // Four bytes of '#', but only 3 are offered as capacity: the last '#' must survive even though
    // the copy of 4 would reach it.
    Bytes out(4, '#');
    size_t size = 0;
    ASSERT_EQ(norvak_decode(stream.data(), stream.size(), out.data(), 3, &size), NORVAK_OK);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(out, bytes_of("xxx#"));
}

// On NORVAK_ERROR_BUFFER_TOO_SMALL the size argument carries the size needed, so a caller can grow
// its buffer and call again.
TEST(CApi, SmallBuffersReportTheSizeNeeded) {
    const Bytes content = bytes_of("a small content, a small content, a small content");
    const Bytes encoded = encode_c(content);
    const Bytes packed = pack_c(content);
    // One byte short of the literal stream; the same buffer serves the pack and decode calls below
    // with smaller capacities.
    Bytes out(encoded.size() - 1, '#');
    size_t size = 0;

    EXPECT_EQ(norvak_encode(content.data(), content.size(), out.data(), out.size(), &size),
              NORVAK_ERROR_BUFFER_TOO_SMALL);
    // The size needed is the full literal stream, the same as encode_c wrote.
    EXPECT_EQ(size, encoded.size());
    EXPECT_EQ(out, Bytes(out.size(), '#'));  // nothing written

    // One byte short of what pack_c produced with room to spare.
    EXPECT_EQ(norvak_pack(content.data(), content.size(), out.data(), packed.size() - 1, &size),
              NORVAK_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, packed.size());

    // Decoding needs the content's size, not the stream's, as the test at 644 shows.
    EXPECT_EQ(norvak_decode(encoded.data(), encoded.size(), out.data(), content.size() - 1, &size),
              NORVAK_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, content.size());

    // A size query: no buffer at all.
    EXPECT_EQ(norvak_decode(encoded.data(), encoded.size(), nullptr, 0, &size), NORVAK_ERROR_BUFFER_TOO_SMALL);
    // A null buffer with capacity 0 is a size query: it reports BUFFER_TOO_SMALL with the size
    // filled in, not INVALID_ARGUMENT.
    EXPECT_EQ(size, content.size());
    EXPECT_EQ(norvak_encode(content.data(), content.size(), nullptr, 0, &size), NORVAK_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ(size, encoded.size());
}

TEST(CApi, DecodeAllocGrowsPastAnyFirstGuess) {
    // 1 MiB from a 12-byte stream: far more than the first buffer guessed from the input.
    const size_t content_size = 1u << 20;
    // One literal, then a copy from distance 1 that repeats it content_size - 1 times, so every
    // byte is 'q'.
    const Bytes stream = StreamBuilder().literal('q').copy(1, content_size - 1).stream(content_size);
    EXPECT_EQ(decode_alloc_c(stream), Bytes(content_size, 'q'));
}

TEST(CApi, DecodeAllocOfEmptyContentGivesNoBuffer) {
    const Bytes stream = {0, 0, 0, 0};
    // Points at itself, non-null, so the checks below prove the call wrote null and 0.
    std::uint8_t* out = reinterpret_cast<std::uint8_t*>(&out);
    size_t size = 7;
    EXPECT_EQ(norvak_decode_alloc(stream.data(), stream.size(), &out, &size), NORVAK_OK);
    EXPECT_EQ(out, nullptr);
    EXPECT_EQ(size, 0u);
    // A null pointer must be accepted, as a caller freeing the result of an empty decode would
    // pass.
    norvak_free(nullptr);
}

// Each pointer in turn is null while its length is non-zero; each such call is refused.
TEST(CApi, NullPointersWithBytesAreRejected) {
    const Bytes stream = encode_c(bytes_of("abc"));
    Bytes out(64);
    std::uint8_t* allocated = nullptr;
    size_t size = 0;
    EXPECT_EQ(norvak_decode(nullptr, 8, out.data(), out.size(), &size), NORVAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(norvak_decode(stream.data(), stream.size(), nullptr, 8, &size), NORVAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(norvak_decode(stream.data(), stream.size(), out.data(), out.size(), nullptr),
              NORVAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(norvak_decode_alloc(stream.data(), stream.size(), nullptr, &size), NORVAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(norvak_decode_alloc(stream.data(), stream.size(), &allocated, nullptr), NORVAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(norvak_content_size(nullptr, 4, &size), NORVAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(norvak_content_size(stream.data(), stream.size(), nullptr), NORVAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(norvak_encode(nullptr, 3, out.data(), out.size(), &size), NORVAK_ERROR_INVALID_ARGUMENT);
    EXPECT_EQ(norvak_pack(nullptr, 3, out.data(), out.size(), &size), NORVAK_ERROR_INVALID_ARGUMENT);
    // Output null with capacity 64 is refused; only capacity 0 makes a null output a size query
    // (676).
    EXPECT_EQ(norvak_pack(stream.data(), 3, nullptr, 64, &size), NORVAK_ERROR_INVALID_ARGUMENT);

    // Empty input may come as a null pointer.
    EXPECT_EQ(norvak_encode(nullptr, 0, out.data(), out.size(), &size), NORVAK_OK);
    // The bare header, as encode_c({}) gave at 533.
    EXPECT_EQ(size, 4u);
    EXPECT_EQ(norvak_pack(nullptr, 0, out.data(), out.size(), &size), NORVAK_OK);
    EXPECT_EQ(size, 4u);
}

TEST(CApi, ContentOf2GiBIsRefusedBeforeItIsRead) {
    // Skipped only where size_t cannot hold 2^31.
    if constexpr (std::numeric_limits<size_t>::max() <= 0x7fffffffu) GTEST_SKIP() << "size_t too narrow";
    // Only the size is looked at: the byte behind the pointer is never read past.
    const std::uint8_t byte = 0;
    const size_t too_large = size_t{0x80000000u};
    Bytes out(16);
    size_t size = 5;
    // A one-byte object given a 2 GiB length: the call must refuse on the length alone and reset
    // the size from 5 to 0.
    EXPECT_EQ(norvak_encode(&byte, too_large, out.data(), out.size(), &size), NORVAK_ERROR_CONTENT_TOO_LARGE);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(norvak_pack(&byte, too_large, out.data(), out.size(), &size), NORVAK_ERROR_CONTENT_TOO_LARGE);
}

// Every status by its value, name and text: two texts or names swapped, or a status left
// out, shows here, in every build (the 32-bit Windows suites run no JavaScript).
TEST(CApi, EveryStatusHasItsOwnNameAndText) {
    struct Case {
        int value;
        const char* name;
        const char* text;
    };
    // Values run 0 to 12 in order, so a name or text out of place fails at its own value.
    const Case cases[] = {
        {0, "NORVAK_OK", ""},
        {1, "NORVAK_ERROR_MISSING_HEADER", "it is shorter than 4 bytes"},
        {2, "NORVAK_ERROR_COPY_BEFORE_START", "a copy reaches before the start of the content"},
        {3, "NORVAK_ERROR_TRUNCATED", "it ends before all its content is decoded"},
        {4, "NORVAK_ERROR_LENGTH_CODE_TOO_LONG", "a copy length runs past the longest length code"},
        {5, "NORVAK_ERROR_STORED_TRUNCATED", "it holds fewer stored bytes than its header gives"},
        {6, "NORVAK_ERROR_BUFFER_TOO_SMALL", "the output buffer is too small"},
        {7, "NORVAK_ERROR_OUT_OF_MEMORY", "there is not enough memory"},
        {8, "NORVAK_ERROR_INVALID_ARGUMENT",
         "a null pointer was given for a buffer that is not empty, or the buffers overlap"},
        {9, "NORVAK_ERROR_CONTENT_TOO_LARGE", "content of 2 GiB or more can not be packed"},
        {10, "NORVAK_ERROR_CONTENT_OVER_LIMIT", "its content is larger than the limit allowed"},
        {11, "NORVAK_ERROR_DATA_AFTER_EMPTY", "its size is 0 but more data follows"},
        {12, "NORVAK_ERROR_INTERNAL", "the library failed inside, through no fault of the input"},
    };
    for (const Case& c : cases) {
        const auto status = static_cast<norvak_status>(c.value);
        EXPECT_STREQ(norvak_status_name(status), c.name) << c.value;
        EXPECT_STREQ(norvak_status_text(status), c.text) << c.name;
    }
    // The next value is no status.
    const auto beyond = static_cast<norvak_status>(std::size(cases));
    EXPECT_EQ(norvak_status_name(beyond), nullptr);
    EXPECT_STREQ(norvak_status_text(beyond), "unknown status");
    // The enum's sizing value is no status either.
    EXPECT_EQ(norvak_status_name(NORVAK_STATUS_MAX_ENUM), nullptr);
}

TEST(CApi, DamageTextNamesTheSizeAndFollowsSnprintf) {
    const std::string full = "it ends before all 1000 bytes are decoded";
    // "it ends before all 1000 bytes are decoded" is 41 characters. That length is returned
    // whatever room is given, unlike the fixed text for this status at 745.
    EXPECT_EQ(norvak_damage_text(NORVAK_ERROR_TRUNCATED, 1000, nullptr, 0), full.size());

    char buffer[64];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(norvak_damage_text(NORVAK_ERROR_TRUNCATED, 1000, buffer, sizeof buffer), full.size());
    EXPECT_EQ(std::string(buffer), full);

    std::memset(buffer, '#', sizeof buffer);
    // Room 8 gives 7 characters and a closing zero; buffer[8] stays '#', so nothing is written
    // past the given size.
    EXPECT_EQ(norvak_damage_text(NORVAK_ERROR_TRUNCATED, 1000, buffer, 8), full.size());
    EXPECT_EQ(std::string(buffer), full.substr(0, 7));
    EXPECT_EQ(buffer[8], '#');

    // Statuses that are not damage give their fixed text.
    EXPECT_EQ(norvak_damage_text(NORVAK_ERROR_BUFFER_TOO_SMALL, 5, buffer, sizeof buffer),
              std::strlen(norvak_status_text(NORVAK_ERROR_BUFFER_TOO_SMALL)));
    EXPECT_STREQ(buffer, norvak_status_text(NORVAK_ERROR_BUFFER_TOO_SMALL));
    // NORVAK_OK has empty text: the result is 0 and only the closing zero is written.
    EXPECT_EQ(norvak_damage_text(NORVAK_OK, 5, buffer, sizeof buffer), 0u);
    EXPECT_STREQ(buffer, "");
}

TEST(CApi, OverlappingBuffersAreRefusedUntouched) {
    // One block holds the input at offset 0; the output starts at `out_offset`.
    struct Case {
        const char* name;
        Bytes input;
        size_t out_offset;
        size_t out_capacity;
    };
    const Bytes stored = {0xfb, 0xff, 0xff, 0xff, 1, 2, 3, 4, 5};
    const Bytes packed = pack_c(bytes_of("overlap overlap overlap"));
    const Bytes content = bytes_of("overlap overlap overlap");
    enum Call { decode, encode, pack };
    const std::vector<std::pair<Call, Case>> cases = {
        {decode, {"stored, in place", stored, 0, stored.size()}},
        {decode, {"packed, in place", packed, 0, 64}},
        {decode, {"output over the stream's last byte", packed, packed.size() - 1, 64}},
        {decode, {"one shared byte at the start", packed, 0, 1}},
        {encode, {"encode in place", content, 0, 64}},
        {encode, {"encode over the content's tail", content, 10, 64}},
        {pack, {"pack in place", content, 0, 64}},
    };
    for (const auto& [call, c] : cases) {
        SCOPED_TRACE(c.name);
        // Input and output share one block, filled with '#', so every case's overlap is real
        // memory and any write shows in the comparison at 834.
        Bytes block(c.out_offset + c.out_capacity + c.input.size(), '#');
        std::copy(c.input.begin(), c.input.end(), block.begin());
        const Bytes before = block;
        const std::uint8_t* in = block.data();
        std::uint8_t* out = block.data() + c.out_offset;
        size_t size = 99;
        norvak_status status = NORVAK_OK;
        switch (call) {
        case decode:
            status = norvak_decode(in, c.input.size(), out, c.out_capacity, &size);
            break;
        case encode:
            status = norvak_encode(in, c.input.size(), out, c.out_capacity, &size);
            break;
        case pack:
            status = norvak_pack(in, c.input.size(), out, c.out_capacity, &size);
            break;
        }
        EXPECT_EQ(status, NORVAK_ERROR_INVALID_ARGUMENT);
        // The whole block is unchanged, so the overlap is found before any byte is written.
        EXPECT_EQ(block, before);
    }

    // Touching is not overlapping: the output may start right after the input.
    Bytes block(stored.size() + 5);
    std::copy(stored.begin(), stored.end(), block.begin());
    size_t size = 0;
    // The output starts at offset 9, right after the stored stream's last byte, and the decode
    // succeeds.
    ASSERT_EQ(norvak_decode(block.data(), stored.size(), block.data() + stored.size(), 5, &size), NORVAK_OK);
    EXPECT_EQ(Bytes(block.begin() + stored.size(), block.end()), (Bytes{1, 2, 3, 4, 5}));
    // Empty buffers overlap nothing.
    EXPECT_EQ(norvak_encode(block.data(), 0, block.data(), block.size(), &size), NORVAK_OK);
}

TEST(CApi, DecodeAllocMaxRefusesContentOverTheLimit) {
    struct Case {
        const char* name;
        Bytes stream;
        size_t limit;
        norvak_status status;
    };
    const Bytes abc = {0x03, 0, 0, 0, 0xc2, 0x88, 0x19, 0x03};
    // A valid stream of a few dozen bytes whose content is 2 GiB - 1 bytes of 'z'.
    const Bytes huge = StreamBuilder().literal('z').copy(1, 0x7ffffffeu).stream(0x7fffffff);
    const std::vector<Case> cases = {
        {"content at the limit", abc, 3, NORVAK_OK},
        {"content a byte over", abc, 2, NORVAK_ERROR_CONTENT_OVER_LIMIT},
        {"empty content, limit 0", {0, 0, 0, 0}, 0, NORVAK_OK},
        {"stored content over", {0xfb, 0xff, 0xff, 0xff, 1, 2, 3, 4, 5}, 4, NORVAK_ERROR_CONTENT_OVER_LIMIT},
        {"valid stream of 2 GiB - 1", huge, 1u << 20, NORVAK_ERROR_CONTENT_OVER_LIMIT},
        // The header is looked at before any byte is decoded.
        {"truncated body over the limit", StreamBuilder().literal('a').stream(1000), 999,
         NORVAK_ERROR_CONTENT_OVER_LIMIT},
        {"truncated body within it", StreamBuilder().literal('a').stream(1000), 1000, NORVAK_ERROR_TRUNCATED},
        {"no header", {1, 0, 0}, 0, NORVAK_ERROR_MISSING_HEADER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Points at itself, so a failed call must be seen to write null.
        std::uint8_t* out = reinterpret_cast<std::uint8_t*>(&out);
        size_t size = 99;
        EXPECT_EQ(norvak_decode_alloc_max(c.stream.data(), c.stream.size(), c.limit, &out, &size), c.status);
        if (c.status == NORVAK_OK) {
            Bytes expected;
            // Only the "abc" and empty streams succeed here, so `expected` stays empty for the
            // empty one.
            if (c.stream == abc) expected = bytes_of("abc");
            EXPECT_EQ(Bytes(out, out + size), expected);
        } else {
            EXPECT_EQ(out, nullptr);
            EXPECT_EQ(size, 0u);
        }
        // Reached for failures too, where `out` is null; the test at 695 shows norvak_free accepts
        // null.
        norvak_free(out);
    }
    std::uint8_t* out = nullptr;
    size_t size = 0;
    // A null stream with 4 bytes is refused before the limit matters.
    EXPECT_EQ(norvak_decode_alloc_max(nullptr, 4, 10, &out, &size), NORVAK_ERROR_INVALID_ARGUMENT);
}

// A version number read back as a caller reads it: major, minor and patch.
std::string version_of_number(unsigned number) {
    // Reads a number as major * 10000 + minor * 100 + patch: 19999 gives 1, 99, 99. Those three
    // parts fit no other number.
    return std::to_string(number / 10000) + "." + std::to_string(number / 100 % 100) + "." +
           std::to_string(number % 100);
}

// The numbers that headers of versions 1.99.99 and 2.0.0 would carry.
#pragma push_macro("NORVAK_VERSION_MAJOR")
#pragma push_macro("NORVAK_VERSION_MINOR")
#pragma push_macro("NORVAK_VERSION_PATCH")
#undef NORVAK_VERSION_MAJOR
#undef NORVAK_VERSION_MINOR
#undef NORVAK_VERSION_PATCH
// NORVAK_VERSION_NUMBER is built from these three macros when used, so redefining them here makes
// it give 1.99.99's number. The pops below restore the real values for the test.
#define NORVAK_VERSION_MAJOR 1
#define NORVAK_VERSION_MINOR 99
#define NORVAK_VERSION_PATCH 99
// By 925 this must be 19999.
constexpr unsigned kNumberOf1_99_99 = NORVAK_VERSION_NUMBER;
#undef NORVAK_VERSION_MAJOR
#undef NORVAK_VERSION_MINOR
#undef NORVAK_VERSION_PATCH
#define NORVAK_VERSION_MAJOR 2
#define NORVAK_VERSION_MINOR 0
#define NORVAK_VERSION_PATCH 0
// By 926 this must be 20000.
constexpr unsigned kNumberOf2_0_0 = NORVAK_VERSION_NUMBER;
#pragma pop_macro("NORVAK_VERSION_PATCH")
#pragma pop_macro("NORVAK_VERSION_MINOR")
#pragma pop_macro("NORVAK_VERSION_MAJOR")

TEST(CApi, VersionIsTheProjectVersion) {
    // The loaded library's string, the header's string and the expected version must all match.
    EXPECT_STREQ(norvak_version(), NORVAK_EXPECTED_VERSION);
    EXPECT_STREQ(NORVAK_VERSION_STRING, NORVAK_EXPECTED_VERSION);
    EXPECT_EQ(std::to_string(NORVAK_VERSION_MAJOR) + "." + std::to_string(NORVAK_VERSION_MINOR) + "." +
                  std::to_string(NORVAK_VERSION_PATCH),
              NORVAK_EXPECTED_VERSION);
    // The number says the same version as the string, and orders as versions do.
    EXPECT_EQ(version_of_number(NORVAK_VERSION_NUMBER), NORVAK_EXPECTED_VERSION);
    EXPECT_EQ(version_of_number(kNumberOf1_99_99), "1.99.99");
    EXPECT_EQ(version_of_number(kNumberOf2_0_0), "2.0.0");
    // 19999 < 20000: a minor of 99 stays below the next major.
    EXPECT_LT(kNumberOf1_99_99, kNumberOf2_0_0);
    // The header and the library loaded agree.
    EXPECT_EQ(norvak_version_number(), unsigned{NORVAK_VERSION_NUMBER});
}

}  // namespace
