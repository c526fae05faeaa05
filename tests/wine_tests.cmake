# The Windows program as a player meets it, under Wine (scripts/windows.sh test runs them,
# with the run's Wine prefix in WINEPREFIX and a virtual display in DISPLAY): shell-driven
# like the Linux ones in main/, which they reuse. Labelled wine; they exit 77 (skipped)
# where there is no prefix to copy, no network namespaces or no Linux build to play
# against.

# Three helpers (the screen points come from hud_points, as on Linux): the stand-in for the
# tar.exe of Windows' System32 that a Wine prefix lacks, the updater's own unpack and swap
# run on an archive, and a root certificate put into a prefix's trusted store.
add_executable(wine_tar update/wine_tools/tar.cpp)
target_link_libraries(wine_tar PRIVATE ZLIB::ZLIB)
target_link_options(wine_tar PRIVATE -municode)
set_target_properties(wine_tar PROPERTIES OUTPUT_NAME tar RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/wine_tools)
# The updater's unit tests unpack their archives with it.
add_dependencies(update_tests wine_tar)
target_compile_definitions(update_tests PRIVATE QV_TEST_EXTRACTOR="$<TARGET_FILE:wine_tar>")
add_executable(update_install update/wine_tools/update_install.cpp)
target_link_libraries(update_install PRIVATE qv_update)
target_link_options(update_install PRIVATE -municode)
add_executable(trust_root update/wine_tools/trust_root.cpp)
target_link_libraries(trust_root PRIVATE qv_update crypt32)
target_link_options(trust_root PRIVATE -municode)
# The launcher a Wine test's game runs under when its exit status is checked: the code the
# game returned, which Wine's loader does not always pass on.
add_executable(exit_code update/wine_tools/exit_code.cpp)
target_include_directories(exit_code PRIVATE ${CMAKE_SOURCE_DIR}/src)
target_link_options(exit_code PRIVATE -municode)

# The Linux build the LAN tests play against.
set(QV_LINUX_BUILD ${CMAKE_SOURCE_DIR}/build/plain CACHE PATH "The Linux build the Wine LAN tests play against")

# qv_wine_test(NAME SCRIPT TIMEOUT [ARGS...]): the script gets the build folder first.
function(qv_wine_test name script timeout)
  add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${CMAKE_BINARY_DIR} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS wine TIMEOUT ${timeout} SKIP_RETURN_CODE 77)
endfunction()

# The zip `scripts/windows.sh package` makes, installed by the updater's unpack and swap.
qv_wine_test(update.WinePackageInstall update/wine_package_test.sh 600)

# The command-line modes writing into folders and files of non-ASCII names.
qv_wine_test(main.WineToolsNonAsciiPaths main/wine_tools_test.sh 600)

# The real program on a virtual display: the Linux tests' scripts run on quarvelle.exe.
qv_wine_test(main.WinePlayWorld main/wine_play_test.sh 1200)
set_tests_properties(main.WinePlayWorld PROPERTIES LABELS "wine;xvfb")
qv_wine_test(main.WineCrashSafety main/wine_crash_test.sh 2400 ${QV_TEST_AUTOSAVE_SECONDS})
set_tests_properties(main.WineCrashSafety PROPERTIES LABELS "wine;xvfb")
# Two copies on one data folder: the second refused with its banner, the folder freed by a
# kill -9 of its holder.
qv_wine_test(main.WineSecondCopy main/wine_second_copy_test.sh 900)
set_tests_properties(main.WineSecondCopy PROPERTIES LABELS "wine;xvfb")
# Against the Linux build, one side each way; two machines of network namespaces: listed,
# joined, seen, the tone heard, the chat line, the dig in the host's world file, the world
# full. (One run of Windows as the host ended with a page fault in a std::map erase when
# it opened its world a second time with a Linux guest listening; not seen in four runs
# since, cause not found: this test is what would show it again.) Windows as the guest
# hears its microphone through a pipe that SDL reads with ReadFile, which takes a short
# read for the end of the file: the feed writes whole device buffers (xvfb_lan_tools.py).
qv_wine_test(main.WineLanWindows_host main/wine_lan_test.sh 1800 host ${QV_LINUX_BUILD})
set_tests_properties(main.WineLanWindows_host PROPERTIES LABELS "wine;xvfb")
qv_wine_test(main.WineLanWindows_guest main/wine_lan_test.sh 1800 guest ${QV_LINUX_BUILD})
set_tests_properties(main.WineLanWindows_guest PROPERTIES LABELS "wine;xvfb")

# The game of the updater's test: it asks the loopback update server that the test runs
# at this port. The update host is a build setting, so the controller is built again with
# it, and that object, linked ahead of the libraries, stands in for the library's copy.
set(QV_WINE_UPDATE_PORT 47443)
add_executable(quarvelle_loopback WIN32 ${CMAKE_SOURCE_DIR}/src/main.cpp ${CMAKE_SOURCE_DIR}/src/update/controller.cpp)
# Its check waits up to 60 s for the manifest, not the player's 3 s: the test waits on
# what it checks, and a loaded machine is not a broken one.
target_compile_definitions(quarvelle_loopback PRIVATE QV_UPDATE_HOST="localhost:${QV_WINE_UPDATE_PORT}"
                                                      QV_UPDATE_CHECK_TIMEOUT_MS=60000)
target_link_libraries(quarvelle_loopback PRIVATE qv_main)
# The update offered by a loopback HTTPS server whose authority only the test's prefix
# trusts: the download, the digest check, tar, the swap, the relaunch, the clean-up.
# The game's check waited the player's three seconds, which a loaded machine's start-up
# can pass, and the test had looked for one shade of a see-through banner.
qv_wine_test(update.WineUpdateEndToEnd update/wine_update_test.sh 1200 ${QV_WINE_UPDATE_PORT})
set_tests_properties(update.WineUpdateEndToEnd PROPERTIES LABELS "wine;xvfb")
