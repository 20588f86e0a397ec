/*
 * Exercises TextReader and TextWriter on files whose bytes are written and compared exactly. On
 * the reading side, two helpers turn a file into a list of lines, one through std::string and one
 * through TextLine, so the same table of line ends, Ctrl-Z marks and buffer edges checks both. On
 * the writing side, the tests cover CR LF output, what a destructor still delivers, where
 * appending cuts an old Ctrl-Z, and which paths are refused.
 */
#include "platform/text_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/test_files.h"

namespace talvorn {
namespace {

namespace fs = std::filesystem;
using testing::ReadText;
using testing::TempDir;
using testing::WriteText;

// Reads to the end and also checks the end itself: the failing call clears the line, and a further
// call fails again.
std::vector<std::string> ReadLines(const fs::path& path, size_t max_length = kNoLineLimit) {
  auto reader = TextReader::Open(path);
  EXPECT_TRUE(reader.has_value());
  std::vector<std::string> lines;
  // The expectation above does not leave the function, and the fatal ASSERT forms cannot be used
  // in one that returns a value, so a missing reader is handled here.
  if (!reader) return lines;
  // Starts non-empty so that an empty file also proves that a failed ReadLine clears the string.
  std::string line = "stale";
  while (reader->ReadLine(line, max_length)) lines.push_back(line);
  EXPECT_TRUE(line.empty());
  EXPECT_TRUE(reader->AtEnd());
  EXPECT_FALSE(reader->ReadLine(line, max_length));
  reader->Close();
  return lines;
}

// Lines as TextLines, held up to `held_limit`: each read back to front by position, and
// written out whole through a TextWriter; both must give the line.
std::vector<std::string> ReadTextLines(const fs::path& path, size_t held_limit) {
  auto reader = TextReader::Open(path, held_limit);
  EXPECT_TRUE(reader.has_value());
  std::vector<std::string> lines;
  if (!reader) return lines;
  const fs::path copy = path.parent_path() / "COPY.TXT";
  // Create refuses an existing file, and the helper runs several times in the same directory.
  fs::remove(copy);
  auto writer = TextWriter::Create(copy);
  TextLine line;
  std::string expected_copy;
  while (reader->ReadLine(line)) {
    // The limit is inclusive: with a limit of 3, a line of three bytes is held and one of four is
    // not.
    EXPECT_EQ(line.held(), line.size() <= held_limit);
    std::string text(line.size(), '?');
    // Going backwards means positions are not asked for in file order. It also happens between two
    // ReadLine calls, so it must not shift where the next line starts.
    for (size_t i = line.size(); i-- > 0;) text[i] = line[i];
    writer->Write(line, 0, line.size());
    // The bar marks where each line ended; without it, lines a and b would copy the same as one
    // line ab.
    writer->Write("|");
    expected_copy += text + "|";
    lines.push_back(std::move(text));
  }
  writer->Close();
  EXPECT_EQ(ReadText(copy), expected_copy);
  return lines;
}

// The reader's buffer holds 64 KiB: line ends that straddle it must read the same.
const size_t kBuffer = 64 * 1024;

TEST(TextReaderTest, SplitsLinesAsDosReadersDo) {
  // One byte short of the buffer, so in x + "\r\n" the CR is the buffer's last byte and the LF
  // comes only with the next fill.
  const std::string x(kBuffer - 1, 'x');
  // A maximum cuts the line but the rest is still consumed: with 3, abcdef gives abc and the next
  // line is xy. A CR counts towards the maximum unless an LF follows it. Literals are split after
  // \x1a where a hex digit follows, since the escape would swallow it, and texts holding a NUL
  // need an explicit length.
  const struct {
    const char* label;
    std::string text;
    size_t max_length;
    std::vector<std::string> lines;
  } cases[] = {
      {"CR LF", "a\r\nb\r\n", kNoLineLimit, {"a", "b"}},
      {"LF", "a\nb\n", kNoLineLimit, {"a", "b"}},
      {"empty lines", "\r\n\n\r\n", kNoLineLimit, {"", "", ""}},
      {"lone CR stays", "a\rb\r\nc\r", kNoLineLimit, {"a\rb", "c\r"}},
      {"CR CR LF", "a\r\r\nb", kNoLineLimit, {"a\r", "b"}},
      {"no final line end", "a\r\nlast", kNoLineLimit, {"a", "last"}},
      {"empty file", "", kNoLineLimit, {}},
      {"Ctrl-Z after a line end", "a\r\n\x1a", kNoLineLimit, {"a"}},
      {"Ctrl-Z ends the text", "a\r\nb\x1a" "c\r\nd\r\n", kNoLineLimit, {"a", "b"}},
      {"Ctrl-Z first", "\x1a" "a\r\n", kNoLineLimit, {}},
      {"other control bytes kept", std::string("a\0b\tc\xff\r\n", 8), kNoLineLimit, {std::string("a\0b\tc\xff", 6)}},
      {"cut at the maximum", "abcdef\r\nxy\r\nabc\r\n", 3, {"abc", "xy", "abc"}},
      {"CR just past the maximum", "ab\r\ncd\r\n", 2, {"ab", "cd"}},
      {"lone CR cut", "a\rbcd\r\n", 2, {"a\r"}},
      {"zero maximum", "abc\r\n\r\n", 0, {"", ""}},
      {"CR LF across the buffer end", x + "\r\nnext", kNoLineLimit, {x, "next"}},
      {"lone CR at the buffer end", x + "\rz\r\n", kNoLineLimit, {x + "\rz"}},
      {"CR at the buffer end, then Ctrl-Z", x + "\r\x1a", kNoLineLimit, {x + "\r"}},
      {"Ctrl-Z just past the buffer", x + "y\x1a" "z", kNoLineLimit, {x + "y"}},
      {"LF just past the buffer, cut", x + "y\nz", 5, {"xxxxx", "z"}},
  };
  TempDir temp;
  const fs::path path = temp.path() / "TEXT.TXT";
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    WriteText(path, row.text);
    EXPECT_EQ(ReadLines(path, row.max_length), row.lines);
    // ReadTextLines passes no maximum, so rows that expect cut lines cannot be compared through
    // it.
    if (row.max_length != kNoLineLimit) continue;
    // A limit of 0 holds just the empty lines, and 1 and 3 mix held and unheld lines within one
    // file; the result must not depend on it.
    for (const size_t held_limit : {size_t{0}, size_t{1}, size_t{3}, kHeldLineLimit}) {
      EXPECT_EQ(ReadTextLines(path, held_limit), row.lines) << "held up to " << held_limit;
    }
  }
}

TEST(TextReaderTest, ReadsMegabyteLines) {
  TempDir temp;
  const fs::path path = temp.path() / "LONG.TXT";
  // 48 full buffers and 17 bytes, so the line spans many fills and does not end on a buffer edge.
  const std::string long_line(3 * 1024 * 1024 + 17, 'q');
  WriteText(path, "first\r\n" + long_line + "\r\nlast\r\n");
  EXPECT_EQ(ReadLines(path), (std::vector<std::string>{"first", long_line, "last"}));
  // The cut line's remaining megabytes must be skipped across those fills for "last" to be found.
  EXPECT_EQ(ReadLines(path, 255), (std::vector<std::string>{"first", std::string(255, 'q'), "last"}));
  EXPECT_EQ(ReadTextLines(path, kHeldLineLimit), (std::vector<std::string>{"first", long_line, "last"}));
}

TEST(TextFileTest, OpensOnlyRegularFiles) {
  TempDir temp;
  std::vector<fs::path> paths = {temp.path() / "MISSING.TXT", temp.path()};
#ifndef _WIN32
  const fs::path fifo = temp.path() / "FIFO";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0666), 0);
  // Opening a FIFO would wait for a writer or reader forever.
  paths.push_back(fifo);
