// The prompt a player gets after starting the program without its arguments, typically by
// a double-click, to type the suggested --help call at.
#pragma once

namespace norvak::platform {

// On Windows, when the program has its console to itself (has_own_console), runs the
// system's own command processor in it and waits until it ends. Otherwise (a command
// window, a batch file, a pipeline, a script's input; any other system) does nothing.
void open_command_prompt();

}  // namespace norvak::platform
