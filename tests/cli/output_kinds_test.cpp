// Every kind of output ends with exactly the bytes and the metadata it must have, and no
// ".NAME.norvak-" file is left anywhere: streams the shell opened are written through at
// their position, a replaced file keeps its owner, group, mode, attributes and ACL, a
// folder moved or deep or on another file system takes the new file all the same, and an
// interrupted run leaves the old output.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "cli/output_fixture.h"

namespace norvak::cli_test {
namespace {

std::string read_at(int folder, const char* name) {
    std::string bytes;
    const int fd = openat(folder, name, O_RDONLY | O_CLOEXEC);
    char buffer[65536];
    for (ssize_t got; fd >= 0 && (got = read(fd, buffer, sizeof buffer)) > 0;) bytes.append(buffer, got);
    if (fd >= 0) close(fd);
    return bytes;
}

void write_at(int folder, const char* name, const std::string& bytes) {
    const int fd = openat(folder, name, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(write(fd, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    close(fd);
}

// A POSIX access ACL as the kernel stores it: version 2, then (tag, permissions, id).
std::string access_acl(std::initializer_list<std::array<std::uint32_t, 3>> entries) {
    std::string raw;
    auto put = [&raw](std::uint32_t value, int bytes) {
        for (int i = 0; i < bytes; ++i) raw.push_back(static_cast<char>(value >> (8 * i)));
    };
    put(2, 4);
    for (const auto& [tag, permissions, id] : entries) {
        put(tag, 2);
        put(permissions, 2);
        put(id, 4);
    }
    return raw;
}

std::optional<std::string> attribute(const std::string& file, const char* name) {
    std::string value(4096, '\0');
    const ssize_t size = getxattr(file.c_str(), name, value.data(), value.size());
    if (size < 0) return std::nullopt;
    value.resize(static_cast<std::size_t>(size));
    return value;
}

// Streams the shell opened: appended to, written at their position, never replaced.
TEST_F(OutputKindTest, StreamsTheShellOpenedAreWrittenThrough) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    struct Case {
        const char* line;
        std::string expected;  // in out.bin, which held "earlier\n"
    };
    const std::string earlier = "earlier\n";
    shell(R"("$N" Pack plain.bin packed.sav)");
    const std::string packed = read_file("packed.sav");
    const Case cases[] = {
        {R"("$N" Decode in.sav /dev/stdout >> out.bin)", earlier + plain_},
        {R"("$N" Encode plain.bin /dev/stdout >> out.bin)", earlier + literal_stream(plain_)},
        {R"("$N" Pack plain.bin /dev/stdout >> out.bin)", earlier + packed},
        {R"("$N" Decode in.sav /dev/stderr 2>> out.bin)", earlier + plain_},
        {R"("$N" Decode in.sav /dev/fd/3 3>> out.bin)", earlier + plain_},
        {R"("$N" Decode in.sav /proc/self/fd/3 3>> out.bin)", earlier + plain_},
        // Any spelling of the process's own descriptors: what the name leads to decides.
        {R"("$N" Decode in.sav //dev/fd/3 3>> out.bin)", earlier + plain_},
        {R"("$N" Decode in.sav /dev/fd/./3 3>> out.bin)", earlier + plain_},
        {R"("$N" Decode in.sav /dev//fd/3 3>> out.bin)", earlier + plain_},
        {R"("$N" Decode in.sav /proc/self/fd/../fd/3 3>> out.bin)", earlier + plain_},
        {R"(exec "$N" Decode in.sav /proc/$$/fd/3 3>> out.bin)", earlier + plain_},
        {R"(W=$(pwd); cd /dev/fd && exec "$N" Decode "$W/in.sav" 3 3>> "$W/out.bin")", earlier + plain_},
        {R"(ln -s /dev/fd/3 fd3 && "$N" Decode in.sav fd3 3>> out.bin; rm fd3)", earlier + plain_},
        // The very file standard error appends to, by its own name.
        {R"("$N" Decode in.sav out.bin 2>> out.bin)", earlier + plain_},
        {R"({ echo A; "$N" Decode in.sav out.bin; echo B; "$N" Encode plain.bin /dev/stdout; } > out.bin)",
         "A\n" + plain_ + "B\n" + literal_stream(plain_)},
    };
    for (const Case& c : cases) {
        write_file("out.bin", earlier);
        const RunResult result = shell(c.line);
        EXPECT_EQ(result.exit_status, 0) << c.line;
        EXPECT_TRUE(read_file("out.bin") == c.expected) << c.line;
    }
    // A stream open only for reading can not take the output: it is left as it was.
    write_file("out.bin", earlier);
    EXPECT_EQ(shell(R"("$N" Decode in.sav /dev/stdin < out.bin)").err, console_lines({"Can not open output file."}));
    EXPECT_EQ(read_file("out.bin"), earlier);
}

// Standard output gets the data alone: every failure line of every command goes to
// standard error (Encode out of memory: see the memory limit tests).
TEST_F(OutputKindTest, FailureLinesStayOutOfStandardOutput) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    struct Case {
        const char* line;
        const char* error;
    };
    const Case cases[] = {
        {R"("$N" Encode missing /dev/stdout)", "can not open input file."},
        {R"("$N" Pack missing /dev/stdout)", "can not open input file."},
        {R"("$N" Encode /proc/self/mem /dev/stdout)", "can not read input file."},
        {R"("$N" Encode plain.bin /dev/stdout > /dev/full)", "can not write output file."},
        {R"("$N" Decode missing /dev/stdout)", "Can not find input file."},
        {R"("$N" Encode huge /dev/stdout)", "can not encode a file of 2 GiB or more."},
        {R"("$N" Pack huge /dev/stdout)", "can not encode a file of 2 GiB or more."},
    };
    write_file("huge", "");
    ASSERT_EQ(truncate(path("huge").c_str(), off_t{1} << 31), 0) << "no sparse files here";
    for (const Case& c : cases) {
        // What was written before the failure stays written, as with any program's output.
        const RunResult result = shell(c.line);
        EXPECT_EQ(result.err, console_lines({c.error})) << c.line;
        EXPECT_EQ(result.out.find(c.error), std::string::npos) << c.line;
    }
}

// A replaced file keeps its attributes, its ACL and its mode with setuid and setgid,
// wherever the file system has them, whether or not it has unnamed files; an output new to
// the folder gets none of them. Where the ACL can not be set, the new file lets in nobody
// the old one kept out.
TEST_F(OutputKindTest, ReplacementKeepsAttributesAclAndSetIdBits) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    write_file("out.bin", "earlier content");
    const std::string out = path("out.bin").string();
    // Owner rw, user 65534 rw, user 1234 nothing, group r, mask rw, others r.
    const std::string acl = access_acl({{0x01, 6, 0xffffffff},
                                        {0x02, 6, 65534},
                                        {0x02, 0, 1234},
                                        {0x04, 4, 0xffffffff},
                                        {0x10, 6, 0xffffffff},
                                        {0x20, 4, 0xffffffff}});
    const bool has_acl = setxattr(out.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) == 0;
    const bool has_user = setxattr(out.c_str(), "user.note", "kept", 4, 0) == 0;
    const bool has_trusted = setxattr(out.c_str(), "trusted.note", "also", 4, 0) == 0;
    ASSERT_EQ(chmod(out.c_str(), 06764), 0);
    const std::optional<std::string> kept_acl = attribute(out, "system.posix_acl_access");  // the mode's bits in it
    struct stat before {};
    ASSERT_EQ(stat(out.c_str(), &before), 0);

    struct Case {
        const char* preload;  // a file system the program runs on, or "" for this one
        const char* command;
        bool acl_refused;
    };
    const Case cases[] = {
        {"", "Decode in.sav out.bin", false},
        {"", "Encode plain.bin out.bin", false},
        {NORVAK_NO_TMPFILE, "Decode in.sav out.bin", false},
        {NORVAK_NO_TMPFILE, "Encode plain.bin out.bin", false},
        // Last: the ACL is gone after it.
        {NORVAK_NO_ACL_COPY, "Decode in.sav out.bin", true},
    };
    for (const Case& c : cases) {
        if (c.acl_refused && !has_acl) continue;
        const std::string line = preloading(c.preload) + "\"$N\" " + c.command;
        EXPECT_EQ(shell(line).err, "") << line;
        EXPECT_TRUE(read_file("out.bin") == (c.command[0] == 'D' ? plain_ : literal_stream(plain_))) << line;
        struct stat after {};
        ASSERT_EQ(stat(out.c_str(), &after), 0);
        EXPECT_NE(after.st_ino, before.st_ino) << "replaced, not written in place";
        EXPECT_EQ(after.st_uid, before.st_uid);
        EXPECT_EQ(after.st_gid, before.st_gid);
        if (c.acl_refused) {
            // User 1234, whom the ACL kept out, would get the group's or everyone's bits.
            EXPECT_EQ(after.st_mode & 0777, 0700u) << line;
            EXPECT_EQ(attribute(out, "system.posix_acl_access"), std::nullopt) << line;
        } else {
            EXPECT_EQ(after.st_mode & 07777, 06764u) << line;
            if (has_acl) {
                EXPECT_EQ(attribute(out, "system.posix_acl_access"), kept_acl) << line;
            }
        }
        if (has_user) {
            EXPECT_EQ(attribute(out, "user.note"), "kept") << line;
        }
        if (has_trusted) {
            EXPECT_EQ(attribute(out, "trusted.note"), "also") << line;
        }
        before = after;
    }
    shell(R"("$N" Decode in.sav new.bin)");
    EXPECT_EQ(attribute(path("new.bin").string(), "user.note"), std::nullopt);
    if (!has_acl || !has_user)
        GTEST_SKIP() << "this file system takes no ACL or user.* attribute: only the mode was checked";
}

// A user who may write a save of someone else's (through its group) replaces it keeping
// the group: the owner can not be given away, but the group's members still write it.
TEST_F(OutputKindTest, OtherUsersGroupWritableFileKeepsItsGroup) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    if (const std::string why = open_to_other_users(); !why.empty()) GTEST_SKIP() << why;
    constexpr uid_t kOwner = 4243;
    constexpr uid_t kPlayer = 4244;
    constexpr gid_t kGroup = 4242;
    std::filesystem::create_directory(path("shared"));
    ASSERT_EQ(chown(path("shared").c_str(), 0, kGroup), 0);
    ASSERT_EQ(chmod(path("shared").c_str(), 0775), 0);
    write_file("shared/save.bin", "earlier content");
    ASSERT_EQ(chown(path("shared/save.bin").c_str(), kOwner, kGroup), 0);
    ASSERT_EQ(chmod(path("shared/save.bin").c_str(), 06775), 0);
    const std::string as_player = as_user(kPlayer, kPlayer, kGroup);
    auto expect_save = [&](uid_t owner, mode_t mode) {
        struct stat after {};
        ASSERT_EQ(stat(path("shared/save.bin").c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, owner);
        EXPECT_EQ(after.st_gid, kGroup);
        EXPECT_EQ(after.st_mode & 07777, mode);
        EXPECT_TRUE(read_file("shared/save.bin") == plain_);
    };

    const RunResult result = shell(as_player + R"("$N" Decode in.sav shared/save.bin)");
    EXPECT_EQ(result.out, console_lines({"file has decoded to shared/save.bin"}));
    // setuid would now run as the player: dropped. The group, kept, keeps setgid.
    expect_save(kPlayer, 02775);

    // The player's own save keeps both bits: they are set after the data, whose writing
    // clears them.
    ASSERT_EQ(chmod(path("shared/save.bin").c_str(), 06775), 0);
    EXPECT_EQ(shell(as_player + R"("$N" Decode in.sav shared/save.bin)").err, "");
    expect_save(kPlayer, 06775);
}

// A user who may write someone else's save but is not in its group (bob, through a named
// ACL entry or the others' bits) makes a file of his own group: that group never had the
// old group's rights and gets none, nor does the ACL's group entry; the named entries stay.
// The old owner may lose access, as with any editor that saves by rename.
TEST_F(OutputKindTest, ForeignGroupGainsNothing) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    if (const std::string why = open_to_other_users(); !why.empty()) GTEST_SKIP() << why;
    constexpr uid_t kAlice = 4243;
    constexpr gid_t kGold = 4242;
    constexpr uid_t kBob = 4244;
    constexpr gid_t kCrew = 4245;
    std::filesystem::create_directory(path("shared"));
    ASSERT_EQ(chmod(path("shared").c_str(), 0777), 0);
    const std::string save = path("shared/save.bin").string();
    const std::string as_bob = as_user(kBob, kCrew, kCrew);
    // Alice rw, bob rw by name, the gold group rw, nobody else.
    const std::string acl = access_acl(
        {{0x01, 6, 0xffffffff}, {0x02, 6, kBob}, {0x04, 6, 0xffffffff}, {0x10, 6, 0xffffffff}, {0x20, 0, 0xffffffff}});
    const std::string kept_acl = access_acl(
        {{0x01, 6, 0xffffffff}, {0x02, 6, kBob}, {0x04, 0, 0xffffffff}, {0x10, 0, 0xffffffff}, {0x20, 0, 0xffffffff}});
    struct Case {
        mode_t mode;
        bool with_acl;
        mode_t replaced_mode;
    };
    const Case cases[] = {
        {0660, true, 0600},
        {02666, false, 0606},
    };
    bool no_acl = false;
    for (const Case& c : cases) {
        std::filesystem::remove(save);
        write_file("shared/save.bin", "alice's save");
        ASSERT_EQ(chown(save.c_str(), kAlice, kGold), 0);
        ASSERT_EQ(chmod(save.c_str(), c.mode), 0);
        if (c.with_acl && setxattr(save.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) {
            no_acl = true;
            continue;
        }
        EXPECT_EQ(shell(as_bob + R"("$N" Decode in.sav shared/save.bin)").out,
                  console_lines({"file has decoded to shared/save.bin"}));
        struct stat after {};
        ASSERT_EQ(stat(save.c_str(), &after), 0);
        EXPECT_EQ(after.st_uid, kBob);
        EXPECT_EQ(after.st_gid, kCrew);
        EXPECT_EQ(after.st_mode & 07777, c.replaced_mode) << std::oct << c.mode;
        EXPECT_EQ(attribute(save, "system.posix_acl_access"), c.with_acl ? std::optional(kept_acl) : std::nullopt);
        EXPECT_TRUE(read_file("shared/save.bin") == plain_);
    }
    if (no_acl) GTEST_SKIP() << "this file system takes no ACL: only the mode was checked";
}

// A file without an ACL in a folder with a default ACL: the new file, made in that folder,
// is given the folder's entries; the replacement must not keep them.
TEST_F(OutputKindTest, FolderDefaultAclIsNotGained) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    std::filesystem::create_directory(path("inheriting"));
    // Everyone's the same as the mode, and user 1234 rw besides.
    const std::string inherited = access_acl(
        {{0x01, 7, 0xffffffff}, {0x02, 6, 1234}, {0x04, 5, 0xffffffff}, {0x10, 7, 0xffffffff}, {0x20, 5, 0xffffffff}});
    if (setxattr(path("inheriting").c_str(), "system.posix_acl_default", inherited.data(), inherited.size(), 0) != 0)
        GTEST_SKIP() << "this file system takes no default ACL";
    const std::string save = path("inheriting/save.bin").string();
    for (const char* preload : {"", NORVAK_NO_TMPFILE}) {
        write_file("inheriting/save.bin", "earlier content");
        removexattr(save.c_str(), "system.posix_acl_access");
        ASSERT_EQ(chmod(save.c_str(), 0640), 0);
        EXPECT_EQ(shell(preloading(preload) + R"("$N" Decode in.sav inheriting/save.bin)").err, "") << preload;
        EXPECT_EQ(attribute(save, "system.posix_acl_access"), std::nullopt) << preload;
        struct stat after {};
        ASSERT_EQ(stat(save.c_str(), &after), 0);
        EXPECT_EQ(after.st_mode & 07777, 0640u) << preload;
    }
}

// Encode and Pack open their output before they read a FIFO: the folder is renamed, or
// the run interrupted, while the output is open and the input still coming.
class MidRunTest : public OutputKindTest {
protected:
    // Starts `word` from a FIFO onto `output` and feeds it the first part of the plain
    // file: more than a pipe holds, so the program has opened its output by the time the
    // writes return. Returns the FIFO's write end.
    int start_feeding(const std::string& word, const std::string& output, Started& started) {
        mkfifo(path("fifo").c_str(), 0600);
        big_ = random_bytes(3 << 20, 25);
        started = start({word, "fifo", output});
        const int fd = open(path("fifo").c_str(), O_WRONLY | O_CLOEXEC);
        EXPECT_GE(fd, 0);
        feed(fd, 0, big_.size() / 2);
        return fd;
    }
    void feed(int fd, std::size_t from, std::size_t to) const {
        while (from < to) {
            const ssize_t put = write(fd, big_.data() + from, to - from);
            if (put <= 0) return;
            from += static_cast<std::size_t>(put);
        }
    }
    std::string big_;
};

TEST_F(MidRunTest, FolderRenamedMidRunTakesTheNewFile) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    signal(SIGPIPE, SIG_IGN);
    for (const std::string& word : {std::string("Encode"), std::string("Pack")}) {
        std::filesystem::create_directory(path("saves"));
        write_file("saves/out.sav", "earlier content");
        Started started;
        const int fd = start_feeding(word, "saves/out.sav", started);
        std::filesystem::rename(path("saves"), path("moved"));
        feed(fd, big_.size() / 2, big_.size());
        close(fd);
        const RunResult result = finish(started);
        EXPECT_EQ(result.out, console_lines({(word == "Encode" ? "file has encoded to " : "file has packed to ") +
                                             std::string("saves/out.sav")}));
        EXPECT_FALSE(exists("saves"));
        EXPECT_EQ(run({"Decode", "moved/out.sav", "back.bin"}).err, "");
        EXPECT_TRUE(read_file("back.bin") == big_) << word;
        std::filesystem::remove_all(path("moved"));
        std::filesystem::remove(path("fifo"));
    }
}

