// Files and folders dropped on norvak.exe (it starts with only their names, in a console of
// its own) are converted beside themselves, each on its own: a save decoded to NAME.bin,
// any other file packed to NAME.sav, never over a taken name, a folder's files each in turn;
// every line names its file, and the window waits for a key. Started from a script, the
// same arguments get the missing-argument lines, as always. Under Wine the console of its
// own is a pseudo-terminal that wine starts the program at directly; elsewhere there is no
// such mode.
#include <signal.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/cli_harness.h"
#include "support/contents.h"

namespace norvak::cli_test {
namespace {

constexpr std::string_view kPressAnyKey = "Press any key to close";
const std::string kPauseLine = "按任意键退出... / Press any key to close\r\n";

std::string missing_arguments_lines() {
    return console_lines({gbk("错误: 缺少程序运行所需的参数."), gbk("请使用 norvak --help 查看程序用法.")});
}

class DroppedFilesTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        std::filesystem::copy_file(NORVAK_SAMPLE_SAVE, path("Save1.sav"));
        write_file("notes.txt", "plain notes, plain notes, plain notes");
    }

    // Dropped: started at a console of its own; a key is typed once it asks for one, and a
    // command prompt opened by mistake is left.
    RunResult drop(const std::vector<std::string>& names) const {
        return run_at_console(
            names,
            [typed = false](std::string_view output, int) mutable {
                if (typed) return std::string();
                typed = output.find(kPressAnyKey) != std::string_view::npos;
                if (typed) return std::string("x");
                typed = output.find("work>") != std::string_view::npos;
                return std::string(typed ? "exit\r" : "");
            },
            "C.UTF-8");
    }

    // What the commands themselves make of the file, under a name of the test's own.
    std::string command_output(const std::string& word, const std::string& input) const {
        run({word, input, "reference"});
        std::string bytes = read_file("reference");
        std::filesystem::remove(path("reference"));
        return bytes;
    }

    // Decode's line for the file, as the console shows it.
    std::string decode_failure(const std::string& input) const {
        std::string line = run({"Decode", input, "reference"}).err;
        return line.substr(0, line.find("\r\n"));
    }
};

// Where each of `lines` is in `out`, in order; npos for the first one missing or out of
// order.
std::size_t in_order(const std::string& out, const std::vector<std::string>& lines) {
    std::size_t at = 0;
    for (const std::string& line : lines) {
        at = out.find(line + "\r\n", at);
        if (at == std::string::npos) return at;
        at += line.size();
    }
    return at;
}

TEST_F(DroppedFilesTest, SaveAndPlainFileAreConvertedBesideThemselves) {
    const std::string decoded = command_output("Decode", "Save1.sav");
    const std::string packed = command_output("Pack", "notes.txt");
    RunResult result = drop({"Save1.sav", "notes.txt"});
    EXPECT_EQ(result.exit_status, 0);
    if (!runs_through_launcher()) {
        EXPECT_EQ(result.out, missing_arguments_lines());
        EXPECT_EQ(entries(), (std::vector<std::string>{"Save1.sav", "notes.txt"}));
        return;
    }
    EXPECT_NE(in_order(result.out, {"file has decoded to Save1.bin", "file has packed to notes.sav"}),
              std::string::npos)
        << result.out;
    EXPECT_NE(result.out.find(kPauseLine), std::string::npos) << result.out;
    EXPECT_EQ(entries(), (std::vector<std::string>{"Save1.bin", "Save1.sav", "notes.sav", "notes.txt"}));
    EXPECT_EQ(read_file("Save1.bin"), decoded);
    EXPECT_EQ(read_file("notes.sav"), packed);
}

// The first free name is taken, whatever is there; a new save beside one of its name gets a
// line on how the game comes to read it.
TEST_F(DroppedFilesTest, ATakenNameIsNeverOverwritten) {
    if (!runs_through_launcher()) GTEST_SKIP() << "files are dropped on the Windows program";
    struct Case {
        std::string name;
        std::string dropped;
        std::vector<std::string> taken;
        std::string output;
        std::string word;  // the command whose output it holds
        bool tells_the_game_name;
    };
    const std::vector<Case> cases{
        {"the name taken", "Save1.sav", {"Save1.bin"}, "Save1 (2).bin", "Decode", false},
        {"two names taken", "Save1.sav", {"Save1.bin", "Save1 (2).bin"}, "Save1 (3).bin", "Decode", false},
        {"a save of the name there", "notes.txt", {"notes.sav"}, "notes (2).sav", "Pack", true},
    };
    const std::string game_line =
        "notes.sav: 游戏只读取这个名字的存档. 要使用新存档, 请先把原来的文件移走, "
        "再把新文件改成这个名字. / The game reads only this name: to play the new save, "
        "move the old file away and rename the new one to this name.\r\n";
    for (const Case& c : cases) {
        const std::string expected = command_output(c.word, c.dropped);
        for (const std::string& name : c.taken) write_file(name, "a file of the player's: " + name);
        RunResult result = drop({c.dropped});
        const std::string done = c.word == "Decode" ? "file has decoded to " : "file has packed to ";
        EXPECT_NE(result.out.find(done + c.output + "\r\n"), std::string::npos) << c.name << ":\n" << result.out;
        EXPECT_EQ(result.out.find(game_line) != std::string::npos, c.tells_the_game_name) << c.name << ":\n"
                                                                                          << result.out;
        for (const std::string& name : c.taken) {
            EXPECT_EQ(read_file(name), "a file of the player's: " + name) << c.name;
            std::filesystem::remove(path(name));
        }
        EXPECT_EQ(read_file(c.output), expected) << c.name;
        std::filesystem::remove(path(c.output));
    }
}

