// A command's failure line. Where several files are converted in one window (files dropped
// on the program), each such line starts with the file it is about: "SUBJECT: TEXT".
#pragma once

#include <string>
#include <string_view>

#include "commands/messages.h"
#include "platform/console.h"

namespace norvak {

inline void print_failure(platform::ConsoleStream stream, std::string_view subject, std::string_view text) {
    if (subject.empty()) {
        platform::print_line(stream, text);
        return;
    }
    platform::print_line(stream, {}, subject, std::string(messages::kAfterSubject).append(text));
}

}  // namespace norvak