// A player's Ctrl+C, a closed terminal, a kill, the file size limit: the old output, and
// nothing else. On a file system without unnamed files the new file has a name while it
// is written, which the interruption must remove (all but kill -9, which nothing catches),
// even one that comes the moment the file is made, and even when a second one comes while
// the first removes it. One that comes as the finished file is named waits until it is in
// the output's place.
TEST_F(MidRunTest, InterruptedRunLeavesTheOldOutputAlone) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    signal(SIGPIPE, SIG_IGN);
    const rlimit no_core{0, 0};  // SIGXFSZ would dump one
    setrlimit(RLIMIT_CORE, &no_core);
    struct Case {
        int interrupt;
        const char* preload;
        // The moments the stand-ins interrupt the run at, each with the signal; none: the
        // test does, mid-run, with half the input read.
        std::vector<const char*> moments = {};
        bool replaced = false;  // the output is the new one when the run ends
    };
    const std::string twice = std::string(NORVAK_NO_TMPFILE) + " " + NORVAK_INTERRUPTING_CALLS;
    const Case cases[] = {
        {SIGINT, ""},
        {SIGTERM, ""},
        {SIGHUP, ""},
        {SIGXFSZ, ""},
        {SIGKILL, ""},
        {SIGINT, NORVAK_NO_TMPFILE},
        {SIGTERM, NORVAK_NO_TMPFILE},
        {SIGHUP, NORVAK_NO_TMPFILE},
        {SIGXFSZ, NORVAK_NO_TMPFILE},
        {SIGINT, NORVAK_NO_TMPFILE, {"NORVAK_INTERRUPT_AT_CREATE"}},
        {SIGHUP, NORVAK_NO_TMPFILE, {"NORVAK_INTERRUPT_AT_CREATE"}},
        // The first on one of Encode's threads, the second on another.
        {SIGINT, twice.c_str(), {"NORVAK_INTERRUPT_AT_WRITE", "NORVAK_INTERRUPT_AT_REMOVE"}},
        {SIGTERM, twice.c_str(), {"NORVAK_INTERRUPT_AT_WRITE", "NORVAK_INTERRUPT_AT_REMOVE"}},
        {SIGXFSZ, twice.c_str(), {"NORVAK_INTERRUPT_AT_WRITE", "NORVAK_INTERRUPT_AT_REMOVE"}},
        {SIGINT, NORVAK_INTERRUPTING_CALLS, {"NORVAK_INTERRUPT_AT_LINK"}, true},
    };
    for (const Case& c : cases) {
        std::string row = std::string(strsignal(c.interrupt)) +
                          (std::strstr(c.preload, NORVAK_NO_TMPFILE) ? " without unnamed files" : "");
        for (const char* moment : c.moments) row += std::string(" ") + moment;
        write_file("out.sav", "earlier content");
        RunResult result;
        if (!c.moments.empty()) {
            const ScopedVariable preload("LD_PRELOAD", c.preload);
            std::list<ScopedVariable> hooks;
            for (const char* moment : c.moments) hooks.emplace_back(moment, std::to_string(c.interrupt));
            result = run({"Encode", "plain.bin", "out.sav"});
        } else {
            Started started;
            int fd = -1;
            {
                const ScopedVariable preload("LD_PRELOAD", c.preload);
                fd = start_feeding("Encode", "out.sav", started);
            }
            if (*c.preload) {
                // Else the library was not in the way, and the row tests nothing new.
                const std::vector<std::string> named = debris();
                EXPECT_TRUE(named.size() == 1 && named[0].rfind(".out.sav.norvak-", 0) == 0) << row;
            }
            kill(started.pid, c.interrupt);
            close(fd);
            result = finish(started);
            std::filesystem::remove(path("fifo"));
        }
        EXPECT_EQ(result.exit_status, -1) << row;
        EXPECT_TRUE(read_file("out.sav") == (c.replaced ? literal_stream(plain_) : "earlier content")) << row;
        EXPECT_EQ(debris(), std::vector<std::string>{}) << row;
    }
}