// Decoded only when the stream decodes and the file ends in the word where it does, as a
// writer leaves a save; a .sav is decoded as Decode takes it. Anything else is packed, a
// plain file that begins with a small number among them: Decode makes a byte of it.
TEST_F(DroppedFilesTest, OnlyAWholeSaveIsDecoded) {
    if (!runs_through_launcher()) GTEST_SKIP() << "files are dropped on the Windows program";
    const std::string save = read_file("Save1.sav");
    // The first token a literal: one byte of content, and 555 bytes after it.
    const std::string plain = std::string("\x01\x00\x00\x00", 4) + "p" + random_bytes(555, 7);
    write_file("mysave.bin", plain);
    write_file("copy.dat", save);
    write_file("padded.dat", save + "more");
    write_file("Longer.SAV", save + "more");
    ASSERT_EQ(command_output("Decode", "mysave.bin").size(), 1u);
    struct Case {
        std::string dropped;
        std::string output;
        std::string word;
    };
    const std::vector<Case> cases{
        {"mysave.bin", "mysave.sav", "Pack"},
        {"copy.dat", "copy.bin", "Decode"},
        {"padded.dat", "padded.sav", "Pack"},
        {"Longer.SAV", "Longer.bin", "Decode"},
    };
    std::vector<std::string> dropped;
    std::vector<std::string> lines;
    std::vector<std::string> expected;
    for (const Case& c : cases) {
        dropped.push_back(c.dropped);
        lines.push_back((c.word == "Decode" ? "file has decoded to " : "file has packed to ") + c.output);
        expected.push_back(command_output(c.word, c.dropped));
    }
    RunResult result = drop(dropped);
    EXPECT_NE(in_order(result.out, lines), std::string::npos) << result.out;
    for (std::size_t i = 0; i < cases.size(); ++i)
        EXPECT_EQ(read_file(cases[i].output), expected[i]) << cases[i].dropped;
}

// A folder is an item like a file: the files directly in it that a person sees are
// converted, in the order of their names; what it holds besides stays as it was.
TEST_F(DroppedFilesTest, AFolderHasItsFilesConverted) {
    if (!runs_through_launcher()) GTEST_SKIP() << "files are dropped on the Windows program";
    std::filesystem::create_directories(path("saves/inner"));
    std::filesystem::create_directories(path("shelf/box"));
    std::filesystem::create_directory(path("empty"));
    std::filesystem::copy_file(NORVAK_SAMPLE_SAVE, path("saves/Save2.sav"));
    write_file("saves/letter.txt", "a letter");
    write_file("saves/.hidden", "not shown");
    write_file("saves/inner/deeper.txt", "in a folder of the folder");
    write_file("shelf/.hidden", "not shown");
    write_file("shelf/box/deeper.txt", "in a folder of the folder");
    const std::string nothing = ": 这个文件夹里没有可以转换的文件. / No file in this folder to convert.";
    struct Case {
        std::string name;
        std::vector<std::string> dropped;
        std::vector<std::string> lines;
        bool converts_saves;
    };
    const std::vector<Case> cases{
        {"a folder alone",
         {"saves"},
         {"file has decoded to saves\\Save2.bin", "file has packed to saves\\letter.sav"},
         true},
        {"a folder between two files",
         {"Save1.sav", "saves", "notes.txt"},
         {"file has decoded to Save1.bin", "file has decoded to saves\\Save2.bin",
          "file has packed to saves\\letter.sav", "file has packed to notes.sav"},
         true},
        {"an empty folder", {"empty"}, {"empty" + nothing}, false},
        {"a folder that shows no file",
         {"shelf", "notes.txt"},
         {"shelf" + nothing, "file has packed to notes.sav"},
         false},
    };
    const std::vector<std::string> saves{".hidden", "Save2.sav", "inner", "letter.txt"};
    const std::vector<std::string> converted{".hidden", "Save2.bin", "Save2.sav", "inner", "letter.sav", "letter.txt"};
    for (const Case& c : cases) {
        RunResult result = drop(c.dropped);
        std::vector<std::string> lines = c.lines;
        lines.push_back(kPauseLine.substr(0, kPauseLine.size() - 2));
        EXPECT_NE(in_order(result.out, lines), std::string::npos) << c.name << ":\n" << result.out;
        EXPECT_EQ(entries("saves"), c.converts_saves ? converted : saves) << c.name;
        EXPECT_EQ(entries("saves/inner"), std::vector<std::string>{"deeper.txt"}) << c.name;
        EXPECT_EQ(entries("shelf"), (std::vector<std::string>{".hidden", "box"})) << c.name;
        EXPECT_EQ(entries("empty"), std::vector<std::string>{}) << c.name;
        for (const char* made : {"Save1.bin", "notes.sav", "saves/Save2.bin", "saves/letter.sav"})
            std::filesystem::remove(path(made));
    }
}

