// The program's open files: the list file and the launch record file, both in the current directory.
// A file opened for reading is read through a buffer; a file opened for replacing gets its new
// content whole when it is closed (system/Replacement.h says how), so a failure, an abandoned
// replacement or a killed run leaves the old file or the new one, never a mix (short of a SIGKILL or a
// power cut in the one write that overwrites, in place, a file longer than a memory page). Only regular files
// are read, replaced or created; the file system is reached through System::fileSystem(), and every failure
// becomes a RuntimeError with the program's error number (system/FileErrors.h).
#pragma once

#include "system/FileErrors.h"

#include <functional>
#include <string>
#include <vector>

// A stream of bytes read one at a time; next() gives -1 at the end.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int next() = 0;
};

namespace Files {

// Opens the file for reading; the reader stays valid until closeAll(). A folder of that name gives 75,
// anything else that is not a regular file 53. The file is read under a shared lock of both kinds
// (system/FileSystem.h), so never while another writer that honours locks writes it: another
// program's lock in the way is waited for LOCK_PATIENCE_MS, then the opening fails with 70.
ByteSource &openForReading(const std::string &name);
// When a replacement takes the file's place: at any closing of the files (the list, whose save the
// recovery completes), or only when the file itself is closed, so that abandoned work leaves the old
// file (the launch record, which must be whole or not at all).
enum class Completion { AtAnyClose, AtOwnClose };

// Starts replacing the file: raises 55 while the same file is still open from an earlier replacement,
// the error of the refused access when the file exists but may not be written, and 75 when what
// stands there is not a regular file.
void openForReplacing(const std::string &name, Completion completion = Completion::AtAnyClose);
// Starts replacing the file with what `update` makes of its current content (nothing when there is no
// file), read under the exclusive lock the replacement holds on the old file until it has taken its
// place, so that no other writer's content is lost between the read and the replacement. Raises as
// openForReplacing does; when `update` or the read raises, the file stays as it was.
void openForUpdating(const std::string &name, const std::function<std::string(ByteSource &)> &update);
// Appends bytes to the replacement of `name`, which must be open.
void write(const std::string &name, const std::string &bytes);
bool isOpen(const std::string &name);
// Closes one file; a replacement then takes the file's place.
void close(const std::string &name);
// Closes every open file, completing the replacements that complete at any close and dropping the
// others; raises the first failure after closing all.
void closeAll();
// Whether the file at the name is other than this process last read or wrote it (another size, time
// of change, or another file): costs a look at its status, never a read. True when the process has
// not read or written it, or nothing stands there.
bool changedSinceKnown(const std::string &name);
// Opens the file for appending and closes it at once: creates it empty when it is missing; 75 when
// what stands there is not a regular file.
void touch(const std::string &name);
// Removes what ended runs left beside the files of these names: temporary files of their
// replacements that no writer holds (system/Replacement.h), in the folder that holds each file. It
// lists those folders, so the program calls it at its end, where the time that takes in a folder of
// many files delays nobody; failures are no concern of the run.
void removeLeftovers(const std::vector<std::string> &names);
} // namespace Files
