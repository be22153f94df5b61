# Installs the build into a fresh PREFIX and uses it as a library user would, from outside
# the tree:
#  - the README's C and C++ snippets, built with the README's CMake lines (find_package) and
#    with its pkg-config lines (run as written, the compiler aside), each against the shared
#    and the static library, then run on the example save, a missing file and a damaged one;
#  - the programs in examples/, decoding and packing the example save;
#  - a C++ and a C program of the consumer project (find_package and pkg-config).
#   cmake -DBUILD_DIR=... -DPREFIX=... -DCONSUMER_SOURCE_DIR=... -DCONSUMER_BINARY_DIR=...
#         -DREADME=... -DEXAMPLES_DIR=... -DGENERATOR=... -DCXX_COMPILER=...
#         [-DCOMPILE_FLAGS=...] [-DLINK_FLAGS=...] -P build_consumer.cmake
# COMPILE_FLAGS and LINK_FLAGS are the build's own, so a sanitized library gets sanitized
# programs (they carry the runtime the library needs).

function(run_step what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "${what} failed (${result}):\n${output}")
  endif()
  message(STATUS "${what}: ok")
  set(step_output "${output}" PARENT_SCOPE)
endfunction()

# Runs a built program and checks its exit status and that its output matches `pattern`.
function(expect_run what expected_status pattern)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result STREQUAL "${expected_status}" OR NOT output MATCHES "${pattern}")
    message(FATAL_ERROR "${what}: exit status ${result} (expected ${expected_status}), output\n${output}\n"
      "expected to match: ${pattern}")
  endif()
  message(STATUS "${what}: ${output}")
endfunction()

# The first ```language block after the README line `heading`.
function(readme_block heading language out_var)
  string(FIND "${readme}" "\n${heading}\n" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "README has no heading '${heading}'")
  endif()
  string(SUBSTRING "${readme}" ${at} -1 rest)
  set(fence "\n```${language}\n")
  string(FIND "${rest}" "${fence}" start)
  if(start EQUAL -1)
    message(FATAL_ERROR "README has no ${language} block after '${heading}'")
  endif()
  string(LENGTH "${fence}" fence_length)
  math(EXPR start "${start} + ${fence_length}")
  string(SUBSTRING "${rest}" ${start} -1 rest)
  string(FIND "${rest}" "\n```" end)
  string(SUBSTRING "${rest}" 0 ${end} block)
  set(${out_var} "${block}\n" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE "${PREFIX}" "${CONSUMER_BINARY_DIR}")
run_step("install" "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --prefix "${PREFIX}")

# The README's snippets, as they are.
file(READ "${README}" readme)
set(readme_dir "${CONSUMER_BINARY_DIR}/readme")
readme_block("### C" "c" c_snippet)
readme_block("### C++" "cpp" cpp_snippet)
readme_block("### CMake" "cmake" cmake_snippet)
readme_block("### pkg-config" "sh" pkg_config_snippet)
file(WRITE "${readme_dir}/my_tool.c" "${c_snippet}")
file(WRITE "${readme_dir}/my_tool.cpp" "${cpp_snippet}")
string(REGEX REPLACE "([( ])my_tool([ )])" "\\1\${my_tool}\\2" cmake_snippet "${cmake_snippet}")
string(REPLACE "norvak::codec)" "norvak::codec_static)" cmake_static_snippet "${cmake_snippet}")
if(cmake_static_snippet STREQUAL cmake_snippet)
  message(FATAL_ERROR "the README's CMake lines do not link norvak::codec:\n${cmake_snippet}")
endif()
file(WRITE "${readme_dir}/readme_shared.cmake" "${cmake_snippet}")
file(WRITE "${readme_dir}/readme_static.cmake" "${cmake_static_snippet}")

# C is compiled by the C++ compiler's family, so that sanitized programs have one runtime.
# Linked by clang's C driver, they would lack the C++ parts of it that a sanitized C++
# library needs.
get_filename_component(cxx_name "${CXX_COMPILER}" NAME)
get_filename_component(cxx_dir "${CXX_COMPILER}" DIRECTORY)
set(c_compiler cc)
set(c_link_extra "")
if(cxx_name MATCHES "^clang\\+\\+(.*)$")
  set(c_compiler "${cxx_dir}/clang${CMAKE_MATCH_1}")
  if(LINK_FLAGS MATCHES "-fsanitize=")
    set(c_link_extra "-fsanitize-link-c++-runtime -lstdc++")
  endif()
elseif(cxx_name MATCHES "^g\\+\\+(.*)$")
  set(c_compiler "${cxx_dir}/gcc${CMAKE_MATCH_1}")
endif()

# The fresh prefix is searched first, so the installed copy is the one found.
set(ENV{PKG_CONFIG_PATH} "")
set(ENV{PKG_CONFIG_LIBDIR} "")
file(GLOB_RECURSE pc_files "${PREFIX}/*/norvak.pc")
foreach(pc IN LISTS pc_files)
  get_filename_component(pc_dir "${pc}" DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} "${pc_dir}")
