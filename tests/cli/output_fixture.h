// What the tests of outputs share: shell lines run in the work folder, stand-ins preloaded
// into the program, and a check that no ".NAME.norvak-" file is left anywhere.
#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "cli/cli_harness.h"
#include "cli/test_streams.h"

namespace norvak::cli_test {

// Shell-quoted, for the scripts the tests run.
inline std::string quoted(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

// The names of the program's new files anywhere below the folder open as `folder`,
// however deep (names, never whole paths).
inline void find_debris(int folder, const std::string& where, std::vector<std::string>& found) {
    DIR* listing = fdopendir(dup(folder));
    if (listing == nullptr) return;
    while (dirent* entry = readdir(listing)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (name.find(".norvak-") != std::string::npos) found.push_back(where + name);
        const int sub = openat(folder, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (sub >= 0) {
            find_debris(sub, where + name + "/", found);
            close(sub);
        }
    }
    closedir(listing);
}

// The shell's prefix that preloads `library` into the program alone; nothing for "".
inline std::string preloading(const char* library) {
    return *library ? "LD_PRELOAD=" + quoted(library) + " " : std::string();
}

// Sets an environment variable (unless `value` is empty) for the programs started while
// it lives.
class ScopedVariable {
public:
    ScopedVariable(const char* name, const std::string& value) : name_(name) {
        if (const char* earlier = getenv(name)) earlier_ = earlier;
        if (!value.empty()) setenv(name, value.c_str(), 1);
    }
    ~ScopedVariable() {
        if (earlier_) {
            setenv(name_, earlier_->c_str(), 1);
        } else {
            unsetenv(name_);
        }
    }
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    const char* name_;
    std::optional<std::string> earlier_;
};

class OutputKindTest : public CliTest {
protected:
    void SetUp() override {
        CliTest::SetUp();
        plain_ = random_bytes(300000, 24);
        write_file("in.sav", literal_stream(plain_));
        write_file("plain.bin", plain_);
    }
    void TearDown() override {
        EXPECT_EQ(debris(), std::vector<std::string>{});
        CliTest::TearDown();
    }

    // Runs a shell line in the work folder, "$N" being the program.
    RunResult shell(const std::string& line) const {
        return run_program("/bin/sh", {"-c", "N=" + quoted(program_path().string()) + "; " + line});
    }

    // Lets other users reach the work folder, for tests that run the program as them (as
    // root, through setpriv): the reason where that cannot be, else nothing.
    std::string open_to_other_users() const {
        if (geteuid() != 0) return "needs root to act as other users";
        if (access("/usr/bin/setpriv", X_OK) != 0) return "no setpriv";
        // The tests' own folder is private.
        if (chmod(path(".").parent_path().parent_path().c_str(), 0755) != 0) return "the tests' folder stays private";
        return {};
    }

    // The shell's prefix that runs a command as `user` of `group`, a member of `member_of`
    // alone besides.
    static std::string as_user(uid_t user, gid_t group, gid_t member_of) {
        return "setpriv --reuid=" + std::to_string(user) + " --regid=" + std::to_string(group) +
               " --groups=" + std::to_string(member_of) + " ";
    }

    std::vector<std::string> debris() const {
        std::vector<std::string> found;
        const int work = open(path(".").c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (work >= 0) {
            find_debris(work, "", found);
            close(work);
        }
        return found;
    }

    std::string plain_;
};

}  // namespace norvak::cli_test
