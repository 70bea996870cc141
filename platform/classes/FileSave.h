// Saving a file: the content a writer gives replaces the content of the file
// a path names, and everything else that belongs to that file stays, as a
// plain rewrite of the file (open it, empty it, write) keeps it.
//
// Every SaveToFile of the streams, the graphics and the controls goes
// through SaveFile.
#pragma once

#include <functional>
#include <string>

class TStream;

// Saves the file `fileName`: `write` writes the content into the stream it
// is given (positioned at its start, valid during the call only).
//
// The open. The path is opened for writing as an open that may create the
// file would (O_CREAT), never truncating it: the kernel follows its symbolic
// links and decides with its own protections whether the file may be
// written, and its refusal is the save's (a link another user planted in a
// sticky world-writable folder such as /tmp, where fs.protected_symlinks is
// on; a file or FIFO another user planted there, where fs.protected_regular
// or fs.protected_fifos is on). It is an open for writing: a watcher of the
// file sees a close-after-write, a program running from the file refuses it
// (ETXTBSY), a lease held on it is waited for. The open never waits for a
// FIFO's reader: a FIFO that nobody reads is refused (ENXIO) rather than
// written for nobody. A path that names no file gets none until its content
// is whole; a dangling link gets its file at the open, as a creating open
// gives it one.
//
// Replacing by rename, where the rename keeps the file: the path names no
// file, or a regular file with one name whose place (folder and name) is
// found and checked to hold that very file. The content goes into a new file
// made in that folder: unnamed where the file system allows (a save killed
// while it writes then leaves nothing behind), else under a unique hidden
// name, created exclusively. Over an existing file, the new file is first
// given that file's owner, group, permission bits and extended attributes
// (its ACL among them), only what differs (the group alone where only the
// group differs), and loses the attributes the old file does not have (an ACL
// the folder's default gave it); the route goes on only if all of it then
// reads back equal. Once the content is written, flushed to the disk and the
// file closed, the new file is named and renamed over the target, which so
// holds either its old content or the whole new one. Naming and renaming are
// two steps, the system having no call that puts an unnamed file in the place
// of another: a save killed between them (SIGKILL; a power cut may do the
// same) leaves its new file, whole, flushed and closed, under its hidden name
// (".", the target's name cut to 200 bytes, ".", then eight letters or
// digits) beside the target, which keeps its old content. No later save
// removes such a file, as nothing tells it from one another program made
// there. Killed at any other moment, a save leaves no new file where the file
// system has unnamed ones; where it has none, its hidden file with what was
// written of it. Where the path names no file, the new file gets what any new
// file gets there (the umask, the folder's default ACL). Every step works
// relative to the folder, held open from the start: a target path as long as
// the system allows is saved.
//
// Rewriting in place, everywhere else: a file with a second name, one whose
// owner, group, mode or attributes the new file cannot be given (another
// user's file the saver writes through a shared group, a file system that
// refuses modes, an attribute the saver may not read), one whose place
// cannot be found or checked (no /proc; a name that went or holds another
// file by now), a device, a FIFO. The content is first produced whole in
// memory (a writer that raises leaves the file untouched), then written
// through the descriptor opened, so owner, group, mode, ACL, attributes and
// every name of the file stay as they are. For a regular file the disk room
// the content needs is reserved first, so that a full disk, a quota or the
// file size limit fails before the file is touched; then the content is
// written from the start, the file cut to its length and flushed to the
// disk. Where the file system cannot reserve room and the disk fills, or a
// write fails part-way even so (an I/O error), the save raises and the file
// holds the new content's first bytes in place of the old ones, the old
// bytes past them unchanged; so it does after a save killed part-way.
//
// On failure, but for such a part-way rewrite, the target keeps its content
// and everything else, and whatever the save created is removed, from the
// moment it was created (the new file; the file the open created through a
// dangling link, so that the link dangles again). This raises:
// - EFCreateError "Impossible de créer le fichier « fileName » : reason"
//   when the open refuses the path (a file we may not write, a folder, a
//   link the kernel will not follow, a loop of links, a file or FIFO the
//   kernel protects, a FIFO nobody reads), when the new file cannot be made
//   (a missing or unwritable folder, a folder path through a regular file,
//   no inode left), or when it cannot be named or renamed;
// - EWriteError "Erreur d'écriture du flux" when reserving room, writing,
//   flushing or closing fails (a full disk, a quota, the file size limit);
// - whatever `write` raises, unchanged.
//
// Threads: any thread. Saves of one target at the same time each put a
// whole file in place; the last rename wins.
//
// Other processes: a file another process makes once the save has looked
// at the path, at a path that named no file or where a dangling link leads,
// is taken for the one the save would have created: the rename replaces it,
// or, empty behind the link, it is written as a new file and removed again
// if the save fails.
void SaveFile(const std::string& fileName, const std::function<void(TStream* stream)>& write);

// Test only: with `named` true, the saves of this process make their new
// file under its hidden name from the start, as on a file system that has
// no unnamed files; false (the default) brings back the unnamed file. Any
// thread may call it.
void SetSaveNewFilesNamedForTesting(bool named);
