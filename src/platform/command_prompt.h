// The prompt a player gets after starting the program without its arguments, typically by
// a double-click, to type the suggested --help call at.
#pragma once

namespace norvak::platform {

// On Windows, when a person can type at standard input (it is a console), runs the
// system's own command processor in this console and waits until it ends. Otherwise (a
// pipe, a file, a script's input; any other system) does nothing.
void open_command_prompt();

}  // namespace norvak::platform
