// Text and byte file streams: formats, end of input, seeking, faults, and
// which files a fault removes.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>

#include "foundation/error.h"
#include "foundation/file_stream.h"
#include "foundation/resource.h"
#include "foundation/stream.h"
#include "tests/support/memory_streams.h"
#include "tests/support/temp_files.h"

namespace {

using kvtest::Contents;
using kvtest::Put;

std::string TempName(const char *stem) { return kvtest::TempPath("stream_test_", stem); }

TEST(FileIOAStream, WritesEachTypeWithItsFormat) {
  std::string path = TempName("formats.txt");
  {
    KvFileIOAStream s(path.c_str(), "w");
    KvOAStream &o = s;
    o.Write(3.14159265);
    o.Write(' ');
    o.Write(1e20);
    o.Write(' ');
    o.Write(0.5);
    o.Write(' ');
    o.Write(-5L);
    o.Write(' ');
    o.Write(2.0f);
    o.Write(' ');
    o.Write((unsigned short)65535);
    o.Write(' ');
    o.Write("word");
  }
  EXPECT_EQ(Contents(path), "3.14159 1e+20 0.5 -5 2 65535 word");
}

TEST(FileIOAStream, ReadsBackWhatItWrote) {
  std::string path = TempName("readback.txt");
  {
    KvFileIOAStream s(path.c_str(), "w");
    s.Write(-5L);
    s.Write(' ');
    s.Write(2.0);
  }
  KvFileIOAStream s(path.c_str(), "r");
  long l = 0;
  double d = 0;
  s.Read(l);
  s.Read(d);
  EXPECT_EQ(l, -5);
  EXPECT_EQ(d, 2.0);
  // At the end of input a read leaves its target unchanged.
  long after = 42;
  s.Read(after);
  EXPECT_EQ(after, 42);
  char word[KV_WORD_BUFFER_SIZE] = "kept";
  s.Read(word);
  EXPECT_STREQ(word, "kept");
}

TEST(FileIOAStream, CharacterReadTakesWhiteSpace) {
  std::string path = TempName("chars.txt");
  Put(path, "a b");
  KvFileIOAStream s(path.c_str(), "r");
  char c1 = 0, c2 = 0, c3 = 0;
  s.Read(c1);
  s.Read(c2);
  s.Read(c3);
  EXPECT_EQ(c1, 'a');
  EXPECT_EQ(c2, ' ');
  EXPECT_EQ(c3, 'b');
}

TEST(FileIOAStream, WordReadIsBoundedAndSkipsTheRestOfALongWord) {
  std::string path = TempName("longword.txt");
  std::string longWord(1000, 'x');
  Put(path, "  " + longWord + "\nnext");
  KvFileIOAStream s(path.c_str(), "r");
  char word[KV_WORD_BUFFER_SIZE + 16];
  std::memset(word, '#', sizeof word);
  s.Read(word);
  EXPECT_EQ(std::string(word), std::string(KV_WORD_BUFFER_SIZE - 1, 'x'));
  EXPECT_EQ(word[KV_WORD_BUFFER_SIZE], '#');  // nothing written past the bound
  s.Read(word);
  EXPECT_STREQ(word, "next");
}

TEST(FileIOAStream, ReadWordReportsLengthAndLeavesTheDelimiter) {
  std::string path = TempName("readword.txt");
  Put(path, " abcdef\tX");
  KvFileIOAStream s(path.c_str(), "r");
  std::string w;
  EXPECT_EQ(s.ReadWord(w, 3), 6);
  EXPECT_EQ(w, "abc");
  char c = 0;
  s.Read(c);
  EXPECT_EQ(c, '\t');
  EXPECT_EQ(s.ReadWord(w, 10), 1);
  EXPECT_EQ(s.ReadWord(w, 10), -1);
  EXPECT_EQ(w, "");
}

TEST(FileIOAStream, SeekAndTell) {
  std::string path = TempName("seek.txt");
  Put(path, "0123456789");
  KvFileIOAStream s(path.c_str(), "r");
  KvIAStream &in = s;
  EXPECT_TRUE(in.HasSeek());
  in.Seek(7);
  EXPECT_EQ(in.Tell(), 7);
  char c = 0;
  in.Read(c);
  EXPECT_EQ(c, '7');
}

TEST(StreamDefaults, NoSeekAndCharacterWordReader) {
  StringIA s("  one\ntwo");
  EXPECT_FALSE(s.HasSeek());
  s.Seek(5);
  EXPECT_EQ(s.Tell(), 0);
  std::string w;
  EXPECT_EQ(s.ReadWord(w, 100), 3);
  EXPECT_EQ(w, "one");
  EXPECT_EQ(s.ReadWord(w, 2), 3);
  EXPECT_EQ(w, "tw");
  EXPECT_EQ(s.ReadWord(w, 100), -1);
}

TEST(FileIOBStream, BytesPassUnchangedWithSeekAndTell) {
  std::string path = TempName("bytes.bin");
  {
    KvFileIOBStream s(path.c_str(), "wb");
    const unsigned char data[5] = {0, 1, 0xff, 0x80, 7};
    s.Write(5, data);
    s.Write(0, nullptr);
  }
  EXPECT_EQ(Contents(path), std::string("\x00\x01\xff\x80\x07", 5));
  KvFileIOBStream s(path.c_str(), "rb");
  s.Seek(2);
  EXPECT_EQ(s.Tell(), 2);
  unsigned char b[3] = {0, 0, 0};
  s.Read(3, b);
  EXPECT_EQ(b[0], 0xff);
  EXPECT_EQ(b[2], 7);
  s.Read(0, b);  // reading nothing at the end succeeds
}

TEST(FileStreamDeathTest, FaultsEndTheProcess) {
  std::string path = TempName("short.bin");
  Put(path, "ab");
  EXPECT_EXIT(
      {
        KvFileIOBStream s(path.c_str(), "rb");
        char b[4];
        s.Read(4, b);
      },
      testing::ExitedWithCode(1), "KvFileIOBStream::Read\nreading error");
  EXPECT_EXIT(
      {
        KvFileIOBStream s(path.c_str(), "rb");
        char b[4];
        s.Read(-1, b);
      },
      testing::ExitedWithCode(1), "reading error");
  EXPECT_EXIT(KvFileIOAStream("/nonexistent/dir/file.txt", "r"), testing::ExitedWithCode(1),
              "KvFileIOAStream\nerror opening /nonexistent/dir/file.txt");
  EXPECT_EXIT(KvFileIOBStream("/nonexistent/dir/file.bin", "rb"), testing::ExitedWithCode(1),
              "KvFileIOBStream\nerror opening");
  EXPECT_EXIT(
      {
        KvFileIOBStream s(path.c_str(), "rb");
        s.Seek(-10);
      },
      testing::ExitedWithCode(1), "KvFileIOBStream::Seek\nseeking error");
  EXPECT_EXIT(
      {
        KvFileIOBStream s(path.c_str(), "rb");
        s.Write(2, "xy");
      },
      testing::ExitedWithCode(1), "KvFileIOBStream::Write\nwriting error");
}

bool Exists(const std::string &path) { return access(path.c_str(), F_OK) == 0; }

// A file a stream made or cut to write goes when a fault ends the process
// before the stream is done; a file opened to read, update or append holds
// what it held before the stream, and stays.
TEST(FileStreamDeathTest, AFaultRemovesOnlyAFileTheStreamMadeOrCut) {
  std::string path = TempName("fault.txt");
  const struct {
    const char *mode;
    bool binary, removed;
  } cases[] = {
      {"w", false, true},  {"w+", false, true},  {"wb", true, true},  {"wb+", true, true},
      {"r", false, false}, {"r+", false, false}, {"a", false, false}, {"a+", false, false},
      {"rb", true, false}, {"r+b", true, false}, {"ab", true, false}, {"ab+", true, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.mode);
    Put(path, "earlier");
    EXPECT_EXIT(
        {
          if (c.binary) {
            KvFileIOBStream s(path.c_str(), c.mode);
            KvReportError("refused", "StreamTest", 1);
          }
          KvFileIOAStream s(path.c_str(), c.mode);
          KvReportError("refused", "StreamTest", 1);
        },
        testing::ExitedWithCode(1), "StreamTest\nrefused");
    EXPECT_EQ(Exists(path), !c.removed);
    if (!c.removed)
      EXPECT_EQ(Contents(path), "earlier");
  }
}

TEST(FileStreamDeathTest, AStreamThatEndsKeepsItsFile) {
  std::string path = TempName("ended.txt");
  EXPECT_EXIT(
      {
        {
          KvFileIOAStream s(path.c_str(), "w");
          s.Write("whole");
        }
        KvReportError("later", "StreamTest", 1);
      },
      testing::ExitedWithCode(1), "later");
  EXPECT_EQ(Contents(path), "whole");
  // A fault in a child process leaves the file its parent is writing.
  KvFileIOBStream s(path.c_str(), "wb");
  s.Write(4, "half");
  EXPECT_EXIT(KvReportError("child", "StreamTest", 1), testing::ExitedWithCode(1), "child");
  EXPECT_TRUE(Exists(path));
}

TEST(FileStreamDeathTest, AFaultLeavesAPipeWrittenAsAStream) {
  std::string path = TempName("pipe");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  EXPECT_EXIT(
      {
        // A reader, so that opening the writing end does not wait.
        (void)open(path.c_str(), O_RDONLY | O_NONBLOCK);
        KvFileIOAStream s(path.c_str(), "w");
        s.Write("x");
        KvReportError("refused", "StreamTest", 1);
      },
      testing::ExitedWithCode(1), "StreamTest\nrefused");
  struct stat st;
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// A process that goes on past a fault deletes the cut-short work: the file
// of a stream whose frames were skipped goes with it, and deleting the
// stream afterwards touches nothing.
TEST(FileIOBStream, CutShortWorkRemovesTheFileOfAStreamLeftBehind) {
  std::string path = TempName("cut_short.bin");
  auto *s = new KvFileIOBStream(path.c_str(), "wb");
  s->Write(4, "half");
  KvFreeCutShortWork();
  EXPECT_FALSE(Exists(path));
  Put(path, "another");
  delete s;
  EXPECT_EQ(Contents(path), "another");
}

}  // namespace
