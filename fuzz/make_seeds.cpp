// Writes the seed inputs of the fuzz targets into the folder given as the argument:
// the files of a small sample board in each target's input format, and a few hand-made
// cases. Usage: fuzz_make_seeds <fuzz/seeds>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "sample_board.h"

namespace {

namespace fs = std::filesystem;
using talvorn::fuzz::ReadFile;
using talvorn::fuzz::WriteFile;

void Seed(const fs::path& seeds, const std::string& target, const std::string& name, const std::string& bytes) {
  fs::create_directories(seeds / target);
  WriteFile(seeds / target / name, bytes);
}

std::string Prefixed(int kind, const std::string& bytes) { return std::string(1, static_cast<char>(kind)) + bytes; }

std::string WithoutDriveLines(const std::string& text) {
  std::string kept;
  for (const std::string& line : talvorn::fuzz::DosLines(text)) {
    if (line.rfind("DRIVE", 0) != 0) kept += line + "\r\n";
  }
  return kept;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s <seeds folder>\n", argv[0]);
    return 2;
  }
  const fs::path seeds = argv[1];
  const fs::path board_dir = talvorn::fuzz::ScratchDir() / "board";
  talvorn::sample::BoardDescription layout;
  layout.conferences = 12;
  layout.users = 7;
  layout.security_levels = 3;
  layout.message_dirs = 1;
  layout.seed = 3;
  const talvorn::sample::SampleBoard board = talvorn::sample::MakeSampleBoard(board_dir, layout);
  const fs::path c = board.root;
  const std::string configuration = WithoutDriveLines(ReadFile(board.program_dir / "TALVORN.CFG"));

  // fuzz_board_files: file selector, edit script, the file.
  const std::vector<std::string> board_files = {
      "WC30/CONFDESC.DAT", "WC30/MAKEWILD.DAT", "WC30/NODEINFO.DAT", "WC30/SECLEVEL.DAT",
      "WC30/ALLUSERS.DAT", "GOMAIL/GOMAIL.DAT", "WILDMAIL/AREAS.BBS", "WILDMAIL/WM.CFG",
      "WC30/TNET.CFG",     "WC30/TOMCAT.CFG",   "TALVORN/TALVORN.CFG"};
  for (size_t i = 0; i < board_files.size(); ++i) {
    const std::string bytes = i + 1 == board_files.size() ? configuration : ReadFile(c / board_files[i]);
    for (char script = 0; script < 2; ++script) {
      const std::string name = fs::path(board_files[i]).filename().string() + "-" + std::to_string(script);
      Seed(seeds, "fuzz_board_files", name, std::string(1, static_cast<char>(i)) + script + bytes);
    }
  }

  // An empty CONFDESC.DAT: the insert without tags opens a window that takes the F10.
  Seed(seeds, "fuzz_board_files", "CONFDESC.DAT-empty", std::string("\x00\x0E", 2));
  // GOMAIL.DAT shorter than its record: refused before processing, not in its step.
  Seed(seeds, "fuzz_board_files", "GOMAIL.DAT-short",
       std::string("\x05\x00", 2) + ReadFile(c / "GOMAIL/GOMAIL.DAT").substr(0, 98));

  // fuzz_text_files: kind (0x80: SORT), then the file.
  const std::string areas = ReadFile(c / "WILDMAIL/AREAS.BBS");
  const std::string wm = ReadFile(c / "WILDMAIL/WM.CFG");
  const std::string tnet = ReadFile(c / "WC30/TNET.CFG");
  const std::string tomcat = ReadFile(c / "WC30/TOMCAT.CFG");
  Seed(seeds, "fuzz_text_files", "areas", Prefixed(0x00, areas));
  Seed(seeds, "fuzz_text_files", "areas-sorted", Prefixed(0x80, areas));
  Seed(seeds, "fuzz_text_files", "wm", Prefixed(1, wm));
  Seed(seeds, "fuzz_text_files", "gomail", Prefixed(2, ReadFile(c / "GOMAIL/GOMAIL.DAT")));
  Seed(seeds, "fuzz_text_files", "tnet", Prefixed(3, tnet));
  Seed(seeds, "fuzz_text_files", "tnet-cut-block", Prefixed(3, "; last block\r\nCONF 12\r\nline 1\r\nline 2"));
  Seed(seeds, "fuzz_text_files", "tomcat", Prefixed(4, tomcat));
  Seed(seeds, "fuzz_text_files", "list", Prefixed(5, "; lists\r\nC:\\LISTS\\A.BBS\r\nc:\\lists\\b.bbs\r\n\r\nC:\\LISTS\\C.BBS\r\n"));
  Seed(seeds, "fuzz_text_files", "list-odd-names", Prefixed(5, "C:\\LISTS\\A.BBS\r\nC:\\LISTS\\D.$$$\r\nC:\\LISTS\\E.BKZ\r\n"));
  Seed(seeds, "fuzz_text_files", "text-with-ctrl-z", Prefixed(1, std::string("NETMAIL 5\r\nNETMAIL 012\r\x1A\r\nNETMAIL 7\r\n")));

  // fuzz_configuration: TALVORN.CFG as it stands; drive C: is mapped by the harness.
  Seed(seeds, "fuzz_configuration", "sample", configuration);
  Seed(seeds, "fuzz_configuration", "every-keyword",
       "; all of them\r\nwildcat c:\\wc30\r\nWILDMAIL C:\\WILDMAIL ; remark\r\nWILDMAIL3 C:\\WILDMAIL\r\n"
       "GOMAIL C:\\GOMAIL\r\nAREAS\r\nAREASFILE C:\\LISTS\\AREAS.LST\r\nTNET\r\nTNETFILE C:\\LISTS\\TNET.LST\r\n"
       "SORT\r\nLOG\r\nDRIVE D: \"C\"\r\n");
  Seed(seeds, "fuzz_configuration", "lists",
       "WILDCAT C:\\WC30\r\nWILDMAIL3 C:\\WILDMAIL\r\nAREASFILE C:\\LISTS\\AREAS.LST\r\nTNETFILE C:\\LISTS\\TNET.LST\r\n");

  // fuzz_line_rules: lines of every kind.
  Seed(seeds, "fuzz_line_rules", "areas", areas);
  Seed(seeds, "fuzz_line_rules", "wm", wm);
  Seed(seeds, "fuzz_line_rules", "tnet", tnet);
  Seed(seeds, "fuzz_line_rules", "tomcat", tomcat);
  Seed(seeds, "fuzz_line_rules", "odd-fields",
       "012 REST\n05,REST\n,7 x\n1234 TAG\nCONF=12\nconf = 012\nSHORTNAME 012 X\nshortname=7\n"
       "  NETMAIL 005 ; x\nNETMAIL\nC:\\FD\\AREAS\nC:\\A.B\\AREAS\nC:\\FD\\AREAS.$$$\n");
  std::printf("seeds written to %s\n", seeds.string().c_str());
  return 0;
}
