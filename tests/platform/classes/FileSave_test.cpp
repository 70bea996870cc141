// Saving a file: what a save does to the folder and to the file it replaces,
// judged against what a plain open and write (or a plain rewrite) of a twin
// of the case does; refusals, failures and saves cut short.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <grp.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <functional>
#include <initializer_list>
#include <map>
#include <ostream>
#include <random>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "platform/classes/FileSave.h"
#include "platform/classes/Streams.h"
#include "platform/rtl/ScopeExit.h"
#include "platform/rtl/SysUtils.h"
#include "tests/platform/classes/SaveFileChecks.h"

namespace {

// While set, every change of a file's mode by this program is refused with
// ENOSYS, as FUSE FAT refuses it (even to the superuser).
std::atomic<bool> g_modeChangesRefused{false};

}  // namespace

// The program's own fchmod takes the C library's place, for the saves to
// meet a file system that refuses modes.
extern "C" int fchmod(int fd, mode_t mode) noexcept {
  if (g_modeChangesRefused.load()) {
    errno = ENOSYS;
    return -1;
  }
  return static_cast<int>(::syscall(SYS_fchmod, fd, mode));
}

namespace {

using savetest::Listing;
using savetest::ReadFile;
using savetest::TempFolder;
using savetest::WriteFile;

const std::string kContent = std::string(500, 'n') + "the new content";

void SaveContent(const std::string& fileName, const std::string& content = kContent) {
  SaveFile(fileName, [&](TStream* s) {
    s->WriteBuffer(content.data(), static_cast<int64_t>(content.size()));
  });
}

// Saves `content` to `fileName`; returns "saved", or what the save raised
// ("EFCreateError: Impossible de créer ...").
std::string SaveOutcome(const std::string& fileName, const std::string& content = kContent) {
  try {
    SaveContent(fileName, content);
    return "saved";
  } catch (const Exception& e) {
    return std::string(e.ClassName()) + ": " + e.Message();
  }
}

// What SaveOutcome gives for a save refused with `error`.
std::string CreateError(const std::string& fileName, int error) {
  return "EFCreateError: Impossible de créer le fichier « " + fileName +
         " » : " + std::strerror(error);
}

const std::string kWriteError = "EWriteError: Erreur d'écriture du flux";

// The plain rewrite the saves are judged against, as a file stream's
// fmCreate makes it (an open that creates and empties the file, then the
// write), only not waiting for a FIFO's reader. Returns 0 or the reason it
// failed.
int PlainRewrite(const std::string& fileName) {
  const int fd =
      ::open(fileName.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0)
    return errno;
  const ssize_t n = ::write(fd, kContent.data(), kContent.size());
  const int error = n == static_cast<ssize_t>(kContent.size()) ? 0 : n < 0 ? errno : EIO;
  ::close(fd);
  return error;
}

std::string ProcFdPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

// What a child says when the test cannot run there: the test skips.
const std::string kSkip = "skip: ";

// Runs `body` in a child process, where its changes of user and of mounts
// stay, and returns the text it returns, or what ended it otherwise:
// "raised ..." for an exception, "blocked" when it has not ended within
// `deadline` (it is then killed), "ended by ..." for a signal.
std::string InChild(const std::function<std::string()>& body,
                    std::chrono::seconds deadline = std::chrono::seconds(120)) {
  int ends[2] = {-1, -1};
  if (::pipe2(ends, O_CLOEXEC) != 0)
    return "no pipe";
  const pid_t child = ::fork();
  if (child < 0) {
    ::close(ends[0]);
    ::close(ends[1]);
    return "no child";
  }
  if (child == 0) {
    ::close(ends[0]);
    std::string said;
    try {
      said = body();
    } catch (const Exception& e) {
      said = std::string("raised ") + e.ClassName() + ": " + e.Message();
    } catch (...) {
      said = "raised";
    }
    for (size_t at = 0; at < said.size();) {
      const ssize_t n = ::write(ends[1], said.data() + at, said.size() - at);
      if (n <= 0)
        break;
      at += static_cast<size_t>(n);
    }
    ::_exit(0);
  }
  ::close(ends[1]);
  std::string said;
  bool blocked = false;
  const auto end = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                          end - std::chrono::steady_clock::now())
                          .count();
    pollfd readable{ends[0], POLLIN, 0};
    const int ready = left > 0 ? ::poll(&readable, 1, static_cast<int>(left)) : 0;
    if (ready < 0 && errno == EINTR)
      continue;
    if (ready == 0)
      blocked = true;
    if (ready <= 0)
      break;
    char chunk[4096];
    const ssize_t n = ::read(ends[0], chunk, sizeof chunk);
    if (n < 0 && errno == EINTR)
      continue;
    if (n <= 0)
      break;
    said.append(chunk, static_cast<size_t>(n));
  }
  ::close(ends[0]);
  if (blocked)
    ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  if (blocked)
    return "blocked";
  if (!WIFEXITED(status))
    return "ended by signal " + std::to_string(WTERMSIG(status));
  return said;
}

// Gives the process mounts of its own (a private mount namespace), so that
// what it mounts stays with it. Returns "" or, after kSkip, why it cannot.
std::string OwnMounts() {
  if (::unshare(CLONE_NEWNS) != 0)
    return kSkip + "no mount namespace of its own: " + std::strerror(errno);
  if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0)
    return kSkip + "the mounts cannot be made private: " + std::strerror(errno);
  return "";
}

// Mounts a file system in memory at the new folder `path`, with `options`
// (its size, its number of inodes). Returns "" or, after kSkip, why not.
std::string MountInMemory(const std::string& path, const char* options) {
  if (::mkdir(path.c_str(), 0755) != 0 || ::mount("none", path.c_str(), "tmpfs", 0, options) != 0)
    return kSkip + "no file system in memory at " + path + ": " + std::strerror(errno);
  return "";
}

