#pragma once
// An AREAS.BBS made of one very long line: the rewrite must stream it, so that memory
// stays bounded by the file's buffers however long a line is.
#include <cstdint>
#include <filesystem>

#include "child_report.h"

namespace talvorn::bench {

// Makes C:\WILDMAIL\AREAS.BBS under `root` as one line of `bytes` bytes (a sparse file
// after a short area line's start) and rewrites it with SORT through UpdateMailerFiles.
// Values: line_bytes, written_bytes, peak_kib; step "UpdateMailerFiles".
ChildReport LongLinePhase(const std::filesystem::path& root, uint64_t bytes);

}  // namespace talvorn::bench
