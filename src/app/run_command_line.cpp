#include "app/run_command_line.h"

#include <string>
#include <string_view>

#include "app/usage.h"
#include "commands/file_commands.h"
#include "commands/messages.h"
#include "platform/command_prompt.h"
#include "platform/console.h"

namespace norvak {
namespace {

void say(std::string_view text) { platform::print_line(platform::ConsoleStream::out, text); }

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
            decode_file(input_path, output_path);
        } else if (word == "Encode") {
            encode_file(input_path, output_path);
        } else if (word == "Pack") {
            pack_file(input_path, output_path);
        } else {
            platform::print_line(platform::ConsoleStream::out, messages::kUnknownWordBefore, word,
                                 messages::kUnknownWordAfter);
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