endforeach()
if(NOT pc_files)
  message(FATAL_ERROR "no norvak.pc installed under ${PREFIX}")
endif()

run_step("configure consumer" "${CMAKE_COMMAND}" -S "${CONSUMER_SOURCE_DIR}" -B "${CONSUMER_BINARY_DIR}"
  -G "${GENERATOR}" -DCMAKE_CXX_COMPILER=${CXX_COMPILER} -DCMAKE_C_COMPILER=${c_compiler}
  -DCMAKE_PREFIX_PATH=${PREFIX} -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_TYPE=Debug
  "-DCMAKE_C_FLAGS=${COMPILE_FLAGS}" "-DCMAKE_CXX_FLAGS=${COMPILE_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${LINK_FLAGS}"
  "-DCMAKE_C_STANDARD_LIBRARIES=${c_link_extra}" -DREADME_DIR=${readme_dir} -DEXAMPLES_DIR=${EXAMPLES_DIR})
run_step("build consumer" "${CMAKE_COMMAND}" --build "${CONSUMER_BINARY_DIR}")
foreach(program IN ITEMS consumer_cpp consumer_c)
  run_step("run ${program}" "${CONSUMER_BINARY_DIR}/${program}")
  message(STATUS "${step_output}")
endforeach()

# The README's programs: the C one decodes "abc"; the C++ one reads a save and tells a
# file it can not open from one it can not decode.
set(sample "${EXAMPLES_DIR}/sample.sav")
# Its first 100 bytes: a save that ends early.
execute_process(COMMAND head -c 100 "${sample}" OUTPUT_FILE "${CONSUMER_BINARY_DIR}/damaged.sav" COMMAND_ERROR_IS_FATAL ANY)
function(check_readme_programs c_program cpp_program)
  expect_run("${c_program}" 0 "^abc\n$" "${c_program}")
  expect_run("${cpp_program} on the example save" 0 "^[0-9]+ bytes, repacked to [0-9]+\n$" "${cpp_program}" "${sample}")
  expect_run("${cpp_program} on a missing file" 1 "^cannot open " "${cpp_program}" "${CONSUMER_BINARY_DIR}/missing.sav")
  expect_run("${cpp_program} on a damaged file" 1 "damaged.sav can not be decoded: it ends before all"
    "${cpp_program}" "${CONSUMER_BINARY_DIR}/damaged.sav")
endfunction()
foreach(variant IN ITEMS shared static)
  check_readme_programs("${CONSUMER_BINARY_DIR}/readme_c_${variant}" "${CONSUMER_BINARY_DIR}/readme_cpp_${variant}")
endforeach()

# The static programs must not need the shared library, the shared ones must.
find_program(objdump_program objdump)
if(objdump_program)
  foreach(variant IN ITEMS shared static)
    foreach(language IN ITEMS c cpp)
      execute_process(COMMAND "${objdump_program}" -p "${CONSUMER_BINARY_DIR}/readme_${language}_${variant}"
        OUTPUT_VARIABLE headers)
      if(headers MATCHES "NEEDED +libnorvak" AND variant STREQUAL "static")
        message(FATAL_ERROR "readme_${language}_static needs the shared library")
      elseif(NOT headers MATCHES "NEEDED +libnorvak" AND variant STREQUAL "shared")
        message(FATAL_ERROR "readme_${language}_shared does not use the shared library")
      endif()
    endforeach()
  endforeach()
endif()

# The examples: decode the example save, pack its content and decode that again.
set(examples "${CONSUMER_BINARY_DIR}/examples")
run_step("decode_save example" "${examples}/decode_save" "${sample}" "${CONSUMER_BINARY_DIR}/sample.bin")
run_step("pack_save example" "${examples}/pack_save" "${CONSUMER_BINARY_DIR}/sample.bin" "${CONSUMER_BINARY_DIR}/repacked.sav")
run_step("decode_save example, repacked" "${examples}/decode_save" "${CONSUMER_BINARY_DIR}/repacked.sav"
  "${CONSUMER_BINARY_DIR}/repacked.bin")