// Hides /proc from the process, as in a chroot or a minimal container.
// Returns "" or, after kSkip, why it cannot.
std::string HideProc() {
  std::string failure = OwnMounts();
  if (failure.empty() && ::mount("none", "/proc", "tmpfs", 0, "size=16k") != 0)
    failure = kSkip + "/proc cannot be hidden: " + std::strerror(errno);
  return failure;
}
// Unprivileged ids, for the refusals to mean something when the tests run
// as the superuser.
constexpr uid_t kNobody = 65534;
constexpr gid_t kNoGroup = 65534;

// Makes the process act as nobody for its scope when it runs as the
// superuser (the effective ids and the groups change; the real and saved
// ids stay, to come back); otherwise changes nothing.
class AsNobody {
 public:
  AsNobody() {
    if (::geteuid() != 0)
      return;
    groups_.resize(static_cast<size_t>(std::max(::getgroups(0, nullptr), 0)));
    groups_.resize(static_cast<size_t>(
        std::max(::getgroups(static_cast<int>(groups_.size()), groups_.data()), 0)));
    switched_ = true;
    ok_ = ::setgroups(0, nullptr) == 0 && ::setegid(kNoGroup) == 0 && ::seteuid(kNobody) == 0;
  }
  ~AsNobody() {
    if (!switched_)
      return;
    (void)::seteuid(0);
    (void)::setegid(0);
    (void)::setgroups(groups_.size(), groups_.data());
  }
  AsNobody(const AsNobody&) = delete;
  AsNobody& operator=(const AsNobody&) = delete;
  bool Ok() const { return ok_; }

 private:
  std::vector<gid_t> groups_;
  bool switched_ = false;
  bool ok_ = true;
};

// The extended attributes of `path` itself (not of a link's file), as
// " name=value" in name order, the values in hexadecimal.
std::string AttributesOf(const std::string& path) {
  std::string names(1 << 16, '\0');
  const ssize_t n = ::llistxattr(path.c_str(), names.data(), names.size());
  if (n < 0)
    return errno == ENOTSUP ? "" : " (attributes unlisted)";
  names.resize(static_cast<size_t>(n));
  std::set<std::string> sorted;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1)
    sorted.insert(names.c_str() + at);
  std::string text;
  for (const std::string& name : sorted) {
    std::string value(1 << 16, '\0');
    const ssize_t got = ::lgetxattr(path.c_str(), name.c_str(), value.data(), value.size());
    text += " " + name + "=";
    static constexpr char kDigits[] = "0123456789abcdef";
    for (ssize_t i = 0; i < got; ++i) {
      const auto byte = static_cast<unsigned char>(value[static_cast<size_t>(i)]);
      text += kDigits[byte >> 4];
      text += kDigits[byte & 15];
    }
    if (got < 0)
      text += "(unreadable)";
  }
  return text;
}

// Everything under `root`: each entry's path, type, permissions, owner,
// link count and extended attributes (ACLs among them), and a file's
// content or a link's target (`root` in it written "<root>"); an entry that
// is the same file as one listed before it says which.
std::map<std::string, std::string> Tree(const std::string& root) {
  std::map<std::string, std::string> tree;
  std::map<std::pair<dev_t, ino_t>, std::string> seen;
  const std::function<void(const std::string&)> walk = [&](const std::string& under) {
    for (const std::string& name : Listing(root + under)) {
      const std::string path = under + "/" + name;
      struct stat st {};
      if (::lstat((root + path).c_str(), &st) != 0) {
        tree[path] = "vanished";
        continue;
      }
      std::string& entry = tree[path];
      entry = std::to_string(st.st_mode) + " " + std::to_string(st.st_uid) + ":" +
              std::to_string(st.st_gid) + " links " + std::to_string(st.st_nlink) +
              AttributesOf(root + path) + " ";
      const auto [first, isNew] = seen.emplace(std::make_pair(st.st_dev, st.st_ino), path);
      if (!isNew) {
        entry += "the file " + first->second;
      } else if (S_ISREG(st.st_mode)) {
        entry += ReadFile(root + path);
      } else if (S_ISLNK(st.st_mode)) {
        std::string to(4096, '\0');
        const ssize_t n = ::readlink((root + path).c_str(), to.data(), to.size());
        to.resize(static_cast<size_t>(std::max<ssize_t>(n, 0)));
        if (to.compare(0, root.size(), root) == 0)
          to.replace(0, root.size(), "<root>");
        entry += "-> " + to;
      } else if (S_ISDIR(st.st_mode)) {
        walk(path);
      }
    }
  };
  walk("");
  return tree;
}

struct LinkCase {
  std::string name;
  // Makes the case in the folder `dir` (a path without its final slash);
  // returns the path to save to.
  std::function<std::string(const std::string& dir)> make;
};

std::ostream& operator<<(std::ostream& out, const LinkCase& row) {
  return out << row.name;
}

void MakeFolder(const std::string& path, mode_t mode) {
  EXPECT_EQ(::mkdir(path.c_str(), mode), 0) << path;
}

void SetMode(const std::string& path, mode_t mode) {
  EXPECT_EQ(::chmod(path.c_str(), mode), 0) << path;
}

// The real file of most rows, in a mode no new file gets.
std::string MakeRealFile(const std::string& dir) {
  WriteFile(dir + "/real.bin", "old");
  SetMode(dir + "/real.bin", 0604);
  return dir + "/real.bin";
}

std::string MakeLink(const std::string& to, const std::string& link) {
  EXPECT_EQ(::symlink(to.c_str(), link.c_str()), 0) << link;
  return link;
}

