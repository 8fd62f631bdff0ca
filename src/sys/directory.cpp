/*
 * Reads a directory into a sorted vector, classifying entries while the stream is still open. A
 * failed open, read or lookup drops the names gathered so far and returns the failure alone; an
 * entry that disappears midway is merely left out.
 */
#include "sys/directory.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <memory>

#include "sys/file.hpp"

namespace walltint {
namespace {

struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// EntryKind is what a listed entry was found to be.
enum class EntryKind {
    directory,
    other,
    vanished,  // gone since the listing was read
};

// entryKind reads the kind from the listing when the file system gives it, and asks lstat
// otherwise.
Result<EntryKind> entryKind(DIR* dir, const dirent& entry, const std::string& path) {
    // DT_UNKNOWN means the file system did not supply a type, so only then is a system call spent
    // on the entry.
    if (entry.d_type != DT_UNKNOWN)
        return entry.d_type == DT_DIR ? EntryKind::directory : EntryKind::other;
    struct stat info;
    // Looking the name up relative to the open stream keeps to the directory being listed even if
    // path is renamed meanwhile; without AT_SYMLINK_NOFOLLOW a link to a directory would count as
    // one.
    if (::fstatat(::dirfd(dir), entry.d_name, &info, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return EntryKind::vanished;
        return std::unexpected(systemFailure("lstat", path + "/" + entry.d_name, errno));
    }
    return S_ISDIR(info.st_mode) ? EntryKind::directory : EntryKind::other;
}

}  // namespace

Result<std::vector<DirectoryEntry>> listDirectory(const std::string& path) {
    auto systemName = systemPath("open", path);
    if (!systemName) return std::unexpected(systemName.error());
    std::unique_ptr<DIR, DirCloser> dir(::opendir(*systemName));
    if (!dir) return std::unexpected(systemFailure("open", path, errno));

    std::vector<DirectoryEntry> entries;
    for (;;) {
        // readdir returns null both at the end and on error, so a stale errno would turn a normal
        // end into a failure.
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (!entry) {
            if (errno != 0) return std::unexpected(systemFailure("readdir", path, errno));
            break;
        }
        std::string name = entry->d_name;
        if (name == "." || name == "..") continue;
        auto kind = entryKind(dir.get(), *entry, path);
        if (!kind) return std::unexpected(kind.error());
        if (*kind != EntryKind::vanished)
            entries.push_back({std::move(name), *kind == EntryKind::directory});
    }
    // readdir promises no order.
    std::ranges::sort(entries, {}, &DirectoryEntry::name);
    return entries;
}

}  // namespace walltint
