#pragma once
// The sample board maker: writes a complete, internally consistent Wildcat! board (and
// its mail and network programs' files) into a host directory that stands for drive C:,
// and returns a description of everything it wrote, so a test can build its expectation
// from the description instead of from the code under test. Every byte the program does
// not interpret is filled with varied, non-zero data, so a byte not carried over shows.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace talvorn::sample {

struct BoardDescription {
  int conferences = 60;
  int users = 300;            // user records after the header, deleted ones included
  int security_levels = 8;
  int node_records = 2;       // NODEINFO.DAT records (only the first is interpreted)
  int makewild_records = 2;   // MAKEWILD.DAT records (only the first is interpreted)
  int message_dirs = 3;       // conferences are spread over this many message directories
  int makewild_count = -1;    // MAKEWILD.DAT's ConferenceCount; -1: equal to `conferences`
  uint32_t seed = 1;
  bool message_files = true;  // MSGnnn.DAT/.DIA/.IX/.CRC and ORIGIN.nnn for each conference
  bool areas_bbs = true;      // AREAS.BBS in the WildMail directory
  bool wm_cfg = true;         // WM.CFG with NETMAIL lines
  bool gomail = true;         // GOMAIL.DAT
  bool tnet = true;           // TNET.CFG in the WildCat! directory
  bool tomcat = true;         // TOMCAT.CFG in the WildCat! directory
  int area_lines = -1;        // conference lines in AREAS.BBS; -1: about one per conference
  int tnet_blocks = -1;       // CONF blocks in TNET.CFG; -1: about one per three conferences
  int tomcat_lines = -1;      // SHORTNAME lines in TOMCAT.CFG; -1: one per conference
  bool log = true;            // LOG in TALVORN.CFG
  bool sort = false;          // SORT in TALVORN.CFG
  bool use_gomail = false;    // TALVORN.CFG names GOMAIL (AREAS.BBS then lies there) instead of WILDMAIL
  bool describe_users = true; // false: SampleBoard::users stays empty (keeps a big board's maker small)
};

struct Conference {
  std::string name;
  std::string message_path;  // DOS directory ending in "\", e.g. C:\WC30\MSGS1\ .
  bool active_on_board = false;
  bool active_on_node = false;
  bool crc_file = true;      // MSGnnn.CRC was written (a few conferences have none)
};

// Bit sets below are described for the conference numbers that can carry a bit:
// below min(conference_count, conferences.size(), 1008); every later bit is clear.
struct SecurityLevel {
  std::string name;
  std::vector<bool> conferences;  // membership per conference number
};

struct User {
  bool deleted = false;           // DeletedMark non-zero
  uint32_t deleted_mark = 0;
  std::string name;
  std::vector<bool> set1;         // per conference number
  std::vector<bool> set2;
  uint16_t current_conference = 0;
  std::vector<uint32_t> values;   // per conference number, conference_count of them
};

// A line of a mail program's file and the conference number it names (-1: none).
struct NumberedLine {
  std::string text;
  int conference = -1;
};

struct SampleBoard {
  std::filesystem::path root;         // host directory mapped to drive C:
  std::filesystem::path program_dir;  // host directory holding TALVORN.CFG (root/TALVORN)
  std::filesystem::path program_path; // program_dir/talvorn: what argv[0] would be
  std::string wildcat_dir = "C:\\WC30\\";
  std::string wildmail_dir = "C:\\WILDMAIL\\";
  std::string gomail_dir = "C:\\GOMAIL\\";
  std::string mailer_dir = "C:\\WILDMAIL\\";  // the directory holding AREAS.BBS
  BoardDescription layout;
  // MAKEWILD.DAT's ConferenceCount: ALLUSERS.DAT's records hold this many values. Bits
  // are only ever set for conferences below both this count and `conferences.size()`.
  uint16_t conference_count = 0;

  std::vector<Conference> conferences;
  std::vector<SecurityLevel> security_levels;
  std::vector<User> users;
  std::string areas_header;                // AREAS.BBS's first line
  std::vector<NumberedLine> areas_lines;   // AREAS.BBS after its first (header) line
  std::vector<NumberedLine> wm_lines;      // WM.CFG
  uint16_t gomail_conference = 0;
  std::vector<NumberedLine> tnet_lines;    // TNET.CFG; a CONF line carries its number
  std::vector<NumberedLine> tomcat_lines;  // TOMCAT.CFG
  std::vector<std::string> config_lines;   // TALVORN.CFG

  // Host path of a file given by its DOS name on drive C:, e.g. "C:\\WC30\\CONFDESC.DAT".
  std::filesystem::path HostPath(const std::string& dos_name) const;
  // The content the maker wrote into a message file of a conference ("DAT", "DIA",
  // "IX", "CRC" or "ORIGIN"): it names the conference and the kind, so a test can tell
  // files apart after renaming.
  static std::string MessageFileContent(int conference, const std::string& kind);
};

// Writes the board under `root` (created if missing): the board's files, the mail and
// network programs' files, and TALVORN.CFG with a DRIVE line mapping C: to `root`.
// Everything follows from the layout and its seed. Throws std::invalid_argument for a
// layout it cannot honour and std::runtime_error when a file cannot be written.
SampleBoard MakeSampleBoard(const std::filesystem::path& root, const BoardDescription& layout);

// Reads a whole host file as bytes / writes bytes (test and benchmark helpers).
std::vector<uint8_t> ReadBytes(const std::filesystem::path& path);
void WriteBytes(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);

}  // namespace talvorn::sample
