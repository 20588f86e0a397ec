#pragma once
// What the mail and network programs' line rules would change in a file, counted for the
// preview by the same rules the rewrite applies. Only reads; empty when the file cannot
// be read through.
#include <cstddef>
#include <string>
#include <string_view>

#include "mailers/line_rules.h"
#include "model/numbering.h"
#include "platform/dos_files.h"

namespace talvorn {

// AREAS.BBS and the files an area list names: area lines renumbered and dropped.
std::string CountAreaLines(DosFiles& files, const std::string& name, const Renumbering& numbers, bool sorted);

// Keyword lines (TNET.CFG's CONF blocks, TOMCAT.CFG's SHORTNAME lines): each renumbered or
// dropped line with the `block_tail` lines after it counts as one.
std::string CountKeywordLines(DosFiles& files, const std::string& name, const Renumbering& numbers,
                              KeywordLine (*rewrite)(std::string_view, const Renumbering&), size_t block_tail,
                              std::string_view one, std::string_view many);

// WM.CFG: lines renumbered or commented out.
std::string CountNetmailLines(DosFiles& files, const std::string& name, const Renumbering& numbers);

}  // namespace talvorn
