// An in-memory file system for the file layer's tests: folders, regular files, unnamed files, symbolic
// links, devices and pipes, with owners, permission bits, sticky folders, hard links, locks, a disk of
// limited size and a file-size limit, so that refused folders, other users, full disks and locks held
// by other processes are tested without root, tmpfs or chattr. Any operation can be made to fail with
// a chosen errno value on its Nth call from now.
// Paths are relative to the current folder ("/" at start) or absolute; the process acts as `uid`.
#pragma once

#include "system/FileSystem.h"

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdint>
#include <fcntl.h>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

// Keeps a whole disk in maps: nodes_ holds each file, folder or link under a number, a folder's
// entries lead from names to those numbers, and fds_ leads from an open descriptor to its node.
// Paths are resolved by walkPath(), where node 0 stands for a missing name. Operations that have
// an Op pass through enter(), which counts the call and may fail it as the test asked, before they
// check permissions and change the maps. The set-up helpers skip both enter() and the permission
// checks, so arranging a disk uses up no planned failure. Disk space is not tracked as it changes
// but summed afresh by used().
class FakeFileSystem final : public FileSystem {
public:
    // The key for fail() and calls(). statOf() and statAt() share Stat, and writeAt() has no value
    // of its own: each write() it makes counts as one Write.
    enum class Op {
        Open,
        OpenUnnamed,
        LinkUnnamed,
        Read,
        Write,
        Sync,
        Close,
        Stat,
        ReadLink,
        Rename,
        Unlink,
        ChangeMode,
        ChangeOwner,
        Reserve,
        Truncate,
        Lock,
        List,
    };
    // The order matters: statusOf() uses the value as an index into its table of file types.
    enum class Kind { File, Folder, Link, Device, Fifo };

    // A node is never erased from nodes_, even when its last name goes, so descriptors still open
    // on it keep working.
    struct Node {
        Kind kind = Kind::File;
        mode_t mode = 0644;
        uid_t uid = 0;
        gid_t gid = 0;
        std::string data;                   // a file's bytes, a link's target
        std::map<std::string, int> entries; // a folder's names
        // Followed for "..". The root is its own parent, so ".." cannot climb above it.
        int parent = 0;                     // a folder's parent folder
        nlink_t links = 0;                  // names in folders
        // On a folder, no name can be added or taken away; on a file, opening for writing is
        // refused. Both give EPERM, to root as well.
        bool immutable = false;
        std::size_t reservedEnd = 0; // disk space set aside from the start, whatever the size
        int lockedElsewhere = 0;     // a lock another process holds: 0 none, 1 shared, 2 exclusive
        bool releasedSoon = false;   // that lock is let go within the time a patient lock waits
    };

    // What the process is and may do.
    uid_t uid = 0;
    gid_t gid = 0;
    mode_t umask = 022;
    bool unnamedFiles = true;             // whether openUnnamed works
    bool reserves = true;                 // whether the disk can reserve space (reserve gives EOPNOTSUPP)
    std::size_t capacity = SIZE_MAX;      // bytes the disk holds, files and reservations together
    std::size_t fileSizeLimit = SIZE_MAX; // the process's limit on a file's size (EFBIG past it)
    std::vector<std::uint64_t> numbers;   // the unpredictable numbers to give, in order; then counted
    std::uint64_t nextNumber = 0xabc0;
    // openAt() and openUnnamed() give EMFILE once this many descriptors are open.
    std::size_t maxOpen = 64;
    // Counts opens of a device that got past every check, so 0 shows that no device was opened.
    int devicesOpened = 0;
    // Runs at the next try of a lock, once: what another process does while this one opens a file.
    std::function<void()> beforeNextLock;

    FakeFileSystem() {
        // The root is put in directly because add() needs a parent folder that already exists.
        nodes_[ROOT] = made(Kind::Folder, 0755, 0, 0);
        nodes_[ROOT].parent = ROOT;
        nodes_[ROOT].links = 1;
        cwd_ = ROOT;
    }

    // The Nth call of `op` from now fails with `error` (once, or from then on when `always`).
    void fail(Op op, int error, int nth = 1, bool always = false) {
        // Faults are kept in the order they were added, and enter() goes through them in that
        // order.
        faults_.push_back({op, error, nth, always});
    }
    void clearFaults() { faults_.clear(); }
    // Calls that a fault made fail are counted too.
    int calls(Op op) const {
        auto it = calls_.find(op);
        return it == calls_.end() ? 0 : it->second;
    }
    std::size_t openDescriptors() const { return fds_.size(); }

