/*
 * Turns a failed operation into an UnexpectedFailure with its text, code and address filled in.
 * The two builders share Attempt for the sentence and differ in the number they take: an errno,
 * whose system text is appended, or a run-time number, which gets no reason. The throwing forms
 * throw what their builder returns, so a caller can also build a failure without throwing it.
 */
#include "platform/failure.h"

#include <cstring>

namespace talvorn {

namespace {

// "Cannot <verb> <detail>": what was being done, to which file.
std::string Attempt(FailureSite site, std::string detail) {
  const char* verb = "use";
  switch (site) {
    case FailureSite::kOpen: verb = "open"; break;
    case FailureSite::kRead: verb = "read"; break;
    case FailureSite::kWrite: verb = "write"; break;
    case FailureSite::kSeek: verb = "seek in"; break;
    case FailureSite::kClose: verb = "close"; break;
    case FailureSite::kRename: verb = "rename"; break;
    case FailureSite::kErase: verb = "erase"; break;
    case FailureSite::kSize: verb = "measure"; break;
    case FailureSite::kOther: verb = "flush"; break;
  }
  // Only the first arrow is replaced: "A -> B" at kRename reads "Cannot rename A to B".
  if (const size_t arrow = detail.find(" -> "); arrow != std::string::npos) detail.replace(arrow, 4, " to ");
  return std::string("Cannot ") + verb + " " + detail;
}

}  // namespace

UnexpectedFailure SystemFailure(int error_number, FailureSite site, const std::string& detail) {
  // A system call that failed without setting errno still must not end with code 0.
  const int code = error_number != 0 ? error_number : kDiskReadError;
  // Error 2 at kOpen gives code 2, segment 1, offset 2; error 0 gives code 100 and "reason
  // unknown".
  return UnexpectedFailure(code, static_cast<int>(site), code,
                           Attempt(site, detail) + ": " + (error_number != 0 ? std::strerror(code) : "reason unknown"));
}

void ThrowSystemFailure(int error_number, FailureSite site, const std::string& detail) {
  throw SystemFailure(error_number, site, detail);
}

UnexpectedFailure RuntimeFailure(int runtime_code, FailureSite site, const std::string& detail) {
  return UnexpectedFailure(runtime_code, static_cast<int>(site), runtime_code, Attempt(site, detail));
}

void ThrowRuntimeFailure(int runtime_code, FailureSite site, const std::string& detail) {
  throw RuntimeFailure(runtime_code, site, detail);
}

}  // namespace talvorn
