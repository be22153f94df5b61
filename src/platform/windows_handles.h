// The Windows headers, and the step between a File and the HANDLE it holds, for the
// platform's Windows files.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <cstdint>

#include "platform/files.h"

namespace norvak::platform {

inline HANDLE handle_of(const File& file) { return reinterpret_cast<HANDLE>(file.native()); }

inline std::intptr_t native_of(HANDLE handle) { return reinterpret_cast<std::intptr_t>(handle); }

}  // namespace norvak::platform
