#include "app/error_file.h"

#include <filesystem>
#include <system_error>

#include "model/program_identity.h"
#include "platform/failure.h"
#include "platform/visible_text.h"

namespace talvorn {

void ErrorFile::Append(DosFiles& files, const std::string& name, DosDate today, std::string_view message) {
  // A run that only looks keeps no error file.
  if (name.empty()) return;
  int error = 0;
  std::optional<TextWriter> writer = files.AppendText(name, error);
  // Only a missing file is created: an existing one that will not open keeps its reports,
  // and anything else of that name (a directory, a link) says why it is none.
  if (!writer && !files.EntryExists(name)) writer = files.CreateText(name, error);
  if (!writer) ThrowSystemFailure(error, FailureSite::kOpen, name);
  if (header_pending_) {
    writer->WriteLine(std::string(78, '-'));
    writer->WriteLine(kBanner);
    writer->WriteLine("Date: " + FormatDate(today));
    header_pending_ = false;
  }
  writer->WriteLine("");
  writer->WriteLine(VisibleControlBytes(message));
  writer->Close();
  messages_.emplace_back(message);
}

std::optional<std::string> ErrorFile::Written(const DosFiles& files, const std::string& name) const {
  if (header_pending_) return std::nullopt;
  const std::optional<std::filesystem::path> host = files.Resolve(name);
  if (!host) return name;
  std::error_code error;
  const std::filesystem::path absolute = std::filesystem::absolute(*host, error);
  return (error ? *host : absolute).lexically_normal().string();
}

}  // namespace talvorn