const LinkCase kLinkCases[] = {
    {"AFile", [](const std::string& dir) { return MakeRealFile(dir); }},
    {"NoFile", [](const std::string& dir) { return dir + "/new.bin"; }},
    {"ARelativeLink",
     [](const std::string& dir) {
       MakeRealFile(dir);
       return MakeLink("real.bin", dir + "/link");
     }},
    {"AnAbsoluteLink",
     [](const std::string& dir) { return MakeLink(MakeRealFile(dir), dir + "/link"); }},
    // The second link's target is relative to its own folder.
    {"AChainOfLinksThroughAFolder",
     [](const std::string& dir) {
       MakeRealFile(dir);
       MakeFolder(dir + "/sub", 0700);
       MakeLink("../real.bin", dir + "/sub/link");
       return MakeLink("sub/link", dir + "/link-to-link");
     }},
    {"ALinkToAReadOnlyFile",
     [](const std::string& dir) {
       WriteFile(dir + "/read-only.bin", "old");
       SetMode(dir + "/read-only.bin", 0444);
       return MakeLink("read-only.bin", dir + "/link");
     }},
    {"ADanglingLink",
     [](const std::string& dir) { return MakeLink("missing.bin", dir + "/dangling"); }},
    {"ADanglingLinkIntoAMissingFolder",
     [](const std::string& dir) { return MakeLink("nowhere/missing.bin", dir + "/dangling"); }},
    {"ALoopOfLinks",
     [](const std::string& dir) {
       MakeLink("b", dir + "/a");
       return MakeLink("a", dir + "/b");
     }},
    {"ALinkIntoAFolderOneMayNotSearch",
     [](const std::string& dir) {
       MakeFolder(dir + "/locked", 0700);
       MakeRealFile(dir + "/locked");
       SetMode(dir + "/locked", 0600);
       return MakeLink("locked/real.bin", dir + "/link");
     }},
    {"ALinkToAFolder",
     [](const std::string& dir) {
       MakeFolder(dir + "/sub", 0700);
       return MakeLink("sub", dir + "/link");
     }},
};

class SaveThroughLinks : public ::testing::TestWithParam<LinkCase> {};

// Builds the case twice in `folder`, acting as nobody when the tests run as
// the superuser: opens one twin to write as a creating open does (as a file
// stream would) and writes the content, saves the other. Returns "" when the
// save ended as the open and write did (a refused open is the save's
// refusal, with its reason), else both endings.
std::string OpenAndSaveTwins(const LinkCase& row, const std::string& folder) {
  AsNobody nobody;
  if (!nobody.Ok())
    return "cannot act as nobody";
  const std::string byOpen = folder + "/open", bySave = folder + "/save";
  MakeFolder(byOpen, 0700);
  MakeFolder(bySave, 0700);
  const std::string openPath = row.make(byOpen), savePath = row.make(bySave);
  const int fd = ::open(openPath.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
  std::string opened = fd < 0 ? CreateError(savePath, errno) : "saved";
  if (fd >= 0) {
    if (::write(fd, kContent.data(), kContent.size()) != static_cast<ssize_t>(kContent.size()))
      opened = "a short plain write";
    ::close(fd);
  }
  const std::string saved = SaveOutcome(savePath);
  return saved == opened ? "" : "the save: " + saved + "; the open and write: " + opened;
}

// The kernel follows the links and decides, so a save does to the folder
// what opening the path to write and writing the content do: the same file
// gets the content and keeps its mode, owner and attributes, links stay. The
// open is made on a twin of the case, built beside it.
TEST_P(SaveThroughLinks, DoesWhatAPlainOpenAndWriteDo) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  if (::geteuid() == 0) {
    ASSERT_EQ(::chown(folder.Path().c_str(), kNobody, kNoGroup), 0);
  }
  EXPECT_EQ(OpenAndSaveTwins(GetParam(), folder.Path()), "");
  folder.Unlock();  // for Tree to see into a locked folder
  EXPECT_EQ(Tree(folder / "save"), Tree(folder / "open"));
}

// Without /proc (a chroot, a minimal container) the system shows no path
// for an open file, so the place of a file reached through a link is not
// known: the file is rewritten in place, and the save still does what the
// open and write do.
TEST_P(SaveThroughLinks, DoesWhatAPlainOpenAndWriteDoWithoutProc) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "hiding /proc needs the superuser";
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  ASSERT_EQ(::chown(folder.Path().c_str(), kNobody, kNoGroup), 0);
  const std::string outcome = InChild([&] {
    const std::string hidden = HideProc();
    return hidden.empty() ? OpenAndSaveTwins(GetParam(), folder.Path()) : hidden;
  });
  if (outcome.starts_with(kSkip))
    GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome, "");
  folder.Unlock();
  EXPECT_EQ(Tree(folder / "save"), Tree(folder / "open"));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveThroughLinks, ::testing::ValuesIn(kLinkCases),
                         [](const ::testing::TestParamInfo<LinkCase>& info) {
                           return info.param.name;
                         });

// What another user planted in a sticky world-writable folder such as /tmp,
// where the kernel protects such things from the opens that create.
struct PlantedCase {
  std::string name;
  std::string setting;  // the kernel's protection of it, under /proc/sys/fs
  // Plants it in the folder `dir` as nobody's; returns its path.
  std::function<std::string(const std::string& dir)> plant;
};

std::ostream& operator<<(std::ostream& out, const PlantedCase& row) {
  return out << row.name;
}

const PlantedCase kPlantedCases[] = {
    // A link naming a file of the saver's.
    {"ALink", "protected_symlinks",
     [](const std::string& dir) {
       WriteFile(dir + "/mine.bin", "old");
       EXPECT_EQ(::symlink("mine.bin", (dir + "/planted").c_str()), 0);
       EXPECT_EQ(::lchown((dir + "/planted").c_str(), kNobody, kNoGroup), 0);
       return dir + "/planted";
     }},
    // A file: the superuser's save would hand the planter the content.
    {"AFile", "protected_regular",
     [](const std::string& dir) {
       WriteFile(dir + "/planted", "old");
       EXPECT_EQ(::chown((dir + "/planted").c_str(), kNobody, kNoGroup), 0);
       return dir + "/planted";
     }},
    // A FIFO: any save would write the content for the planter to read.
    {"AFifo", "protected_fifos",
     [](const std::string& dir) {
       EXPECT_EQ(::mkfifo((dir + "/planted").c_str(), 0666), 0);
       EXPECT_EQ(::chown((dir + "/planted").c_str(), kNobody, kNoGroup), 0);
       return dir + "/planted";
     }},
};

