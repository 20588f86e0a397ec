#include "platform/failure.h"

#include <cstring>

namespace talvorn {

void ThrowSystemFailure(int error_number, FailureSite site, const std::string& detail) {
  // A system call that failed without setting errno still must not end with code 0.
  const int code = error_number != 0 ? error_number : kDiskReadError;
  throw UnexpectedFailure(code, static_cast<int>(site), code,
                          detail + ": " + std::strerror(code));
}

void ThrowRuntimeFailure(int runtime_code, FailureSite site, const std::string& detail) {
  throw UnexpectedFailure(runtime_code, static_cast<int>(site), runtime_code, detail);
}

}  // namespace talvorn