#endif
  for (const fs::path& path : paths) {
    SCOPED_TRACE(path.string());
    EXPECT_FALSE(TextReader::Open(path).has_value());
    EXPECT_FALSE(TextWriter::Append(path).has_value());
    // Creating the missing file would succeed, and would also spoil the check below that Append
    // did not make it.
    if (path != temp.path() / "MISSING.TXT") {
      EXPECT_FALSE(TextWriter::Create(path).has_value());
    }
  }
  EXPECT_FALSE(fs::exists(temp.path() / "MISSING.TXT"));
}

TEST(TextWriterTest, WritesCrLfLinesByteExact) {
  TempDir temp;
  const fs::path path = temp.path() / "OUT.TXT";
  WriteText(path, "old contents that must stay");
  EXPECT_FALSE(TextWriter::Create(path).has_value());
  EXPECT_EQ(ReadText(path), "old contents that must stay");
  fs::remove(path);
  auto writer = TextWriter::Create(path);
  ASSERT_TRUE(writer.has_value());
  const std::string big(200 * 1024, 'b');
  writer->WriteLine("one");
  // Write adds no line end, so both halves land on one line, closed by the WriteLine that follows.
  writer->Write("two ");
  writer->WriteLine("halves");
  writer->WriteLine("");
  writer->WriteLine(big);
  // Control bytes go out unchanged, even a Ctrl-Z at which a TextReader would stop. The length is
  // given because the text begins with a NUL.
  writer->WriteLine(std::string("\x00\x1a\xff", 3));
  writer->Close();
  EXPECT_EQ(ReadText(path), "one\r\ntwo halves\r\n\r\n" + big + "\r\n" + std::string("\x00\x1a\xff\r\n", 5));
}

