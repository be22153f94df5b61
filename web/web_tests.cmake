# The browser build's tests, from a native build. When Debian's Emscripten and Node 20 are
# there, ctest brings the wasm preset's own build (build/wasm) up to date, so that the module
# tested is the one the Windows zips ship and no second wasm build is made, and runs the
# module's tests in Node; with Chromium also the page's tests. The page and package tests skip
# until `npm ci --prefix web` has installed esbuild and playwright-core. Both compare with the
# native program built here. All are labelled `web`.
# They run the program built here beside the module, so not from a cross build.
if(CMAKE_CROSSCOMPILING)
  return()
endif()

set(NORVAK_EMSCRIPTEN_TOOLCHAIN /usr/share/emscripten/cmake/Modules/Platform/Emscripten.cmake)
find_program(NORVAK_TEST_NODE NAMES node nodejs)
find_program(NORVAK_CHROMIUM NAMES chromium chromium-browser)
set(NORVAK_NODE_VERSION "")
if(NORVAK_TEST_NODE)
  execute_process(COMMAND ${NORVAK_TEST_NODE} --version OUTPUT_VARIABLE NORVAK_NODE_VERSION
    OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET)
  string(REGEX REPLACE "^v" "" NORVAK_NODE_VERSION "${NORVAK_NODE_VERSION}")
endif()

if(NOT EXISTS ${NORVAK_EMSCRIPTEN_TOOLCHAIN} OR NORVAK_NODE_VERSION VERSION_LESS 20)
  message(STATUS "web tests: off (they need the emscripten package and Node 20)")
  return()
endif()

set(NORVAK_WEB_BUILD ${PROJECT_SOURCE_DIR}/build/wasm CACHE PATH "The wasm preset's build that the web tests build and test")
add_test(NAME web.build
  COMMAND ${CMAKE_COMMAND} -DSOURCE_DIR=${PROJECT_SOURCE_DIR} -DBINARY_DIR=${NORVAK_WEB_BUILD}
    -P ${PROJECT_SOURCE_DIR}/web/tools/build-wasm.cmake)
set_tests_properties(web.build PROPERTIES FIXTURES_SETUP norvak_web ENVIRONMENT NODE_PATH=/usr/share/nodejs
  LABELS web)

# The page and the package are bundled with esbuild, and the page driven by playwright-core,
# both from web/package-lock.json: without `npm ci --prefix web` their tests say so and skip.
if(EXISTS ${PROJECT_SOURCE_DIR}/web/node_modules/esbuild/package.json)
  set(NORVAK_WEB_PACKAGES ON)
else()
  set(NORVAK_WEB_PACKAGES OFF)
  message(STATUS "web page, package and lint tests: skipped (they need npm ci --prefix web)")
endif()
function(norvak_web_test name)
  if(NORVAK_WEB_PACKAGES)
    add_test(NAME ${name} COMMAND ${ARGN})
  else()
    add_test(NAME ${name} COMMAND ${NORVAK_TEST_NODE} -e
      "console.log('${name} skipped: it needs the npm packages of web/package-lock.json: run npm ci --prefix web'); process.exit(77)")
  endif()
  set_tests_properties(${name} PROPERTIES SKIP_RETURN_CODE 77 LABELS web)
endfunction()

norvak_web_test(web.module ${NORVAK_TEST_NODE} --test ${PROJECT_SOURCE_DIR}/web/test/module.test.js)
set_tests_properties(web.module PROPERTIES FIXTURES_REQUIRED norvak_web
  ENVIRONMENT "NORVAK_PACKAGE=${NORVAK_WEB_BUILD}/web/package;NORVAK_EXE=$<TARGET_FILE:norvak>")

# Pack on several workers that share no memory: the program's bytes through loadWorker, and
# the caller's side of it over scripted workers.
norvak_web_test(web.pack_workers ${NORVAK_TEST_NODE} --test ${PROJECT_SOURCE_DIR}/web/test/pack_workers.test.js
  ${PROJECT_SOURCE_DIR}/web/test/pack-on-workers.test.mjs)
set_tests_properties(web.pack_workers PROPERTIES FIXTURES_REQUIRED norvak_web
  ENVIRONMENT "NORVAK_PACKAGE=${NORVAK_WEB_BUILD}/web/package;NORVAK_EXE=$<TARGET_FILE:norvak>")

# The editor's modules and the page's parts that need no browser, in Node alone.
add_test(NAME web.editor
  COMMAND ${NORVAK_TEST_NODE} --test ${PROJECT_SOURCE_DIR}/web/test/editor.test.mjs ${PROJECT_SOURCE_DIR}/web/test/page-parts.test.mjs)
set_tests_properties(web.editor PROPERTIES LABELS web)

# The package as it is packed: its files, license and manifest, its ES module and CommonJS
# builds for Node and browsers, what a bundler keeps of it, and its types under tsc.
norvak_web_test(web.package ${NORVAK_TEST_NODE} --test ${PROJECT_SOURCE_DIR}/web/test/package.test.js)
set_tests_properties(web.package PROPERTIES FIXTURES_REQUIRED norvak_web
  ENVIRONMENT "NORVAK_PACKAGE=${NORVAK_WEB_BUILD}/web/package")

# ESLint and Prettier over web/, as the C++ build's warnings are errors.
norvak_web_test(web.lint ${NORVAK_TEST_NODE} ${PROJECT_SOURCE_DIR}/web/tools/lint.js)

if(NORVAK_CHROMIUM)
  # The large-file test (3 GiB sparse, 1 GiB encoded, cancel) apart, so that each stays short.
  foreach(norvak_page_part IN ITEMS rest large)
    set(norvak_page_test web.page)
    if(norvak_page_part STREQUAL "large")
      set(norvak_page_test web.page_large)
    endif()
    norvak_web_test(${norvak_page_test} ${NORVAK_TEST_NODE} ${PROJECT_SOURCE_DIR}/web/test/page.test.js)
    set_tests_properties(${norvak_page_test} PROPERTIES FIXTURES_REQUIRED norvak_web
      ENVIRONMENT "NORVAK_PAGE_PART=${norvak_page_part};NORVAK_PAGE=${NORVAK_WEB_BUILD}/web/norvak.html;NORVAK_PACKAGE=${NORVAK_WEB_BUILD}/web/package;NORVAK_EXE=$<TARGET_FILE:norvak>;NORVAK_CHROMIUM=${NORVAK_CHROMIUM}")
  endforeach()
else()
  message(STATUS "web page tests: off (they need chromium)")
endif()

# The player zips given to check (CI builds them after the page) ship the page.
foreach(norvak_zip_variable IN ITEMS NORVAK_WINDOWS_X86_ZIP NORVAK_WINDOWS_X64_ZIP)
  if(${norvak_zip_variable})
    string(TOLOWER "${norvak_zip_variable}" norvak_zip_name)
    add_test(NAME web.${norvak_zip_name}_ships_the_page COMMAND ${CMAKE_COMMAND} -E tar tf ${${norvak_zip_variable}})
    set_tests_properties(web.${norvak_zip_name}_ships_the_page PROPERTIES PASS_REGULAR_EXPRESSION "/norvak\\.html"
      LABELS web)
  endif()
endforeach()