// Folders deeper than PATH_MAX: an existing save there is replaced as a new one is made.
TEST_F(OutputKindTest, SaveDeeperThanPathMaxIsReplaced) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    const std::string step(200, 'd');
    constexpr int kDepth = 24;  // 24 x 201 bytes: well past 4096
    int folder = open(path(".").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    for (int i = 0; i < kDepth; ++i) {
        ASSERT_EQ(mkdirat(folder, step.c_str(), 0755), 0);
        const int deeper = openat(folder, step.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        close(folder);
        folder = deeper;
    }
    write_at(folder, "old.bin", "earlier content");
    // Started there directly: no shell goes that deep.
    const std::string program = program_path().string();
    const std::string input = path("in.sav").string();
    for (const char* output : {"old.bin", "new.bin"}) {
        const pid_t child = fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            const int null = open("/dev/null", O_RDWR);
            if (fchdir(folder) != 0 || dup2(null, 0) < 0 || dup2(null, 1) < 0) _exit(125);
            execl(program.c_str(), program.c_str(), "Decode", input.c_str(), output, static_cast<char*>(nullptr));
            _exit(127);
        }
        int status = 0;
        waitpid(child, &status, 0);
        EXPECT_EQ(status, 0) << output;
        EXPECT_TRUE(read_at(folder, output) == plain_) << output;
    }
    close(folder);
    EXPECT_EQ(debris(), std::vector<std::string>{});
    shell("rm -rf " + step);  // deeper than the usual removal reaches
}

