#pragma once
#include <string_view>

#include "platform/dos_files.h"

namespace talvorn {

// Gives a present `source` the name `target`, dropping whatever carried that name (a
// present target, one that opens for reading and writing, is erased); a missing source
// renames nothing and leaves the target alone. The directory is then flushed so that the
// new name survives a power failure. A failing erase or rename ends the run as an
// unexpected failure.
void ReplaceFile(DosFiles& files, std::string_view source, std::string_view target);

// ReplaceFile without the flush, for a step that renames many files of one directory
// and flushes the directory once they are all done (and before any name they gave up is
// taken again). True when the source was renamed.
bool ReplaceFileUnflushed(DosFiles& files, std::string_view source, std::string_view target);

}  // namespace talvorn
