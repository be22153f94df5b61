#include "app/run_command_line.h"

#include <string>
#include <string_view>

#include "app/usage.h"
#include "commands/file_commands.h"
#include "commands/messages.h"
#include "platform/command_prompt.h"
#include "platform/console.h"
#include "platform/path_text.h"

namespace norvak {
namespace {

void say(std::string_view text) { platform::print_line(platform::ConsoleStream::out, text); }

// Runs a file command. A fault of the program's own that it throws ends the command here,
// not the process: the unwinding has dropped its new output, so the old one is as it was.
void run_file_command(bool (*command)(const std::string&, const std::string&), const std::string& input_path,
                      const std::string& output_path) {
    try {
        command(input_path, output_path);
    } catch (...) {
        platform::print_line(platform::ConsoleStream::err, messages::kInternalFault);
    }
}

}  // namespace

int run_command_line(int argc, char* argv[]) {
    if (argc == 2 && std::string_view(argv[1]) == "--help") {
        print_usage();
        return 0;
    }
    if (argc >= 4) {
        const std::string_view word = argv[1];
        const std::string input_path = argv[2];
        const std::string output_path = argv[3];
        if (word == "Decode") {
            run_file_command(decode_file, input_path, output_path);
        } else if (word == "Encode") {
            run_file_command(encode_file, input_path, output_path);
        } else if (word == "Pack") {
            run_file_command(pack_file, input_path, output_path);
        } else {
            say(std::string(messages::kUnknownWordBefore) + platform::console_spelling(word) +
                std::string(messages::kUnknownWordAfter));
        }
        return 0;
    }
    say(messages::kMissingArguments);
    say(messages::kSeeHelp);
    // A player who double-clicked the program gets a prompt to type the --help call at.
    platform::open_command_prompt();
    return 0;
}

}  // namespace norvak
