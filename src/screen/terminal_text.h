#pragma once
// What the program prints on standard output and error, in the terminal's character
// set. Its texts hold the board's names in code page 437 beside host paths, which are
// already in the terminal's set; the files keep code page 437.
#include <array>
#include <memory>
#include <streambuf>
#include <string>
#include <string_view>

namespace talvorn {

class TerminalCharset {
 public:
  static TerminalCharset Utf8();
  // For a terminal that shows ASCII only: accented letters lose their accents, frames
  // become + - |.
  static TerminalCharset Ascii();
  // The set the environment's locale (LC_ALL, LC_CTYPE, LANG) names. The program's own
  // locale is left as it was.
  static TerminalCharset OfEnvironment();

  // `text` for the terminal. Bytes that make a UTF-8 character pass as they are (a host
  // path), unless the set is an 8-bit one other than ASCII, where no such test can tell;
  // every other byte is taken as code page 437, control bytes included, so that board
  // data never drives the terminal. Line feeds, carriage returns and tabs stay.
  std::string Convert(std::string_view text) const;

  // One line of text with the line feeds, carriage returns and tabs that a board's name
  // may hold given as their glyphs, in bytes that Convert passes unchanged: printed, the
  // line stays one line, as the screen shows it.
  std::string Unbroken(std::string_view line) const;

 private:
  TerminalCharset() = default;
  bool utf8_passes_ = true;
  bool utf8_glyphs_ = false;
  std::array<std::string, 256> glyphs_;
};

// A stream buffer that converts what is written through it a line at a time and hands it
// on to `target`. Flushes what it holds on sync and when it goes.
class TerminalTextBuffer : public std::streambuf {
 public:
  TerminalTextBuffer(std::streambuf* target, TerminalCharset charset);
  ~TerminalTextBuffer() override;
  TerminalTextBuffer(const TerminalTextBuffer&) = delete;
  TerminalTextBuffer& operator=(const TerminalTextBuffer&) = delete;

 protected:
  int_type overflow(int_type ch) override;
  std::streamsize xsputn(const char* text, std::streamsize count) override;
  int sync() override;

 private:
  void HandOn(size_t length);
  std::streambuf* target_;
  TerminalCharset charset_;
  std::string pending_;
};

}  // namespace talvorn
