#pragma once
// Which other processes hold a file of some directories open, or a lock on one: a node
// of the board that is still up. One call of the operating-system seam (os/posix/ reads
// the table of processes the system keeps, /proc; os/win32/ asks of each file whether
// another open keeps it from being renamed, naming no process): each process's open
// descriptors, told apart by device and inode, and the system's list of file locks. The
// running process is never counted, nor a process whose current directory merely lies
// in one of the directories, nor one that holds a directory itself open. What runs on
// another machine, writing over a network share, is in no table of this one.
#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

namespace talvorn {

struct FileHolder {
  long process = 0;     // 0: a lock whose holder the system does not name
  std::string command;  // as the system names the process ("dosbox")
  size_t directory = 0; // which of the directories asked about
  std::string name;     // the entry's name in it
  uint64_t device = 0;  // with `inode`, which file it is
  uint64_t inode = 0;
  bool open = false;
  bool locked = false;
};

struct FileHolders {
  // One per process and file, by process, then directory and name.
  std::vector<FileHolder> holders;
  // Processes whose open descriptors could not be read (another user's, without the
  // rights to look), and the names of the users they run as.
  size_t unseen = 0;
  std::vector<std::string> unseen_users;
  // Why nothing could be looked at (no process table); empty when it could.
  std::string unreadable;
};

// Where the table is read, and which process is the running one (tests give a table of
// their own).
struct ProcessTable {
  std::filesystem::path root = "/proc";
  pid_t self = 0;  // 0: this process
};

// Directories that do not open are passed by.
FileHolders FindFileHolders(std::span<const std::filesystem::path> directories, const ProcessTable& table = {});

}  // namespace talvorn
