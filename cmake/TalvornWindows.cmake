# What a Windows build needs beyond the compiler: Debian ships the libraries only for
# Linux, but CLI11 and xxHash (as the program compiles it in) are headers alone, and
# GoogleTest comes as sources.

# Those headers as Debian installs them, without the rest of the host's /usr/include.
find_path(TALVORN_CLI11_INCLUDE CLI/CLI.hpp PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
find_path(TALVORN_XXHASH_INCLUDE xxhash.h PATHS /usr/include NO_CMAKE_FIND_ROOT_PATH NO_DEFAULT_PATH)
if(NOT TALVORN_CLI11_INCLUDE OR NOT TALVORN_XXHASH_INCLUDE)
  message(FATAL_ERROR "The Windows build needs the headers of CLI11 and xxHash: run tools/check-deps --install windows.")
endif()
set(TALVORN_HEADERS_ONLY ${PROJECT_BINARY_DIR}/headers-only)
file(MAKE_DIRECTORY ${TALVORN_HEADERS_ONLY})
file(CREATE_LINK ${TALVORN_CLI11_INCLUDE}/CLI ${TALVORN_HEADERS_ONLY}/CLI SYMBOLIC)
file(CREATE_LINK ${TALVORN_XXHASH_INCLUDE}/xxhash.h ${TALVORN_HEADERS_ONLY}/xxhash.h SYMBOLIC)
include_directories(SYSTEM ${TALVORN_HEADERS_ONLY})

# GoogleTest and GoogleMock built for Windows from Debian's sources (package googletest),
# which name them as find_package does (GTest::gtest ...).
macro(talvorn_windows_gtest)
  set(TALVORN_GTEST_SOURCE /usr/src/googletest CACHE PATH "GoogleTest's sources, for the Windows tests")
  if(EXISTS ${TALVORN_GTEST_SOURCE}/CMakeLists.txt)
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads OFF CACHE BOOL "" FORCE)
    add_subdirectory(${TALVORN_GTEST_SOURCE} ${PROJECT_BINARY_DIR}/googletest EXCLUDE_FROM_ALL)
    set(GTest_FOUND TRUE)
  endif()
endmacro()
