// Where a file name leads: an open folder and the name of the file in it. Symbolic links are followed
// by the program itself, one step of the path at a time, when the file is opened; everything after
// that works relative to the folder's descriptor, so a link or folder swapped in later cannot redirect
// the file. Every link on the way, a folder's as well as the file's own, is followed only by the rule
// of shared folders: in a folder that is sticky and writable by all, only a link of the user's own or
// of the folder's owner, so nobody can point another user's file somewhere else.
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
