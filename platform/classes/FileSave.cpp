// Saving a file (the contract is in FileSave.h).
//
// A save runs three steps: it opens the target as a creating open would and
// finds where the file lives (OpenTarget, FindPlace); it chooses the route,
// a new file renamed over the target only where that keeps everything of the
// old file (MakeLikeOld decides); it replaces the file (ReplaceByRename,
// Publish) or rewrites it in place (RewriteInPlace). Every descriptor is
// held by a TDescriptor until a file stream takes it over.
#include "platform/classes/FileSave.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <utility>

#include "platform/classes/Streams.h"

namespace {

std::atomic<bool> g_newFilesNamed{false};  // SetSaveNewFilesNamedForTesting

using TWriteContent = std::function<void(TStream* stream)>;

// A descriptor closed at the end of its scope, unchecked: for descriptors
// that wrote nothing. One that wrote goes to a file stream, whose Close
// reports a failed close.
class TDescriptor {
 public:
  explicit TDescriptor(int fd = -1) : fd_(fd) {}
  ~TDescriptor() { Reset(); }
  TDescriptor(const TDescriptor&) = delete;
  TDescriptor& operator=(const TDescriptor&) = delete;
  TDescriptor(TDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  TDescriptor& operator=(TDescriptor&& other) noexcept {
    Reset(other.Release());
    return *this;
  }
  int Get() const { return fd_; }
  // Keeps errno: a caller may still read the reason `fd` is -1.
  void Reset(int fd = -1) {
    const int error = errno;
    if (fd_ >= 0)
      ::close(fd_);
    fd_ = fd;
    errno = error;
  }
  int Release() { return std::exchange(fd_, -1); }

 private:
  int fd_;
};

// The path through which the system reaches the file open on `fd`.
std::string ProcFdPath(int fd) {
  return "/proc/self/fd/" + std::to_string(fd);
}

bool SameFile(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A path split at its last slash.
struct TPathParts {
  std::string folder;  // up to the last slash; "." when there is none
  std::string name;    // the last name; empty after a final slash
};

TPathParts SplitPath(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  if (slash == std::string::npos)
    return {".", path};
  return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

// Opens a folder to work in: its entries are then reached by their short
// names, and it stays the same folder whatever happens to its path.
TDescriptor OpenFolder(const std::string& folder) {
  return TDescriptor(::open(folder.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
}

// Opens `fileName` to write it as an open that may create the file does
// (O_CREAT, never O_TRUNC): the kernel follows its links and applies its
// checks, those it keeps for creating opens among them. The open does not
// wait for a FIFO's reader: a FIFO nobody reads is refused with ENXIO. A
// lease held on the file is waited for, as by a plain open. The descriptor
// returned blocks on writes, as a plain one; -1 leaves the reason in errno.
TDescriptor OpenToWrite(const std::string& fileName) {
  const int flags = O_WRONLY | O_CREAT | O_NOCTTY | O_CLOEXEC;
  TDescriptor fd(::open(fileName.c_str(), flags | O_NONBLOCK, 0666));
  if (fd.Get() < 0 && errno == EWOULDBLOCK) {
    fd.Reset(::open(fileName.c_str(), flags, 0666));
  } else if (fd.Get() >= 0) {
    const int status = ::fcntl(fd.Get(), F_GETFL);
    if (status >= 0)
      (void)::fcntl(fd.Get(), F_SETFL, status & ~O_NONBLOCK);
  }
  return fd;
}

// The path the system shows for the file open on `fd` (/proc/self/fd), or
// none where it shows none: no /proc (a chroot, a minimal container), a path
// too long for the path calls, or no path at all. A path shown may name
// another file by now, or none (the system adds " (deleted)" to the path of
// a file whose name went): the caller checks it.
std::optional<std::string> PathOfOpenFile(int fd) {
  // The kernel writes the path in a buffer of PATH_MAX bytes, so a path it
  // gives always fits the path calls.
  std::string shown(PATH_MAX, '\0');
  const ssize_t n = ::readlink(ProcFdPath(fd).c_str(), shown.data(), shown.size());
  if (n <= 0 || static_cast<size_t>(n) == shown.size() || shown[0] != '/')
    return std::nullopt;
  shown.resize(static_cast<size_t>(n));
  return shown;
}

// Removes the file a save's open created through the dangling link `fileName`
// if the link leads to it still: the link dangles again, as before the save.
// It goes by path, needing no descriptor (the failure may be that none is
// left) and no /proc.
void RemoveCreatedFile(const std::string& fileName, const struct stat& created) {
  const std::unique_ptr<char, decltype(&std::free)> path(::realpath(fileName.c_str(), nullptr),
                                                         &std::free);
  struct stat now {};
  if (path && ::lstat(path.get(), &now) == 0 && SameFile(now, created))
    ::unlink(path.get());
}

// What a save replaces: the file the path names, opened, and where it lives.
// The file the open created through a dangling link is removed again when the
// save ends without `saved` set.
struct TSaveTarget {
  explicit TSaveTarget(const std::string& path) : fileName(path) {}
  ~TSaveTarget() {
    if (createdThroughLink && !saved)
      RemoveCreatedFile(fileName, status);
  }
  TSaveTarget(const TSaveTarget&) = delete;
  TSaveTarget& operator=(const TSaveTarget&) = delete;

  // Whether a new file renamed over the target may keep all of it: there is
  // no file, or a regular file with one name at a place found and checked.
  // (Whether the new file can get its owner, mode and attributes is tried
  // on the new file.)
  bool MayBeRenamedOver() const {
    return file.Get() < 0 || (S_ISREG(status.st_mode) && status.st_nlink == 1 && folder.Get() >= 0);
  }

  const std::string& fileName;
  TDescriptor file;       // open for writing; -1 when the path names no file
  struct stat status {};  // of `file`
  TDescriptor folder;     // where the file lives (O_PATH); -1 when unknown
  std::string name;       // the file's name in `folder`
  // The open created `file`, empty, through a dangling link.
  bool createdThroughLink = false;
  bool saved = false;
};

// Finds where the regular file open on `target.file` lives and checks that
// the folder's entry under that name is that very file (same device and
// inode). The place is the path's folder and last name, unless that name
// is a link (`throughLink`): then the path the system shows for the
// descriptor. Returns false, `target.folder` then unset, where no such
// entry is found: the name went or holds another file by now, the system
// shows no path, or the folder cannot be opened.
bool FindPlace(TSaveTarget& target, bool throughLink) {
  if (throughLink) {
    const std::optional<std::string> path = PathOfOpenFile(target.file.Get());
    if (!path)
      return false;
    TPathParts shown = SplitPath(*path);
    target.name = std::move(shown.name);
    target.folder = OpenFolder(shown.folder);
  }
  struct stat there {};
  if (target.folder.Get() >= 0 &&
      ::fstatat(target.folder.Get(), target.name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
      SameFile(there, target.status))
    return true;
  target.folder.Reset();
  return false;
}

// Opens the target of a save (OpenToWrite) and finds its place
// (FindPlace). A path that names no entry is not opened: the new file is
// made in the path's folder. Raises EFCreateError with the reason the open
// or the look at the path's folder gives.
void OpenTarget(TSaveTarget& target) {
  TPathParts path = SplitPath(target.fileName);
  target.name = std::move(path.name);
  if (target.name.empty())
    RaiseFileCreateError(target.fileName, EISDIR);  // what a creating open says
  target.folder = OpenFolder(path.folder);
  if (target.folder.Get() < 0)
    RaiseFileCreateError(target.fileName, errno);
  struct stat entry {};
  if (::fstatat(target.folder.Get(), target.name.c_str(), &entry, AT_SYMLINK_NOFOLLOW) != 0) {
    if (errno != ENOENT)
      RaiseFileCreateError(target.fileName, errno);
    return;  // no file: a new one goes here
  }
  // A link that leads nowhere gets its file from the open, as from any
  // creating open.
  const bool link = S_ISLNK(entry.st_mode);
  struct stat linked {};
  const bool dangling = link &&
                        ::fstatat(target.folder.Get(), target.name.c_str(), &linked, 0) != 0 &&
                        errno == ENOENT;
  target.file = OpenToWrite(target.fileName);
  if (target.file.Get() < 0)
    RaiseFileCreateError(target.fileName, errno);
  if (::fstat(target.file.Get(), &target.status) != 0)
    RaiseFileCreateError(target.fileName, errno);
  target.createdThroughLink =
      dangling && S_ISREG(target.status.st_mode) && target.status.st_size == 0;
  if (!S_ISREG(target.status.st_mode) || !FindPlace(target, link))
    target.folder.Reset();
}

// Every extended attribute of a file that the process may list, by name.
using TAttributes = std::map<std::string, std::string>;

// Reads a list or a value of extended attributes into `out` through `get`
// (a system call given a buffer and its size; size 0 asks the size), again
// while it grows between the two calls. Returns false with errno set when
// it cannot be read.
template <class Get>
bool ReadSized(Get get, std::string& out) {
  for (int attempt = 0; attempt < 8; ++attempt) {
    const ssize_t size = get(nullptr, 0);
    if (size <= 0) {
      out.clear();
      return size == 0;
    }
    out.resize(static_cast<size_t>(size));
    const ssize_t n = get(out.data(), out.size());
    if (n >= 0) {
      out.resize(static_cast<size_t>(n));
      return true;
    }
    if (errno != ERANGE)
      return false;
  }
  errno = ERANGE;
  return false;
}

// Reads every extended attribute of the file open on `fd` that the process
// may list into `attributes` (none on a file system without them). Returns
// false when one cannot be read (a user attribute of a file we may not
// read).
bool ReadAttributes(int fd, TAttributes& attributes) {
  attributes.clear();
  std::string names;
  if (!ReadSized([&](char* b, size_t n) { return ::flistxattr(fd, b, n); }, names))
    return errno == ENOTSUP;
  for (size_t at = 0; at < names.size(); at += std::strlen(names.c_str() + at) + 1) {
    const char* name = names.c_str() + at;
    std::string value;
    if (!ReadSized([&](char* b, size_t n) { return ::fgetxattr(fd, name, b, n); }, value)) {
      if (errno == ENODATA)
        continue;  // removed meanwhile
      return false;
    }
    attributes.emplace(name, std::move(value));
  }
  return true;
}

constexpr mode_t kModeBits = 07777;

// Gives the new file open on `fresh` the owner, group, permission bits and
// extended attributes of the old file open on `old`, setting only what
// differs, and removes the attributes the old file does not have (an ACL
// the folder's default gave). Returns whether all of it then reads back
// equal: where it does not (an owner the saver may not give, a file system
// that refuses modes, an attribute the saver may not read or set), a rename
// would lose something of the old file.
bool MakeLikeOld(int fresh, int old) {
  struct stat was {};
  struct stat now {};
  TAttributes wanted, has;
  if (::fstat(old, &was) != 0 || ::fstat(fresh, &now) != 0 || !ReadAttributes(old, wanted) ||
      !ReadAttributes(fresh, has))
    return false;
  // The owner and group first: changing them may clear mode bits and
  // attributes (the set-id bits, a file capability).
  const uid_t uid = now.st_uid == was.st_uid ? static_cast<uid_t>(-1) : was.st_uid;
  const gid_t gid = now.st_gid == was.st_gid ? static_cast<gid_t>(-1) : was.st_gid;
  if ((uid != static_cast<uid_t>(-1) || gid != static_cast<gid_t>(-1)) &&
      ::fchown(fresh, uid, gid) != 0)
    return false;
  for (const auto& [name, value] : has) {
    if (!wanted.contains(name) && ::fremovexattr(fresh, name.c_str()) != 0)
      return false;
  }
  for (const auto& [name, value] : wanted) {
    const auto there = has.find(name);
    if ((there == has.end() || there->second != value) &&
        ::fsetxattr(fresh, name.c_str(), value.data(), value.size(), 0) != 0)
      return false;
  }
  // The mode last: an ACL set above sets the group bits, a mode set after
  // it agrees with the ACL (the old file's do).
  if (::fstat(fresh, &now) != 0)
    return false;
  if ((now.st_mode & kModeBits) != (was.st_mode & kModeBits) &&
      ::fchmod(fresh, was.st_mode & kModeBits) != 0)
    return false;
  return ::fstat(fresh, &now) == 0 && now.st_uid == was.st_uid && now.st_gid == was.st_gid &&
         (now.st_mode & kModeBits) == (was.st_mode & kModeBits) && ReadAttributes(fresh, has) &&
         has == wanted;
}

// A name for a new file beside `base`: hidden, and unlikely to be taken (the
// exclusive creation or the link decides).
std::string NewFileName(const std::string& base) {
  static constexpr char kLetters[] =
      "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  thread_local std::mt19937_64 random{std::random_device{}()};
  constexpr size_t kMaxBase = 200;  // the name stays within the system's 255 bytes
  std::string name = "." + base.substr(0, kMaxBase) + ".";
  for (int i = 0; i < 8; ++i)
    name.push_back(kLetters[random() % (sizeof(kLetters) - 1)]);
  return name;
}

// Tries new hidden names beside `base` until `make` takes one (returns 0)
// or fails other than with EEXIST. Sets `hidden` to the name taken; returns
// 0 or the reason of the failure.
template <class Make>
int TakeHiddenName(const std::string& base, std::string& hidden, Make make) {
  int error = EEXIST;
  for (int attempt = 0; attempt < 100 && error == EEXIST; ++attempt) {
    std::string name = NewFileName(base);
    error = make(name);
    if (error == 0)
      hidden = std::move(name);
  }
  return error;
}

// Whether the file system refused an unnamed file: no such files there
// (EOPNOTSUPP), or a kernel without them (EISDIR, EINVAL).
bool UnnamedFileRefused(int error) {
  return error == EOPNOTSUPP || error == EISDIR || error == EINVAL;
}

// The new file of a save by rename, in the target's folder: unnamed where
// the file system allows (`holder` keeps it, reached through /proc to be
// named once whole: linking from the descriptor itself needs a privilege),
// else under its hidden name from the start. A hidden name is removed again
// unless the file was published.
struct TNewFile {
  TNewFile() = default;
  ~TNewFile() {
    if (!published && !hidden.empty())
      ::unlinkat(folder, hidden.c_str(), 0);
  }
  TNewFile(const TNewFile&) = delete;
  TNewFile& operator=(const TNewFile&) = delete;

  int folder = -1;     // the target's, held by the target
  TDescriptor file;    // open for reading and writing, until a stream takes it
  TDescriptor holder;  // the unnamed file (O_PATH)
  std::string hidden;  // the new file's name, once it has one
  bool published = false;
};

// Makes the new file of `target`, with `mode` (before the umask and the
// folder's default ACL). Raises EFCreateError.
void MakeNewFile(const TSaveTarget& target, mode_t mode, TNewFile& fresh) {
  fresh.folder = target.folder.Get();
  if (!g_newFilesNamed.load()) {
    fresh.file.Reset(::openat(fresh.folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, mode));
    if (fresh.file.Get() < 0 && !UnnamedFileRefused(errno))
      RaiseFileCreateError(target.fileName, errno);
    if (fresh.file.Get() >= 0) {
      fresh.holder.Reset(::open(ProcFdPath(fresh.file.Get()).c_str(), O_PATH | O_CLOEXEC));
      if (fresh.holder.Get() < 0)
        fresh.file.Reset();  // no /proc: a named file, then
    }
  }
  if (fresh.file.Get() < 0) {
    const int error = TakeHiddenName(target.name, fresh.hidden, [&](const std::string& candidate) {
      fresh.file.Reset(
          ::openat(fresh.folder, candidate.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, mode));
      return fresh.file.Get() >= 0 ? 0 : errno;
    });
    if (error != 0)
      RaiseFileCreateError(target.fileName, error);
  }
}

// Flushes the folder's entries to the disk so that the rename lasts. Best
// effort: the file itself is saved by then.
void SyncFolder(int folder) {
  const TDescriptor fd(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.Get() >= 0)
    (void)::fsync(fd.Get());
}

// Names the new file, written and closed, and renames it over the target:
// the folder's entry changes in one step. Raises EFCreateError.
void Publish(TNewFile& fresh, const TSaveTarget& target) {
  if (fresh.hidden.empty()) {
    const std::string from = ProcFdPath(fresh.holder.Get());
    const int error = TakeHiddenName(target.name, fresh.hidden, [&](const std::string& candidate) {
      return ::linkat(AT_FDCWD, from.c_str(), fresh.folder, candidate.c_str(), AT_SYMLINK_FOLLOW) ==
                     0
                 ? 0
                 : errno;
    });
    if (error != 0)
      RaiseFileCreateError(target.fileName, error);
  }
  if (::renameat(fresh.folder, fresh.hidden.c_str(), fresh.folder, target.name.c_str()) != 0)
    RaiseFileCreateError(target.fileName, errno);
  fresh.published = true;
  SyncFolder(fresh.folder);
}

// Saves by a new file renamed over the target (see MayBeRenamedOver).
// Returns false, the target untouched and `write` not called, where the new
// file cannot be made like the old one. Raises as SaveFile does.
bool ReplaceByRename(const TSaveTarget& target, const TWriteContent& write) {
  // Over a file (but the empty one a dangling link got): private until it
  // is like the old file.
  const bool likeOld = target.file.Get() >= 0 && !target.createdThroughLink;
  TNewFile fresh;
  MakeNewFile(target, likeOld ? 0600 : 0666, fresh);
  if (likeOld && !MakeLikeOld(fresh.file.Get(), target.file.Get()))
    return false;
  TFileStream stream(fresh.file.Release(), target.fileName);  // closes on every exit
  write(&stream);
  stream.Sync();
  stream.Close();
  Publish(fresh, target);
  return true;
}

// Reserves the disk room the first `size` bytes of the regular file open on
// `fd` need, leaving its length and content as they are, so that a full
// disk, a quota or the file size limit fails (EWriteError) before the file
// is touched. A file system that cannot reserve room is let be.
void ReserveRoom(int fd, int64_t size) {
  rlimit limit{};
  if (::getrlimit(RLIMIT_FSIZE, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
      static_cast<rlim_t>(size) > limit.rlim_cur)
    RaiseStreamWriteError();
  if (size == 0)
    return;
  int result;
  do
    result = ::fallocate(fd, FALLOC_FL_KEEP_SIZE, 0, static_cast<off_t>(size));
  while (result != 0 && errno == EINTR);
  // EOPNOTSUPP, ENOSYS, EINVAL: no reserving room there.
  if (result != 0 && errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
    RaiseStreamWriteError();
}

// Writes `content` through the descriptor the target was opened with, as a
// plain rewrite does: a regular file gets its room reserved, the content
// from its start, its length cut and a flush to the disk; a device or a FIFO
// gets the content written. Raises EWriteError.
void RewriteInPlace(TSaveTarget& target, const TMemoryStream& content) {
  const auto size = static_cast<int64_t>(content.Bytes());
  const bool regular = S_ISREG(target.status.st_mode);
  if (regular)
    ReserveRoom(target.file.Get(), size);
  TFileStream stream(target.file.Release(), target.fileName);  // closes on every exit
  stream.WriteBuffer(content.Memory(), size);
  if (regular) {
    try {
      stream.SetSize(size);
    } catch (const EStreamError&) {
      RaiseStreamWriteError();  // the content did not take the file's place: a failed write
    }
    stream.Sync();
  }
  stream.Close();
}

}  // namespace

void SetSaveNewFilesNamedForTesting(bool named) {
  g_newFilesNamed.store(named);
}

void SaveFile(const std::string& fileName, const TWriteContent& write) {
  TSaveTarget target(fileName);
  OpenTarget(target);
  if (target.MayBeRenamedOver() && ReplaceByRename(target, write)) {
    target.saved = true;
    return;
  }
  TMemoryStream content;
  write(&content);
  RewriteInPlace(target, content);
  target.saved = true;
}
