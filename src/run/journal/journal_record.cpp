/*
 * Turns a run's facts into sealed journal lines and reads such lines back into a JournalRecord. On
 * the way out, names are escaped by AppendEncoded, the line is sealed by Sealed and FlushLine puts
 * it on the disk; on the way in, Unsealed checks the seal and ReadJournalLine takes the content
 * apart. The caller holds the running checksum, which starts at FirstSum and moves on with each
 * good line, so lines must be passed in file order. LastSum finds that checksum again from a
 * journal already on the disk.
 */
#include "run/journal/journal_record.h"

#include <cstdio>

#include "model/own_file_names.h"
#include "platform/dos_path.h"
#include "platform/failure.h"

namespace talvorn::journal {
namespace {

std::string Decode(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    unsigned value = 0;
    // Both digits must be there: in "A%25" the escape becomes '%', while the cut-off "A%2" stays
    // as it is.
    if (text[i] == '%' && i + 2 < text.size() &&
        std::from_chars(text.data() + i + 1, text.data() + i + 3, value, 16).ec == std::errc()) {
      out += static_cast<char>(value);
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

// Empty fields are kept, so "a\t\tb" gives three parts and an empty text gives one empty part.
// Callers may therefore use the first part without checking.
std::vector<std::string_view> Split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  while (true) {
    const size_t at = text.find(separator, start);
    parts.push_back(text.substr(start, at == std::string_view::npos ? std::string_view::npos : at - start));
    if (at == std::string_view::npos) return parts;
    start = at + 1;
  }
}

// The sum so far goes in as the seed, which is what chains a line to those before it. Formats
// before 3 were sealed with another hash and must be checked with that one.
uint64_t Seal(std::string_view content, uint64_t sum, int version) {
  return version >= 3 ? HashText(content, sum) : LegacyHashText(content, sum);
}

std::optional<WrittenFile> ParseWritten(std::string_view figures_and_name) {
  // "<size> <hash>\t<name>"
  const size_t tab = figures_and_name.find('\t');
  // The first tab ends the figures; a tab within the name was escaped when written.
  if (tab == std::string_view::npos) return std::nullopt;
  const std::vector<std::string_view> figures = Split(figures_and_name.substr(0, tab), ' ');
  if (figures.size() != 2) return std::nullopt;
  const auto size = Number<uint64_t>(figures[0]);
  const auto hash = ContentHash::FromHex(figures[1]);
  if (!size || !hash) return std::nullopt;
  return WrittenFile{*size, *hash, Decode(figures_and_name.substr(tab + 1))};
}

bool PlainSpelling(const std::string& spelling) {
  // The length 4 is given outright because the list ends in a zero byte, which would otherwise end
  // the string early. Home() joins a spelling to a directory, so a separator or ".." here would
  // lead to another place. An empty spelling passes, and Home() then uses the name.
  return spelling.find_first_of(std::string_view("/\\:\0", 4)) == std::string::npos && spelling != "." &&
         spelling != "..";
}

}  // namespace

// The directory part counts its closing separator, so C:\AB\F.DAT gives 6; a name without a
// directory gives 0.
size_t NameStart(std::string_view dos_name) { return SplitDosName(dos_name).directory.size(); }

std::string DirectoryOf(std::string_view dos_name) { return std::string(dos_name.substr(0, NameStart(dos_name))); }

std::string NameIn(std::string directory) {
  if (!directory.empty() && directory.back() != '\\' && directory.back() != '/') directory += '\\';
  return directory + "TALVORN.SYN";
}

std::string Hex(uint64_t value) {
  char text[20];
  // Always 16 digits, zeros in front: Unsealed finds the seal by counting back from the line's
  // end.
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
  return text;
}

void AppendEncoded(std::string& out, std::string_view name) {
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    // Control bytes include tab and line ends, so a tab becomes %09; '%' is escaped so that Decode
    // can tell an escape from a plain character. The unsigned byte matters: as a signed char,
    // letters above 0x7F would be negative and pass for control bytes.
    if (byte < 0x20 || byte == 0x7F || c == '%' || c == '~') {
      char escaped[4];
      std::snprintf(escaped, sizeof escaped, "%%%02X", byte);
      out += escaped;
    } else {
      out += c;
    }
  }
}

// The header line carries no seal of its own; its text enters the chain here, so the lines hold
// only under the header they were written for.
uint64_t FirstSum(int version) { return Seal(version >= 3 ? kHeader : kHeaderV2, 0, version); }

std::string Sealed(std::string_view content, uint64_t& sum) {
  // Moves the caller's sum on: each sealed line must be written, and in this order, or the next
  // one will not match on reading.
  sum = Seal(content, sum, 3);
  std::string line(content);
  line += " ~";
  line += Hex(sum);
  return line;
}

std::optional<std::string_view> Unsealed(std::string_view line, uint64_t& sum, int version) {
  // The seal is 18 characters, " ~" and 16 digits. The line for "ready" is thus 23 long, and its
  // first 5 are the content.
  if (line.size() < 18 || line.substr(line.size() - 18, 2) != " ~") return std::nullopt;
  const std::optional<uint64_t> given = Number<uint64_t>(line.substr(line.size() - 16), 16);
  const std::string_view content = line.substr(0, line.size() - 18);
  const uint64_t expected = Seal(content, sum, version);
  if (!given || *given != expected) return std::nullopt;
  // Moved on only after a match, so a damaged line leaves the sum of the last good one.
  sum = expected;
  return content;
}

std::string WrittenLine(std::string_view key, uint64_t size, const ContentHash& hash, std::string_view name) {
  std::string line(key);
  line += ' ';
  line += std::to_string(size);
  line += ' ';
  line += hash.Hex();
  line += '\t';
  AppendEncoded(line, name);
  return line;
}

bool ReadJournalLine(std::string_view text, JournalRecord& record) {
  const size_t space = text.find(' ');
  const std::string_view key = text.substr(0, space);
  // A line without a blank is all key and leaves this empty. "ready" and "undoing" are compared
  // with the whole text below, so either with anything after it is refused.
  const std::string_view rest = space == std::string_view::npos ? std::string_view() : text.substr(space + 1);
  const bool v3 = record.version >= 3;
  if (key == "run") {
    const auto id = Number<uint64_t>(rest, 16);
    if (!id) return false;
    record.run_id = *id;
  } else if (key == "sequence") {
    const auto sequence = Number<uint64_t>(rest);
    if (!sequence) return false;
    record.sequence = *sequence;
  } else if (key == "begun") {
    const auto begun = Number<int64_t>(rest);
    if (!begun) return false;
    record.begun_ns = *begun;
  } else if (key == "aside") {
    const std::string aside = Decode(rest);
    const char letter = LetterOf(aside);
    // The name is built again from its letter and must match exactly, so a journal cannot bring in
    // an aside name of its own.
    if (letter == '\0' || aside != AsideDirectoryName(letter)) return false;
    record.aside = aside;
  } else if (key == "asidedir") {
    record.aside_dirs.push_back(Decode(rest));
  } else if (key == "original") {
    // 3: "original <size> <partial> <full or -> <name>\t<spelling>[\t<route name>...]"
    // 2: "original <size> <partial> <modified> <name>\t<spelling>[\t<route name>...]"
    const std::vector<std::string_view> fields = Split(rest, '\t');
    const std::vector<std::string_view> head = Split(fields[0], ' ');
    if (fields.size() < 2 || head.size() != 4) return false;
    const auto size = Number<uint64_t>(head[0]);
    const auto partial = Number<uint64_t>(head[1], 16);
    if (!size || !partial) return false;
    Original original;
    original.size = *size;
    original.partial = *partial;
    // "-" means no full hash was taken and leaves `full` empty. In format 2 this field is a time,
    // which must be a number but is not kept.
    if (v3 && head[2] != "-") {
      original.full = ContentHash::FromHex(head[2]);
      if (!original.full) return false;
    } else if (!v3 && !Number<int64_t>(head[2])) {
      return false;
    }
    original.name = Decode(head[3]);
    original.spelling = Decode(fields[1]);
    if (!PlainSpelling(original.spelling)) return false;
    // Everything after the spelling is the route, in the order the run gives the names; there may
    // be none.
    for (size_t i = 2; i < fields.size(); ++i) original.route.push_back(Decode(fields[i]));
    record.originals.push_back(std::move(original));
  } else if (key == "made") {
    // 3: "made <t|b> <name>" (t: a temporary name, which the run takes its file from
    // again; b: a name the board reads)
    if (v3) {
      if (rest.size() < 2 || (rest[0] != 't' && rest[0] != 'b') || rest[1] != ' ') return false;
      record.made.push_back({Decode(rest.substr(2)), rest[0] == 't'});
    } else {
      record.made.push_back({Decode(rest), false});
    }
  } else if (text == "ready") {
    record.ready = true;
  } else if (key == "step") {
  } else if (key == "wrote") {
    // 2 gave a size and a time, which decide nothing: such a file is not known by content.
    if (!v3) return true;
    std::optional<WrittenFile> written = ParseWritten(rest);
    if (!written) return false;
    record.written.push_back(std::move(*written));
  } else if (key == "left" && v3) {
    // "left w <size> <hash>\t<name>" or "left o <index>\t<name>"
    LeftFile left;
    if (rest.starts_with("w ")) {
      left.written = ParseWritten(rest.substr(2));
      if (!left.written) return false;
      left.name = left.written->name;
    } else if (rest.starts_with("o ")) {
      const size_t tab = rest.find('\t');
      if (tab == std::string_view::npos) return false;
      // The digits lie between "o " and the tab: in "o 12\tNAME" the tab is at 4, so two
      // characters are read from position 2.
      const auto index = Number<size_t>(rest.substr(2, tab - 2));
      // The index counts the originals read so far, so their lines must come before this one.
      if (!index || *index >= record.originals.size()) return false;
      left.original = *index;
      left.name = Decode(rest.substr(tab + 1));
    } else {
      return false;
    }
    record.left.push_back(std::move(left));
  } else if (key == "committed") {
    record.committed = true;
    // A missing or unreadable count leaves this empty while the record still counts as committed;
    // the reader of the record has to compare it with `left`.
    record.left_count = Number<uint64_t>(rest);
  } else if (text == "undoing") {
    record.undoing = true;
  } else {
    return false;
  }
  return true;
}

uint64_t LastSum(DosFiles& files, const std::string& journal, int version) {
  int error = 0;
  std::optional<TextReader> reader = files.OpenText(journal, error);
  if (!reader) ThrowSystemFailure(error, FailureSite::kOpen, journal);
  std::string line;
  uint64_t sum = FirstSum(version);
  // Skips the header, which FirstSum has already counted.
  reader->ReadLine(line);
  while (reader->ReadLine(line)) {
    // The first line that fails ends the walk, with the sum still that of the line before it.
    if (!Unsealed(line, sum, version)) break;
  }
  reader->Close();
  return sum;
}

void FlushLine(DosFiles& files, const std::string& journal, std::string_view content, uint64_t& sum) {
  int error = 0;
  std::optional<TextWriter> writer = files.AppendText(journal, error);
  if (!writer) ThrowSystemFailure(error, FailureSite::kOpen, journal);
  // The caller's sum moves on here, so calls in a row with the same variable continue one chain.
  // The line is sure to be on the disk only once Sync has returned.
  writer->WriteLine(Sealed(content, sum));
  writer->Sync();
  writer->Close();
}

}  // namespace talvorn::journal