    // --- setting up and looking at the disk ---
    void makeFolder(const std::string &path, mode_t mode = 0755, uid_t owner = 0) {
        add(path, made(Kind::Folder, mode, owner, owner));
    }
    // An existing file keeps its node, mode and owner and gets only new bytes, so descriptors open
    // on it see the change; `mode`, `owner` and `group` matter only for a new one. Neither the
    // capacity nor the file-size limit applies.
    void writeFile(const std::string &path, const std::string &bytes, mode_t mode = 0644, uid_t owner = 0,
                   gid_t group = 0) {
        int id = find(path);
        if (id == 0) id = add(path, made(Kind::File, mode, owner, group));
        nodes_[id].data = bytes;
    }
    void makeLink(const std::string &path, const std::string &target, uid_t owner = 0) {
        add(path, made(Kind::Link, 0777, owner, owner, target));
    }
    void makeSpecial(const std::string &path, Kind kind) { add(path, made(kind, 0666, 0, 0)); }
    // Both names lead to one node, so bytes written through one are read through the other, and
    // the link count goes from 1 to 2.
    void hardLink(const std::string &existing, const std::string &path) {
        const int id = find(existing);
        auto [folder, name] = parentOf(path);
        nodes_[folder].entries[name] = id;
        ++nodes_[id].links;
    }
    // Moves a name the way another process might, in mid-test. The node keeps its number, so open
    // descriptors still reach it; a missing `from` makes at() throw.
    void rename(const std::string &from, const std::string &to) {
        auto [fromFolder, fromName] = parentOf(from);
        auto [toFolder, toName] = parentOf(to);
        const int id = nodes_[fromFolder].entries.at(fromName);
        nodes_[fromFolder].entries.erase(fromName);
        nodes_[toFolder].entries[toName] = id;
    }
    void changeDirectory(const std::string &path) { cwd_ = find(path); }
    // The last name is not followed, so a link whose target is missing still exists.
    bool exists(const std::string &path) { return find(path) != 0; }
    // The reference stays valid while other nodes are added, since a std::map does not move its
    // elements.
    Node &node(const std::string &path) { return nodes_.at(find(path)); }
    std::string readFile(const std::string &path) { return node(path).data; }
    std::vector<std::string> names(const std::string &folder = ".") {
        std::vector<std::string> out;
        for (const auto &entry : node(folder).entries)
            out.push_back(entry.first);
        return out;
    }

