#pragma once
// What the text-file rewriters share: the names of one rewrite, the list files that
// name further files, and putting a rewritten file in place.
#include <string>
#include <string_view>
#include <vector>

#include "driver/run_state.h"
#include "platform/text_file.h"

namespace talvorn {

// The names of one rewrite. The replacement step may spell the same files in another
// letter case than opening does.
struct RewriteNames {
  std::string source;     // opened for reading, and named in messages
  std::string temporary;  // created, and named in messages
  std::string backup;
  std::string source_to_replace;
  std::string temporary_to_replace;
  std::string status_text;
};

// A file named in a list file: the temporary name takes the extension "$$$", the backup
// `backup_extension`, and the status text names the file in upper case.
RewriteNames ListedFileNames(std::string_view path, std::string_view backup_extension);

// The files a list file names, trimmed, passing over empty lines and comments. A file
// named twice (under any spelling, drive or link) is given once, at its first mention:
// a second rewrite would renumber numbers that are already new and lose the backup of
// the original. A list that cannot be opened is a fatal error, and so is a list in
// which one listed file is another's (or its own) temporary or backup name, or in which
// two listed files share one backup name.
std::vector<std::string> ReadFileList(RunState& state, const std::string& list_name);

// Closes both files, the temporary one flushed to the disk first, then makes the source
// the backup and the temporary file the source.
void FinishRewrite(RunState& state, TextReader& source, TextWriter& temporary, const RewriteNames& names);

}  // namespace talvorn
