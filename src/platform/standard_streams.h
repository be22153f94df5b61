// The three standard streams as the program found them at its start. One that was closed
// must never be taken over by a file the program opens later: a failure line written to it
// would land in that file (an old save, say).
#pragma once

namespace norvak::platform {

// Called first thing. POSIX: each of descriptors 0, 1 and 2 that is closed is opened on
// /dev/null, so no file opened later takes its number. Windows: a missing standard handle
// is noted.
void settle_standard_streams();

// Whether standard stream `number` (0 input, 1 output, 2 error) was closed, or had no
// handle, when the program started: nothing is written to it, and no name of it is an
// output.
bool missing_at_start(int number);

}  // namespace norvak::platform