class SaveRefusesWhatAnotherUserPlanted : public ::testing::TestWithParam<PlantedCase> {};

// The save's open is refused where a plain creating open is (EACCES), and
// nothing changes: no file changes owner or content, and the planter reads
// nothing from the FIFO.
TEST_P(SaveRefusesWhatAnotherUserPlanted, InAStickyFolder) {
  const PlantedCase& row = GetParam();
  if (::geteuid() != 0)
    GTEST_SKIP() << "planting another user's file needs the superuser";
  const std::string setting = ReadFile("/proc/sys/fs/" + row.setting);
  if (setting != "1\n" && setting != "2\n")
    GTEST_SKIP() << "fs." << row.setting << " is not on here: the kernel lets such opens through";
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  ASSERT_EQ(::chmod(folder.Path().c_str(), 01777), 0);
  const std::string planted = row.plant(folder.Path());
  struct stat st {};
  ASSERT_EQ(::lstat(planted.c_str(), &st), 0);
  // The planter's end of a FIFO, open before the save.
  const int reader =
      S_ISFIFO(st.st_mode) ? ::open(planted.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC) : -1;
  kestrune::ScopeExit closeReader([&] {
    if (reader >= 0)
      ::close(reader);
  });
  const auto before = Tree(folder.Path());
  const int fd = ::open(planted.c_str(), O_WRONLY | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666);
  EXPECT_EQ(fd < 0 ? errno : 0, EACCES) << "a plain creating open is let through";
  if (fd >= 0)
    ::close(fd);
  EXPECT_EQ(SaveOutcome(planted), CreateError(planted, EACCES));
  EXPECT_EQ(Tree(folder.Path()), before);
  char byte = 0;
  if (reader >= 0) {
    EXPECT_LE(::read(reader, &byte, 1), 0) << "the planter reads what the save wrote";
  }
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveRefusesWhatAnotherUserPlanted,
                         ::testing::ValuesIn(kPlantedCases),
                         [](const ::testing::TestParamInfo<PlantedCase>& info) {
                           return info.param.name;
                         });

// What the writer raises reaches the caller, and the half-written file goes;
// through a dangling link, so does the file the link got, empty. A file
// rewritten in place (one with a second name) is not touched: the content
// is whole before it is written there.
TEST(SaveFile, AFailingWriterLeavesTheOldFile) {
  auto failingWriter = [](TStream* s) {
    s->WriteBuffer("half", 4);
    throw EAbort("stopped");
  };
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  WriteFile(folder / "f.bin", "old");
  EXPECT_THROW(SaveFile(folder / "f.bin", failingWriter), EAbort);
  EXPECT_EQ(ReadFile(folder / "f.bin"), "old");
  EXPECT_EQ(Listing(folder.Path()), std::set<std::string>{"f.bin"});

  ASSERT_EQ(::link((folder / "f.bin").c_str(), (folder / "second.bin").c_str()), 0);
  EXPECT_THROW(SaveFile(folder / "f.bin", failingWriter), EAbort);
  EXPECT_EQ(ReadFile(folder / "f.bin"), "old");
  EXPECT_EQ(ReadFile(folder / "second.bin"), "old");
  ASSERT_EQ(::unlink((folder / "second.bin").c_str()), 0);

  ASSERT_EQ(::symlink("missing.bin", (folder / "dangling").c_str()), 0);
  EXPECT_THROW(SaveFile(folder / "dangling", failingWriter), EAbort);
  EXPECT_EQ(Listing(folder.Path()), (std::set<std::string>{"f.bin", "dangling"}));
}

// A target replaced, removed or made while the content is written (another
// save of the same file, say) is replaced all the same: the last save to
// finish holds the name, whole, as when the saves come one after the other.
// Through a link too: the file the link names is replaced.
TEST(SaveFile, ATargetChangedMeanwhileIsReplacedByTheLastSave) {
  struct Row {
    const char* name;
    bool targetExists;
    std::function<void(const std::string& target)> change;
  };
  const Row rows[] = {
      {"replaced", true,
       [](const std::string& target) {
         WriteFile(target + ".other", "other");
         EXPECT_EQ(::rename((target + ".other").c_str(), target.c_str()), 0);
       }},
      {"removed", true, [](const std::string& target) { EXPECT_EQ(::unlink(target.c_str()), 0); }},
      {"made", false, [](const std::string& target) { WriteFile(target, "other"); }},
  };
  for (const Row& row : rows) {
    for (const bool throughLink : {false, true}) {
      SCOPED_TRACE(std::string(row.name) + (throughLink ? ", through a link" : ""));
      TempFolder folder;
      ASSERT_TRUE(folder.Valid());
      const std::string target = folder / "f.bin";
      if (row.targetExists)
        WriteFile(target, "old");
      std::set<std::string> listing{"f.bin"};
      std::string saved = target;
      if (throughLink) {
        ASSERT_EQ(::symlink("f.bin", (folder / "link").c_str()), 0);
        listing.insert("link");
        saved = folder / "link";
      }
      EXPECT_NO_THROW(SaveFile(saved, [&](TStream* s) {
        s->WriteBuffer(kContent.data(), static_cast<int64_t>(kContent.size()));
        row.change(target);
      }));
      EXPECT_EQ(Listing(folder.Path()), listing);
      EXPECT_EQ(ReadFile(target), kContent);
    }
  }
}

