// The front end's rules: the help words, items dropped on the program (each converted in turn, in
// a window that waits for a key), the three file commands, and what a wrong or missing word gets.
#include "app/run_command_line.h"

#include <string>
#include <string_view>
#include <vector>

#include "app/usage.h"
#include "commands/failure_line.h"
#include "commands/file_commands.h"
#include "commands/messages.h"
#include "platform/command_prompt.h"
#include "platform/console.h"
#include "platform/file_names.h"

namespace norvak {
namespace {

void say(std::string_view text) { platform::print_line(platform::ConsoleStream::out, text); }

// Runs a file command, or lists a dropped folder. A fault of the program's own that it throws
// ends it here, not the process: the unwinding has dropped a command's new output, so the old
// one is as it was. Its line starts with `subject` when one is given.
template <typename Command>
void run_guarded(Command command, std::string_view subject = {}) {
    try {
        command();
    } catch (...) {
        print_failure(platform::ConsoleStream::err, subject, messages::kInternalFault);
    }
}

void run_file_command(bool (*command)(const std::string&, const std::string&, std::string_view),
                      const std::string& input_path, const std::string& output_path) {
    run_guarded([&] { command(input_path, output_path, {}); });
}

bool is_command_word(std::string_view word) { return word == "Decode" || word == "Encode" || word == "Pack"; }

// Windows users ask for help with /?, others with -h.
bool is_help_word(std::string_view word) { return word == "--help" || word == "/?" || word == "-h"; }

// Files and folders dropped on the program's icon, or opened with it: it was started with
// only their names, in a console of its own (never from a command window or a script, which
// get the usual lines).
bool started_with_dropped_items(int argc, char* argv[]) {
    if (argc < 2 || is_command_word(argv[1])) return false;
    for (int i = 1; i < argc; ++i)
        if (!platform::names_a_file(argv[i]) && !platform::names_a_folder(argv[i])) return false;
    return platform::has_own_console();
}

// Each item on its own, in order: a file converted; a folder's files, those directly in it
// that a person sees, each converted in turn.
void convert_dropped_items(int argc, char* argv[]) {
    auto convert = [](const std::string& file) { run_guarded([&] { convert_dropped_file(file); }, file); };
    for (int i = 1; i < argc; ++i) {
        const std::string item = argv[i];
        if (!platform::names_a_folder(item)) {
            convert(item);
            continue;
        }
        std::vector<std::string> files;
        run_guarded([&] { files = platform::files_in_folder(item); }, item);
        if (files.empty())
            platform::print_line(platform::ConsoleStream::out, {}, item, messages::kNothingInFolderAfter);
        for (const std::string& file : files) convert(file);
    }
}

}  // namespace

int run_command_line(int argc, char* argv[]) {
    if (argc == 2 && is_help_word(argv[1])) {
        print_usage();
        return 0;
    }
    if (started_with_dropped_items(argc, argv)) {
        convert_dropped_items(argc, argv);
        // The window closes with the program: it stays until its lines are read.
        say(messages::kPressAnyKey);
        platform::wait_for_key();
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
