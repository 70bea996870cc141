/*
 * Implements the byte streams declared with it. TStream's generic Size, ReadBuffer, WriteBuffer
 * and CopyFrom are built only on the virtual Read, Write and Seek. The memory stream serves those
 * from a growable byte vector with its own position, and the file stream serves them from a POSIX
 * descriptor. Saving a memory stream to a file is handed to SaveFile, and two helpers turn a
 * memory stream's bytes into upper-case hexadecimal text and back.
 */
#include "platform/classes/Streams.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "platform/classes/FileSave.h"

namespace {

// Shared by both Seek implementations, so every bad position raises the same EStreamError.
[[noreturn]] void RaiseBadSeek() {
  throw EStreamError("Position de flux incorrecte");
}

// Reads errno when called, so it must run before another system call can overwrite it.
std::string SystemReason() {
  return std::strerror(errno);
}

}  // namespace

// Takes the error number as a parameter so callers can pass the errno they captured right after
// the failed open.
void RaiseFileCreateError(const std::string& fileName, int error) {
  throw EFCreateError("Impossible de créer le fichier « " + fileName +
                      " » : " + std::strerror(error));
}

void RaiseStreamWriteError() {
  throw EWriteError("Erreur d'écriture du flux");
}

// ---------------------------------------------------------------------------
// TStream

int64_t TStream::Size() {
  // Saves the position, seeks to the end to learn the size, then restores the position. For
  // example, at position 10 of a 100-byte stream it returns 100 and leaves the position at 10.
  const int64_t here = Seek(0, TSeekOrigin::soCurrent);
  const int64_t end = Seek(0, TSeekOrigin::soEnd);
  Seek(here, TSeekOrigin::soBeginning);
  return end;
}

void TStream::ReadBuffer(void* buffer, int64_t count) {
  // A negative count is refused before Read runs, and a short Read (end of data) raises.
  if (count < 0 || Read(buffer, count) != count)
    throw EReadError("Erreur de lecture du flux");
}

void TStream::WriteBuffer(const void* buffer, int64_t count) {
  if (count < 0 || Write(buffer, count) != count)
    RaiseStreamWriteError();
}

// A count of 0 means the whole source: the source is rewound and its size becomes the count.
int64_t TStream::CopyFrom(TStream* source, int64_t count) {
  if (count == 0) {
    source->SetPosition(0);
    count = source->Size();
  }
  constexpr int64_t kChunk = 64 * 1024;
  // The buffer is only as large as the first chunk needs, so a small copy does not allocate 64
  // KiB. For example, 150000 bytes go as 65536, 65536 and 18928.
  std::vector<uint8_t> chunk(static_cast<size_t>(std::min(count, kChunk)));
  int64_t left = count;
  while (left > 0) {
    const int64_t n = std::min(left, kChunk);
    source->ReadBuffer(chunk.data(), n);
    WriteBuffer(chunk.data(), n);
    left -= n;
  }
  // Returns the count asked for. If an exception ends the loop, the chunks already written stay in
  // this stream.
  return count;
}

// ---------------------------------------------------------------------------
// TMemoryStream

int64_t TMemoryStream::Read(void* buffer, int64_t count) {
  const int64_t size = Size();
  // The position may lie past the end after a seek, in which case nothing is read.
  if (count <= 0 || position_ >= size)
    return 0;
  // For example, with a size of 10, a position of 7 and a count of 5, three bytes are copied.
  const int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<size_t>(n));
  position_ += n;
  return n;
}

int64_t TMemoryStream::Write(const void* buffer, int64_t count) {
  if (count <= 0)
    return 0;
  // Refuses a write whose end position would overflow int64_t.
  if (count > std::numeric_limits<int64_t>::max() - position_)
    return 0;
  const int64_t end = position_ + count;
  // resize zero-fills any gap between the old end and a position that was sought past it.
  if (end > Size()) {
    if (static_cast<uint64_t>(end) > data_.max_size())
      return 0;
    try {
      data_.resize(static_cast<size_t>(end));
    } catch (const std::bad_alloc&) {
      // Write returns 0 instead of throwing, so WriteBuffer turns the failure into EWriteError
      // with the data unchanged.
      return 0;
    }
  }
  std::memcpy(data_.data() + position_, buffer, static_cast<size_t>(count));
  position_ = end;
  return count;
}

