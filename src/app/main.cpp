// The program's entry: the standard streams settled and the build's seal checked before any
// command runs; on Windows the UTF-16 command line, carried on as UTF-8.
#include <string>
#include <vector>

#include "app/run_command_line.h"
#include "app/self_check.h"
#include "commands/messages.h"
#include "platform/console.h"
#include "platform/standard_streams.h"
#ifdef _WIN32
#include "platform/wide_path.h"
#endif

namespace {

int run(int argc, char* argv[]) {
    // Before any file is opened, the self-check's own included.
    norvak::platform::settle_standard_streams();
    if (!norvak::executable_is_unaltered()) {
        norvak::platform::print_line(norvak::platform::ConsoleStream::err, norvak::messages::kProgramAltered);
        return 1;
    }
    return norvak::run_command_line(argc, argv);
}

}  // namespace

#ifdef _WIN32
// The UTF-16 command line, so a name the system's code page cannot spell still arrives; the
// commands carry it as UTF-8 (platform/path_text.h).
int wmain(int argc, wchar_t* argv[]) {
    std::vector<std::string> arguments;
    for (int i = 0; i < argc; ++i) arguments.push_back(norvak::platform::utf8_of(argv[i]));
    std::vector<char*> pointers;
    for (std::string& argument : arguments) pointers.push_back(argument.data());
    pointers.push_back(nullptr);
    return run(argc, pointers.data());
}
#else
int main(int argc, char* argv[]) { return run(argc, argv); }
#endif