// The new file is made beside the output, so an output on another file system than the
// current folder (/dev/shm, a memory file system, here) is replaced all the same.
TEST_F(OutputKindTest, OutputOnAnotherFileSystemIsReplaced) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    struct stat shm {};
    struct stat work {};
    if (stat("/dev/shm", &shm) != 0 || stat(path(".").c_str(), &work) != 0 || shm.st_dev == work.st_dev)
        GTEST_SKIP() << "no second file system at /dev/shm";
    std::string other = "/dev/shm/norvak-output-XXXXXX";
    ASSERT_NE(mkdtemp(other.data()), nullptr);
    const std::string save = other + "/save.bin";
    write_at(AT_FDCWD, save.c_str(), "earlier content");
    const RunResult replaced = run({"Decode", "in.sav", save});
    const RunResult made = run({"Encode", "plain.bin", other + "/new.sav"});
    EXPECT_EQ(replaced.out, console_lines({"file has decoded to " + save}));
    EXPECT_EQ(made.out, console_lines({"file has encoded to " + other + "/new.sav"}));
    EXPECT_TRUE(read_at(AT_FDCWD, save.c_str()) == plain_);
    std::vector<std::string> left;
    const int fd = open(other.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    find_debris(fd, "", left);
    close(fd);
    EXPECT_EQ(left, std::vector<std::string>{});
    std::filesystem::remove_all(other);
}

