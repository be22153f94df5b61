// Any name a player's files and folders may have reaches the file system as it is, in a
// Chinese locale and in another: other scripts, accents, spaces, a leading dash, and paths
// longer than Windows's old limit of 260 characters. The echoed path is GBK on Windows, a
// character GBK lacks becoming '?'; elsewhere the bytes as given.
#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "cli/cli_harness.h"
#include "cli/test_streams.h"

namespace norvak::cli_test {
namespace {

// A path as the program spells it on the console.
std::string spelled(std::string_view utf8) {
    if (!runs_through_launcher()) return std::string(utf8);
    std::string out;
    for (std::size_t i = 0; i < utf8.size();) {
        const auto lead = static_cast<unsigned char>(utf8[i]);
        const std::size_t length = lead >= 0xf0 ? 4 : lead >= 0xe0 ? 3 : lead >= 0xc0 ? 2 : 1;
        try {
            out += gbk(utf8.substr(i, length));
        } catch (const std::runtime_error&) {
            out += '?';
        }
        i += length;
    }
    return out;
}

bool locale_is_installed(const char* name) {
    locale_t locale = newlocale(LC_ALL_MASK, name, locale_t{});
    if (locale == locale_t{}) return false;
    freelocale(locale);
    return true;
}

// The program runs in the locale the test names: Wine takes its code page from it.
class LocaleTest : public CliTest, public ::testing::WithParamInterface<const char*> {
protected:
    void SetUp() override {
        CliTest::SetUp();
        if (!locale_is_installed(GetParam()))
            GTEST_SKIP() << "the locale " << GetParam()
                         << " is not installed (apt-get install locales; localedef -i zh_CN -f UTF-8 zh_CN.UTF-8)";
        for (const char* name : {"LANG", "LC_ALL"}) {
            const char* value = std::getenv(name);
            saved_.push_back(value ? std::optional<std::string>(value) : std::nullopt);
            setenv(name, GetParam(), 1);
        }
    }
    void TearDown() override {
        const char* names[] = {"LANG", "LC_ALL"};
        for (std::size_t i = 0; i < saved_.size(); ++i) {
            if (saved_[i])
                setenv(names[i], saved_[i]->c_str(), 1);
            else
                unsetenv(names[i]);
        }
        CliTest::TearDown();
    }

private:
    std::vector<std::optional<std::string>> saved_;
};

std::string locale_name(const ::testing::TestParamInfo<const char*>& info) {
    return std::string_view(info.param).starts_with("zh_CN") ? "Chinese" : "NotChinese";
}

const std::string kPlain = "abcabcabc and more: 大航海家3";
const std::string kEncodedAbc("\x03\x00\x00\x00\xc2\x88\x19\x03", 8);

struct NamedFiles {
    const char* name;
    std::string folder;  // "" for the work directory itself
    std::string stem;
};

using NameTest = LocaleTest;

// Each command reads and writes files so named, says so with the name as given, and leaves
// nothing else behind.
TEST_P(NameTest, EveryCommandTakesNamesInAnyScript) {
    const NamedFiles cases[] = {
        {"Chinese", "大航海家3 存档", "存档1 自动"},
        {"Japanese", "日本語のフォルダ", "さくら ファイル"},
        {"Accented", "Spielstände", "sâve é"},
        {"LeadingDash", "", "-存档"},
    };
    for (const NamedFiles& files : cases) {
        SCOPED_TRACE(files.name);
        const std::string prefix = files.folder.empty() ? "" : files.folder + "/";
        if (!files.folder.empty()) std::filesystem::create_directories(path(files.folder));
        const std::string plain = prefix + files.stem + ".bin";
        const std::string encoded = prefix + files.stem + ".sav";
        const std::string packed = prefix + files.stem + " packed.sav";
        const std::string decoded = prefix + files.stem + " decoded.bin";
        write_file(plain, kPlain);

        RunResult result = run({"Encode", plain, encoded});
        EXPECT_EQ(result.out, console_lines({"file has encoded to " + spelled(encoded)}));
        result = run({"Pack", plain, packed});
        EXPECT_EQ(result.out, console_lines({"file has packed to " + spelled(packed)}));
        result = run({"Decode", packed, decoded});
        EXPECT_EQ(result.out, console_lines({"file has decoded to " + spelled(decoded)}));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(decoded), kPlain);
        EXPECT_TRUE(read_file(encoded) == literal_stream(kPlain));
        if (!files.folder.empty()) {
            EXPECT_EQ(entries(files.folder),
                      (std::vector<std::string>{files.stem + " decoded.bin", files.stem + " packed.sav",
                                                files.stem + ".bin", files.stem + ".sav"}));
        }
    }
}

// A name the system's code page cannot spell is not taken for a look-alike: writing
// "sâve.bin" leaves the "save.bin" beside it alone.
TEST_P(NameTest, ALookAlikeNameIsNotTakenForAnother) {
    write_file("明文.bin", "abc");
    write_file("存档.sav", kEncodedAbc);
    const std::string other = "another player's save";
    struct Run {
        std::vector<std::string> args;
        std::string line;
        std::string content;
    };
    const Run runs[] = {
        {{"Encode", "明文.bin", "sâve.bin"}, "file has encoded to ", kEncodedAbc},
        {{"Pack", "明文.bin", "sâve.bin"}, "file has packed to ", kEncodedAbc},
        {{"Decode", "存档.sav", "sâve.bin"}, "file has decoded to ", "abc"},
    };
    for (const Run& command : runs) {
        SCOPED_TRACE(command.args[0]);
        write_file("save.bin", other);
        std::filesystem::remove(path("sâve.bin"));
        RunResult result = run(command.args);
        EXPECT_EQ(result.out, console_lines({command.line + spelled("sâve.bin")}));
        EXPECT_EQ(read_file("save.bin"), other);
        EXPECT_EQ(read_file("sâve.bin"), command.content);
    }
}

// An unknown command word is echoed as a path is.
TEST_P(NameTest, AnUnknownWordIsSpelledLikeAPath) {
    for (const std::string word : {"解码", "Décodâ"}) {
        RunResult result = run({word, "a", "b"});
        EXPECT_EQ(result.out, console_lines({gbk("未知的操作类型: ") + spelled(word) +
                                             gbk(". 你只能使用 Decode 或 Encode 进行操作.")}));
    }
}

INSTANTIATE_TEST_SUITE_P(Locales, NameTest, ::testing::Values("zh_CN.UTF-8", "C.UTF-8"), locale_name);

// Paths longer than 260 characters, relative and, on Windows, in the "\\?\" form: every
// command takes what another takes.
class LongPathTest : public CliTest {};

TEST_F(LongPathTest, EveryCommandTakesAPathOfOver300Characters) {
    std::string folder;
    for (int level = 0; level < 5; ++level) {
        if (level > 0) folder += '/';
        folder += "存档";
        folder.append(58, static_cast<char>('a' + level));
    }
    ASSERT_GT(folder.size(), 300u);
    std::filesystem::create_directories(path(folder));
    std::vector<std::string> prefixes = {folder + "/"};
    if (runs_through_launcher()) {
        // Wine's drive Z: is the root of this system.
        std::string windows = "\\\\?\\Z:" + path(folder).string() + "/";
        for (char& c : windows)
            if (c == '/') c = '\\';
        prefixes.push_back(windows);
    }
    for (const std::string& prefix : prefixes) {
        SCOPED_TRACE(prefix);
        write_file(folder + "/plain.bin", kPlain);
        RunResult result = run({"Encode", prefix + "plain.bin", prefix + "encoded.sav"});
        EXPECT_EQ(result.out, console_lines({"file has encoded to " + spelled(prefix + "encoded.sav")}));
        result = run({"Pack", prefix + "plain.bin", prefix + "packed.sav"});
        EXPECT_EQ(result.out, console_lines({"file has packed to " + spelled(prefix + "packed.sav")}));
        result = run({"Decode", prefix + "packed.sav", prefix + "decoded.bin"});
        EXPECT_EQ(result.out, console_lines({"file has decoded to " + spelled(prefix + "decoded.bin")}));
        EXPECT_EQ(result.err, "");
        EXPECT_EQ(read_file(folder + "/decoded.bin"), kPlain);
        EXPECT_EQ(entries(folder), (std::vector<std::string>{"decoded.bin", "encoded.sav", "packed.sav", "plain.bin"}));
        for (const char* name : {"decoded.bin", "encoded.sav", "packed.sav"})
            std::filesystem::remove(path(folder + "/" + name));
    }
}

}  // namespace
}  // namespace norvak::cli_test
