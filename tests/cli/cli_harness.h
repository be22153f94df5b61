// Runs the built program as a user would: its own empty working directory, standard input
// from /dev/null, standard output and standard error captured, exit status returned.
//
// Environment: NORVAK_EXE (the program, absolute path), NORVAK_LAUNCHER (optional, a
// program to start it through, such as wine), NORVAK_EOL ("lf" or "crlf", the line end
// the program's text streams produce).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <functional>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace norvak::cli_test {

struct RunResult {
    int exit_status = -1;  // -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Limits set in the child just before it starts the program.
struct Limits {
    std::optional<std::uint64_t> address_space;  // RLIMIT_AS, bytes
    std::optional<std::uint64_t> file_size;      // RLIMIT_FSIZE, bytes (SIGXFSZ ignored)
};

// How the program's standard input and output are connected instead of /dev/null and a
// file.
struct Streams {
    std::optional<std::string> input;  // fed through a pipe, which is then closed
    bool output_to_pipe = false;       // standard output a pipe, read to its end
    // The input pipe stays open until the program ends, as a script's often does. A program
    // still waiting on it after a few minutes is killed (its exit status then -1).
    bool input_stays_open = false;
};

// What a test does at a console while the program runs (CliTest::run_at_console).
using ConsoleHand = std::function<std::string(std::string_view output, int pid)>;

// A run started and not yet waited for.
struct Started {
    int pid = -1;
    std::filesystem::path out;
    std::filesystem::path err;
};

// The program's console encoding, made independently of it.
std::string gbk(std::string_view utf8);

// `lines`, each followed by the expected line end.
std::string console_lines(std::initializer_list<std::string_view> lines);

// The two lines printed for missing arguments.
std::string missing_arguments_lines();

// True when the program runs through a launcher: then /proc, rlimits and device files of
// this system do not reach it the same way.
bool runs_through_launcher();

// For tests of this system's own devices, limits and /proc, which a launched program
// (a Windows program under Wine) does not see the same way.
#define NORVAK_SKIP_UNDER_LAUNCHER()                                            \
    do {                                                                        \
        if (::norvak::cli_test::runs_through_launcher())                        \
            GTEST_SKIP() << "needs the program to run directly on this system"; \
    } while (false)

class CliTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Runs the program with `args` in the work directory.
    RunResult run(const std::vector<std::string>& args, const Limits& limits = {}) const;
    // Runs `program` (a copy of the program, say) the same way.
    RunResult run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const Limits& limits = {}) const;

    // Runs the program with its standard streams connected as `streams` says.
    RunResult run_with(const std::vector<std::string>& args, const Streams& streams) const;
    // Starts the program without waiting for it, so a test can run several at once or
    // stop one; each start captures its own output.
    Started start(const std::vector<std::string>& args, const Limits& limits = {}) const;
    // Starts `program` (through the launcher too) the same way.
    Started start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                          const Limits& limits = {}) const;
    // Runs the program at a console, a pseudo-terminal that is its standard input, output
    // and error (all of it in `out`), in raw mode so that what is typed arrives as typed.
    // Once the output holds `prompt`, types `typed`. A program still running after a few
    // minutes is killed (its exit status then -1).
    // `locale`, when given, is the console's LANG and LC_ALL.
    RunResult run_at_console(const std::vector<std::string>& args, std::string_view prompt, std::string_view typed,
                             const std::string& locale = {}) const;
    // The same, with a hand at the console: each time the console is looked at (a few times
    // a second, and as output comes) it is given the output so far and the program's process
    // (to signal it) and returns what to type then, if anything.
    RunResult run_at_console(const std::vector<std::string>& args, const ConsoleHand& hand,
                             const std::string& locale = {}) const;
    // The same for `command`, a Windows program and its arguments ("cmd", "/c", ...) started
    // through the launcher in the work directory, as a person types it in a command window.
    RunResult run_windows_at_console(const std::vector<std::string>& command, std::string_view prompt,
                                     std::string_view typed, const std::string& locale = {}) const;
    RunResult finish(const Started& started) const;

    // Files in the work directory, by name.
    std::filesystem::path path(std::string_view name) const { return work_ / name; }
    void write_file(std::string_view name, std::string_view bytes) const;
    void write_file(std::string_view name, const std::vector<std::uint8_t>& bytes) const;
    std::string read_file(std::string_view name) const;
    bool exists(std::string_view name) const;
    // The names in a folder of the work directory, sorted.
    std::vector<std::string> entries(std::string_view folder = ".") const;

private:
    RunResult console_run(std::vector<std::string> command, const ConsoleHand& hand, const std::string& locale) const;

    std::filesystem::path root_;  // captures live here, next to the work directory
    std::filesystem::path work_;
    mutable int starts_ = 0;
};

// The program's path from NORVAK_EXE.
std::filesystem::path program_path();

std::string to_string(const std::vector<std::uint8_t>& bytes);
std::string random_bytes(std::size_t size, std::uint32_t seed);

}  // namespace norvak::cli_test
