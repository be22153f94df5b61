// GoogleTest's main for the Windows test programs: standard output in binary mode, so that
// their test lists end lines in LF alone, as ctest's test discovery reads them.
#include <fcntl.h>
#include <io.h>

#include <cstdio>

#include <gtest/gtest.h>

int main(int argc, char** argv) {
    _setmode(_fileno(stdout), _O_BINARY);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
