# The tests of a Windows build, run under Wine (make test-windows). The screen kit's need
# neither curses nor iconv. The platform kit's left out need what Windows has not: the
# process table, POSIX signals and resource limits, descriptors duplicated by fcntl,
# symbolic links made freely, setenv and localtime_r.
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
# The engine's own tests wait for the program's files under a Windows path to be found
# (a session does not find TALVORN.CFG beside the program yet).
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

# The Windows console in Wine's console, driven through tmux.
add_executable(console_smoke ${CMAKE_CURRENT_LIST_DIR}/console_smoke.cpp)
target_link_libraries(console_smoke PRIVATE screen)
talvorn_options(console_smoke)
add_test(NAME windows.console
         COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/console_test.sh $<TARGET_FILE:console_smoke> ${CMAKE_CROSSCOMPILING_EMULATOR})
set_tests_properties(windows.console PROPERTIES TIMEOUT 300 SKIP_RETURN_CODE 77)

# The engine's tests: a run killed at each of its file operations, some of them with a
# power failure as Windows meets it, through the Windows seam (four shards of about a
# minute each under Wine). The others wait for the program's own files under a Windows
# path to be found.
talvorn_tests(run ENGINE_RUNS DEPS run POSIX put_back_test.cpp own_files_test.cpp plan_steps_test.cpp session_test.cpp)
add_dependencies(run_tests interrupted_run)
