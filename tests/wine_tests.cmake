# The Windows program as a player meets it, under Wine (scripts/windows.sh test runs them,
# with the run's Wine prefix in WINEPREFIX and a virtual display in DISPLAY): shell-driven
# like the Linux ones in main/, which they reuse. Labelled wine; they exit 77 (skipped)
# where there is no prefix to copy, no network namespaces or no Linux build to play
# against.

# The screen points the tests click and read, and two helpers: the stand-in for the
# tar.exe of Windows' System32 that a Wine prefix lacks, and the updater's own unpack and
# swap run on an archive.
add_executable(hud_points main/hud_points.cpp)
target_link_libraries(hud_points PRIVATE qv_game_hud)
add_executable(wine_tar update/wine_tools/tar.cpp)
target_link_libraries(wine_tar PRIVATE ZLIB::ZLIB)
target_link_options(wine_tar PRIVATE -municode)
set_target_properties(wine_tar PROPERTIES OUTPUT_NAME tar RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/wine_tools)
add_executable(update_install update/wine_tools/update_install.cpp)
target_link_libraries(update_install PRIVATE qv_update)
target_link_options(update_install PRIVATE -municode)

# qv_wine_test(NAME SCRIPT TIMEOUT [ARGS...]): the script gets the build folder first.
function(qv_wine_test name script timeout)
  add_test(NAME ${name} COMMAND ${CMAKE_CURRENT_SOURCE_DIR}/${script} ${CMAKE_BINARY_DIR} ${ARGN})
  set_tests_properties(${name} PROPERTIES LABELS wine TIMEOUT ${timeout} SKIP_RETURN_CODE 77)
endfunction()

# The zip `scripts/windows.sh package` makes, installed by the updater's unpack and swap.
qv_wine_test(update.WinePackageInstall update/wine_package_test.sh 600)


# The real program on a virtual display: the Linux tests' scripts run on quarvelle.exe.
qv_wine_test(main.WinePlayWorld main/wine_play_test.sh 1200)
set_tests_properties(main.WinePlayWorld PROPERTIES LABELS "wine;xvfb")
