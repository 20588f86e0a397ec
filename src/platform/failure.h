#pragma once
// How the program ends. Nothing calls exit(): every end unwinds to main, so the
// terminal is always given back and a test can run a whole run in-process.
#include <stdexcept>
#include <string>

namespace talvorn {

// An orderly end (normal end, configuration error, fatal error report) with its exit
// code (driver/exit_codes.h names them).
struct ProgramExit {
  int exit_code = 0;
};

// A failure that no step checks (a failed read, write, seek, close or rename; a record
// file shorter than one record). Ends in the exit handler's box, whose "Code = " is
// `code`: errno for a failed system call, else the DOS run-time numbers below. what()
// names the operation, the file and the system's reason ("Cannot rename C:\WC30\X to
// ...: No such file or directory"). `segment:offset` is what the box shows as "Address".
struct UnexpectedFailure : std::runtime_error {
  UnexpectedFailure(int error_code, int where_segment, int where_offset, const std::string& what)
      : std::runtime_error(what), code(error_code), segment(where_segment), offset(where_offset) {}
  int code;
  int segment;
  int offset;
  // Already written to TALVORN.ERR by whoever put the board back after it.
  mutable bool reported = false;
};

inline constexpr int kDiskReadError = 100;
inline constexpr int kDiskWriteError = 101;
inline constexpr int kOutOfMemory = 203;

// Locations shown in the failure box identify the kind of operation that failed.
enum class FailureSite : int {
  kOpen = 1,
  kRead = 2,
  kWrite = 3,
  kSeek = 4,
  kClose = 5,
  kRename = 6,
  kErase = 7,
  kSize = 8,
  kOther = 9,
};

// The UnexpectedFailure for the system error `error_number` (errno) at `site`; `detail`
// (usually the host path) goes into what().
UnexpectedFailure SystemFailure(int error_number, FailureSite site, const std::string& detail);
// Throws it.
[[noreturn]] void ThrowSystemFailure(int error_number, FailureSite site, const std::string& detail);
// The UnexpectedFailure with a DOS run-time number (kDiskReadError ...), and its throw.
UnexpectedFailure RuntimeFailure(int runtime_code, FailureSite site, const std::string& detail);
[[noreturn]] void ThrowRuntimeFailure(int runtime_code, FailureSite site, const std::string& detail);

}  // namespace talvorn