// A folder, a file we may not write and a file in a folder we may not write
// are refused with the creation error; nothing changes.
TEST(SaveFile, RefusedTargetsStayAsTheyWere) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  ASSERT_EQ(::mkdir((folder / "sub").c_str(), 0755), 0);
  EXPECT_THROW(SaveContent(folder / "sub"), EFCreateError);
  EXPECT_THROW(SaveContent(folder / "sub/"), EFCreateError);
  EXPECT_EQ(Listing(folder / "sub"), std::set<std::string>{});
  if (::geteuid() == 0)
    GTEST_SKIP() << "the superuser writes read-only files and folders";
  WriteFile(folder / "read-only.bin", "old");
  ASSERT_EQ(::chmod((folder / "read-only.bin").c_str(), 0444), 0);
  EXPECT_THROW(SaveContent(folder / "read-only.bin"), EFCreateError);
  EXPECT_EQ(ReadFile(folder / "read-only.bin"), "old");
  WriteFile(folder / "sub/kept.bin", "old");
  ASSERT_EQ(::chmod((folder / "sub").c_str(), 0555), 0);
  try {
    SaveContent(folder / "sub/kept.bin");
    ADD_FAILURE() << "saved in a locked folder";
  } catch (const EFCreateError& e) {
    EXPECT_NE(e.Message().find(folder / "sub/kept.bin"), std::string::npos) << e.Message();
  }
  ASSERT_EQ(::chmod((folder / "sub").c_str(), 0755), 0);
  EXPECT_EQ(ReadFile(folder / "sub/kept.bin"), "old");
  EXPECT_EQ(Listing(folder.Path()), (std::set<std::string>{"sub", "read-only.bin"}));
  EXPECT_EQ(Listing(folder / "sub"), std::set<std::string>{"kept.bin"});
}