// Names at the folder entry's limit: the new file's own name is cut to fit, at a
// character boundary (a file system that checks names refuses half a character).
TEST_F(OutputKindTest, LongestNamesAreWritten) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    std::string chinese;
    for (int i = 0; i < 80; ++i) chinese += "\xe8\x88\xaa";  // 航: 240 bytes
    for (const std::string& name : {std::string(249, 'n'), std::string(255, 'm'), chinese}) {
        write_file(name, "earlier content");
        EXPECT_EQ(run({"Decode", "in.sav", name}).err, "") << name.size();
        EXPECT_TRUE(read_file(name) == plain_) << name.size();
    }
}

// Two runs onto one output at once, with different inputs: the output is one of the two
// results, whole.
TEST_F(OutputKindTest, TwoRunsAtOnceLeaveOneWholeResult) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    const std::string other = random_bytes(2 << 20, 26);
    write_file("other.bin", other);
    for (int attempt = 0; attempt < 3; ++attempt) {
        write_file("out.sav", "earlier content");
        Started first = start({"Encode", "plain.bin", "out.sav"});
        Started second = start({"Encode", "other.bin", "out.sav"});
        EXPECT_EQ(finish(first).out, console_lines({"file has encoded to out.sav"}));
        EXPECT_EQ(finish(second).out, console_lines({"file has encoded to out.sav"}));
        const std::string result = read_file("out.sav");
        EXPECT_TRUE(result == literal_stream(plain_) || result == literal_stream(other)) << result.size();
    }
}

