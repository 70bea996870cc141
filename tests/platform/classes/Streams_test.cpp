// Byte streams in memory and on files: positions, short reads, errors, and
// a memory stream saved to a file (the save itself: FileSave_test.cpp).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <set>
#include <string>

#include "platform/classes/FileSave.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/ScopeExit.h"
#include "tests/platform/classes/SaveFileChecks.h"

namespace {

TEST(MemoryStream, ReadWriteSeekAndSize) {
  TMemoryStream s;
  s.WriteBuffer("abcdef", 6);
  EXPECT_EQ(s.Position(), 6);
  EXPECT_EQ(s.Size(), 6);
  EXPECT_EQ(s.Seek(-2, TSeekOrigin::soEnd), 4);
  char buf[8] = {};
  EXPECT_EQ(s.Read(buf, 8), 2);  // short at the end
  EXPECT_EQ(std::string(buf, 2), "ef");
  EXPECT_EQ(s.Read(buf, 1), 0);
  // A write past the end extends the stream with zeros before it.
  s.SetPosition(8);
  s.WriteBuffer("z", 1);
  EXPECT_EQ(s.Size(), 9);
  EXPECT_EQ(s.Memory()[6], 0);
  EXPECT_EQ(s.Memory()[8], 'z');
  s.SetSize(3);
  EXPECT_EQ(s.Position(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 3), "abc");
}

TEST(MemoryStream, ErrorsRaiseAndKeepTheData) {
  TMemoryStream s;
  s.WriteBuffer("xyz", 3);
  s.SetPosition(1);
  char buf[4];
  EXPECT_THROW(s.ReadBuffer(buf, 4), EReadError);
  EXPECT_THROW(s.Seek(-5, TSeekOrigin::soCurrent), EStreamError);
  EXPECT_THROW(s.SetSize(-1), EStreamError);
  EXPECT_THROW(s.ReadBuffer(buf, -1), EReadError);
  EXPECT_EQ(s.Size(), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Memory()), 3), "xyz");
}

TEST(FileStream, CreateWriteReopenRead) {
  const savetest::TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string path = folder / "streams_test.bin";
  {
    TFileStream f(path, fmCreate);
    f.WriteBuffer("hello world", 11);
    EXPECT_EQ(f.Size(), 11);
  }
  TFileStream f(path, fmOpenRead);
  EXPECT_EQ(f.Size(), 11);
  f.Seek(6, TSeekOrigin::soBeginning);
  char buf[5];
  f.ReadBuffer(buf, 5);
  EXPECT_EQ(std::string(buf, 5), "world");
  EXPECT_THROW(f.ReadBuffer(buf, 1), EReadError);
  EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);  // opened for reading
  TMemoryStream m;
  m.LoadFromFile(path);
  EXPECT_EQ(m.Size(), 11);
  EXPECT_EQ(m.Position(), 0);
}

TEST(FileStream, OpenAndCreateFailuresNameTheFile) {
  try {
    TFileStream f("/nonexistent/dir/file", fmOpenRead);
    FAIL() << "opened";
  } catch (const EFOpenError& e) {
    EXPECT_NE(e.Message().find("/nonexistent/dir/file"), std::string::npos);
  }
  EXPECT_THROW(TFileStream("/nonexistent/dir/file", fmCreate), EFCreateError);
  const savetest::TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  EXPECT_THROW(TFileStream(folder.Path(), fmOpenRead), EFOpenError);  // a directory
}

// Close reports a failed close as the write error it is, and closes once.
TEST(FileStream, CloseReportsAFailedClose) {
  const savetest::TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string path = folder / "streams_close_test.bin";
  {
    TFileStream f(path, fmCreate);
    f.WriteBuffer("abc", 3);
    f.Close();
    EXPECT_THROW(f.WriteBuffer("x", 1), EWriteError);  // closed
    f.Close();                                         // nothing left to close
  }
  EXPECT_EQ(savetest::ReadFile(path), "abc");
  // The one failure a local file shows: the descriptor, closed behind the
  // stream's back (the stream takes the lowest free one).
  const int lowest = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(lowest, 0);
  ::close(lowest);
  TFileStream f(path, fmOpenWrite);
  struct stat byStream {};
  struct stat byName {};
  ASSERT_EQ(::fstat(lowest, &byStream), 0);
  ASSERT_EQ(::stat(path.c_str(), &byName), 0);
  ASSERT_EQ(byStream.st_ino, byName.st_ino) << "the stream has another descriptor";
  ASSERT_EQ(::close(lowest), 0);
  EXPECT_THROW(f.Close(), EWriteError);
}

TEST(Stream, CopyFromCopiesCountOrWholeSource) {
  TMemoryStream a, b;
  a.WriteBuffer("0123456789", 10);
  a.SetPosition(2);
  EXPECT_EQ(b.CopyFrom(&a, 3), 3);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.Memory()), 3), "234");
  EXPECT_EQ(b.CopyFrom(&a, 0), 10);  // the whole source from its start
  EXPECT_EQ(b.Size(), 13);
  a.SetPosition(8);
  EXPECT_THROW(b.CopyFrom(&a, 5), EReadError);
}

// ---------------------------------------------------------------------------
// Saving a memory stream to a file

using savetest::Listing;
using savetest::ReadFile;
using savetest::TempFolder;
using savetest::WriteFile;

const std::string kContent = std::string(500, 'n') + "the new content";

class MemoryStreamSave : public ::testing::TestWithParam<savetest::SaveEntry> {};

TEST_P(MemoryStreamSave, SavesWholeOrNotAtAll) {
  savetest::ExpectSavedWholeOrNotAtAll(GetParam());
}

void SaveMemoryStream(const std::string& fileName) {
  TMemoryStream m;
  m.WriteBuffer(kContent.data(), static_cast<int64_t>(kContent.size()));
  m.SaveToFile(fileName);
}

// As on a file system without unnamed files.
void SaveMemoryStreamNamedNewFile(const std::string& fileName) {
  SetSaveNewFilesNamedForTesting(true);
  kestrune::ScopeExit unnamedAgain([] { SetSaveNewFilesNamedForTesting(false); });
  SaveMemoryStream(fileName);
}

void ExpectContent(const std::string& fileName) {
  EXPECT_EQ(ReadFile(fileName), kContent);
}

INSTANTIATE_TEST_SUITE_P(
    Entries, MemoryStreamSave,
    ::testing::Values(savetest::SaveEntry{"MemoryStream", ".bin", SaveMemoryStream, ExpectContent},
                      savetest::SaveEntry{"MemoryStreamNamedNewFile", ".bin",
                                          SaveMemoryStreamNamedNewFile, ExpectContent}),
    savetest::EntryName);

}  // namespace