// A FIFO (as a device) is written in place: it stays a FIFO. So is a pipe
// reached through the system's link to a descriptor (/proc/self/fd/N, as
// /dev/stdout is), a link that only the kernel can follow.
TEST(SaveFile, WritesIntoAFifoInPlace) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  int pipeEnds[2] = {-1, -1};
  ASSERT_EQ(::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK), 0);
  struct Row {
    const char* name;
    std::string path;
    int reader;
  };
  const int fifoReader = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(fifoReader, 0);
  for (const Row& row :
       {Row{"a FIFO", fifo, fifoReader},
        Row{"a pipe", "/proc/self/fd/" + std::to_string(pipeEnds[1]), pipeEnds[0]}}) {
    SCOPED_TRACE(row.name);
    SaveContent(row.path);
    std::string got(kContent.size() + 1, '\0');
    EXPECT_EQ(::read(row.reader, got.data(), got.size()), static_cast<ssize_t>(kContent.size()));
    got.resize(kContent.size());
    EXPECT_EQ(got, kContent);
  }
  ::close(fifoReader);
  ::close(pipeEnds[0]);
  ::close(pipeEnds[1]);
  struct stat st {};
  ASSERT_EQ(::lstat(fifo.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
  EXPECT_EQ(Listing(folder.Path()), std::set<std::string>{"fifo"});
}

// The new file has no name while it is written, so that a save cut short
// leaves nothing; where the file system has no unnamed files it has its
// hidden name from the start. Either way the target alone remains.
TEST(SaveFile, TheNewFileIsNamedOnlyOnceWhole) {
  for (const bool named : {false, true}) {
    SCOPED_TRACE(named ? "named from the start" : "unnamed");
    TempFolder folder;
    ASSERT_TRUE(folder.Valid());
    WriteFile(folder / "f.bin", "old");
    SetSaveNewFilesNamedForTesting(named);
    kestrune::ScopeExit unnamedAgain([] { SetSaveNewFilesNamedForTesting(false); });
    std::set<std::string> whileWriting;
    SaveFile(folder / "f.bin", [&](TStream* s) {
      s->WriteBuffer(kContent.data(), static_cast<int64_t>(kContent.size()));
      whileWriting = Listing(folder.Path());
    });
    EXPECT_EQ(whileWriting.size(), named ? 2u : 1u);
    EXPECT_EQ(whileWriting.count("f.bin"), 1u);
    EXPECT_EQ(ReadFile(folder / "f.bin"), kContent);
    EXPECT_EQ(Listing(folder.Path()), std::set<std::string>{"f.bin"});
  }
}

// Whether `name` is a hidden name a save of `target` gives its new file:
// ".", the target's name, ".", then eight letters or digits.
bool IsNewFileNameOf(const std::string& target, const std::string& name) {
  const std::string prefix = "." + target + ".";
  if (name.size() != prefix.size() + 8 || name.compare(0, prefix.size(), prefix) != 0)
    return false;
  return std::all_of(name.begin() + static_cast<std::ptrdiff_t>(prefix.size()), name.end(),
                     [](char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; });
}

// Saves of 64 MB killed (as by SIGKILL or the out-of-memory killer) leave
// no part-written file: after each kill the target holds, whole, either the
// content it had or the killed save's, and after one more good save the
// folder holds the target, whole, and at most the new files of saves killed
// in the instant between naming their file and renaming it over the target,
// each whole (FileSave.h). Saves are killed at random moments from their
// start, which may fall on any step, and while their content is written:
// those kills fall there whatever the machine's speed.
TEST(SaveFile, KilledSavesLeaveNoPartWrittenFile) {
  constexpr int kChunks = 64;
  constexpr size_t kChunkBytes = 1 << 20;
  // `written(n)` is called once n chunks are written.
  auto saveBig = [](const std::string& fileName, char fill,
                    const std::function<void(int)>& written = {}) {
    const std::string bytes(kChunkBytes, fill);
    SaveFile(fileName, [&](TStream* s) {
      for (int i = 0; i < kChunks; ++i) {
        s->WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
        if (written)
          written(i + 1);
      }
    });
  };
  // What a file holds: "whole <fill>" where it is a whole save's content,
  // else its length and where it first differs from its first byte.
  const auto contentOf = [](const std::string& fileName) {
    const std::string bytes = ReadFile(fileName);
    const size_t other = bytes.empty() ? 0 : bytes.find_first_not_of(bytes[0]);
    if (bytes.size() == kChunkBytes * kChunks && other == std::string::npos)
      return "whole " + std::string(1, bytes[0]);
    return std::to_string(bytes.size()) + " bytes, the first other than the first at " +
           (other == std::string::npos ? std::string("none") : std::to_string(other));
  };
  // In memory where the system has a folder there: the flushes to the disk
  // then cost nothing, which keeps the saves quick; what a killed save
  // leaves does not depend on the file system.
  const bool inMemory = ::access("/dev/shm", W_OK | X_OK) == 0;
  TempFolder folder(inMemory ? "/dev/shm" : ::testing::TempDir());
  ASSERT_TRUE(folder.Valid());
  const std::string target = folder / "big.bin";
  // The kills at random moments fall within the time a save takes here.
  const auto start = std::chrono::steady_clock::now();
  saveBig(target, 'a');
  const auto took = std::chrono::duration_cast<std::chrono::microseconds>(
                        std::chrono::steady_clock::now() - start)
                        .count();
  std::mt19937 random(20240611);
  std::uniform_int_distribution<long> moment(0, static_cast<long>(took));
  std::uniform_int_distribution<int> chunk(1, kChunks - 1);
  int killedWhileSaving = 0;
  // Each killed save has a fill of its own: the target then shows whose
  // content it holds.
  std::string held = "whole a", fills;
  for (int kill = 0; kill < 28; ++kill) {
    // The first twenty at random moments, the others once a random number
    // of chunks is written, the save then waiting for its kill.
    const bool atRandom = kill < 20;
    const int pauseAfter = atRandom ? -1 : chunk(random);
    const char fill = static_cast<char>('A' + kill);
    fills += fill;
    SCOPED_TRACE(atRandom ? std::string("killed at a random moment")
                          : "killed after " + std::to_string(pauseAfter) + " chunks written");
    // The child says on it when its save starts, or when it waits.
    int says[2];
    ASSERT_EQ(::pipe2(says, O_CLOEXEC), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      ::close(says[0]);
      try {
        if (atRandom)
          (void)!::write(says[1], "s", 1);
        saveBig(target, fill, [&](int written) {
          if (written == pauseAfter) {
            (void)!::write(says[1], "w", 1);
            for (;;)
              ::pause();
          }
        });
      } catch (...) {
      }
      ::_exit(0);
    }
    ::close(says[1]);
    char said = 0;
    while (::read(says[0], &said, 1) < 0 && errno == EINTR) {
    }
    ::close(says[0]);
    if (atRandom)
      ::usleep(static_cast<useconds_t>(moment(random)));
    ::kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    if (atRandom && WIFSIGNALED(status))
      ++killedWhileSaving;
    const std::string now = contentOf(target);
    const std::string saved = "whole " + std::string(1, fill);
    EXPECT_TRUE(now == held || now == saved)
        << "after save " << fill << " was killed the target holds " << now << ", neither its "
        << held << " from before nor " << saved;
    held = now;
  }
  EXPECT_GT(killedWhileSaving, 0) << "every save ended before its kill";
  saveBig(target, 'c');
  const std::set<std::string> names = Listing(folder.Path());
  EXPECT_EQ(names.count("big.bin"), 1u);
  EXPECT_EQ(contentOf(target), "whole c");
  for (const std::string& name : names) {
    if (name == "big.bin")
      continue;
    SCOPED_TRACE("left behind: " + name);
    EXPECT_TRUE(IsNewFileNameOf("big.bin", name)) << "not the name of a save's new file";
    const std::string left = contentOf(folder / name);
    EXPECT_TRUE(left.starts_with("whole ") && fills.find(left.back()) != std::string::npos)
        << "not a killed save's whole content: " << left;
  }
}

// ---------------------------------------------------------------------------
// What a save keeps of the file it replaces

// Ids that no account has, for the files of other users.
constexpr uid_t kAlice = 64001;
constexpr uid_t kBob = 64002;        // bob's own group has his number
constexpr uid_t kNamedUser = 64003;  // the user an ACL names
constexpr gid_t kTeam = 64010;       // a group of alice's and bob's

// Makes the process act as bob, a member of team, for good (a child's).
bool BecomeBob() {
  const gid_t groups[] = {kTeam};
  return ::setgroups(1, groups) == 0 && ::setgid(kBob) == 0 && ::setuid(kBob) == 0;
}

// An ACL in the form the system stores it (system.posix_acl_access, and
// system.posix_acl_default on a folder): version 2, then each entry's tag,
// permissions and id, little-endian, in the order of the tags.
struct AclEntry {
  uint16_t tag;
  uint16_t permissions;
  uint32_t id = 0xFFFFFFFF;  // none, but for a named user's entry
};
constexpr uint16_t kUserObj = 0x01, kUser = 0x02, kGroupObj = 0x04, kMask = 0x10, kOther = 0x20;

std::string Acl(std::initializer_list<AclEntry> entries) {
  std::string bytes;
  const auto put = [&](uint32_t value, int size) {
    for (int i = 0; i < size; ++i)
      bytes.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
  };
  put(2, 4);
  for (const AclEntry& entry : entries) {
    put(entry.tag, 2);
    put(entry.permissions, 2);
    put(entry.id, 4);
  }
  return bytes;
}

void SetAttribute(const std::string& path, const char* name, const std::string& value) {
  EXPECT_EQ(::setxattr(path.c_str(), name, value.data(), value.size(), 0), 0)
      << path << " " << name << ": " << std::strerror(errno);
}

// Whether the file system of the folder `dir` keeps the attribute `name`.
bool Keeps(const std::string& dir, const char* name, const std::string& value) {
  const std::string probe = dir + "/probe";
  WriteFile(probe, "");
  const bool kept = ::setxattr(probe.c_str(), name, value.data(), value.size(), 0) == 0;
  ::unlink(probe.c_str());
  return kept;
}

// An existing file that a save replaces.
struct KeepCase {
  std::string name;
  enum Needs { kNothing, kAcls, kUserAttributes, kSuperuser } needs;
  // Makes the case in the folder `dir`; returns the path to save to.
  std::function<std::string(const std::string& dir)> make;
  bool byBob = false;               // saved by bob, else by the test's user
  bool modeChangesRefused = false;  // on a file system that refuses modes
};

std::ostream& operator<<(std::ostream& out, const KeepCase& row) {
  return out << row.name;
}

std::string MakeOldFile(const std::string& dir, mode_t mode) {
  const std::string file = dir + "/pic.bmp";
  WriteFile(file, "old");
  SetMode(file, mode);
  return file;
}

const KeepCase kKeepCases[] = {
    // setfacl -m u:U:rw,g::--- over a file of mode 0660: under the ACL the
    // mode's group bits are its mask, not the owning group's access.
    {"AnAclOnTheFile", KeepCase::kAcls,
     [](const std::string& dir) {
       const std::string file = MakeOldFile(dir, 0660);
       SetAttribute(
           file, "system.posix_acl_access",
           Acl({{kUserObj, 6}, {kUser, 6, kNamedUser}, {kGroupObj, 0}, {kMask, 6}, {kOther, 0}}));
       return file;
     }},
    // A file without an ACL in a folder whose default ACL lets a user read:
    // a new file there gets it.
    {"AFolderDefaultAcl", KeepCase::kAcls,
     [](const std::string& dir) {
       const std::string file = MakeOldFile(dir, 0640);
       SetAttribute(
           dir, "system.posix_acl_default",
           Acl({{kUserObj, 7}, {kUser, 4, kNamedUser}, {kGroupObj, 5}, {kMask, 5}, {kOther, 5}}));
       return file;
     }},
    // A file manager's tag, a download's origin.
    {"UserAttributes", KeepCase::kUserAttributes,
     [](const std::string& dir) {
       const std::string file = MakeOldFile(dir, 0644);
       SetAttribute(file, "user.xdg.tags", "scope");
       SetAttribute(file, "user.xdg.origin.url", "https://example.org/pic.bmp");
       return file;
     }},
    {"ASecondName", KeepCase::kNothing,
     [](const std::string& dir) {
       const std::string file = MakeOldFile(dir, 0644);
       EXPECT_EQ(::link(file.c_str(), (dir + "/second.bmp").c_str()), 0);
       return file;
     }},
    // alice's file, which bob may write through their group: a new file
    // would be bob's, and only its group could be alice's.
    {"AnotherUsersFileInASharedGroupFolder", KeepCase::kSuperuser,
     [](const std::string& dir) {
       EXPECT_EQ(::chown(dir.c_str(), 0, kTeam), 0);
       SetMode(dir, 0775);
       const std::string file = MakeOldFile(dir, 0664);
       EXPECT_EQ(::chown(file.c_str(), kAlice, kTeam), 0);
       return file;
     },
     true},
    // As FUSE FAT, whose fchmod answers ENOSYS even to the superuser.
    {"AFileSystemThatRefusesModes", KeepCase::kNothing,
     [](const std::string& dir) { return MakeOldFile(dir, 0644); }, false, true},
};

class SaveKeepsTheFile : public ::testing::TestWithParam<KeepCase> {};

// After the save the file's owner, group, mode, ACL, attributes, names and
// content are those a plain rewrite gives a twin of the case, built beside
// it.
TEST_P(SaveKeepsTheFile, AsAPlainRewriteDoes) {
  const KeepCase& row = GetParam();
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  ASSERT_EQ(::chmod(folder.Path().c_str(), 0755), 0);  // for bob
  const std::string bySave = folder / "save", byRewrite = folder / "rewrite";
  MakeFolder(bySave, 0755);
  MakeFolder(byRewrite, 0755);
  if (row.needs == KeepCase::kSuperuser && ::geteuid() != 0)
    GTEST_SKIP() << "another user's file needs the superuser";
  if (row.needs == KeepCase::kAcls &&
      !Keeps(bySave, "system.posix_acl_access",
             Acl({{kUserObj, 6}, {kUser, 4, kNamedUser}, {kGroupObj, 4}, {kMask, 4}, {kOther, 4}})))
    GTEST_SKIP() << "the file system here keeps no ACL";
  if (row.needs == KeepCase::kUserAttributes && !Keeps(bySave, "user.probe", "1"))
    GTEST_SKIP() << "the file system here keeps no user attributes";
  const std::string savePath = row.make(bySave), rewritePath = row.make(byRewrite);
  const auto rewriteAndSave = [&] {
    g_modeChangesRefused.store(row.modeChangesRefused);
    const int rewritten = PlainRewrite(rewritePath);
    const std::string saved = SaveOutcome(savePath);
    g_modeChangesRefused.store(false);
    return "the rewrite: " + std::string(rewritten == 0 ? "done" : std::strerror(rewritten)) +
           "; the save: " + saved;
  };
  const std::string outcome =
      row.byBob ? InChild([&] { return BecomeBob() ? rewriteAndSave() : "cannot become bob"; })
                : rewriteAndSave();
  EXPECT_EQ(outcome, "the rewrite: done; the save: saved");
  EXPECT_EQ(Tree(bySave), Tree(byRewrite));
}

INSTANTIATE_TEST_SUITE_P(Cases, SaveKeepsTheFile, ::testing::ValuesIn(kKeepCases),
                         [](const ::testing::TestParamInfo<KeepCase>& info) {
                           return info.param.name;
                         });

// A file reached through the system's link to a descriptor (/proc/self/fd/N)
// whose name was removed, but that keeps a second name: the system shows
// its old path with " (deleted)" after it. The save rewrites that file in
// place, as a plain rewrite does, and the second name shows the content; no
// file appears under the path shown.
TEST(SaveFile, ThroughTheSystemsLinkToAFileWhoseNameWentRewritesItInPlace) {
  if (::access("/proc/self/fd", X_OK) != 0)
    GTEST_SKIP() << "no /proc here";
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const auto make = [](const std::string& dir) {
    MakeFolder(dir, 0700);
    WriteFile(dir + "/pic.bmp", "old");
    EXPECT_EQ(::link((dir + "/pic.bmp").c_str(), (dir + "/second.bmp").c_str()), 0);
    const int fd = ::open((dir + "/pic.bmp").c_str(), O_RDONLY | O_CLOEXEC);
    EXPECT_EQ(::unlink((dir + "/pic.bmp").c_str()), 0);
    return fd;
  };
  const int bySave = make(folder / "save"), byRewrite = make(folder / "rewrite");
  kestrune::ScopeExit closeBoth([&] {
    ::close(bySave);
    ::close(byRewrite);
  });
  ASSERT_GE(bySave, 0);
  ASSERT_GE(byRewrite, 0);
  EXPECT_EQ(PlainRewrite(ProcFdPath(byRewrite)), 0);
  EXPECT_EQ(SaveOutcome(ProcFdPath(bySave)), "saved");
  EXPECT_EQ(Tree(folder / "save"), Tree(folder / "rewrite"));
}

// A FIFO that nobody reads is refused at once, with the reason a plain open
// that does not wait gives: content written into it would be thrown away at
// the close, and waiting for a reader could wait for ever.
TEST(SaveFile, RefusesAFifoNobodyReads) {
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string fifo = folder / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  EXPECT_EQ(fd < 0 ? errno : 0, ENXIO) << "a plain open finds a reader";
  if (fd >= 0)
    ::close(fd);
  EXPECT_EQ(InChild([&] { return SaveOutcome(fifo); }, std::chrono::seconds(60)),
            CreateError(fifo, ENXIO));
  EXPECT_EQ(Listing(folder.Path()), std::set<std::string>{"fifo"});
}

// A save that fails leaves the folder as it was, whichever step fails: with
// each limit in turn on the descriptors it may open, a save through a
// dangling link either puts the content whole where the link leads, or
// raises and the link dangles again, the file the save's open made for it
// gone.
TEST(SaveFile, AFailureAtAnyStepRemovesWhatTheSaveMade) {
#if defined(__SANITIZE_ADDRESS__)
  // The undefined-behaviour checks built with it look at an object's type
  // through a pipe of their own, which the limit leaves no descriptors for.
  GTEST_SKIP() << "the sanitizers' checks need descriptors the limit takes";
#endif
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string link = folder / "link", made = folder / "made.bin";
  ASSERT_EQ(::symlink("made.bin", link.c_str()), 0);
  int saves = 0, failures = 0;
  for (int spare = 0; spare < 16; ++spare) {
    SCOPED_TRACE("descriptors to spare: " + std::to_string(spare));
    const std::string outcome = InChild([&] {
      // Every descriptor up to the highest open one is taken: the limit
      // leaves the save `spare` more.
      int highest = 0;
      for (int fd = 0; fd < 1024; ++fd) {
        if (::fcntl(fd, F_GETFD) >= 0)
          highest = fd;
      }
      for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY)) {
        if (fd > highest) {
          ::close(fd);
          break;
        }
      }
      const auto limit = static_cast<rlim_t>(highest + 1 + spare);
      const rlimit descriptors{limit, limit};
      return ::setrlimit(RLIMIT_NOFILE, &descriptors) == 0 ? SaveOutcome(link) : "no limit";
    });
    if (outcome == "saved") {
      ++saves;
      EXPECT_EQ(ReadFile(made), kContent);
      ::unlink(made.c_str());
    } else {
      ++failures;
      EXPECT_EQ(outcome, CreateError(link, EMFILE));
    }
    EXPECT_EQ(Listing(folder.Path()), std::set<std::string>{"link"});
  }
  EXPECT_GT(failures, 0) << "no step failed";
  EXPECT_GT(saves, 0) << "no save had descriptors enough";
}

