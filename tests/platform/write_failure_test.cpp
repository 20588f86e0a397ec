// Writes that the file system refuses must end in an UnexpectedFailure, never pass as
// done. A file size limit makes the kernel refuse them (EFBIG) without a full disk.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <string>
#include <vector>

#include "platform/failure.h"
#include "platform/record_file.h"
#include "platform/text_file.h"
#include "support/test_files.h"

namespace talvorn {
namespace {

using testing::TempDir;

class FileSizeLimit {
 public:
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    saved_handler_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, saved_handler_);
  }

 private:
  rlimit saved_{};
  void (*saved_handler_)(int) = nullptr;
};

TEST(WriteFailureTest, RecordWritesBeyondTheLimitThrow) {
  TempDir temp;
  auto file = RecordFile::Create(temp.path() / "BIG.DAT", 100);
  ASSERT_TRUE(file.has_value());
  const std::vector<uint8_t> record(100, 0x5A);
  int code = 0;
  {
    const FileSizeLimit limit(250);
    try {
      for (int i = 0; i < 5; ++i) file->Write(record);
    } catch (const UnexpectedFailure& failure) {
      code = failure.code;
    }
  }
  EXPECT_EQ(code, EFBIG);
  EXPECT_EQ(file->Position(), 2u);  // the failed record is not counted as written
}

TEST(WriteFailureTest, TextWritesBeyondTheLimitThrowOnClose) {
  TempDir temp;
  auto writer = TextWriter::Create(temp.path() / "BIG.TXT");
  ASSERT_TRUE(writer.has_value());
  int code = 0;
  {
    const FileSizeLimit limit(1000);
    try {
      for (int i = 0; i < 100; ++i) writer->WriteLine(std::string(50, 'w'));
      writer->Close();
    } catch (const UnexpectedFailure& failure) {
      code = failure.code;
    }
  }
  EXPECT_EQ(code, EFBIG);
}

}  // namespace
}  // namespace talvorn
