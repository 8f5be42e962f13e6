// errno values to error numbers.
#include "system/FileErrors.h"

#include "errors/RuntimeError.h"

#include <cerrno>

using namespace ErrorNumber;

namespace {

// A reason the table names whatever the operation, or 0.
int namedReason(int errnoValue) {
    switch (errnoValue) {
    case EROFS:   // a write-protected disk
    case ETXTBSY: // sharing and lock violations
    case EBUSY:
    case EAGAIN:
        return PERMISSION_DENIED;
    case EACCES: // a read-only file, a refused folder, a link not to be followed
    case EPERM:
    case EISDIR:
        return PATH_FILE_ACCESS_ERROR;
    case ENOTDIR:
        return PATH_NOT_FOUND;
    default:
        return 0;
    }
}

// A failure reported while the bytes of an open file move.
int diskFailure(int errnoValue, FileOp op) {
    switch (errnoValue) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DISK_FULL;
    case EIO:
        return op == FileOp::Read ? DEVICE_IO_ERROR : DEVICE_FAULT;
    case ENXIO:
    case ENODEV:
        return DEVICE_UNAVAILABLE;
    case ENOMEDIUM:
        return DISK_NOT_READY;
    case EMEDIUMTYPE:
        return DISK_MEDIA_ERROR;
    default:
        return DEVICE_IO_ERROR;
    }
}
} // namespace

int errorNumberFor(int errnoValue, FileOp op) {
    if (int reason = namedReason(errnoValue)) return reason;
    switch (op) {
    case FileOp::OpenRead:
        return FILE_NOT_FOUND;
    case FileOp::OpenReplace:
        return errnoValue == ENOENT ? PATH_NOT_FOUND : TOO_MANY_FILES;
    case FileOp::OpenAppend:
        if (errnoValue == EMFILE || errnoValue == ENFILE) return TOO_MANY_FILES; // no file handle left
        return errnoValue == ENOENT ? PATH_NOT_FOUND : PATH_FILE_ACCESS_ERROR;
    case FileOp::Read:
    case FileOp::Write:
    case FileOp::Close:
        return diskFailure(errnoValue, op);
    }
    return DEVICE_IO_ERROR;
}

void raiseFileError(int errnoValue, FileOp op, FailingStep step) {
    raiseError(errorNumberFor(errnoValue, op), step);
}
