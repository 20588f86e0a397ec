# The tests of a Windows build, run under Wine (make test-windows). The screen kit's need
# neither curses nor iconv. The platform kit's left out need what Windows has not: the
# process table (file_holders_win32_test.cpp finds holders as Windows can), POSIX signals
# and resource limits, descriptors duplicated by fcntl, symbolic links made freely, setenv
# and localtime_r.
talvorn_tests(screen DEPS screen POSIX cp437_test.cpp key_decoder_test.cpp terminal_text_test.cpp)
# Of the rest, those skipped by name make symbolic links, two names that differ only in
# case, or a read-only directory (which Windows lets change), or spell host paths with
# forward slashes.
talvorn_tests(platform DEPS platform
  POSIX file_holders_test.cpp links_test.cpp open_file_io_test.cpp signal_guard_test.cpp system_test.cpp
        write_failure_test.cpp
  WINDOWS_SKIP DosPathTest.ResolvesDriveNames DosPathTest.ResolvesHostPaths DosPathTest.NamesWithoutDriveStayOnTheBoard
               DriveMapTest.MapsLettersInEitherCaseAndTheLastMappingWins ContainmentTest.*
               DosFilesHeldTest.LearningAheadAnswersAsAskingOneByOne *DosFilesTest.TellsFilesDirectoriesAndReadOnlyApart/*
               *DosFilesTest.FindsEachNameAsTheDirectoryListsIt/*)

talvorn_tests(model DEPS model)
# The engine's tests, among them a run killed at each of its file operations, some with a
# power failure as Windows meets it, through the Windows seam (four shards of about a
# minute each under Wine). The put-back test cuts the power through POSIX calls; two
# leftovers whose names differ only in case cannot both be made on a Windows file system.
talvorn_tests(run ENGINE_RUNS DEPS run POSIX put_back_test.cpp
  WINDOWS_SKIP PlanStepsTest.LeftoverSpelledTwiceOnTheHostStopsTheRunBeforeAnyChange)
add_dependencies(run_tests interrupted_run)
# The action log's write failures need a file size limit (setrlimit); a user's path
# without a drive letter is a full path only on Linux; the area lists' test makes a
# symbolic link.
talvorn_tests(bbsfiles ENGINE_RUNS DEPS run POSIX action_log_test.cpp
  WINDOWS_SKIP SnapshotTest.UserPathWithoutDriveLetterSwitchesDeletionsOff)
talvorn_tests(mailers ENGINE_RUNS DEPS run WINDOWS_SKIP UpdateMailerFiles.AreaListFilesEachRewrittenOnce)

# The Windows board maker writes the Linux one's bytes (make test-windows names the Linux
# one).
set(TALVORN_LINUX_BOARD_MAKER "" CACHE FILEPATH "The Linux build's make_sample_board, to compare boards with")
if(TALVORN_LINUX_BOARD_MAKER)
  add_test(NAME windows.same_sample_board
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/same_board_test.sh ${TALVORN_LINUX_BOARD_MAKER}
                   $<TARGET_FILE:make_sample_board> ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(windows.same_sample_board PROPERTIES TIMEOUT 300)
endif()

# The Windows program leaves the Linux one's bytes: a run, its undo and the put-back of a
# killed run; and the list in Wine's console, in a real terminal, as --apply (make
# test-windows names the Linux program).
set(TALVORN_LINUX_PROGRAM "" CACHE FILEPATH "The Linux build's talvorn, to compare runs with")
if(TALVORN_LINUX_BOARD_MAKER AND TALVORN_LINUX_PROGRAM)
  add_test(NAME windows.same_run
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/same_run_test.sh ${TALVORN_LINUX_PROGRAM} ${TALVORN_LINUX_BOARD_MAKER}
                   $<TARGET_FILE:talvorn> $<TARGET_FILE:make_sample_board> ${CMAKE_CROSSCOMPILING_EMULATOR})
  add_test(NAME windows.list
           COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/list_test.sh ${TALVORN_LINUX_PROGRAM} ${TALVORN_LINUX_BOARD_MAKER}
                   $<TARGET_FILE:talvorn> $<TARGET_FILE:make_sample_board> ${CMAKE_CROSSCOMPILING_EMULATOR})
  set_tests_properties(windows.same_run windows.list PROPERTIES TIMEOUT 300)
  set_tests_properties(windows.list PROPERTIES SKIP_RETURN_CODE 77)
endif()

# The Windows console in Wine's console, driven through tmux.
add_executable(console_smoke ${CMAKE_CURRENT_LIST_DIR}/console_smoke.cpp)
target_link_libraries(console_smoke PRIVATE screen)
talvorn_options(console_smoke)
add_test(NAME windows.console
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/console_test.sh $<TARGET_FILE:console_smoke> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(windows.console PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

# What make package-windows zips (skipped until it has).
add_test(NAME windows.package
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/package_test.sh ${PROJECT_BINARY_DIR}/talvorn-${PROJECT_VERSION}-windows.zip
                 ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(windows.package PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)