// A full disk fails a save that rewrites the file in place (one with a
// second name) before the file is touched: both names keep the old content,
// whole. Where the file the save's open made through a dangling link took
// the last inode, so that the new file cannot be made, the made file goes
// again. On small file systems in memory, mounted for the test alone.
TEST(SaveFile, AFullDiskLeavesTheFolderAsItWas) {
  if (::geteuid() != 0)
    GTEST_SKIP() << "mounting a small file system needs the superuser";
  TempFolder folder;
  ASSERT_TRUE(folder.Valid());
  const std::string outcome = InChild([&] {
    const std::string full = folder / "full", noInodes = folder / "no-inodes";
    std::string failures = OwnMounts();
    if (failures.empty())
      failures = MountInMemory(full, "size=256k");
    if (failures.empty())
      failures = MountInMemory(noInodes, "nr_inodes=16");
    if (!failures.empty())
      return failures;
    const auto expect = [&](bool holds, const std::string& what) {
      if (!holds)
        failures += what + "\n";
    };

    const std::string old(8192, 'o'), picture = full + "/pic.bin", second = full + "/second.bin";
    WriteFile(picture, old);
    expect(::link(picture.c_str(), second.c_str()) == 0, "no second name");
    const int filler = ::open((full + "/filler").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    const std::string chunk(4096, 'f');
    while (::write(filler, chunk.data(), chunk.size()) > 0) {
    }
    expect(errno == ENOSPC, std::string("the disk did not fill: ") + std::strerror(errno));
    ::close(filler);
    const std::string saved = SaveOutcome(picture, std::string(64 * 1024, 'n'));
    expect(saved == kWriteError, "the save on a full disk: " + saved);
    expect(ReadFile(picture) == old, "the old content changed");
    expect(ReadFile(second) == old, "the old content changed under the second name");

    const std::string link = noInodes + "/link";
    expect(::symlink("made.bin", link.c_str()) == 0, "no link");
    int taken = 0;
    for (;; ++taken) {
      const int fd = ::open((noInodes + "/f" + std::to_string(taken)).c_str(),
                            O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
      if (fd < 0)
        break;
      ::close(fd);
    }
    expect(errno == ENOSPC && taken > 0,
           std::string("the inodes did not run out: ") + std::strerror(errno));
    ::unlink((noInodes + "/f0").c_str());  // the last inode, for the save's open
    const std::set<std::string> before = Listing(noInodes);
    const std::string savedThroughLink = SaveOutcome(link);
    expect(savedThroughLink == CreateError(link, ENOSPC),
           "the save without inodes: " + savedThroughLink);
    expect(Listing(noInodes) == before, "the folder without inodes changed");
    return failures;
  });
  if (outcome.starts_with(kSkip))
    GTEST_SKIP() << outcome;
  EXPECT_EQ(outcome, "");
}

}  // namespace
