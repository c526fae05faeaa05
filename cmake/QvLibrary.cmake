# qv_library(<name> [DEPS <targets>...])
# One static library per source folder, named qv_<name>, built from every .cpp in
# that folder alone: a subfolder (src/game/hud) is a library of its own, so it can sit
# above libraries its parent must not link. Adding a module needs no edit here.
function(qv_library name)
  cmake_parse_arguments(ARG "" "" "DEPS" ${ARGN})
  file(GLOB sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.hpp)
  add_library(qv_${name} STATIC ${sources} ${CMAKE_SOURCE_DIR}/cmake/empty.cpp)
  target_include_directories(qv_${name} PUBLIC ${CMAKE_SOURCE_DIR}/src)
  target_link_libraries(qv_${name} PUBLIC ${ARG_DEPS} Threads::Threads)
endfunction()

# qv_tests(<folder> [DEPS <targets>...])
# One GoogleTest executable per test folder (its own files only; "game/hud" gives
# game_hud_tests), discovered by CTest. Tests that need files find the build
# directory in QV_TEST_OUTPUT_DIR.
# LINUX_ONLY names files of the folder that use what only Linux has (processes started
# with posix_spawn, network namespaces, file modes): the Windows build leaves them out.
# WINDOWS_ONLY names files that test the Windows halves alone; other builds leave them out.
# LINUX_TESTS names tests (gtest "Suite.Name" patterns) that build everywhere but check
# what only Linux has (/proc, its symbolic links, folder flags): the Windows build runs them
# apart, labelled "linux", which scripts/windows.sh leaves out (README, "Tests under Wine").
function(qv_tests folder)
  cmake_parse_arguments(ARG "" "" "DEPS;LINUX_ONLY;WINDOWS_ONLY;LINUX_TESTS" ${ARGN})
  string(REPLACE "/" "_" name ${folder})
  if(QV_TSAN AND NOT folder IN_LIST QV_TSAN_SUITES)
    return()
  endif()
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/*.cpp)
  if(WIN32)
    set(left_out ${ARG_LINUX_ONLY})
    set(own_platform ${ARG_WINDOWS_ONLY})
  else()
    set(left_out ${ARG_WINDOWS_ONLY})
    set(own_platform ${ARG_LINUX_ONLY})
  endif()
  foreach(file ${left_out})
    list(REMOVE_ITEM sources ${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${file})
  endforeach()
  if(NOT sources)
    return()
  endif()
  if(NOT WIN32)
    # Holds Mesa's driver in memory for the leak check at exit (the file says why).
    list(APPEND sources ${CMAKE_SOURCE_DIR}/tests/gl_driver_pin.cpp)
    set_source_files_properties(${CMAKE_SOURCE_DIR}/tests/gl_driver_pin.cpp PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
  endif()
  add_executable(${name}_tests ${sources})
  if(QV_UNITY_TESTS)
    # GoogleTest's headers take most of each test file's compile: batches of files share one
    # parse. The libraries, and so the shipped program, stay one object per file.
    set_target_properties(${name}_tests PROPERTIES UNITY_BUILD ON UNITY_BUILD_BATCH_SIZE ${QV_UNITY_TESTS_BATCH})
    # Included into a batch, a test file looks like a header to gcc, which then warns about
    # every TEST_F whose fixture sits in the file's anonymous namespace.
    if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
      target_compile_options(${name}_tests PRIVATE -Wno-subobject-linkage)
    endif()
    # A file built on one platform only keeps helpers named like those of its cross-platform
    # neighbours: it compiles on its own.
    foreach(file ${own_platform})
      set_source_files_properties(${CMAKE_CURRENT_SOURCE_DIR}/${folder}/${file} PROPERTIES SKIP_UNITY_BUILD_INCLUSION ON)
    endforeach()
  endif()
  target_link_libraries(${name}_tests PRIVATE ${ARG_DEPS} GTest::gtest GTest::gtest_main GTest::gmock)
  # The test files themselves at -O1: the work they check runs in the libraries, built as
  # the game is, and the tests' own code compiles in about two thirds of the time.
  target_compile_options(${name}_tests PRIVATE -O1)
  # Helpers shared by every folder's tests (test_files.hpp) live at the top of tests/.
  target_include_directories(${name}_tests PRIVATE ${CMAKE_CURRENT_SOURCE_DIR})
  target_compile_definitions(${name}_tests PRIVATE
      QV_TEST_OUTPUT_DIR="${CMAKE_BINARY_DIR}/test-output"
      QV_BINARY_DIR="${CMAKE_BINARY_DIR}")
  if(WIN32)
    # Under Wine every process costs a second or more to start, so each suite is one
    # ctest entry (run through the emulator), not one process per test; GoogleTest's
    # output names any test that failed.
    list(JOIN ARG_LINUX_TESTS ":" linux_tests)
    add_test(NAME ${name}_tests COMMAND ${name}_tests --gtest_filter=*:-${linux_tests})
    set_tests_properties(${name}_tests PROPERTIES TIMEOUT 1800)
    if(ARG_LINUX_TESTS)
      add_test(NAME ${name}_tests.linux COMMAND ${name}_tests --gtest_filter=${linux_tests})
      set_tests_properties(${name}_tests.linux PROPERTIES TIMEOUT 600 LABELS linux)
    endif()
  else()
    gtest_discover_tests(${name}_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 600)
  endif()
endfunction()
