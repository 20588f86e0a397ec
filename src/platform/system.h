#pragma once
// The few system services that are not files: date, the program's own path, memory.
#include <cstdint>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace talvorn {

struct DosDate {
  int year = 1980;
  int month = 1;
  int day = 1;
};

DosDate Today();  // the machine's local date
// The local time of a moment in seconds since 1970; none when the system cannot say.
std::optional<std::tm> LocalTimeOf(std::time_t seconds);
// "mm/dd/yyyy"
std::string FormatDate(const DosDate& date);

// The path by which the program was started: argv[0] when it holds a "/", otherwise the
// first match along PATH. Symlinks are not resolved, so a link to the binary in the
// board's tool directory finds TALVORN.CFG beside the link. On Windows, the path the
// system loaded it by.
std::filesystem::path ProgramPath(std::string_view argv0);

// The name by which `file_name` beside the program is opened through the file seam:
// TALVORN.CFG and TALVORN.LOG live in the directory of the path the program was started
// by. A relative directory such as "c:x" is kept relative, never taken for a drive (on
// Windows, where "c:x" is drive C:'s current directory's x, it is made whole).
std::string FileBesideProgram(const std::filesystem::path& program_path, std::string_view file_name);

// The running user's home directory from the user database (not the environment);
// none when it has none.
std::optional<std::string> HomeDirectory();

// The whole of a file named on the command line: any file that reads, a pipe or a
// terminal included (`--apply <(grep -v old edits.txt)`). None when it cannot be read,
// with the system's reason in `error`: EISDIR for a directory, EFBIG past `most` bytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& host_path, size_t most, int& error);

// A run's steps each take and give back buffers of their own. Memory given back to the
// system would come back as fresh pages, each costing a fault (on a virtual machine as
// much as a rename): freed memory is kept for the next step instead. Called once, first.
void KeepFreedMemoryForReuse();

// Free memory in KiB for the main screen's figure.
uint64_t FreeMemoryKiB();

}  // namespace talvorn