    // --- FileSystem ---
    Result<int> openAt(int folder, const std::string &name, int flags, mode_t mode) override {
        // A planned failure comes before any change, so a refused call leaves the disk and the
        // descriptors as they were.
        if (int error = enter(Op::Open)) return failure<int>(error);
        if (fds_.size() >= maxOpen) return failure<int>(EMFILE);
        Walk walk = walkPath(folder, name, (flags & O_NOFOLLOW) == 0);
        if (walk.error != 0) return failure<int>(walk.error);
        const bool writing = (flags & O_ACCMODE) != O_RDONLY;
        int id = walk.node;
        // For a followed link with a missing target, the walk holds the target's folder and name,
        // so O_CREAT makes the file where the link points.
        if (id == 0) {
            if ((flags & O_CREAT) == 0) return failure<int>(ENOENT);
            if (int error = mayChange(walk.folder)) return failure<int>(error);
            // With the umask 022, a requested 0666 becomes 0644. The new file's own bits are not
            // checked for this open, so a file created as 0400 can still be written through this
            // descriptor.
            id = newNode(made(Kind::File, mode & ~umask & 07777, uid, gid));
            nodes_[walk.folder].entries[walk.name] = id;
            nodes_[id].links = 1;
        } else {
            // All refusals come before the device count and the truncation, so a failed open never
            // empties a file.
            Node &n = nodes_[id];
            if ((flags & O_CREAT) && (flags & O_EXCL)) return failure<int>(EEXIST);
            // A link can be met here only under O_NOFOLLOW; otherwise the walk has already gone
            // through it.
            if (n.kind == Kind::Link) return failure<int>(ELOOP);
            if ((flags & O_DIRECTORY) && n.kind != Kind::Folder) return failure<int>(ENOTDIR);
            if (n.kind == Kind::Folder && writing) return failure<int>(EISDIR);
            // No reader is modelled, so a non-blocking open for writing fails as it does on a pipe
            // that nobody reads.
            if (n.kind == Kind::Fifo && writing && (flags & O_NONBLOCK)) return failure<int>(ENXIO);
            if (!permits(n, writing ? 2 : 4)) return failure<int>(EACCES);
            if (writing && n.immutable) return failure<int>(EPERM);
            if (n.kind == Kind::Device) ++devicesOpened;
            if ((flags & O_TRUNC) && n.kind == Kind::File) resize(n, 0);
        }
        return {newFd(id, flags)};
    }
    // The new node has no name and 0 links; only its descriptor keeps its bytes counted in used()
    // until linkUnnamed() names it.
    Result<int> openUnnamed(int folder, mode_t mode) override {
        if (int error = enter(Op::OpenUnnamed)) return failure<int>(error);
        if (!unnamedFiles) return failure<int>(EOPNOTSUPP);
        if (fds_.size() >= maxOpen) return failure<int>(EMFILE);
        const int dir = folderOf(folder);
        // The folder must be writable although no name is added to it yet.
        if (int error = mayChange(dir)) return failure<int>(error);
        return {newFd(newNode(made(Kind::File, mode & ~umask & 07777, uid, gid)), O_WRONLY)};
    }
    int linkUnnamed(int fd, int folder, const std::string &name) override {
        if (int error = enter(Op::LinkUnnamed)) return error;
        if (fds_.count(fd) == 0) return EBADF;
        // The last name is not followed, so even a dangling link in that place gives EEXIST and
        // nothing is ever replaced.
        Walk walk = walkPath(folder, name, false);
        if (walk.error != 0) return walk.error;
        if (walk.node != 0) return EEXIST;
        if (int error = mayChange(walk.folder)) return error;
        nodes_[walk.folder].entries[walk.name] = fds_[fd].node;
        ++nodes_[fds_[fd].node].links;
        return 0;
    }
    Result<std::size_t> read(int fd, char *buffer, std::size_t size) override {
        if (int error = enter(Op::Read)) return failure<std::size_t>(error);
        if (fds_.count(fd) == 0) return failure<std::size_t>(EBADF);
        OpenFd &open = fds_[fd];
        const std::string &data = nodes_[open.node].data;
        // At or past the end, 0 bytes are read, which means end of file. With 10 bytes and
        // position 8, a read of 4 gives 2 and the next gives 0.
        const std::size_t n = open.position < data.size() ? std::min(size, data.size() - open.position) : 0;
        std::copy_n(data.data() + open.position, n, buffer);
        open.position += n;
        return {n};
    }
    int writeAt(int fd, off_t offset, std::string_view bytes) override {
        // The check comes first because fds_[fd] would create an entry for an unknown descriptor.
        // The position really moves, so a later read() or write() goes on from the end of these
        // bytes.
        if (fds_.count(fd) != 0) fds_[fd].position = static_cast<std::size_t>(offset);
        for (std::size_t done = 0; done < bytes.size();) {
            // A short write is continued with the rest, so a full disk shows up as ENOSPC on the
            // next turn, with the bytes that fitted left in the file. A fault on the 2nd Write
            // likewise strikes after the first part is stored.
            Result<std::size_t> n = write(fd, bytes.data() + done, bytes.size() - done);
            if (!n.ok()) return n.error;
            done += n.value;
        }
        return 0;
    }
    // One write(2): as much as the disk and the file-size limit have room for, ENOSPC when the disk
    // has none, EFBIG at the limit.
    Result<std::size_t> write(int fd, const char *bytes, std::size_t size) {
        if (int error = enter(Op::Write)) return failure<std::size_t>(error);
        if (fds_.count(fd) == 0 || (fds_[fd].flags & O_ACCMODE) == O_RDONLY)
            return failure<std::size_t>(EBADF);
        OpenFd &open = fds_[fd];
        Node &n = nodes_[open.node];
        // Appending overrides the position, including the offset writeAt() has just set.
        if (open.flags & O_APPEND) open.position = n.data.size();
        if (open.position >= fileSizeLimit) return failure<std::size_t>(EFBIG);
        size = std::min(size, fileSizeLimit - open.position);
        const std::size_t end = open.position + size;
        // Only bytes beyond the footprint need new room, so a write inside space set aside by
        // reserve() succeeds even on a full disk.
        const std::size_t growth = end > footprint(n) ? end - footprint(n) : 0;
        const std::size_t room = capacity > used() ? capacity - used() : 0;
        // With capacity 100, 90 used and a file of 20 bytes, writing 25 at position 15 ends at 40:
        // growth 20, room 10, so 25 - (20 - 10) = 15 bytes are taken and the file ends at 30.
        const std::size_t taken = growth <= room ? size : size - (growth - room);
        if (taken == 0) return failure<std::size_t>(ENOSPC);
        // A position past the end leaves a gap, which resize() fills with zero bytes.
        if (n.data.size() < open.position + taken) n.data.resize(open.position + taken);
        std::copy_n(bytes, taken, n.data.begin() + static_cast<std::ptrdiff_t>(open.position));
        open.position += taken;
        return {taken};
    }
    // A bad descriptor is refused before enter(), so it neither counts as a call nor uses up a
    // fault.
    int sync(int fd) override { return fds_.count(fd) == 0 ? EBADF : enter(Op::Sync); }
    // The descriptor is gone even when a fault makes the close report an error, so a second close
    // gives EBADF. Its lock goes with it.
    int close(int fd) override {
        const int error = enter(Op::Close);
        if (fds_.erase(fd) == 0) return EBADF;
        return error;
    }
    Result<struct stat> statOf(int fd) override {
        if (int error = enter(Op::Stat)) return failure<struct stat>(error);
        if (fd == AT_FDCWD) return {statusOf(cwd_)};
        if (fds_.count(fd) == 0) return failure<struct stat>(EBADF);
        return {statusOf(fds_[fd].node)};
    }
    // Describes a link itself, not what it points to.
    Result<struct stat> statAt(int folder, const std::string &name) override {
        if (int error = enter(Op::Stat)) return failure<struct stat>(error);
        Walk walk = walkPath(folder, name, false);
        if (walk.error != 0) return failure<struct stat>(walk.error);
        if (walk.node == 0) return failure<struct stat>(ENOENT);
        return {statusOf(walk.node)};
    }
    Result<std::string> readLinkAt(int folder, const std::string &name) override {
        if (int error = enter(Op::ReadLink)) return failure<std::string>(error);
        Walk walk = walkPath(folder, name, false);
        if (walk.error != 0) return failure<std::string>(walk.error);
        if (walk.node == 0) return failure<std::string>(ENOENT);
        if (nodes_[walk.node].kind != Kind::Link) return failure<std::string>(EINVAL);
        return {nodes_[walk.node].data};
    }
    // Both names are looked up directly in the one folder, with no path walk, so they must be
    // plain names without slashes.
    int renameAt(int folder, const std::string &from, const std::string &to) override {
        if (int error = enter(Op::Rename)) return error;
        const int dir = folderOf(folder);
        Node &d = nodes_[dir];
        auto source = d.entries.find(from);
        if (source == d.entries.end()) return ENOENT;
        if (int error = mayChange(dir, source->second)) return error;
        auto target = d.entries.find(to);
        if (target != d.entries.end()) {
            if (nodes_[target->second].kind == Kind::Folder) return EISDIR;
            // In a sticky folder the replaced file is checked as well as the moved one, since
            // replacing takes its name away.
            if (int error = mayChange(dir, target->second)) return error;
            --nodes_[target->second].links;
        }
        // The number is copied out first because erasing the entry invalidates `source`.
        const int id = source->second;
        d.entries.erase(source);
        d.entries[to] = id;
        return 0;
    }
    int unlinkAt(int folder, const std::string &name) override {
        if (int error = enter(Op::Unlink)) return error;
        const int dir = folderOf(folder);
        auto it = nodes_[dir].entries.find(name);
        if (it == nodes_[dir].entries.end()) return ENOENT;
        if (nodes_[it->second].kind == Kind::Folder) return EISDIR;
        if (int error = mayChange(dir, it->second)) return error;
        // Only the name goes. If the file is still open, its bytes go on filling the disk until
        // the last close.
        --nodes_[it->second].links;
        nodes_[dir].entries.erase(it);
        return 0;
    }
    int changeMode(int fd, mode_t mode) override {
        if (int error = enter(Op::ChangeMode)) return error;
        Node &n = nodes_[fds_.at(fd).node];
        if (uid != 0 && uid != n.uid) return EPERM;
        n.mode = mode & 07777;
        return 0;
    }
    // Anyone but root may only "change" to the owner and group the file already has.
    int changeOwner(int fd, uid_t owner, gid_t group) override {
        if (int error = enter(Op::ChangeOwner)) return error;
        Node &n = nodes_[fds_.at(fd).node];
        if (uid != 0 && (owner != n.uid || group != n.gid)) return EPERM;
        n.uid = owner;
        n.gid = group;
        // 04755 becomes 0755, so a caller that wants to keep special bits has to set the mode
        // after the owner.
        n.mode &= 0777; // as the kernel drops the set-ID bits on a change of owner
        return 0;
    }
    int reserve(int fd, off_t length) override {
        if (int error = enter(Op::Reserve)) return error;
        Node &n = nodes_[fds_.at(fd).node];
        const std::size_t wanted = static_cast<std::size_t>(length);
        if (wanted > fileSizeLimit) return EFBIG;
        if (!reserves) return EOPNOTSUPP;
        // std::min keeps the subtraction from wrapping round to a huge number when a test has
        // lowered the capacity below what is already used.
        if (wanted > footprint(n) && wanted - footprint(n) > capacity - std::min(capacity, used()))
            return ENOSPC;
        // Only the space set aside grows, never the file's size, and a smaller request does not
        // shrink it.
        n.reservedEnd = std::max(n.reservedEnd, wanted);
        return 0;
    }
    // Drops any reservation through resize(), so space has to be reserved after truncating, not
    // before.
    int truncate(int fd, off_t length) override {
        if (int error = enter(Op::Truncate)) return error;
        if (static_cast<std::size_t>(length) > fileSizeLimit) return EFBIG;
        resize(nodes_[fds_.at(fd).node], static_cast<std::size_t>(length));
        return 0;
    }
    // The file's lock: held per open descriptor; a lock of another descriptor, or of another process,
    // in the way gives EWOULDBLOCK (waiting would never end here), unless the other process lets go
    // soon and the lock is patient.
    int lock(int fd, bool exclusive, bool patient) override {
        if (fds_.count(fd) == 0) return EBADF;
        // The hook is emptied before it runs, so it may itself take locks or set a new hook
        // without being called again. It runs before the node is looked at, so the locks it
        // changes count in this try.
        if (beforeNextLock) std::exchange(beforeNextLock, nullptr)();
        if (int error = enter(Op::Lock)) return error;
        // Two locks fit together when their values add up to at most 2: shared with shared is 1 +
        // 1 = 2, while shared with exclusive is 3 and so is refused.
        const int wanted = exclusive ? 2 : 1;
        const int node = fds_[fd].node;
        Node &n = nodes_[node];
        if (n.lockedElsewhere + wanted > 2 && patient && n.releasedSoon) n.lockedElsewhere = 0;
        if (n.lockedElsewhere + wanted > 2) return EWOULDBLOCK;
        for (const auto &[other, open] : fds_)
            if (other != fd && open.node == node && open.lock + wanted > 2) return EWOULDBLOCK;
        // Replaces the descriptor's own lock, which was left out of the check, so a shared lock
        // can become exclusive if no other stands in the way.
        fds_[fd].lock = wanted;
        return 0;
    }
    // Names come sorted, as the map keeps them, and without "." and "..".
    Result<std::vector<std::string>> listFolder(int folder) override {
        if (int error = enter(Op::List)) return failure<std::vector<std::string>>(error);
        std::vector<std::string> out;
        for (const auto &entry : nodes_[folderOf(folder)].entries)
            out.push_back(entry.first);
        return {out};
    }
    uid_t user() override { return uid; }
    // With `numbers` holding 5 and 5, the calls give 5, 5, 0xabc0, 0xabc1; repeating a number this
    // way lets a test make two picks collide.
    std::uint64_t unpredictableNumber() override {
        if (numbers.empty()) return nextNumber++;
        const std::uint64_t number = numbers.front();
        numbers.erase(numbers.begin());
        return number;
    }

private:
    // Starts at 1 because 0 means that no node was found.
    static constexpr int ROOT = 1;
    // Position and lock belong to the descriptor, so two opens of one file read independently and
    // can block each other's locks.
    struct OpenFd {
        int node = 0;
        int flags = 0;
        std::size_t position = 0;
        int lock = 0; // 0 none, 1 shared, 2 exclusive
    };
    struct Fault {
        Op op;
        int error;
        int countdown;
        bool always;
    };
    // Where a path leads: its folder, its last name, and the node there (0 when missing).
    struct Walk {
        int folder = 0;
        std::string name;
        int node = 0;
        int error = 0;
    };

