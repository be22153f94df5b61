# A cross build for Windows builds the in-process suites (codec and library) as Windows
# programs, such as the 32-bit ones players' machines run, where size_t has 32 bits. They run
# under CMAKE_CROSSCOMPILING_EMULATOR (scripts/wine32 for the 32-bit build). GoogleTest is built
# from Debian's sources (package googletest) by the same toolchain. The targets follow those of
# tests/CMakeLists.txt.
set(NORVAK_GOOGLETEST_SOURCE_DIR /usr/src/googletest CACHE PATH "GoogleTest's sources, built by the cross toolchain")
set(BUILD_GMOCK OFF CACHE BOOL "" FORCE)
set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
add_subdirectory(${NORVAK_GOOGLETEST_SOURCE_DIR} ${CMAKE_CURRENT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
include(GoogleTest)

add_library(norvak_windows_test_main STATIC support/binary_stdout_main.cpp)
target_link_libraries(norvak_windows_test_main PUBLIC GTest::gtest PRIVATE norvak_warnings)

file(GLOB NORVAK_CODEC_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/codec/*.cpp)
add_executable(norvak_codec_tests ${NORVAK_CODEC_TEST_SOURCES})
target_include_directories(norvak_codec_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
target_link_libraries(norvak_codec_tests PRIVATE norvak_codec norvak_platform norvak_warnings norvak_windows_test_main)
# GCC 12 for i686 sees overflows in libstdc++'s inlined string and vector code that cannot
# happen (a length it cannot bound); the codec itself is built with every warning.
target_compile_options(norvak_codec_tests PRIVATE -Wno-restrict -Wno-stringop-overflow)

# The library tests load libnorvak.dll from their own folder.
file(GLOB NORVAK_LIBRARY_TEST_SOURCES CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/library/*_test.cpp)
add_executable(norvak_library_tests ${NORVAK_LIBRARY_TEST_SOURCES})
target_include_directories(norvak_library_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR} ${PROJECT_SOURCE_DIR}/src)
target_compile_definitions(norvak_library_tests PRIVATE NORVAK_EXPECTED_VERSION="${PROJECT_VERSION}")
target_link_libraries(norvak_library_tests PRIVATE norvak::codec norvak_warnings norvak_windows_test_main)
set_target_properties(norvak_library_tests PROPERTIES RUNTIME_OUTPUT_DIRECTORY $<TARGET_FILE_DIR:norvak_library>)

gtest_discover_tests(norvak_codec_tests DISCOVERY_TIMEOUT 120 TEST_LIST norvak_windows_tests)
gtest_discover_tests(norvak_library_tests TEST_PREFIX "library." DISCOVERY_TIMEOUT 120 TEST_LIST norvak_windows_library_tests)

# Under scripts/wine32 one server serves the whole run, started before the first test.
if(CMAKE_CROSSCOMPILING_EMULATOR MATCHES "wine32$")
  add_test(NAME wine32.start COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --setup)
  add_test(NAME wine32.stop COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --stop)
  set_tests_properties(wine32.start PROPERTIES FIXTURES_SETUP wine32)
  set_tests_properties(wine32.stop PROPERTIES FIXTURES_CLEANUP wine32)
  set(script "${CMAKE_CURRENT_BINARY_DIR}/windows_tests_fixture.cmake")
  file(WRITE "${script}" "
foreach(norvak_test IN LISTS norvak_windows_tests norvak_windows_library_tests)
  set_tests_properties(\"\${norvak_test}\" PROPERTIES FIXTURES_REQUIRED wine32 TIMEOUT 300)
endforeach()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  # qemu 7.2 breaks down when four threads pack side by side under the emulated 32-bit Wine:
  # the test dies in the emulator, while segments packed on one thread pass in the test
  # beside it. That case is shown disabled there and runs where the 32-bit Wine runs natively.
  execute_process(COMMAND ${CMAKE_CROSSCOMPILING_EMULATOR} --which OUTPUT_VARIABLE norvak_wine32_way
    ERROR_QUIET OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(norvak_wine32_way STREQUAL "emulated")
    set(script "${CMAKE_CURRENT_BINARY_DIR}/windows_tests_emulated.cmake")
    file(WRITE "${script}" "
foreach(norvak_test IN LISTS norvak_windows_tests)
  if(norvak_test STREQUAL \"PackInSegments.WritesTheSameStreamAsOneRun\")
    set_tests_properties(\"\${norvak_test}\" PROPERTIES DISABLED TRUE)
  endif()
endforeach()
")
    set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${script}")
  endif()
endif()
