// Where a file name leads: an open folder and the name of the file in it. Symbolic links are followed
// by the program itself, once, when the file is opened; everything after that works relative to the
// folder's descriptor, so a link or folder swapped in later cannot redirect the file. A link in a
// shared folder (sticky and writable by all) is followed only when it belongs to the user or to the
// folder's owner, so nobody can point another user's file somewhere else.
#pragma once

#include "system/FileSystem.h"

#include <optional>
#include <string>
#include <sys/stat.h>

struct FileLocation {
    Fd folder;
    std::string name;                    // in `folder`, never a symbolic link when located
    std::optional<struct stat> existing; // what stands there, when something does
};

// Follows the links of `path`; the errno value of a failure (EACCES for a link the rule refuses).
Result<FileLocation> locateFile(const std::string &path);
