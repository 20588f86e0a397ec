#pragma once
// Running a command line as a user would, through /bin/sh with no terminal, for the
// tests of what the program says and the code it ends with.
#include <sys/wait.h>

#include <cstdio>
#include <string>

namespace talvorn::testing {

struct Ran {
  int exit_code = -1;
  std::string output;  // what the command printed (standard error too, when redirected so)
};

// `command` as /bin/sh runs it; its exit code, or -1 when it did not end by itself.
inline Ran RunShell(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  Ran ran;
  char buffer[512];
  while (pipe != nullptr && std::fgets(buffer, sizeof buffer, pipe) != nullptr) ran.output += buffer;
  const int status = pipe != nullptr ? ::pclose(pipe) : -1;
  ran.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  return ran;
}

}  // namespace talvorn::testing