    static Node made(Kind kind, mode_t mode, uid_t owner, gid_t group, std::string data = "") {
        Node n;
        n.kind = kind;
        n.mode = mode;
        n.uid = owner;
        n.gid = group;
        n.data = std::move(data);
        return n;
    }
    // Counts down the faults planned for `op`. With nth 2, the first call takes the countdown from
    // 2 to 1 and passes; the second takes it to 0, fails and removes the fault. An `always` fault
    // stays and fails every call from then on. The search stops at the fault that strikes, so
    // later ones are not counted down by that call: two faults with nth 1 fail two calls in a row.
    int enter(Op op) {
        ++calls_[op];
        for (auto it = faults_.begin(); it != faults_.end(); ++it) {
            if (it->op != op) continue;
            if (it->always && --it->countdown <= 0) return it->error;
            if (!it->always && --it->countdown == 0) {
                // Copied before the erase, which makes `it` invalid.
                const int error = it->error;
                faults_.erase(it);
                return error;
            }
        }
        return 0;
    }
    // Numbers are never reused, so a file that replaces another always shows a different inode
    // number.
    int newNode(Node n) {
        nodes_[next_] = std::move(n);
        return next_++;
    }
    // Descriptors are not reused either, so one used after its close cannot reach another file by
    // chance.
    int newFd(int node, int flags) {
        const int fd = nextFd_++;
        fds_[fd] = OpenFd{node, flags, 0, 0};
        return fd;
    }
    // An unknown descriptor makes at() throw instead of giving an errno value.
    int folderOf(int fd) const { return fd == AT_FDCWD ? cwd_ : fds_.at(fd).node; }
    // Whether the process may read (4) or write (2) the node: root always, else the owner's or the
    // others' bits.
    bool permits(const Node &n, int bit) const {
        if (uid == 0) return true;
        // The owner's bits alone decide for the owner, even where the others' bits would allow
        // more: 0077 shuts the owner out. The group's bits are never consulted.
        const mode_t bits = n.uid == uid ? (n.mode >> 6) : n.mode;
        return (bits & static_cast<mode_t>(bit)) != 0;
    }
    // Whether the process may add names to the folder or take `entry` away from it.
    int mayChange(int folder, int entry = 0) const {
        const Node &d = nodes_.at(folder);
        // Checked before the permissions, which root always passes, so that it binds root too.
        if (d.immutable) return EPERM;
        if (!permits(d, 2)) return EACCES;
        const bool sticky = (d.mode & S_ISVTX) != 0;
        // In a folder of mode 01777 owned by user 0, user 1001 cannot take away a file of user
        // 1000. Adding passes entry 0 and skips this test.
        if (entry != 0 && sticky && uid != 0 && uid != d.uid && uid != nodes_.at(entry).uid) return EPERM;
        return 0;
    }
    Walk walkPath(int fromFd, const std::string &path, bool followLast) {
        return walkFrom(folderOf(fromFd), path, followLast, 0);
    }
    // Walks one name at a time and calls itself for each link met, starting from the folder that
    // holds the link. A missing last name is no error: the result has node 0 with the folder and
    // name where it could be created. A missing or non-folder name earlier in the path is an
    // error.
    Walk walkFrom(int from, const std::string &path, bool followLast, int depth) {
        // A link that leads back to itself ends here instead of recursing for ever.
        if (depth > 40) return Walk{0, "", 0, ELOOP};
        int folder = path.starts_with("/") ? ROOT : from;
        std::vector<std::string> parts;
        std::size_t start = 0;
        // Empty pieces are dropped, so "/a//b/" gives "a" and "b".
        while (start <= path.size()) {
            const std::size_t slash = std::min(path.find('/', start), path.size());
            if (slash > start) parts.push_back(path.substr(start, slash - start));
            start = slash + 1;
        }
        // "/" and "" have no pieces; "." makes them lead to the starting folder itself.
        if (parts.empty()) parts.push_back(".");
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const bool last = i + 1 == parts.size();
            int id = step(folder, parts[i]);
            // Links in the middle of a path are always followed, the last one only on request.
            if (id != 0 && nodes_[id].kind == Kind::Link && (!last || followLast)) {
                Walk target = walkFrom(folder, nodes_[id].data, true, depth + 1);
                if (target.error != 0) return target;
                if (target.node == 0 && !last) return Walk{0, "", 0, ENOENT};
                // Passes on the target's own folder and name, not the link's, so that a change is
                // made where the link points.
                if (last) return target;
                id = target.node;
            }
            if (last) return Walk{folder, parts[i], id, 0};
            if (id == 0) return Walk{0, "", 0, ENOENT};
            if (nodes_[id].kind != Kind::Folder) return Walk{0, "", 0, ENOTDIR};
            folder = id;
        }
        return Walk{0, "", 0, ENOENT};
    }
    // "." and ".." are worked out here, as they are not stored among a folder's entries.
    int step(int folder, const std::string &name) const {
        if (name == ".") return folder;
        if (name == "..") return nodes_.at(folder).parent;
        const auto &entries = nodes_.at(folder).entries;
        auto it = entries.find(name);
        return it == entries.end() ? 0 : it->second;
    }
    struct stat statusOf(int id) {
        const Node &n = nodes_[id];
        struct stat st {};
        static constexpr mode_t TYPES[] = {S_IFREG, S_IFDIR, S_IFLNK, S_IFCHR, S_IFIFO};
        st.st_mode = TYPES[static_cast<int>(n.kind)] | n.mode;
        st.st_uid = n.uid;
        st.st_gid = n.gid;
        st.st_nlink = n.links;
        st.st_size = static_cast<off_t>(n.data.size());
        // The node number serves as the inode number and every node has the same device, so two
        // names with equal st_dev and st_ino are one file.
        st.st_ino = static_cast<ino_t>(id);
        st.st_dev = 1;
        return st;
    }
    std::size_t footprint(const Node &n) const { return std::max(n.data.size(), n.reservedEnd); }
    // Bytes stored by files still named or open.
    std::size_t used() const {
        // A set, so that a file with a name and several descriptors is counted once.
        std::set<int> live;
        for (const auto &[id, n] : nodes_)
            if (n.kind == Kind::File && n.links > 0) live.insert(id);
        for (const auto &[fd, open] : fds_)
            live.insert(open.node);
        std::size_t total = 0;
        for (int id : live)
            if (nodes_.at(id).kind == Kind::File) total += footprint(nodes_.at(id));
        return total;
    }
    // A truncation gives back the space set aside as well.
    void resize(Node &n, std::size_t size) {
        n.data.resize(size);
        n.reservedEnd = 0;
    }
    // "b" gives the current folder, "/b" the root, and "a/b" whatever find("a") gives, so the
    // parent folder has to be made first.
    std::pair<int, std::string> parentOf(const std::string &path) {
        const auto slash = path.rfind('/');
        if (slash == std::string::npos) return {cwd_, path};
        return {slash == 0 ? ROOT : find(path.substr(0, slash)), path.substr(slash + 1)};
    }
    // A walk error and a missing name both come out as 0.
    int find(const std::string &path) {
        Walk walk = walkPath(AT_FDCWD, path, false);
        return walk.error == 0 ? walk.node : 0;
    }
    int add(const std::string &path, Node n) {
        auto [folder, name] = parentOf(path);
        n.parent = folder;
        n.links = 1;
        const int id = newNode(std::move(n));
        nodes_[folder].entries[name] = id;
        return id;
    }

    std::map<int, Node> nodes_;
    std::map<int, OpenFd> fds_;
    std::vector<Fault> faults_;
    std::map<Op, int> calls_;
    int next_ = 2;
    int nextFd_ = 1000;
    int cwd_ = ROOT;
};