foreach(decoded IN ITEMS sample.bin repacked.bin)
  run_step("${decoded} is the example content" "${CMAKE_COMMAND}" -E compare_files
    "${CONSUMER_BINARY_DIR}/${decoded}" "${EXAMPLES_DIR}/sample.bin")
endforeach()
expect_run("decode_save example over its limit" 1 "over the limit" "${examples}/decode_save" "${sample}"
  "${CONSUMER_BINARY_DIR}/limited.bin" 0)

# The README's pkg-config lines, run by the shell as they are written, but for the prefix,
# the compiler (the build's, with its flags and strict warnings), the file names and, for
# the static library, the module name.
find_program(pkg_config_program pkg-config)
find_program(sh_program sh)
if(NOT pkg_config_program OR NOT sh_program)
  message(WARNING "pkg-config or sh not found: the README's pkg-config lines are not tried")
  return()
endif()
string(REPLACE ";" " " compile_flags "${COMPILE_FLAGS}")
set(strict "-Wall -Wextra -Wpedantic -Werror")
string(REPLACE "/opt/norvak" "${PREFIX}" pkg_config_lines "${pkg_config_snippet}")
string(REGEX REPLACE "(^|\n)export PKG_CONFIG_PATH=[^\n]*" "\\1" pkg_config_check "${pkg_config_lines}")
if(pkg_config_check STREQUAL pkg_config_lines)
  message(FATAL_ERROR "the README's pkg-config lines do not set PKG_CONFIG_PATH:\n${pkg_config_snippet}")
endif()
set(out "${CONSUMER_BINARY_DIR}/pkg_config")
string(REGEX REPLACE "(^|\n)cc my_tool\\.c ([^\n]*) -o my_tool(\n|$)"
  "\\1${c_compiler} ${compile_flags} ${strict} ${readme_dir}/my_tool.c \\2 ${LINK_FLAGS} ${c_link_extra} -o ${out}_c_VARIANT\\3"
  pkg_config_lines "${pkg_config_lines}")
string(REGEX REPLACE "(^|\n)c\\+\\+ ([^\n]*)my_tool\\.cpp ([^\n]*) -o my_tool(\n|$)"
  "\\1${CXX_COMPILER} ${compile_flags} ${strict} \\2${readme_dir}/my_tool.cpp \\3 ${LINK_FLAGS} -o ${out}_cpp_VARIANT\\4"
  pkg_config_lines "${pkg_config_lines}")
if(NOT pkg_config_lines MATCHES "_c_VARIANT" OR NOT pkg_config_lines MATCHES "_cpp_VARIANT")
  message(FATAL_ERROR "the README's pkg-config lines do not build my_tool.c and my_tool.cpp:\n${pkg_config_snippet}")
endif()
foreach(variant IN ITEMS shared static)
  set(lines "${pkg_config_lines}")
  if(variant STREQUAL "static")
    string(REPLACE " norvak)" " norvak-static)" lines "${lines}")
  endif()
  string(REPLACE "_VARIANT" "_${variant}" lines "${lines}")
  run_step("README pkg-config lines, ${variant}" "${sh_program}" -ec "${lines}")
  check_readme_programs("${CONSUMER_BINARY_DIR}/pkg_config_c_${variant}" "${CONSUMER_BINARY_DIR}/pkg_config_cpp_${variant}")
endforeach()

# norvak.hpp under an older standard stops at its one clear error.
file(WRITE "${CONSUMER_BINARY_DIR}/cxx17.cpp" "#include <norvak/norvak.hpp>\nint main() { return 0; }\n")
execute_process(COMMAND "${CXX_COMPILER}" -std=c++17 -fsyntax-only -I${PREFIX}/include "${CONSUMER_BINARY_DIR}/cxx17.cpp"
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
string(REGEX MATCHALL "error:" errors "${output}")
list(LENGTH errors error_count)
if(result EQUAL 0 OR NOT error_count EQUAL 1 OR NOT output MATCHES "norvak.hpp needs C\\+\\+20")
  message(FATAL_ERROR "norvak.hpp under C++17 should give one error, gave:\n${output}")
endif()
message(STATUS "norvak.hpp under C++17: one clear error")