int64_t TMemoryStream::Seek(int64_t offset, TSeekOrigin origin) {
  int64_t base = 0;
  if (origin == TSeekOrigin::soCurrent)
    base = position_;
  else if (origin == TSeekOrigin::soEnd)
    base = Size();
  // Refuses a result before 0 and an overflow past the int64_t maximum. A position beyond the end
  // is accepted.
  if ((offset < 0 && base + offset < 0) ||
      (offset > 0 && base > std::numeric_limits<int64_t>::max() - offset))
    RaiseBadSeek();
  position_ = base + offset;
  return position_;
}

void TMemoryStream::SetSize(int64_t size) {
  if (size < 0 || static_cast<uint64_t>(size) > data_.max_size())
    throw EStreamError("Taille de flux incorrecte");
  try {
    data_.resize(static_cast<size_t>(size));
  } catch (const std::bad_alloc&) {
    throw EOutOfMemory("Mémoire insuffisante");
  }
  // Keeps the position within the new size when the stream shrinks.
  position_ = std::min(position_, size);
}

void TMemoryStream::Clear() {
  data_.clear();
  position_ = 0;
}

void TMemoryStream::LoadFromStream(TStream* stream) {
  stream->SetPosition(0);
  const int64_t size = stream->Size();
  // Reads into a temporary vector and swaps it in only after ReadBuffer succeeds, so a failed read
  // leaves data_ and position_ as they were.
  std::vector<uint8_t> data(static_cast<size_t>(size));
  stream->ReadBuffer(data.data(), size);
  data_ = std::move(data);
  position_ = 0;
}

void TMemoryStream::LoadFromFile(const std::string& fileName) {
  // The file is closed when the local stream goes out of scope, including when reading raises.
  TFileStream file(fileName, fmOpenRead);
  LoadFromStream(&file);
}

void TMemoryStream::SaveToStream(TStream* stream) {
  // Writes at the destination's current position and leaves this stream's position unmoved.
  stream->WriteBuffer(data_.data(), Size());
}

void TMemoryStream::SaveToFile(const std::string& fileName) {
  // SaveFile hands the lambda the stream it writes through.
  SaveFile(fileName, [this](TStream* file) { SaveToStream(file); });
}

// ---------------------------------------------------------------------------
// TFileStream

