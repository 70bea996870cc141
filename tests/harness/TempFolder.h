// The folder a test writes in: a new empty folder of its own, made with a
// unique name under the folder for temporary files (gtest's TempDir:
// TEST_TMPDIR, else TMPDIR, else /tmp), and removed with all it holds at the
// end of the scope, by the process that made it (not by a child forked
// meanwhile that ends through exit). A test writes no fixed name in a shared
// folder: another user's leftover there would refuse it, and two runs at
// once would meet there.
#pragma once

#include <dirent.h>
#include <ftw.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <set>
#include <string>

namespace testsupport {

// The names in a folder (without "." and "..").
inline std::set<std::string> Listing(const std::string& folder) {
  std::set<std::string> names;
  if (DIR* dir = ::opendir(folder.c_str())) {
    while (const dirent* entry = ::readdir(dir)) {
      const std::string name = entry->d_name;
      if (name != "." && name != "..")
        names.insert(name);
    }
    ::closedir(dir);
  }
  return names;
}

// A new empty folder under `parent` (the test's temporary folder by
// default), removed with all it holds at the end of the scope.
class TempFolder {
 public:
  explicit TempFolder(const std::string& parent = ::testing::TempDir()) {
    std::string pattern = parent;
    while (pattern.size() > 1 && pattern.back() == '/')
      pattern.pop_back();
    pattern += "/kestrune-test-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr)
      path_ = pattern;
  }
  ~TempFolder() {
    if (path_.empty() || ::getpid() != maker_)
      return;
    Unlock();
    ::nftw(
        path_.c_str(), [](const char* p, const struct stat*, int, FTW*) { return ::remove(p); }, 16,
        FTW_DEPTH | FTW_PHYS);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  bool Valid() const { return !path_.empty(); }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }
  const std::string& Path() const { return path_; }
  // Opens every folder in it to its owner again, a test may have locked
  // some (left as they are: those of other users, for an owner that is not
  // the superuser).
  void Unlock() const { UnlockFolder(path_); }

 private:
  static void UnlockFolder(const std::string& folder) {
    ::chmod(folder.c_str(), 0700);
    for (const std::string& name : Listing(folder)) {
      struct stat st {};
      if (::lstat((folder + "/" + name).c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        UnlockFolder(folder + "/" + name);
    }
  }

  std::string path_;
  pid_t maker_ = ::getpid();
};

}  // namespace testsupport
