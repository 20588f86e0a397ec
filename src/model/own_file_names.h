#pragma once
// Talvorn's own file names, each spelt here once: its configuration, log, error file and
// lock, and a run's journal and undo directories, which take turns under two letters.
#include <string>
#include <string_view>

namespace talvorn {

inline constexpr const char* kConfigurationFileName = "TALVORN.CFG";
inline constexpr const char* kLogFileName = "TALVORN.LOG";
// TALVORN.ERR, in the current directory.
inline constexpr const char* kErrorFileName = "talvorn.err";
// The board's lock, in the Wildcat! directory: named so that the BBS and the mail
// programs pass it by.
inline constexpr const char* kLockFileName = "TALVORN.LCK";
// A journal while it is written, before it is whole under its own name.
inline constexpr const char* kUnfinishedJournalName = "TALVORN.JNW";

// The letters a run's journal and its aside directories take turns under, so that the
// last completed run's undo data stays until the next run commits.
inline constexpr char kJournalLetters[] = {'A', 'B'};
// TALVORN.JNA, in the Wildcat! directory.
std::string JournalName(char letter);
// TALVORN.UNA, beside each file a run moves aside.
std::string AsideDirectoryName(char letter);
// The letter of a journal's or an aside directory's name ('B' for TALVORN.UNB); none
// for any other name.
char LetterOf(std::string_view name);

// The last part of a DOS name is one Talvorn keeps for itself (TALVORN, TALVORN.*):
// never a board's file, nor one a run may name.
bool IsOwnFileName(std::string_view dos_name);
// One of the files that belong beside the board when Talvorn is installed in its
// Wildcat! directory (the program, TALVORN.CFG, .LOG, .ERR) and the lock of a run, as
// against what a run leaves behind.
bool IsOwnFixedFileName(std::string_view dos_name);

}  // namespace talvorn
