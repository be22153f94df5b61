// The program's front end: argument rules, then one command, or one for each file dropped on the
// program (each file directly in a dropped folder too).
#pragma once

namespace norvak {

// Runs what the arguments ask for: the usage screen, the command they name, or a conversion of
// each dropped file in turn; the result is the exit status, always 0.
int run_command_line(int argc, char* argv[]);

}  // namespace norvak
