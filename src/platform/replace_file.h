#pragma once
// Putting files in place without ever losing one: a file whose name is wanted is moved
// aside into a directory beside it (the run's undo data), never erased or overwritten.
#include <string>
#include <string_view>

#include "platform/dos_files.h"

namespace talvorn {

// Where `dos_name` goes aside: the directory `aside` beside it, under the same file name.
std::string AsideLocation(std::string_view dos_name, std::string_view aside);
// That directory.
std::string AsideDirectoryOf(std::string_view dos_name, std::string_view aside);

// Moves a present `dos_name` aside (the directory made when missing); false when there
// was nothing to move.
bool MoveAside(DosFiles& files, std::string_view dos_name, std::string_view aside);
// MoveAside without the flush of both directories, for a step that flushes them itself.
bool MoveAsideUnflushed(DosFiles& files, std::string_view dos_name, std::string_view aside);

// Gives `source` the name `target`, the directory flushed so that the new name survives
// a power failure. A present target (one that opens for reading and writing) is moved
// aside first. A missing source renames nothing and leaves the target alone. A failing
// rename ends the run as an unexpected failure; renaming never replaces, so a target
// that could not be moved aside (read-only) stops the run there.
void ReplaceFile(DosFiles& files, std::string_view source, std::string_view target, std::string_view aside);

// ReplaceFile without the flush, for a step that renames many files of one directory
// and flushes the directory once they are all done. True when the source was renamed.
bool ReplaceFileUnflushed(DosFiles& files, std::string_view source, std::string_view target,
                          std::string_view aside);

}  // namespace talvorn
