// A file's new content on its way into place. Normally it is written to an unnamed file beside the
// old one (where the file system has none, to a file under a temporary name nobody can foresee), which
// takes the old file's place in one step when it is complete, so the file is always the old or the
// new one whole. The new file keeps the old one's owner, group and permission bits as far as the file
// system can store them, never its set-user-ID and set-group-ID bits. Where a new file cannot be made
// beside the old one (a folder the user may not add to, no room for another file), or would change
// the file's owner or break its hard links, the content is held until completion and then written
// over the old file: its room is reserved first (by the file system, or else by growing the old file
// with blanks, which the list's reader skips), so that a full disk or the file-size limit fails before
// a byte is overwritten, and signals that end the program wait until the overwrite is done. Only a
// SIGKILL or a power cut in the middle of that one write can leave a mix, and only of a file longer
// than one memory page, which the kernel may write in more than one piece.
//
// A writer holds a lock on its new file from the moment it exists until it has taken the old one's
// place: that is how a file under a temporary name is known to be in use, by any process. It also
// holds an exclusive lock of both kinds (system/FileSystem.h) on the old file from the start until
// the new content has taken its place, so that no other writer that honours locks writes the old file
// meanwhile, and no file another program holds locked is replaced: the start waits for such a lock
// for LOCK_PATIENCE_MS, then fails with 70.
#pragma once

#include "system/FileLocation.h"

#include <optional>
#include <string>

class Replacement {
public:
    // Starts replacing the file at `location`; raises the error of the table when that file may not
    // be written or is not a regular file, or no replacement can be made.
    static Replacement start(FileLocation location);

    Replacement(Replacement &&other) noexcept;
    Replacement &operator=(Replacement &&) = delete;
    // Without complete(): the old file stays as it was and nothing is left beside it.
    ~Replacement();

    // The file being replaced, locked and open for reading from its first byte; -1 when there was none.
    int oldFile() const { return inPlace_ ? fd_.get() : old_.get(); }
    void write(const std::string &bytes);
    // Puts the whole new content in the file's place and makes it durable, with the folder; gives what
    // then stands at the name, when the file system tells.
    std::optional<struct stat> complete();

private:
    Replacement(FileLocation location, Fd fd, bool inPlace, std::string temporary, Fd old = Fd());
    void moveIntoPlace();
    void overwrite();
    void growWithBlanks();

    FileLocation location_;
    Fd fd_;  // the new file, or the old file itself when it is written in place
    Fd old_; // beside a new file: the old file, locked until the new one has taken its place
    bool inPlace_;
    std::string temporary_; // the new file's name in the folder; empty while it has none
    off_t written_ = 0;     // a new file: the bytes written to it so far
    std::string pending_;   // in place: the content written at completion
    bool reserved_ = true;  // in place: the file system has reserved the room for `pending_`
};

// A temporary name for a replacement of `name`: ".<name>.phonesel-" and 16 hexadecimal digits of
// `number`.
std::string temporaryName(const std::string &name, std::uint64_t number);
// Whether `candidate` is a temporary name that a replacement of `name` takes.
bool isTemporaryNameOf(const std::string &candidate, const std::string &name);
// Removes from `folder` the temporary files of replacements of `name` that no writer holds any more:
// only regular files of the user's own under such names.
void removeLeftovers(int folder, const std::string &name);
