#pragma once
// A journal is obeyed only when it proves itself: a plain file (never a link to another
// board's), its format and version, a checksum chained over every line, its first part
// whole, and names that all lie on the board and are none of Talvorn's own.
#include <optional>
#include <string>
#include <vector>

#include "platform/dos_files.h"
#include "run/journal/journal_record.h"
#include "run/journal/restoration.h"

namespace talvorn::journal {

// None when there is no entry of that name; a record with `why_untrusted` set when it
// fails its checks.
std::optional<JournalRecord> ReadJournal(DosFiles& files, const std::string& name);
// The journals of both letters that prove themselves, oldest first; those that do not
// go to `untrusted` (when given).
std::vector<JournalRecord> ReadJournals(DosFiles& files, const std::string& wildcat_dir,
                                        std::vector<UntrustedJournal>* untrusted);
// The last completed run whose undo has not begun.
std::optional<JournalRecord> LastCommitted(DosFiles& files, const std::string& wildcat_dir,
                                           std::vector<UntrustedJournal>* untrusted = nullptr);

}  // namespace talvorn::journal
