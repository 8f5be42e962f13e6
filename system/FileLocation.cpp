// Link following, one step at a time, relative to folder descriptors.
#include "system/FileLocation.h"

#include <cerrno>
#include <fcntl.h>

namespace {

// Links followed before giving up, as the kernel does.
constexpr int MAX_LINKS = 40;

struct PathParts {
    std::string folder;
    std::string name;
};

PathParts splitPath(const std::string &path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) return {".", path};
    return {slash == 0 ? "/" : path.substr(0, slash), path.substr(slash + 1)};
}

// A name that stands for a folder, not for a file in it.
bool namesAFolder(const std::string &name) {
    return name.empty() || name == "." || name == "..";
}

Result<Fd> openFolder(int from, const std::string &path) {
    Result<int> fd = System::fileSystem().openAt(from, path, O_RDONLY | O_DIRECTORY);
    if (!fd.ok()) return failure<Fd>(fd.error);
    return {Fd(fd.value)};
}

// The kernel's protected-links rule: in a sticky folder that everyone may write to, only a link of
// the user's own or of the folder's owner is followed.
bool mayFollow(const struct stat &folder, const struct stat &link, uid_t user) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == user || link.st_uid == folder.st_uid;
}
} // namespace

Result<FileLocation> locateFile(const std::string &path) {
    FileSystem &fs = System::fileSystem();
    PathParts parts = splitPath(path);
    if (namesAFolder(parts.name)) return failure<FileLocation>(EISDIR);
    Result<Fd> folder = openFolder(AT_FDCWD, parts.folder);
    if (!folder.ok()) return failure<FileLocation>(folder.error);
    FileLocation location{std::move(folder.value), parts.name, std::nullopt};
    for (int links = 0; links <= MAX_LINKS; ++links) {
        Result<struct stat> st = fs.statAt(location.folder.get(), location.name);
        if (st.error == ENOENT) return {std::move(location)};
        if (!st.ok()) return failure<FileLocation>(st.error);
        if (!S_ISLNK(st.value.st_mode)) {
            location.existing = st.value;
            return {std::move(location)};
        }
        Result<struct stat> folderStatus = fs.statOf(location.folder.get());
        if (!folderStatus.ok()) return failure<FileLocation>(folderStatus.error);
        if (!mayFollow(folderStatus.value, st.value, fs.user())) return failure<FileLocation>(EACCES);
        Result<std::string> target = fs.readLinkAt(location.folder.get(), location.name);
        if (!target.ok()) return failure<FileLocation>(target.error);
        parts = splitPath(target.value);
        if (namesAFolder(parts.name)) return failure<FileLocation>(EISDIR);
        Result<Fd> next = openFolder(location.folder.get(), parts.folder);
        if (!next.ok()) return failure<FileLocation>(next.error);
        location.folder = std::move(next.value);
        location.name = parts.name;
    }
    return failure<FileLocation>(ELOOP);
}
