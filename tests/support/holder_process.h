#pragma once
// Another program on the board, as a node that is still up would be: a child process
// that holds a file open or locked (or only sits in a directory), says so through a
// pipe, and sleeps until it is killed. Killed and reaped when the object goes.
#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>
#include <string>

namespace talvorn::testing {

class HolderProcess {
 public:
  enum class Hold {
    kOpen,              // open for reading and writing, as a node holds ALLUSERS.DAT
    kFcntlLock,         // open, and a record lock on it taken
    kFlockPassedOn,     // a flock taken, and the file handed to another process: this
                        // one holds only the lock, the other (`partner`) the file
    kCurrentDirectory,  // no file at all: its current directory is `path`
  };

  HolderProcess(const std::filesystem::path& path, Hold hold) {
    int ready[2];
    if (::pipe(ready) != 0) throw std::runtime_error("pipe");
    int pass[2] = {-1, -1};
    if (hold == Hold::kFlockPassedOn) {
      if (::socketpair(AF_UNIX, SOCK_STREAM, 0, pass) != 0) throw std::runtime_error("socketpair");
      partner_ = Start(ready, pass[1], [&] { return Receive(pass[1]); });
    }
    pid_ = Start(ready, pass[0], [&] { return Take(path, hold, pass[0]); });
    for (const int fd : pass) {
      if (fd >= 0) ::close(fd);
    }
    ::close(ready[1]);
    const size_t expected = hold == Hold::kFlockPassedOn ? 2 : 1;
    std::string said;
    char byte = 0;
    while (said.size() < expected && ::read(ready[0], &byte, 1) == 1) said += byte;
    ::close(ready[0]);
    if (said != std::string(expected, '+')) {
      Stop();
      throw std::runtime_error("the holder process did not get ready: " + path.string());
    }
  }
  ~HolderProcess() { Stop(); }
  HolderProcess(const HolderProcess&) = delete;
  HolderProcess& operator=(const HolderProcess&) = delete;

  pid_t pid() const { return pid_; }
  pid_t partner() const { return partner_; }

 private:
  template <typename Work>
  static pid_t Start(int ready[2], int socket, Work&& work) {
    const pid_t child = ::fork();
    if (child < 0) throw std::runtime_error("fork");
    if (child == 0) {
      // What the test had open (a run's lock, its journal) is not this process's.
      for (int fd = 3; fd < 1024; ++fd) {
        if (fd != ready[1] && fd != socket) ::close(fd);
      }
      const char said = work() ? '+' : '-';
      (void)!::write(ready[1], &said, 1);
      ::close(ready[1]);
      for (;;) ::pause();
    }
    return child;
  }

  static bool Take(const std::filesystem::path& path, Hold hold, int pass) {
    if (hold == Hold::kCurrentDirectory) return ::chdir(path.c_str()) == 0;
    const int fd = ::open(path.c_str(), O_RDWR);
    if (fd < 0) return false;
    switch (hold) {
      case Hold::kOpen:
      case Hold::kCurrentDirectory:
        return true;
      case Hold::kFcntlLock: {
        struct flock lock {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        return ::fcntl(fd, F_SETLK, &lock) == 0;
      }
      case Hold::kFlockPassedOn: {
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || !Send(pass, fd)) return false;
        // The lock lives on in the partner's descriptor.
        return ::close(fd) == 0;
      }
    }
    return false;
  }

  // One byte, with room for one descriptor beside it (SCM_RIGHTS). Not to be copied:
  // the message points into itself.
  struct DescriptorMessage {
    DescriptorMessage() {
      message.msg_iov = &data;
      message.msg_iovlen = 1;
      message.msg_control = control;
      message.msg_controllen = sizeof control;
    }
    DescriptorMessage(const DescriptorMessage&) = delete;
    DescriptorMessage& operator=(const DescriptorMessage&) = delete;
    char byte = 0;
    iovec data{&byte, 1};
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    msghdr message{};
  };

  static bool Send(int socket, int fd) {
    DescriptorMessage sent;
    cmsghdr* header = CMSG_FIRSTHDR(&sent.message);
    header->cmsg_level = SOL_SOCKET;
    header->cmsg_type = SCM_RIGHTS;
    header->cmsg_len = CMSG_LEN(sizeof(int));
    std::memcpy(CMSG_DATA(header), &fd, sizeof fd);
    return ::sendmsg(socket, &sent.message, 0) == 1;
  }

  static bool Receive(int socket) {
    DescriptorMessage received;
    if (::recvmsg(socket, &received.message, 0) != 1) return false;
    const cmsghdr* header = CMSG_FIRSTHDR(&received.message);
    return header != nullptr && header->cmsg_type == SCM_RIGHTS;
  }


  void Stop() {
    for (pid_t* child : {&pid_, &partner_}) {
      if (*child <= 0) continue;
      ::kill(*child, SIGKILL);
      int status = 0;
      while (::waitpid(*child, &status, 0) < 0 && errno == EINTR) {
      }
      *child = -1;
    }
  }

  pid_t pid_ = -1;
  pid_t partner_ = -1;
};

}  // namespace talvorn::testing
