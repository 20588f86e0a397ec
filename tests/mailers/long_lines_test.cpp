// A line too long to hold is rewritten from where it lies in the source, and the file
// comes out byte for byte as when every line is held.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "mailer_fixture.h"
#include "mailers/mailer_files.h"
#include "mailers/tnet_files.h"
#include "mailers/tomcat_file.h"

namespace talvorn::testing {
namespace {

// Longer than any window a test reads with, and crossing window boundaries.
std::string Long(char fill, size_t count = 300) { return std::string(count, fill); }

struct FileKind {
  const char* what;
  const char* file;  // under the board
  std::function<void(MailerBoard&)> configure_and_run;
  std::vector<std::string> lines;
};

std::vector<FileKind> Kinds() {
  const auto areas = [](bool sort) {
    return [sort](MailerBoard& board) {
      board.run.settings.UpdateAreasBbs = true;
      board.run.settings.UseWildMail3 = true;
      board.run.settings.SortAreas = sort;
      board.RunStep(MailerFilesStep());
    };
  };
  const std::vector<std::string> area_lines = {
      "  12 HEADER " + Long('h') + "  ",
      "  12 ECHO12 " + Long('a') + Long(' ', 200),
      Long(' ') + "013 " + Long('b') + " \t ",
      Long(',') + "5 COMMAS FIRST",
      Long(' ') + "; comment " + Long('c'),
      "P " + Long('p'),
      "3 GONE " + Long('g'),
      Long('9') + " TOO MANY DIGITS",
      "0012 " + Long('z'),
      Long(' ', 500),
      "1 ONE 1:2/3",
      "!12 " + Long('n'),
      "15" + Long('x'),
      // Across the windows a long line is read in.
      "  12 ECHO " + Long('a', 140000) + Long(' ', 70000),
      Long(' ', 65533) + "013 X",
  };
  return {
      {"AREAS.BBS", "WILDMAIL/AREAS.BBS", areas(false), area_lines},
      {"AREAS.BBS sorted", "WILDMAIL/AREAS.BBS", areas(true), area_lines},
      {"WM.CFG", "WILDMAIL/WM.CFG",
       [](MailerBoard& board) {
         board.run.settings.UseWildMail = true;
         board.RunStep(MailerFilesStep());
       },
       {"  NETMAIL 12" + Long(' '), Long(' ') + "NETMAIL 3 " + Long('w'), Long('q') + " NETMAIL 013",
        "; NETMAIL 12 " + Long('c'), Long('x') + "NETMAIL " + Long('y'), "NETMAIL " + Long(' ') + "12",
        Long(' ', 400), Long('x', 65530) + "NETMAIL 12"}},
      {"TNET.CFG", "WC30/TNET.CFG",
       [](MailerBoard& board) {
         board.run.settings.UseTNet = true;
         board.RunStep(TNetFilesStep());
       },
       {Long('#'), "CONF " + Long(' ') + "12 " + Long('t'), Long('1'), "", Long('2'), "  x", Long(',') + "conf=3",
        "CONF 3 " + Long('d'), Long('a'), "b", "c", "d", "CONF ALL" + Long('e'), Long('e'), "CONF 013", Long('l')}},
      {"TOMCAT.CFG", "WC30/TOMCAT.CFG", [](MailerBoard& board) { board.RunStep(TomCatFileStep()); },
       {"SHORTNAME 12 " + Long('s'), Long(' ') + "shortname,13", "SHORTNAME 012 " + Long('z'),
        "SHORTNAME " + Long('v'), Long('o'), "SHORTNAME 3"}},
  };
}

TEST(LongLines, RewrittenAsWhenHeld) {
  for (const FileKind& kind : Kinds()) {
    // Each line alone, and all of them in one file, with and without a last line end.
    std::vector<std::string> sources;
    for (const std::string& line : kind.lines) sources.push_back(Crlf({line}));
    sources.push_back(Crlf(kind.lines));
    std::string unterminated = Crlf(kind.lines);
    unterminated.resize(unterminated.size() - 2);
    sources.push_back(unterminated + "\x1a" "after the end");
    for (const std::string& source : sources) {
      SCOPED_TRACE(std::string(kind.what) + ": " + source.substr(0, 40));
      std::string expected;
      for (const size_t limit : {kHeldLineLimit, size_t{0}, size_t{7}, size_t{64}}) {
        MailerBoard board;
        board.files.set_held_line_limit(limit);
        board.Write(kind.file, source);
        kind.configure_and_run(board);
        const std::string written = board.Read(kind.file);
        if (limit == kHeldLineLimit) {
          expected = written;
        } else {
          EXPECT_EQ(written, expected) << "limit " << limit;
        }
      }
    }
  }
}

}  // namespace
}  // namespace talvorn::testing
