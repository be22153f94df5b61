/* Symbol visibility and calling convention of the norvak library. */
#ifndef NORVAK_EXPORT_H
#define NORVAK_EXPORT_H

/* NORVAK_STATIC: linking the static library (the CMake target norvak::codec_static and
   pkg-config's norvak-static define it), so nothing is imported from a DLL. */
#if defined(NORVAK_STATIC)
#define NORVAK_API
#elif defined(_WIN32) || defined(__CYGWIN__)
#if defined(NORVAK_BUILDING_LIBRARY)
#define NORVAK_API __declspec(dllexport)
#else
#define NORVAK_API __declspec(dllimport)
#endif
#elif defined(__GNUC__) || defined(__clang__)
#define NORVAK_API __attribute__((visibility("default")))
#else
#define NORVAK_API
#endif

/* Every function uses the C calling convention; on 32-bit Windows it is named, so that a
   caller built with another default (/Gz, /Gr) still calls it right. In C# declare
   CallingConvention.Cdecl. */
#if defined(_WIN32) && !defined(_WIN64)
#define NORVAK_CALL __cdecl
#else
#define NORVAK_CALL
#endif

#endif /* NORVAK_EXPORT_H */