TFileStream::TFileStream(const std::string& fileName, uint16_t mode) : file_name_(fileName) {
  // fmCreate is tested by equality first. Its low two bits are 0, so the mask below would
  // otherwise read it as fmOpenRead.
  if (mode == fmCreate) {
    fd_ = ::open(fileName.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (fd_ < 0)
      RaiseFileCreateError(fileName, errno);
    return;
  }
  // Only the low two bits of the mode choose the access. Other bits are ignored.
  int flags = O_RDONLY;
  if ((mode & 3) == fmOpenWrite)
    flags = O_WRONLY;
  else if ((mode & 3) == fmOpenReadWrite)
    flags = O_RDWR;
  fd_ = ::open(fileName.c_str(), flags | O_CLOEXEC);
  if (fd_ < 0)
    throw EFOpenError("Impossible d'ouvrir le fichier « " + fileName + " » : " + SystemReason());
  struct stat st {};
  // Opening a directory read-only succeeds, so fstat catches it. If fstat itself fails, the check
  // is skipped.
  if (::fstat(fd_, &st) == 0 && S_ISDIR(st.st_mode)) {
    ::close(fd_);
    fd_ = -1;
    // The descriptor is closed first because a throwing constructor runs no destructor.
    throw EFOpenError("Impossible d'ouvrir le fichier « " + fileName +
                      " » : " + std::strerror(EISDIR));
  }
}

// Takes ownership of fd without checking it.
TFileStream::TFileStream(int fd, std::string fileName) : file_name_(std::move(fileName)), fd_(fd) {}

TFileStream::~TFileStream() {
  if (fd_ >= 0)
    ::close(fd_);
}

void TFileStream::Sync() {
  if (::fsync(fd_) != 0)
    RaiseStreamWriteError();
}

void TFileStream::Close() {
  if (fd_ < 0)
    return;
  // Released whatever close answers: retrying could close a descriptor
  // another thread has been given meanwhile.
  if (::close(std::exchange(fd_, -1)) != 0)
    RaiseStreamWriteError();
}

namespace {
// Repeats a read or write until `count` bytes are moved, the end of the file
// is reached or an error (other than an interruption) occurs; returns the
// bytes moved.
template <class Op>
int64_t TransferAll(Op op, int64_t count) {
  int64_t done = 0;
  while (done < count) {
    const ssize_t n = op(done, static_cast<size_t>(count - done));
    // An interrupted call is retried without moving the count.
    if (n < 0 && errno == EINTR)
      continue;
    // A return of 0 (end of file) or any other error ends the loop with the bytes moved so far.
    if (n <= 0)
      break;
    done += n;
  }
  return done;
}
}  // namespace

int64_t TFileStream::Read(void* buffer, int64_t count) {
  auto* bytes = static_cast<uint8_t*>(buffer);
  // The lambda offsets the buffer by the bytes already moved, so each retry continues where the
  // last one stopped.
  return TransferAll([&](int64_t at, size_t n) { return ::read(fd_, bytes + at, n); }, count);
}

int64_t TFileStream::Write(const void* buffer, int64_t count) {
  const auto* bytes = static_cast<const uint8_t*>(buffer);
  return TransferAll([&](int64_t at, size_t n) { return ::write(fd_, bytes + at, n); }, count);
}

int64_t TFileStream::Seek(int64_t offset, TSeekOrigin origin) {
  int whence = SEEK_SET;
  if (origin == TSeekOrigin::soCurrent)
    whence = SEEK_CUR;
  else if (origin == TSeekOrigin::soEnd)
    whence = SEEK_END;
  // Fails after Close (descriptor -1) or for a negative result, and both cases raise.
  const off_t r = ::lseek(fd_, static_cast<off_t>(offset), whence);
  if (r < 0)
    RaiseBadSeek();
  return static_cast<int64_t>(r);
}

void TFileStream::SetSize(int64_t size) {
  if (size < 0 || ::ftruncate(fd_, static_cast<off_t>(size)) != 0)
    throw EStreamError("Taille de flux incorrecte : « " + file_name_ + " »");
  // ftruncate does not move the file offset, so the position is pulled back onto the new end when
  // it now lies beyond it.
  if (Position() > size)
    SetPosition(size);
}

// ---------------------------------------------------------------------------
// Hexadecimal text

std::string HexTextOf(const TMemoryStream& stream) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  const uint8_t* data = stream.Memory();
  const size_t size = stream.Bytes();
  std::string text;
  text.reserve(2 * size);
  for (size_t i = 0; i < size; ++i) {
    // Emits the high nibble first. For example, byte 0xA7 gives "A7".
    text.push_back(kDigits[data[i] >> 4]);
    text.push_back(kDigits[data[i] & 15]);
  }
  return text;
}

bool ReadHexText(const std::string& text, TMemoryStream& out) {
  if (text.size() % 2 != 0)
    return false;
  auto digit = [](char c) -> int {
    if (c >= '0' && c <= '9')
      return c - '0';
    if (c >= 'A' && c <= 'F')
      return c - 'A' + 10;
    if (c >= 'a' && c <= 'f')
      return c - 'a' + 10;
    return -1;
  };
  // Decodes into a temporary vector first, so a bad digit returns false before out is touched. For
  // example, "1f" gives one byte of 31.
  std::vector<uint8_t> bytes(text.size() / 2);
  for (size_t i = 0; i < bytes.size(); ++i) {
    const int hi = digit(text[2 * i]), lo = digit(text[2 * i + 1]);
    if (hi < 0 || lo < 0)
      return false;
    bytes[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  // Writes at out's current position, overwriting or extending from there, then rewinds out to 0.
  out.WriteBuffer(bytes.data(), static_cast<int64_t>(bytes.size()));
  out.SetPosition(0);
  return true;
}
