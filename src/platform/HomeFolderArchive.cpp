// The archive a deleted user's home folder is kept in.

#include <archive.h>
#include <archive_entry.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>
#include <vector>

#include "platform/HomeFolderTree.h"

namespace pane::home_folders::detail {

namespace {
// Also runs on the early error returns, where the archive was never closed.
struct ArchiveCloser {
    void operator()(archive* handle) const { archive_write_free(handle); }
};
struct EntryFreer {
    void operator()(archive_entry* entry) const { archive_entry_free(entry); }
};

// The library reports its own failures with a code that is not a positive errno, such as -1; those
// become EIO, so a failure can't be taken for 0.
int archiveError(archive* handle) {
    const int code = archive_errno(handle);
    return code > 0 ? code : EIO;
}

// Streams one regular file in 64 KiB pieces into the entry whose header was written last.
// O_NOFOLLOW makes the open fail if a link has taken the file's place since it was looked at.
int copyData(archive* handle, int parent, const std::string& name) {
    Descriptor file(openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC));
    if (!file)
        return errno;
    std::vector<char> buffer(65536);
    for (;;) {
        const auto got = read(file.get(), buffer.data(), buffer.size());
        if (got < 0)
            return errno;
        if (got == 0)
            return 0;
        if (archive_write_data(handle, buffer.data(), static_cast<size_t>(got)) < 0)
            return archiveError(handle);
    }
}

int addEntry(archive* handle, int parent, const std::string& name, const std::string& relative,
             const struct stat& status) {
    // Sockets cannot be kept; everything else is, links as links.
    if (S_ISSOCK(status.st_mode))
        return 0;
    std::unique_ptr<archive_entry, EntryFreer> entry(archive_entry_new());
    archive_entry_set_pathname(entry.get(), relative.c_str());
    archive_entry_copy_stat(entry.get(), &status);
    if (S_ISLNK(status.st_mode)) {
        // For a link, st_size is the length of its target. readlinkat adds no terminator, so the
        // returned length decides where the text ends: a link to "notes.txt" has size 9, a buffer
        // of 10 and a result of 9.
        std::vector<char> target(static_cast<size_t>(status.st_size) + 1, '\0');
        const auto length = readlinkat(parent, name.c_str(), target.data(), target.size());
        if (length < 0)
            return errno;
        archive_entry_set_symlink(entry.get(),
                                  std::string(target.data(), static_cast<size_t>(length)).c_str());
    }
    // Other names of a multi-link file are stored whole, not as hard links.
    archive_entry_set_nlink(entry.get(), 1);
    // The header must come before the data. Even a warning from the library counts as a failure
    // here, which ends the whole archive.
    if (archive_write_header(handle, entry.get()) != ARCHIVE_OK)
        return archiveError(handle);
    // Folders, links and other special entries consist of their header alone.
    if (S_ISREG(status.st_mode))
        return copyData(handle, parent, name);
    return 0;
}

// Passing the name as the relative path too makes the entries start with it: archiving "ana"
// stores "ana", then "ana/Documents" and so on.
int writeInto(int file, int parent, const std::string& name, dev_t device) {
    std::unique_ptr<archive, ArchiveCloser> handle(archive_write_new());
    // Format and filter have to be set before the archive is opened for writing.
    if (!handle || archive_write_set_format_pax_restricted(handle.get()) != ARCHIVE_OK ||
        archive_write_add_filter_gzip(handle.get()) != ARCHIVE_OK ||
        archive_write_open_fd(handle.get(), file) != ARCHIVE_OK)
        return handle ? archiveError(handle.get()) : ENOMEM;
    const int error = walk(parent, name, name, device,
                           [&](int folder, const std::string& entryName, const std::string& relative,
                               const struct stat& status) {
                               return addEntry(handle.get(), folder, entryName, relative, status);
                           });
    if (error)
        return error;
    // Closing writes out the remaining compressed data and the end of the archive, so its result
    // must be checked; the closer drops such errors. The descriptor stays open for the caller to
    // flush.
    if (archive_write_close(handle.get()) != ARCHIVE_OK)
        return archiveError(handle.get());
    return 0;
}
} // namespace

int archiveTree(int parent, const std::string& name, dev_t device, int target,
                const std::string& archiveName) {
    // For "ana.tar.gz" this is ".ana.tar.gz.partial", in the same folder as the final name so that
    // a rename is enough.
    const std::string temporary = "." + archiveName + ".partial";
    // O_EXCL ensures a new file, and mode 0600 keeps the home's contents readable by the owner
    // alone.
    constexpr int flags = O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC;
    Descriptor file(openat(target, temporary.c_str(), flags, 0600));
    // A partial archive left by an interrupted run is ours to replace.
    if (!file && errno == EEXIST && unlinkat(target, temporary.c_str(), 0) == 0)
        file = Descriptor(openat(target, temporary.c_str(), flags, 0600));
    if (!file)
        return errno;
    int error = writeInto(file.get(), parent, name, device);
    // The data is flushed before the rename, so the final name doesn't appear ahead of its
    // contents.
    if (!error && fsync(file.get()) != 0)
        error = errno;
    // Never over an archive kept already.
    if (!error && renameat2(target, temporary.c_str(), target, archiveName.c_str(), RENAME_NOREPLACE) != 0)
        error = errno;
    if (error) {
        unlinkat(target, temporary.c_str(), 0);
        return error;
    }
    // Flushes the folder so that the new name lasts too; a failure of this step isn't reported.
    fsync(target);
    return 0;
}

} // namespace pane::home_folders::detail
