// The program's open files: the list file and the launch record file, both in the current directory.
// A file opened for reading is read through a buffer; a file opened for replacing is written to a
// temporary file beside it, which takes the file's place only when it is closed complete, so a failure
// never leaves a half-written file behind. Every operating-system failure becomes a RuntimeError with
// the program's error number.
#pragma once

#include <string>

// A stream of bytes read one at a time; next() gives -1 at the end.
class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual int next() = 0;
};

// Which open operation an operating-system failure happened in, for its error number.
enum class FileOp { OpenRead, OpenReplace, OpenAppend, Read, Write, Close };

int errorNumberFor(int errnoValue, FileOp op);

namespace Files {

// Opens the file for reading; the reader stays valid until closeAll().
ByteSource &openForReading(const std::string &name);
// When a replacement takes the file's place: at any closing of the files (the list, whose save the
// recovery completes), or only when the file itself is closed, so that abandoned work leaves the old
// file (the launch record, which must be whole or not at all).
enum class Completion { AtAnyClose, AtOwnClose };

// Starts replacing the file: raises 55 while the same file is still open from an earlier replacement,
// and the error of the refused access when the file exists but may not be written.
void openForReplacing(const std::string &name, Completion completion = Completion::AtAnyClose);
// Appends bytes to the replacement of `name`, which must be open.
void write(const std::string &name, const std::string &bytes);
bool isOpen(const std::string &name);
// Closes one file; a replacement then takes the file's place.
void close(const std::string &name);
// Closes every open file, completing the replacements that complete at any close and dropping the
// others; raises the first failure after closing all.
void closeAll();
// Opens the file for appending and closes it at once: creates it empty when it is missing.
void touch(const std::string &name);
} // namespace Files
