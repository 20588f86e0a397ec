/*
 * Turns text that mixes code page 437 and UTF-8 into what the terminal can show. A TerminalCharset
 * is a table of one output string per byte, filled by Utf8, Ascii or OfEnvironment, and Convert
 * looks up there what is neither printable ASCII nor a UTF-8 character to be passed on.
 * TerminalTextBuffer collects written text in pending_ and sends it through Convert to its target
 * when a line is complete or on a flush.
 */
#include "screen/terminal_text.h"

#ifndef _WIN32
#include <langinfo.h>
#endif

#include <cctype>
#include <clocale>
#include <climits>
#include <cwchar>
#include <optional>
#include <utility>

#include "screen/cp437.h"

namespace talvorn {
namespace {

// The length of the UTF-8 character that starts `text`; 0 when none does.
size_t Utf8Length(std::string_view text) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  size_t length = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out as leads, since they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    if (lead == 0xE0) low = 0xA0;   // overlong
    if (lead == 0xED) high = 0x9F;  // surrogates
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    if (lead == 0xF0) low = 0x90;
    // Above F4 8F lie values past U+10FFFF, the end of Unicode.
    if (lead == 0xF4) high = 0x8F;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  if (byte(1) < low || byte(1) > high) return 0;
  for (size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xBF) return 0;
  }
  return length;
}

#ifndef _WIN32
std::string CodesetOf(const char* locale_name) {
  // Copied into a string, because the next setlocale call may overwrite the text the pointer leads
  // to.
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  std::string codeset;
  if (std::setlocale(LC_CTYPE, locale_name) != nullptr) codeset = nl_langinfo(CODESET);
  std::setlocale(LC_CTYPE, previous.c_str());
  // Upper case lets one comparison serve both "utf-8" and "UTF-8". The result is empty when the
  // locale could not be set.
  for (char& c : codeset) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return codeset;
}
#endif

}  // namespace

TerminalCharset TerminalCharset::Utf8() {
  TerminalCharset charset;
  for (int byte = 0; byte < 256; ++byte) {
    charset.glyphs_[static_cast<size_t>(byte)] = Cp437ToUtf8(std::string(1, static_cast<char>(byte)));
  }
  // These three keep their control meaning here, so Convert preserves the layout of a text;
  // Unbroken goes round the table to get their glyphs.
  charset.glyphs_['\n'] = "\n";
  charset.glyphs_['\r'] = "\r";
  charset.glyphs_['\t'] = "\t";
  charset.utf8_glyphs_ = true;
  return charset;
}

TerminalCharset TerminalCharset::Ascii() {
  TerminalCharset charset;
  for (int byte = 0; byte < 256; ++byte) {
    charset.glyphs_[static_cast<size_t>(byte)] = std::string(1, Cp437ToAscii(static_cast<uint8_t>(byte)));
  }
  charset.glyphs_['\n'] = "\n";
  charset.glyphs_['\r'] = "\r";
  charset.glyphs_['\t'] = "\t";
  return charset;
}

TerminalCharset TerminalCharset::OfEnvironment() {
#ifdef _WIN32
  // The console is given UTF-8 for the program's output (ConsoleOutputInUtf8), a file
  // or pipe takes it as it is.
  return Utf8();
#else
  const std::string codeset = CodesetOf("");
  if (codeset == "UTF-8" || codeset == "UTF8") return Utf8();
  TerminalCharset charset = Ascii();
  // C and POSIX name ASCII; another 8-bit set shows what it has of code page 437.
  if (codeset.empty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" || codeset == "US-ASCII") return charset;
  // In an 8-bit set two high bytes in a row may be two letters, so the UTF-8 test in Convert is
  // switched off.
  charset.utf8_passes_ = false;
  const std::string previous = std::setlocale(LC_CTYPE, nullptr);
  std::setlocale(LC_CTYPE, "");
  for (int byte = 0x80; byte < 256; ++byte) {
    // A fresh state for each character keeps a failed conversion from affecting the next one.
    std::mbstate_t state{};
    char bytes[MB_LEN_MAX];
    const size_t length = std::wcrtomb(bytes, static_cast<wchar_t>(Cp437ToUnicode(static_cast<uint8_t>(byte))), &state);
    if (length != static_cast<size_t>(-1)) charset.glyphs_[static_cast<size_t>(byte)].assign(bytes, length);
  }
  std::setlocale(LC_CTYPE, previous.c_str());
  return charset;
#endif
}

std::string TerminalCharset::Convert(std::string_view text) const {
  std::string out;
  out.reserve(text.size() + text.size() / 8);
  for (size_t at = 0; at < text.size();) {
    const auto byte = static_cast<unsigned char>(text[at]);
    if (byte >= 0x20 && byte < 0x7F) {
      out += text[at++];
      continue;
    }
    if (utf8_passes_ && byte >= 0x80) {
      // The bytes C3 A9 pass together as one character; a lone 82 has no valid lead, gives length
      // 0 and is looked up as code page 437.
      if (const size_t length = Utf8Length(text.substr(at)); length > 0) {
        out.append(text.substr(at, length));
        at += length;
        continue;
      }
    }
    out += glyphs_[byte];
    ++at;
  }
  return out;
}

std::string TerminalCharset::Unbroken(std::string_view line) const {
  std::string out;
  out.reserve(line.size());
  for (const char c : line) {
    if (c != '\n' && c != '\r' && c != '\t') {
      out += c;
    } else if (utf8_glyphs_) {
      out += Cp437ToUtf8(std::string(1, c));
    } else {
      out += Cp437ToAscii(static_cast<uint8_t>(c));
    }
  }
  return out;
}

TerminalTextBuffer::TerminalTextBuffer(std::streambuf* target, TerminalCharset charset)
    : target_(target), charset_(std::move(charset)) {}

// The last unfinished line is written here, so the target must outlive this buffer.
TerminalTextBuffer::~TerminalTextBuffer() { sync(); }

void TerminalTextBuffer::HandOn(size_t length) {
  if (length == 0) return;
  const std::string converted = charset_.Convert(std::string_view(pending_).substr(0, length));
  target_->sputn(converted.data(), static_cast<std::streamsize>(converted.size()));
  pending_.erase(0, length);
}

TerminalTextBuffer::int_type TerminalTextBuffer::overflow(int_type ch) {
  // An overflow call without a character is no failure, so it must return something other than
  // eof.
  if (traits_type::eq_int_type(ch, traits_type::eof())) return traits_type::not_eof(ch);
  pending_ += traits_type::to_char_type(ch);
  if (ch == '\n') HandOn(pending_.size());
  return ch;
}

std::streamsize TerminalTextBuffer::xsputn(const char* text, std::streamsize count) {
  pending_.append(text, static_cast<size_t>(count));
  // Whole lines only: a character's bytes may come in two writes.
  const size_t line_end = pending_.rfind('\n');
  // With "abc\nde" pending, "abc\n" goes out and "de" waits for its line feed or a flush.
  if (line_end != std::string::npos) HandOn(line_end + 1);
  return count;
}

int TerminalTextBuffer::sync() {
  // An unfinished line goes out as well, so that a prompt without a line feed appears when
  // flushed.
  HandOn(pending_.size());
  return target_->pubsync();
}

}  // namespace talvorn