// A flush to the disk that fails fails the run: the old output stays, and a new one is
// not made, since a power cut could otherwise leave a file whose data never reached it.
TEST_F(OutputKindTest, FailedFlushLeavesTheOldOutput) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    write_file("out.bin", "earlier content");
    const std::string preload = preloading(NORVAK_FAILING_FSYNC);
    for (const char* command : {"Decode in.sav", "Encode plain.bin", "Pack plain.bin"}) {
        for (const char* output : {"out.bin", "new.bin"}) {
            const RunResult result = shell(preload + "\"$N\" " + command + " " + output);
            EXPECT_EQ(result.out + result.err,
                      console_lines({command[0] == 'D' ? "Can not write output file." : "can not write output file."}))
                << command << " " << output;
        }
    }
    EXPECT_EQ(read_file("out.bin"), "earlier content");
    EXPECT_FALSE(exists("new.bin"));
}

// The data reaches the disk before the new file is given the output's name, and the name
// after it, in the folder: on every file system, with or without unnamed files (which a
// kernel older than them refuses with EISDIR or EINVAL), where the output's folder is not
// the current one.
TEST_F(OutputKindTest, DataIsFlushedBeforeItsNameAndTheNameAfter) {
    NORVAK_SKIP_UNDER_LAUNCHER();
    struct Way {
        const char* tmpfile_error;  // the error O_TMPFILE fails with; none: it works
        std::vector<std::string> replacing;
        std::vector<std::string> making;
    };
    const std::vector<std::string> named = {"fsync file", "rename", "fsync folder"};
    const Way ways[] = {
        {nullptr, {"fsync file", "link", "rename", "fsync folder"}, {"fsync file", "link", "fsync folder"}},
        {"EOPNOTSUPP", named, named},
        {"EISDIR", named, named},
        {"EINVAL", named, named},
    };
    std::filesystem::create_directory(path("saves"));
    const std::string log = path("calls.log").string();
    for (const Way& way : ways) {
        const std::string preload = way.tmpfile_error ? std::string(NORVAK_NO_TMPFILE) + " " + NORVAK_RECORDED_CALLS
                                                      : std::string(NORVAK_RECORDED_CALLS);
        const ScopedVariable preloaded("LD_PRELOAD", preload);
        const ScopedVariable error("NORVAK_TMPFILE_ERROR", way.tmpfile_error ? way.tmpfile_error : "");
        const ScopedVariable recorded("NORVAK_CALL_LOG", log);
        for (const char* word : {"Decode", "Encode", "Pack"}) {
            const std::string input = word == std::string("Decode") ? "in.sav" : "plain.bin";
            for (const bool replacing : {true, false}) {
                const std::string row = std::string(way.tmpfile_error ? way.tmpfile_error : "unnamed") + ", " + word +
                                        (replacing ? ", replacing" : ", making");
                std::filesystem::remove(path("saves/out.sav"));
                if (replacing) write_file("saves/out.sav", "earlier content");
                std::filesystem::remove(log);
                const RunResult result = run({word, input, "saves/out.sav"});
                EXPECT_EQ(result.out + result.err, console_lines({std::string("file has ") +
                                                                  (word[0] == 'D'   ? "decoded"
                                                                   : word[0] == 'E' ? "encoded"
                                                                                    : "packed") +
                                                                  " to saves/out.sav"}))
                    << row;
                std::vector<std::string> calls;
                std::istringstream lines(read_file("calls.log"));
                for (std::string line; std::getline(lines, line);) calls.push_back(line);
                EXPECT_EQ(calls, replacing ? way.replacing : way.making) << row;
                EXPECT_EQ(entries(), (std::vector<std::string>{"calls.log", "in.sav", "plain.bin", "saves"})) << row;
            }
        }
    }
}

// An empty output name is refused before anything is written.
TEST_F(OutputKindTest, EmptyOutputNameIsRefused) {
    for (const char* word : {"Decode", "Encode"}) {
        const RunResult result = run({word, word == std::string("Decode") ? "in.sav" : "plain.bin", ""});
        EXPECT_EQ(
            result.out + result.err,
            console_lines({word == std::string("Decode") ? "Can not open output file." : "can not open output file."}));
    }
    EXPECT_EQ(entries(), (std::vector<std::string>{"in.sav", "plain.bin"}));
}

}  // namespace
}  // namespace norvak::cli_test
