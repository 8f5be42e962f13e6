// Link following, one step at a time, relative to folder descriptors.
#include "system/FileLocation.h"

#include <algorithm>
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

// One step into a folder; a link there is never followed by the system, only by walkFolders.
Result<Fd> openStep(int from, const std::string &name) {
    Result<int> fd = System::fileSystem().openAt(from, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW);
    if (!fd.ok()) return failure<Fd>(fd.error);
    return {Fd(fd.value)};
}

// The kernel's protected-links rule: in a sticky folder that everyone may write to, only a link of
// the user's own or of the folder's owner is followed.
bool mayFollow(const struct stat &folder, const struct stat &link, uid_t user) {
    const bool shared = (folder.st_mode & S_ISVTX) != 0 && (folder.st_mode & S_IWOTH) != 0;
    return !shared || link.st_uid == user || link.st_uid == folder.st_uid;
}

// The target of the link `name` in `folder`, when the rule lets it be followed; counts the link.
Result<std::string> followedLink(int folder, const std::string &name, const struct stat &link, int &links) {
    FileSystem &fs = System::fileSystem();
    if (++links > MAX_LINKS) return failure<std::string>(ELOOP);
    Result<struct stat> folderStatus = fs.statOf(folder);
    if (!folderStatus.ok()) return failure<std::string>(folderStatus.error);
    if (!mayFollow(folderStatus.value, link, fs.user())) return failure<std::string>(EACCES);
    return fs.readLinkAt(folder, name);
}

// Opens the folder that `path` names from `from` (AT_FDCWD: the current folder), step by step, each
// link on the way followed by the rule.
Result<Fd> walkFolders(int from, const std::string &path, int &links) {
    Result<Fd> current = openStep(from, path.starts_with('/') ? "/" : ".");
    std::size_t start = 0;
    while (current.ok() && start < path.size()) {
        const std::size_t slash = std::min(path.find('/', start), path.size());
        const std::string step = path.substr(start, slash - start);
        start = slash + 1;
        if (step.empty() || step == ".") continue;
        const int folder = current.value.get();
        Result<struct stat> st = System::fileSystem().statAt(folder, step);
        if (!st.ok()) return failure<Fd>(st.error);
        if (!S_ISLNK(st.value.st_mode)) {
            current = openStep(folder, step);
            continue;
        }
        Result<std::string> target = followedLink(folder, step, st.value, links);
        if (!target.ok()) return failure<Fd>(target.error);
        current = walkFolders(folder, target.value, links);
    }
    return current;
}
} // namespace

Result<FileLocation> locateFile(const std::string &path) {
    FileSystem &fs = System::fileSystem();
    PathParts parts = splitPath(path);
    if (namesAFolder(parts.name)) return failure<FileLocation>(EISDIR);
    int links = 0;
    Result<Fd> folder = walkFolders(AT_FDCWD, parts.folder, links);
    if (!folder.ok()) return failure<FileLocation>(folder.error);
    FileLocation location{std::move(folder.value), parts.name, std::nullopt};
    for (;;) {
        Result<struct stat> st = fs.statAt(location.folder.get(), location.name);
        if (st.error == ENOENT) return {std::move(location)};
        if (!st.ok()) return failure<FileLocation>(st.error);
        if (!S_ISLNK(st.value.st_mode)) {
            location.existing = st.value;
            return {std::move(location)};
        }
        Result<std::string> target = followedLink(location.folder.get(), location.name, st.value, links);
        if (!target.ok()) return failure<FileLocation>(target.error);
        parts = splitPath(target.value);
        if (namesAFolder(parts.name)) return failure<FileLocation>(EISDIR);
        Result<Fd> next = walkFolders(location.folder.get(), parts.folder, links);
        if (!next.ok()) return failure<FileLocation>(next.error);
        location.folder = std::move(next.value);
        location.name = parts.name;
    }
}
