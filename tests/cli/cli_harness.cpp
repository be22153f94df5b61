// How the harness runs the program: fork and exec in its work folder, through the launcher when
// one is set, under limits, on pipes, or at a pseudo-terminal for a console.
#include "cli/cli_harness.h"

#include <fcntl.h>
#include <iconv.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "support/contents.h"

namespace norvak::cli_test {
namespace {

// Treats a variable that is set but empty the same as one that is unset, so NORVAK_LAUNCHER=""
// means no launcher and NORVAK_EOL="" means the fallback.
std::string env_or(const char* name, const char* fallback) {
    const char* value = std::getenv(name);
    return value && *value ? value : fallback;
}

// Reads the whole file in binary mode, so CRLF line ends and GBK bytes reach the test exactly as
// the program wrote them.
std::string slurp(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// Runs only in the forked child. Soft and hard limits are both set, so the program cannot raise
// them again. A failure exits with 126, which is distinct from 125 for the other set-up failures
// and 127 for a failed exec.
void set_limit(int resource, std::uint64_t bytes) {
    rlimit limit{static_cast<rlim_t>(bytes), static_cast<rlim_t>(bytes)};
    if (setrlimit(resource, &limit) != 0) _exit(126);
}

}  // namespace

// Made absolute because spawn and console_run change into the work folder before exec, where a
// relative NORVAK_EXE would no longer resolve.
std::filesystem::path program_path() {
    std::string exe = env_or("NORVAK_EXE", "");
    if (exe.empty()) throw std::runtime_error("set NORVAK_EXE to the program to test");
    return std::filesystem::absolute(exe);
}

bool runs_through_launcher() { return !env_or("NORVAK_LAUNCHER", "").empty(); }

// The buffer of twice the input plus 16 is ample: ASCII stays one byte and a Chinese character
// shrinks from three UTF-8 bytes to two GBK bytes ("错误" is 6 bytes in, 4 out). A nonzero in_left
// means the text stopped part way, and that is treated as a failure too.
std::string gbk(std::string_view utf8) {
    iconv_t cd = iconv_open("GBK", "UTF-8");
    if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv has no GBK");
    std::string in(utf8);
    std::string out(in.size() * 2 + 16, '\0');
    char* in_ptr = in.data();
    std::size_t in_left = in.size();
    char* out_ptr = out.data();
    std::size_t out_left = out.size();
    std::size_t converted = iconv(cd, &in_ptr, &in_left, &out_ptr, &out_left);
    iconv_close(cd);
    if (converted == static_cast<std::size_t>(-1) || in_left != 0) throw std::runtime_error("not convertible to GBK");
    out.resize(out.size() - out_left);
    return out;
}

// Only the exact value "crlf" selects "\r\n"; any other value, and an unset variable, give "\n".
// For example, {"a", "b"} under crlf gives "a\r\nb\r\n".
std::string console_lines(std::initializer_list<std::string_view> lines) {
    const std::string eol = env_or("NORVAK_EOL", "lf") == "crlf" ? "\r\n" : "\n";
    std::string text;
    for (std::string_view line : lines) text.append(line).append(eol);
    return text;
}

std::string missing_arguments_lines() {
    return console_lines({gbk("错误: 缺少程序运行所需的参数."), gbk("请使用 norvak --help 查看程序用法.")});
}

// mkdtemp fills in the XXXXXX in place, giving each test its own root. The program works in the
// "work" subfolder, so the capture files kept in root never show up in entries().
void CliTest::SetUp() {
    std::string pattern = (std::filesystem::temp_directory_path() / "norvak-cli-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    root_ = pattern;
    work_ = root_ / "work";
    std::filesystem::create_directory(work_);
}

// Uses the error_code overload, so a failed clean-up never throws out of TearDown.
void CliTest::TearDown() {
    std::error_code ignored;
    std::filesystem::remove_all(root_, ignored);
}

RunResult CliTest::run(const std::vector<std::string>& args, const Limits& limits) const {
    return run_program(program_path(), args, limits);
}

namespace {

// With a launcher set, execvp starts the launcher and passes it the program's path as its first
// argument.
std::vector<std::string> command_of(const std::filesystem::path& program, const std::vector<std::string>& args) {
    std::vector<std::string> command;
    const std::string launcher = env_or("NORVAK_LAUNCHER", "");
    if (!launcher.empty()) command.push_back(launcher);
    command.push_back(program.string());
    command.insert(command.end(), args.begin(), args.end());
    return command;
}

// Starts `command` in `work` with the given standard streams (descriptors of the caller's,
// closed in the child after they are moved into place) and limits.
pid_t spawn(std::vector<std::string> command, const std::filesystem::path& work, int in, int out, int err,
            const Limits& limits) {
    // The pointers point into `command`, which spawn owns by value, so they stay valid up to
    // execvp.
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    pid_t child = fork();
    if (child < 0) throw std::runtime_error("fork failed");
    if (child == 0) {
        // An open that failed in the caller arrives here as -1. The child exits with 125 rather
        // than running the program with a missing stream.
        if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(125);
        // Closes every descriptor from 3 to 1023, including the originals of in, out and err now
        // copied to 0 to 2. The program then inherits only the three standard streams.
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (chdir(work.c_str()) != 0) _exit(125);
        // run_with and console_run set SIGPIPE to ignored in the test process, and an ignored
        // disposition survives exec, so the default is restored here.
        signal(SIGPIPE, SIG_DFL);
        if (limits.address_space) set_limit(RLIMIT_AS, *limits.address_space);
        if (limits.file_size) {
            signal(SIGXFSZ, SIG_IGN);  // a write past the limit then fails with EFBIG
            set_limit(RLIMIT_FSIZE, *limits.file_size);
        }
        execvp(argv[0], argv.data());
        _exit(127);
    }
    return child;
}

// Retries when interrupted by a signal. A child that a signal ended gives -1.
int wait_for(pid_t child) {
    int status = 0;
    while (waitpid(child, &status, 0) < 0) {
        if (errno != EINTR) throw std::runtime_error("waitpid failed");
    }
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// How long a run that waits on its input or its console may take before it counts as hung:
// a guard against a test that never ends, not a measure of speed.
constexpr std::chrono::minutes kHungAfter{5};

// Waits for `child` until `deadline`, then kills it; -1 when it did not exit normally.
int wait_until(pid_t child, std::chrono::steady_clock::time_point deadline) {
    // waitpid has no timeout, so the child is polled every 20 ms until it exits or the deadline
    // passes.
    for (;;) {
        int status = 0;
        pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (done < 0 && errno != EINTR) throw std::runtime_error("waitpid failed");
        if (std::chrono::steady_clock::now() >= deadline) {
            // Reaps the child after killing it, so no zombie is left behind.
            kill(child, SIGKILL);
            wait_for(child);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

int open_capture(const std::filesystem::path& file) {
    // O_TRUNC empties a capture file that an earlier run used under the same name.
    return open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
}

}  // namespace

Started CliTest::start(const std::vector<std::string>& args, const Limits& limits) const {
    return start_program(program_path(), args, limits);
}

Started CliTest::start_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const Limits& limits) const {
    // Each start gets its own numbered capture files (stdout-1, stdout-2, ...), so programs
    // running at once never write into the same file.
    const std::string tag = std::to_string(++starts_);
    Started started{-1, root_ / ("stdout-" + tag), root_ / ("stderr-" + tag)};
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = open_capture(started.out);
    int err = open_capture(started.err);
    started.pid = spawn(command_of(program, args), work_, in, out, err, limits);
    // The child holds its own copies, so the parent's are closed here; a descriptor that failed to
    // open is skipped.
    for (int fd : {in, out, err})
        if (fd >= 0) close(fd);
    return started;
}

RunResult CliTest::finish(const Started& started) const {
    RunResult result;
    // The captures are read only after the wait, once the program can no longer write to them.
    result.exit_status = wait_for(started.pid);
    result.out = slurp(started.out);
    result.err = slurp(started.err);
    return result;
}

RunResult CliTest::run_program(const std::filesystem::path& program, const std::vector<std::string>& args,
                               const Limits& limits) const {
    // Uses fixed file names that each run truncates, so run_program cannot overlap another run of
    // the same fixture; start does not share this limit.
    const std::filesystem::path out_file = root_ / "stdout";
    const std::filesystem::path err_file = root_ / "stderr";
    int in = open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = open_capture(out_file);
    int err = open_capture(err_file);
    pid_t child = spawn(command_of(program, args), work_, in, out, err, limits);
    for (int fd : {in, out, err})
        if (fd >= 0) close(fd);
    RunResult result;
    result.exit_status = wait_for(child);
    result.out = slurp(out_file);
    result.err = slurp(err_file);
    return result;
}

RunResult CliTest::run_with(const std::vector<std::string>& args, const Streams& streams) const {
    signal(SIGPIPE, SIG_IGN);  // the program may stop reading before the input ends
    int input_pipe[2] = {-1, -1};
    int output_pipe[2] = {-1, -1};
    if (streams.input && pipe2(input_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    if (streams.output_to_pipe && pipe2(output_pipe, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
    const std::filesystem::path out_file = root_ / "stdout";
    const std::filesystem::path err_file = root_ / "stderr";
    int in = streams.input ? input_pipe[0] : open("/dev/null", O_RDONLY | O_CLOEXEC);
    int out = streams.output_to_pipe ? output_pipe[1] : open_capture(out_file);
    int err = open_capture(err_file);
    pid_t child = spawn(command_of(program_path(), args), work_, in, out, err, {});
    // The parent must drop its copies of the child's pipe ends, or the read below would never see
    // end of file while the parent itself still held a writer.
    for (int fd : {in, out, err}) close(fd);

    std::thread feeder;
    if (streams.input) {
        // Feeding from a thread lets the parent drain the output pipe at the same time. Otherwise
        // the program and the harness could each block on a full pipe.
        feeder = std::thread([fd = input_pipe[1], &bytes = *streams.input, &streams] {
            for (std::size_t done = 0; done < bytes.size();) {
                ssize_t put = write(fd, bytes.data() + done, bytes.size() - done);
                // Stops once the program has closed its input: with SIGPIPE ignored, the write
                // fails instead of killing the harness.
                if (put <= 0) break;
                done += static_cast<std::size_t>(put);
            }
            if (!streams.input_stays_open) close(fd);
        });
    }
    RunResult result;
    if (streams.output_to_pipe) {
        char buffer[65536];
        for (;;) {
            // Reads until every writer has closed, which is normally when the program exits.
            ssize_t got = read(output_pipe[0], buffer, sizeof buffer);
            if (got <= 0) break;
            result.out.append(buffer, static_cast<std::size_t>(got));
        }
        close(output_pipe[0]);
    }
    // The feeder may still be blocked writing into a pipe the program never reads, so the child is
    // waited for (or killed) before the join. The reverse order could hang forever.
    if (streams.input_stays_open) {
        // A hung program is killed first: the pipe then has no reader, and the feeder ends.
        result.exit_status = wait_until(child, std::chrono::steady_clock::now() + kHungAfter);
        if (feeder.joinable()) feeder.join();
        close(input_pipe[1]);
    } else {
        // Here the feeder always closes its end, so it finishes or gets EPIPE, and joining it
        // first cannot hang.
        if (feeder.joinable()) feeder.join();
        result.exit_status = wait_for(child);
    }
    if (!streams.output_to_pipe) result.out = slurp(out_file);
    result.err = slurp(err_file);
    return result;
}

namespace {

// Types `typed` once the output holds `prompt`.
ConsoleHand answer_prompt(std::string_view prompt, std::string_view typed) {
    // `done` makes the hand type only once, even though the prompt stays in the output on every
    // later call.
    return
        [prompt = std::string(prompt), typed = std::string(typed), done = false](std::string_view output, int) mutable {
            if (done || output.find(prompt) == std::string_view::npos) return std::string();
            done = true;
            return typed;
        };
}

}  // namespace

RunResult CliTest::run_at_console(const std::vector<std::string>& args, std::string_view prompt, std::string_view typed,
                                  const std::string& locale) const {
    return console_run(command_of(program_path(), args), answer_prompt(prompt, typed), locale);
}

RunResult CliTest::run_at_console(const std::vector<std::string>& args, const ConsoleHand& hand,
                                  const std::string& locale) const {
    return console_run(command_of(program_path(), args), hand, locale);
}

RunResult CliTest::run_windows_at_console(const std::vector<std::string>& command, std::string_view prompt,
                                          std::string_view typed, const std::string& locale) const {
    // An unset launcher leaves an empty string as the first word, and the exec then fails with
    // exit status 127.
    std::vector<std::string> launched{env_or("NORVAK_LAUNCHER", "")};
    launched.insert(launched.end(), command.begin(), command.end());
    return console_run(launched, answer_prompt(prompt, typed), locale);
}

RunResult CliTest::console_run(std::vector<std::string> command, const ConsoleHand& hand,
                               const std::string& locale) const {
    signal(SIGPIPE, SIG_IGN);
    std::vector<char*> argv;
    for (std::string& arg : command) argv.push_back(arg.data());
    argv.push_back(nullptr);
    int console = -1;
    // Wide enough that no line wraps: the console would break a long one with line ends of
    // its own.
    winsize size{};
    size.ws_row = 50;
    size.ws_col = 1000;
    // forkpty makes the pseudo-terminal's slave the child's standard input, output and error, and
    // hands the parent the master in `console`.
    pid_t child = forkpty(&console, nullptr, nullptr, &size);
    if (child < 0) throw std::runtime_error("forkpty failed");
    if (child == 0) {
        // Raw mode turns off echo and line buffering, so typed text is neither repeated into `out`
        // nor held back until a line end.
        termios mode{};
        if (tcgetattr(0, &mode) != 0) _exit(125);
        cfmakeraw(&mode);
        if (tcsetattr(0, TCSANOW, &mode) != 0) _exit(125);
        for (int fd = 3; fd < 1024; ++fd) close(fd);
        if (chdir(work_.c_str()) != 0) _exit(125);
        signal(SIGPIPE, SIG_DFL);
        if (!locale.empty() && (setenv("LANG", locale.c_str(), 1) != 0 || setenv("LC_ALL", locale.c_str(), 1) != 0))
            _exit(125);
        execvp(argv[0], argv.data());
        _exit(127);
    }
    // A single deadline covers both the read loop and the final wait, so a hung run ends about
    // five minutes after it started.
    const auto deadline = std::chrono::steady_clock::now() + kHungAfter;
    RunResult result;
    // The console ends when everything that shares it has gone: the read then fails.
    while (std::chrono::steady_clock::now() < deadline) {
        pollfd ready{console, POLLIN, 0};
        // The 100 ms timeout makes the hand run about ten times a second even when no output
        // arrives.
        if (poll(&ready, 1, 100) < 0 && errno != EINTR) break;
        if (ready.revents != 0) {
            char buffer[4096];
            ssize_t got = read(console, buffer, sizeof buffer);
            if (got < 0 && errno == EINTR) continue;
            // On Linux, reading the master fails with EIO once no process holds the slave any
            // more, and that ends the loop.
            if (got <= 0) break;
            result.out.append(buffer, static_cast<std::size_t>(got));
        }
        // The hand is called on every pass, including passes that read nothing, so it can react to
        // time passing or signal the process.
        const std::string typed = hand(result.out, child);
        if (!typed.empty() && write(console, typed.data(), typed.size()) != static_cast<ssize_t>(typed.size()))
            throw std::runtime_error("cannot type at the console");
    }
    result.exit_status = wait_until(child, deadline);
    close(console);
    return result;
}

void CliTest::write_file(std::string_view name, std::string_view bytes) const {
    // Truncates any earlier content, and throws if the bytes could not all be written.
    std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write test file");
}

void CliTest::write_file(std::string_view name, const std::vector<std::uint8_t>& bytes) const {
    write_file(name, to_string(bytes));
}

std::string CliTest::read_file(std::string_view name) const { return slurp(path(name)); }

bool CliTest::exists(std::string_view name) const {
    std::error_code ignored;
    // symlink_status also counts a link whose target is missing as existing.
    return std::filesystem::exists(std::filesystem::symlink_status(path(name), ignored));
}

std::vector<std::string> CliTest::entries(std::string_view folder) const {
    std::vector<std::string> names;
    // Throws if the folder does not exist. The names are sorted because directory order is
    // unspecified.
    for (const auto& entry : std::filesystem::directory_iterator(work_ / folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string to_string(const std::vector<std::uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

std::string random_bytes(std::size_t size, std::uint32_t seed) { return to_string(test::random_bytes(size, seed)); }

}  // namespace norvak::cli_test
