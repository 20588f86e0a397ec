// The mail and network files of a sample board after one reorganisation, against an
// expectation built from the board maker's description of every line.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <optional>

#include "mailer_fixture.h"
#include "mailers/gomail_layout.h"
#include "mailers/mailer_files.h"
#include "mailers/tnet_files.h"
#include "mailers/tomcat_file.h"
#include "platform/bytes.h"
#include "sample_board.h"

namespace talvorn::testing {
namespace {

// Cuts blanks and control characters at both ends. The unsigned cast keeps bytes from 0x80 up from
// counting as negative and being cut too. An all-blank text gives an empty string.
std::string Trimmed(const std::string& text) {
  size_t begin = 0;
  size_t end = text.size();
  while (begin < end && static_cast<unsigned char>(text[begin]) <= ' ') ++begin;
  while (end > begin && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(begin, end - begin);
}

// The maker writes each conference number as the first digits of its line.
std::string WithNumber(const std::string& text, int new_number, bool right_align) {
  // The text must contain a digit: with none, start and end are npos and the last substr throws
  // std::out_of_range.
  const size_t start = text.find_first_of("0123456789");
  size_t end = start;
  while (end < text.size() && std::isdigit(static_cast<unsigned char>(text[end]))) ++end;
  char number[8];
  // A run of two or more digits starting with 0 is padded with zeros to three, so 013 with new
  // number 12 gives 012. A lone 0 counts as plain. With right_align, 12 becoming 3 is written as
  // two blanks and a 3.
  if (end - start > 1 && text[start] == '0') {
    std::snprintf(number, sizeof number, "%03d", new_number);
  } else {
    std::snprintf(number, sizeof number, right_align ? "%3d" : "%d", new_number);
  }
  return text.substr(0, start) + number + text.substr(end);
}

TEST(MailFilesOfASampleBoard, FollowTheNewNumbering) {
  TempDir temp;
  sample::BoardDescription layout;
  layout.users = 3;
  const sample::SampleBoard sample = sample::MakeSampleBoard(temp.path(), layout);

  MailerBoard board;
  // Points C: away from the fixture's own directory to the sample's. The board's Read and Files
  // still look in the former, so results are read through host instead.
  board.files.drives().Map('C', sample.root);
  Settings& settings = board.run.settings;
  settings.UpdateAreasBbs = true;
  settings.UseWildMail = true;
  settings.UseGoMail = true;
  settings.UseTNet = true;

  // Conference 50 first, 12 after 30; 4, 17 and 33 deleted; 8 and 40 cleared.
  std::vector<Conf> order;
  order.push_back({50});
  for (uint16_t n = 0; n < 60; ++n) {
    if (n == 50 || n == 12) continue;
    order.push_back({n, n == 4 || n == 17 || n == 33, n == 8 || n == 40});
    if (n == 30) order.push_back({12});
  }
  board.run.conferences = MakeConferences(order);
  std::map<int, int> new_number;  // only the conferences that still carry mail
  int counter = 0;
  // A deleted conference takes no number; a cleared one uses one up but gets no entry, so it
  // counts as not live. Here 50 becomes 0, 3 becomes 4, 5 stays 5, 30 becomes 28 and 12 becomes
  // 29.
  for (const Conf& conf : order) {
    if (conf.deleted) continue;
    if (!conf.cleared) new_number[conf.old_number] = counter;
    ++counter;
  }
  // Asked before each new_number lookup, as operator[] would add a missing conference with number
  // 0 and make it live from then on.
  const auto live = [&](int old_number) { return new_number.count(old_number) > 0; };

  const auto host = [&](const std::string& dos) { return sample.HostPath(dos); };
  const std::string areas_before = ReadText(host(sample.mailer_dir + "AREAS.BBS"));
  const std::string wm_before = ReadText(host(sample.wildmail_dir + "WM.CFG"));
  const std::vector<uint8_t> gomail_before = sample::ReadBytes(host(sample.gomail_dir + "GOMAIL.DAT"));
  const std::string tnet_before = ReadText(host(sample.wildcat_dir + "TNET.CFG"));
  const std::string tomcat_before = ReadText(host(sample.wildcat_dir + "TOMCAT.CFG"));

  board.RunStep(TomCatFileStep());
  board.RunStep(MailerFilesStep());
  board.RunStep(TNetFilesStep());

  std::vector<std::string> areas{sample.areas_header};
  for (const sample::NumberedLine& line : sample.areas_lines) {
    if (line.conference < 0) {
      areas.push_back(Trimmed(line.text));
    } else if (live(line.conference)) {
      areas.push_back(WithNumber(Trimmed(line.text), new_number[line.conference], false));
    }
  }
  EXPECT_EQ(ReadText(host(sample.mailer_dir + "AREAS.BBS")), Crlf(areas));

  std::vector<std::string> wm;
  for (const sample::NumberedLine& line : sample.wm_lines) {
    if (line.conference < 0) {
      wm.push_back(Trimmed(line.text));
    } else if (live(line.conference)) {
      // Whatever follows the number is not carried.
      const std::string number = Trimmed(line.text).substr(8);
      // substr(8) steps over NETMAIL and one blank; the number ends at the next blank or at the
      // end of the line. NETMAIL 12 with a tail is expected as two blanks and NETMAIL 29.
      wm.push_back(WithNumber("  NETMAIL " + number.substr(0, number.find(' ')), new_number[line.conference], false));
    } else {
      // Unlike in AREAS.BBS, the line of a conference that is not live stays, as a comment.
      wm.push_back("; " + Trimmed(line.text));
    }
  }
  EXPECT_EQ(ReadText(host(sample.wildmail_dir + "WM.CFG")), Crlf(wm));

  std::vector<std::string> tnet;
  for (size_t i = 0; i < sample.tnet_lines.size(); ++i) {
    const sample::NumberedLine& line = sample.tnet_lines[i];
    if (line.conference < 0) {
      tnet.push_back(line.text);
      continue;
    }
    // A numbered line heads a block of five. Its four followers are copied unchanged or left out
    // with it, and i moves past them: a head at 10 covers 11 to 14, and the loop goes on at 15.
    const bool keep = live(line.conference);
    if (keep) tnet.push_back(WithNumber(line.text, new_number[line.conference], true));
    for (size_t j = 1; j <= 4; ++j) {
      if (keep) tnet.push_back(sample.tnet_lines.at(i + j).text);
    }
    i += 4;
  }
  EXPECT_EQ(ReadText(host(sample.wildcat_dir + "TNET.CFG")), Crlf(tnet));

  std::vector<std::string> tomcat;
  for (const sample::NumberedLine& line : sample.tomcat_lines) {
    if (line.conference < 0) {
      tomcat.push_back(line.text);
    } else if (live(line.conference)) {
      tomcat.push_back(WithNumber(line.text, new_number[line.conference], false));
    }
  }
  EXPECT_EQ(ReadText(host(sample.wildcat_dir + "TOMCAT.CFG")), Crlf(tomcat));

  std::vector<uint8_t> gomail = gomail_before;
  // Only the 16-bit number in this binary file may differ. It becomes 0 when its conference is not
  // live, and just then the front end must hold a report.
  const int gomail_new = live(sample.gomail_conference) ? new_number[sample.gomail_conference] : 0;
  PutU16(gomail, gomail::kConferenceOffset, static_cast<uint16_t>(gomail_new));
  EXPECT_EQ(sample::ReadBytes(host(sample.gomail_dir + "GOMAIL.DAT")), gomail);
  EXPECT_EQ(!board.front.reports.empty(), !live(sample.gomail_conference));

  EXPECT_EQ(ReadText(host(sample.mailer_dir + "AREAS.BKZ")), areas_before);
  EXPECT_EQ(ReadText(host(sample.wildmail_dir + "WM.BKZ")), wm_before);
  EXPECT_EQ(sample::ReadBytes(host(sample.gomail_dir + "GOMAIL.BKZ")), gomail_before);
  EXPECT_EQ(ReadText(host(sample.wildcat_dir + "TNET.BKZ")), tnet_before);
  EXPECT_EQ(ReadText(host(sample.wildcat_dir + "TOMCAT.BKZ")), tomcat_before);
  // Each text is taken at the first of a file's two renames, so the list also checks the order of
  // the rewrites.
  EXPECT_EQ(board.StatusTexts(), (std::vector<std::string>{"Updating TOMCAT.CFG", "Updating AREAS.BBS",
                                                           "Updating WM.CFG", "Updating GOMAIL.DAT",
                                                           "Updating TNET.CFG"}));
}

}  // namespace
}  // namespace talvorn::testing
