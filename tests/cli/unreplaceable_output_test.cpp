// An output the system will not let a new file replace (an append-only or immutable folder
// or file, a file mounted over another, someone else's file in a sticky folder) is refused
// before any work, as an output that cannot be opened: nothing is written and nothing is
// left, not even in a folder that would keep a leftover for ever.
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "cli/output_fixture.h"

namespace norvak::cli_test {
namespace {

struct Command {
    const char* word;
    const char* input;
    bool reports_on_err;
    const char* refusal;
    const char* success;
};

const Command kCommands[] = {
    {"Decode", "in.sav", true, "Can not open output file.", "file has decoded to "},
    {"Encode", "plain.bin", false, "can not open output file.", "file has encoded to "},
    {"Pack", "plain.bin", false, "can not open output file.", "file has packed to "},
};

// What the command prints: its refusal on its own stream, or its success line.
RunResult outcome(const Command& command, bool refused, const std::string& output) {
    RunResult expected;
    if (!refused) {
        expected.out = console_lines({command.success + output});
    } else {
        (command.reports_on_err ? expected.err : expected.out) = console_lines({command.refusal});
    }
    return expected;
}

// chattr +a / +i: sets or clears FS_APPEND_FL or FS_IMMUTABLE_FL; false where the file
// system or the user's rights do not allow it.
bool set_inode_flag(const std::filesystem::path& file, int flag, bool on) {
    const int fd = open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | flag : flags & ~flag;
    done = done && ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    close(fd);
    return done;
}

class UnreplaceableOutputTest : public OutputKindTest {
protected:
    void TearDown() override {
        // Cleared first, or nothing below could be removed.
        for (const std::filesystem::path& file : flagged_) {
            set_inode_flag(file, FS_APPEND_FL, false);
            set_inode_flag(file, FS_IMMUTABLE_FL, false);
        }
        for (const std::filesystem::path& point : mounted_) umount2(point.c_str(), MNT_DETACH);
        OutputKindTest::TearDown();
    }

    // A folder "flags/" whose file system takes the append-only and immutable flags: the
    // work folder's own, else a memory file system mounted there (Linux 6.0 and later).
    // Empty, with the reason, where neither can be had.
    std::string flaggable_folder() {
        std::filesystem::create_directory(path("flags"));
        if (set_inode_flag(path("flags"), FS_APPEND_FL, true)) {
            set_inode_flag(path("flags"), FS_APPEND_FL, false);
            return {};
        }
        if (mount("tmpfs", path("flags").c_str(), "tmpfs", 0, "size=4m") != 0)
            return "the work folder's file system takes no append-only flag, and no file system can be mounted here "
                   "(needs root)";
        mounted_.push_back(path("flags"));
        if (set_inode_flag(path("flags"), FS_APPEND_FL, true)) {
            set_inode_flag(path("flags"), FS_APPEND_FL, false);
            return {};
        }
        return "neither the work folder's file system nor a memory file system takes the append-only flag "
               "(chattr +a needs root, and ext4, XFS, Btrfs or Linux 6.0's tmpfs)";
    }

    bool flag(const std::string& name, int flag) {
        flagged_.push_back(path(name));
        return set_inode_flag(path(name), flag, true);
    }

    // Runs `command` onto `output` and checks the one line it prints.
    void expect_run(const Command& command, const std::string& output, const RunResult& expected,
                    const char* preload = "") const {
        const std::string line =
            preloading(preload) + "\"$N\" " + command.word + " " + command.input + " " + quoted(output);
        const RunResult result = shell(line);
        EXPECT_EQ(result.out, expected.out) << line;
        EXPECT_EQ(result.err, expected.err) << line;
    }