// Every line of a drop says which file it is about, failures too: a damaged save, outputs
// whose names the folder refuses (too long for it), a file too large to pack. A name
// claimed for a failed output is given back.
TEST_F(DroppedFilesTest, EachFailureLineNamesItsFile) {
    if (!runs_through_launcher()) GTEST_SKIP() << "files are dropped on the Windows program";
    write_file("Broken.sav", "not a save at all");
    const std::string long_save = std::string(253, 's') + ".d";  // whole save; its .bin is too long
    const std::string long_plain(255, 'p');                      // its .sav is too long
    std::filesystem::copy_file(NORVAK_SAMPLE_SAVE, path(long_save));
    write_file(long_plain, "plain content");
    write_file("huge.dat", "");
    ASSERT_EQ(truncate(path("huge.dat").c_str(), off_t{1} << 31), 0) << "no sparse files here";
    RunResult result = drop({"Broken.sav", long_save, "notes.txt", long_plain, "huge.dat"});
    EXPECT_NE(
        in_order(result.out, {"Broken.sav: " + decode_failure("Broken.sav"), long_save + ": Can not open output file.",
                              "file has packed to notes.sav", long_plain + ": can not open output file.",
                              "huge.dat: can not encode a file of 2 GiB or more."}),
        std::string::npos)
        << result.out;
    EXPECT_EQ(entries(), (std::vector<std::string>{"Broken.sav", "Save1.sav", "huge.dat", "notes.sav", "notes.txt",
                                                   long_plain, long_save}));
}

// Ctrl+C while a dropped file is packed, which takes a while for a large one: its claimed
// name and the unfinished output go with the program.
TEST_F(DroppedFilesTest, CtrlCLeavesNothingBehind) {
    if (!runs_through_launcher()) GTEST_SKIP() << "the console's handler is Windows's";
    // A size of 0 and more after it: no save, so it is packed.
    write_file("big.txt", std::string(4, '\0') + to_string(test::text_like(16 << 20)));
    auto unfinished = [this] {
        for (const std::string& name : entries())
            if (name.starts_with(".big.sav.norvak-")) return true;
        return false;
    };
    bool interrupted = false;
    const RunResult result = run_at_console(
        {"big.txt"},
        [&](std::string_view output, int pid) {
            if (!interrupted && exists("big.sav") && unfinished()) interrupted = kill(pid, SIGINT) == 0;
            // Too late, or not stopped: the window is closed all the same.
            return std::string(output.find(kPressAnyKey) != std::string_view::npos ? "x" : "");
        },
        "C.UTF-8");
    EXPECT_TRUE(interrupted) << "the run was not seen at work:\n" << result.out;
    EXPECT_EQ(result.out.find("file has packed"), std::string::npos) << result.out;
    EXPECT_EQ(entries(), (std::vector<std::string>{"Save1.sav", "big.txt", "notes.txt"}));
}

// The same start from a script, a command window, or anything else than a console of its
// own: the missing-argument lines, nothing converted.
TEST_F(DroppedFilesTest, FromAScriptTheSameStartIsAsAlways) {
    std::filesystem::create_directory(path("saves"));
    for (const std::vector<std::string>& items : {std::vector<std::string>{"Save1.sav"}, {"saves"}}) {
        RunResult piped = run(items);
        EXPECT_EQ(piped.out, missing_arguments_lines()) << items[0];
        EXPECT_EQ(piped.err, "") << items[0];
    }
    if (runs_through_launcher()) {
        std::filesystem::copy_file(program_path(), path("norvak.exe"));
        RunResult typed = run_windows_at_console({"cmd", "/c", "norvak.exe", "Save1.sav"}, "work>", "exit\r");
        EXPECT_EQ(typed.exit_status, 0);
        EXPECT_EQ(typed.out.find(kPressAnyKey), std::string::npos) << typed.out;
        std::filesystem::remove(path("norvak.exe"));
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"Save1.sav", "notes.txt", "saves"}));
}

}  // namespace
}  // namespace norvak::cli_test
