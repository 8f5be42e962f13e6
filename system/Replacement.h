// A file's new content on its way into place. Normally it is written to an unnamed file beside the
// old one (where the file system has none, to a file named after the process), which takes the old
// file's place in one step when it is complete, so the file is always the old or the new one whole.
// The new file keeps the old one's owner, group and permission bits, never its set-user-ID and
// set-group-ID bits. Where a new file cannot be made beside the old one (a folder the user may not
// add to, no room for another file), or would change the file's owner or break its hard links, the
// content is held until completion and then written over the old file, with the disk space reserved
// at each write, so that a full disk fails before a byte is overwritten.
#pragma once

#include "system/FileLocation.h"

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

    void write(const std::string &bytes);
    // Puts the whole new content in the file's place and makes it durable, with the folder.
    void complete();
    bool inPlace() const { return inPlace_; }

private:
    Replacement(FileLocation location, Fd fd, bool inPlace, bool named);
    static Replacement writeInPlace(FileLocation location, Fd file);
    void moveIntoPlace();
    void overwrite();

    FileLocation location_;
    Fd fd_; // the new file, or the old file itself when it is written in place
    bool inPlace_;
    bool named_;          // the new file has its temporary name in the folder
    std::string pending_; // in place: the content written at completion
};

// The temporary name a replacement of `name` takes in this process.
std::string temporaryName(const std::string &name);
// Removes from the folder the temporary files of runs that have ended, however they ended.
void removeDebris(int folder);