TEST(TextWriterTest, DestroyingAnUnclosedWriterKeepsItsLines) {
  TempDir temp;
  const fs::path path = temp.path() / "OUT.TXT";
  {
    // Close is never called: the end of this block destroys the writer, which must still deliver
    // the line.
    auto writer = TextWriter::Create(path);
    ASSERT_TRUE(writer.has_value());
    writer->WriteLine("kept");
  }
  EXPECT_EQ(ReadText(path), "kept\r\n");
}

TEST(TextWriterTest, AppendCutsAtACtrlZInTheLast128Bytes) {
  const std::string pad(200, '.');
  // The cut falls at the first mark among the last 128 bytes. With 200 dots, a mark and 127 dashes
  // the file has 328 bytes, and the mark at offset 200 is the window's first byte. One more dash
  // moves the window's start to 201 and the mark stays. No line end is added at the cut, so ab is
  // joined to new.
  const struct {
    const char* label;
    std::string before;
    std::string after;  // once "new" is appended as a line
  } cases[] = {
      {"no mark", "old\r\n", "old\r\nnew\r\n"},
      {"empty file", "", "new\r\n"},
      {"mark at the end", "old\r\n\x1a", "old\r\nnew\r\n"},
      {"first mark of the window wins", "old\r\n\x1a" "junk\x1a", "old\r\nnew\r\n"},
      {"mark mid-line", "ab\x1a" "cd", "abnew\r\n"},
      {"mark 128 bytes from the end", pad + "\x1a" + std::string(127, '-'), pad + "new\r\n"},
      {"mark 129 bytes from the end stays", pad + "\x1a" + std::string(128, '-'),
       pad + "\x1a" + std::string(128, '-') + "new\r\n"},
      {"early mark stays, later one cuts", "a\x1a" + pad + "\x1a" "z", "a\x1a" + pad + "new\r\n"},
  };
  TempDir temp;
  const fs::path path = temp.path() / "TALVORN.ERR";
  for (const auto& row : cases) {
    SCOPED_TRACE(row.label);
    WriteText(path, row.before);
    auto writer = TextWriter::Append(path);
    ASSERT_TRUE(writer.has_value());
    writer->WriteLine("new");
    writer->Close();
    EXPECT_EQ(ReadText(path), row.after);
  }
}

TEST(TextWriterTest, RefusesReadOnlyFiles) {
  TempDir temp;
  const fs::path path = temp.path() / "READONLY.TXT";
  // The final Ctrl-Z would be missing afterwards if Append cut the file before finding that it may
  // not write.
  WriteText(path, "keep\x1a");
  std::error_code error;
  fs::permissions(path, static_cast<fs::perms>(0444), error);
  ASSERT_FALSE(error);
  EXPECT_FALSE(TextWriter::Append(path).has_value());
  EXPECT_FALSE(TextWriter::Create(path).has_value());
  EXPECT_EQ(ReadText(path), "keep\x1a");
}

}  // namespace
}  // namespace talvorn