    std::vector<std::filesystem::path> flagged_;
    std::vector<std::filesystem::path> mounted_;
};

// An append-only folder takes new names but gives none up: a file in it cannot be replaced,
// and a named new file could never be removed again. A new output takes its name at once,
// where the file system has unnamed files.
TEST_F(UnreplaceableOutputTest, AppendOnlyOrImmutableFolderOrFile) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    const std::string why = flaggable_folder();
    if (!why.empty()) GTEST_SKIP() << why;
    struct Case {
        const char* flagged;  // in flags/
        int flag;
        const char* output;  // in flags/, where "old.sav" exists
        bool refused;
        const char* preload = "";
    };
    const Case cases[] = {
        {".", FS_APPEND_FL, "old.sav", true},
        {".", FS_IMMUTABLE_FL, "old.sav", true},
        {".", FS_IMMUTABLE_FL, "new.sav", true},
        {"old.sav", FS_APPEND_FL, "old.sav", true},
        {"old.sav", FS_IMMUTABLE_FL, "old.sav", true},
        {".", FS_APPEND_FL, "new.sav", false},
        {".", FS_APPEND_FL, "new.sav", true, NORVAK_NO_TMPFILE},
    };
    const std::string old = "old save, byte for byte";
    for (const Case& c : cases) {
        for (const Command& command : kCommands) {
            const std::string row = std::string(c.flagged) + (c.flag == FS_APPEND_FL ? " +a, " : " +i, ") + c.output +
                                    (*c.preload ? " without unnamed files" : "") + ", " + command.word;
            write_file("flags/old.sav", old);
            ASSERT_TRUE(flag(std::string("flags/") + c.flagged, c.flag)) << row;
            const std::string output = std::string("flags/") + c.output;
            expect_run(command, output, outcome(command, c.refused, output), c.preload);
            EXPECT_EQ(debris(), std::vector<std::string>{}) << row;
            set_inode_flag(path(std::string("flags/") + c.flagged), c.flag, false);
            EXPECT_EQ(read_file("flags/old.sav"), old) << row;
            const std::vector<std::string> expected = c.refused || std::string(c.output) == "old.sav"
                                                          ? std::vector<std::string>{"old.sav"}
                                                          : std::vector<std::string>{"new.sav", "old.sav"};
            EXPECT_EQ(entries("flags"), expected) << row;
            std::filesystem::remove(path("flags/new.sav"));
        }
    }
}

// A file mounted over the output (a bind mount) cannot be renamed over: both files stay as
// they were.
TEST_F(UnreplaceableOutputTest, MountedOverOutput) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    write_file("out.sav", "the file under the mount");
    write_file("mounted.sav", "the file mounted there");
    if (geteuid() != 0 || mount(path("mounted.sav").c_str(), path("out.sav").c_str(), nullptr, MS_BIND, nullptr) != 0)
        GTEST_SKIP() << "no bind mount can be made here (needs root and mount rights)";
    mounted_.push_back(path("out.sav"));
    for (const Command& command : kCommands) {
        expect_run(command, "out.sav", outcome(command, true, "out.sav"));
        EXPECT_EQ(read_file("out.sav"), "the file mounted there") << command.word;
    }
    umount2(path("out.sav").c_str(), MNT_DETACH);
    mounted_.clear();
    EXPECT_EQ(read_file("out.sav"), "the file under the mount");
}

// In a sticky folder (as /tmp) only the folder's owner and the file's may replace a file,
// however writable it is.
TEST_F(UnreplaceableOutputTest, OtherUsersFileInAStickyFolder) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    if (const std::string why = open_to_other_users(); !why.empty()) GTEST_SKIP() << why;
    constexpr uid_t kOwner = 4243;
    constexpr uid_t kPlayer = 4244;
    struct Case {
        uid_t folder_owner;
        uid_t file_owner;
        bool refused;
    };
    const Case cases[] = {
        {0, kOwner, true},
        {kPlayer, kOwner, false},
        {0, kPlayer, false},
    };
    const std::string as_player = as_user(kPlayer, kPlayer, kPlayer);
    const std::string old = "old save, byte for byte";
    for (const Case& c : cases) {
        for (const Command& command : kCommands) {
            const std::string row = "folder of " + std::to_string(c.folder_owner) + ", file of " +
                                    std::to_string(c.file_owner) + ", " + command.word;
            std::filesystem::create_directory(path("shared"));
            ASSERT_EQ(chown(path("shared").c_str(), c.folder_owner, 0), 0);
            ASSERT_EQ(chmod(path("shared").c_str(), 01777), 0);
            write_file("shared/save.sav", old);
            ASSERT_EQ(chown(path("shared/save.sav").c_str(), c.file_owner, 0), 0);
            ASSERT_EQ(chmod(path("shared/save.sav").c_str(), 0666), 0);
            const std::string line = as_player + "\"$N\" " + command.word + " " + command.input + " shared/save.sav";
            const RunResult result = shell(line);
            const RunResult expected = outcome(command, c.refused, "shared/save.sav");
            EXPECT_EQ(result.out, expected.out) << row;
            EXPECT_EQ(result.err, expected.err) << row;
            EXPECT_EQ(read_file("shared/save.sav") == old, c.refused) << row;
            EXPECT_EQ(entries("shared"), std::vector<std::string>{"save.sav"}) << row;
            std::filesystem::remove_all(path("shared"));
        }
    }
}

}  // namespace
}  // namespace norvak::cli_test
