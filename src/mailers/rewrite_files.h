#pragma once
// What the text-file rewriters share: the names of one rewrite, the list files that
// name further files, and putting a rewritten file in place.
#include <string>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "model/processing_step.h"
#include "platform/dos_files.h"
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
  // How reports name the source and the temporary file, when not as spelt above.
  std::string source_reported;
  std::string temporary_reported;

  const std::string& SourceReported() const { return source_reported.empty() ? source : source_reported; }
  const std::string& TemporaryReported() const { return temporary_reported.empty() ? temporary : temporary_reported; }
};

// A file named in a list file: the temporary name takes the extension "$$$", the backup
// `backup_extension`, and the status text names the file in upper case.
RewriteNames ListedFileNames(std::string_view path, std::string_view backup_extension);

// The files a list file names, trimmed, passing over empty lines and comments. A file
// named twice (under any spelling, drive or link) is given once, at its first mention:
// a second rewrite would renumber numbers that are already new and lose the backup of
// the original. A list that cannot be opened stops the run, and so does a list in which
// one listed file is another's (or its own) temporary or backup name, or in which two
// listed files share one backup name.
StopOr<std::vector<std::string>> ReadFileList(DosFiles& files, const std::string& list_name);

// What an AREASFILE or TNETFILE list names, as every reader of one takes it: each line
// cut at 255 characters and trimmed, blank lines and comments (";") passed by, and a
// file named twice (by any of its names) taken once. A name that cannot be found is
// kept.
struct FileList {
  std::vector<std::string> names;
  int open_error = 0;  // the system's reason a list would not open; then no names
};
FileList ReadListedNames(DosFiles& files, const std::string& list_name);

// Plans one rewrite for `step`: the source read, the temporary file created (room for
// the source's lines, each allowed to grow), and the replacement.
void ListTextRewrite(Plan& plan, DosFiles& files, const ProcessingStep& step, const RewriteNames& names);
// Plans reading a list file and the rewrite of every file it names (into `listed`). A
// list that will not open is planned as read, for the check to report; its files are
// then unknown. A list naming work names of its files stops the plan.
MaybeStop ListListedFiles(Plan& plan, DosFiles& files, const ProcessingStep& step, const std::string& list_name,
                          const char* backup_extension, std::optional<std::vector<std::string>>& listed);

// The files a list named when the plan was made; a list that did not open stops the
// step here, as it would have stopped reading it.
StopOr<std::span<const std::string>> ListedFiles(const std::optional<std::vector<std::string>>& listed,
                                                 const std::string& list_name);

// Opens a rewrite's source and creates its temporary file; stopped, naming the one that
// failed.
StopOr<std::pair<TextReader, TextWriter>> StartRewrite(DosFiles& files, const RewriteNames& names);

// Closes both files, the temporary one flushed to the disk first, then makes the source
// the backup and the temporary file the source (a present backup goes `aside`).
void FinishRewrite(DosFiles& files, TextReader& source, TextWriter& temporary, const RewriteNames& names,
                   std::string_view aside);

}  // namespace talvorn
