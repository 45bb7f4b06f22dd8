/*
 * Turns the file at a folder and name into a checked shared mapping, and creates that file when it
 * is missing. Both open calls hold the folder open as a Directory and go through openIn to
 * mapStoreFile, which checks type and size, maps, guards and then checks the header before it
 * fills the StoreMapping. Creation builds a complete store under no name or a temporary one, links
 * it to the real name and opens it like an existing store. The filled StoreMapping owns its region
 * until closeStoreMapping, and its device and inode let storeMappingIsCurrent notice a replaced
 * file.
 */
#include "platform/store_mapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "platform/bus_fault_guard.h"
#include "platform/store_layout.h"

namespace {

constexpr mode_t kStoreMode = 0644;

struct StoreHeader {
    char magic[OPCENSUS_STORE_MAGIC_BYTES];
    std::uint32_t version;
    std::uint32_t slotCount;
};
// The header is written and compared as raw bytes, so padding in the struct would change the file:
// 8 + 4 + 4 must stay 16.
static_assert(sizeof(StoreHeader) == OPCENSUS_STORE_HEADER_BYTES, "header layout");

StoreHeader storeHeader()
{
    StoreHeader header{};
    std::memcpy(header.magic, OPCENSUS_STORE_MAGIC, OPCENSUS_STORE_MAGIC_BYTES);
    header.version = OPCENSUS_STORE_VERSION;
    header.slotCount = OPCENSUS_STORE_SLOT_COUNT;
    return header;
}

// Opens files inside the store's folder only; the folder itself may be a link.
class Directory {
public:
    explicit Directory(const std::string& path) : fd_(open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {}
    ~Directory() { if (fd_ >= 0) close(fd_); }
    Directory(const Directory&) = delete;
    Directory& operator=(const Directory&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// The caller must pass errno before another call can change it. Only ENOENT becomes Missing, the
// one result that makes createOrOpenStoreMapping create a store.
StoreOpenResult resultOfErrno(int error, const std::string& what, std::string& reason)
{
    reason = what + ": " + std::strerror(error);
    switch (error) {
    case ENOENT: return StoreOpenResult::Missing;
    case EACCES: case EPERM: case EROFS: return StoreOpenResult::NoPermission;
    case ELOOP: case ENXIO: case EISDIR: case ENOTDIR: case ENODEV: case ETXTBSY:
        return StoreOpenResult::NotAStore;
    default: return StoreOpenResult::Failed;
    }
}

std::string describe(const std::string& directory, const std::string& name) { return directory + "/" + name; }

// Rounds up to whole pages, the unit in which the kernel maps: 688 bytes with 4096-byte pages give
// (688 + 4095) / 4096 * 4096 = 4096.
std::size_t pageRoundedLength()
{
    const long page = sysconf(_SC_PAGESIZE);
    const std::size_t unit = page > 0 ? static_cast<std::size_t>(page) : 4096;
    return (OPCENSUS_STORE_BYTES + unit - 1) / unit * unit;
}

// Maps an open file when it is a store; takes ownership of fd.
StoreOpenResult mapStoreFile(int fd, bool writable, const std::string& path, StoreMapping& mapping,
                             std::string& reason)
{
    struct stat status {};
    if (fstat(fd, &status) != 0) {
        const int error = errno;
        close(fd);
        return resultOfErrno(error, path, reason);
    }
    // An exact size of 16 + 4 * 168 = 688 bytes is required before mapping, so each counter word
    // lies within the file at this moment.
    if (!S_ISREG(status.st_mode) || status.st_size != OPCENSUS_STORE_BYTES) {
        close(fd);
        reason = path + ": not a counter store (wrong type or size)";
        return StoreOpenResult::NotAStore;
    }
    const int protection = PROT_READ | (writable ? PROT_WRITE : 0);
    void* base = mmap(nullptr, OPCENSUS_STORE_BYTES, protection, MAP_SHARED, fd, 0);
    // close may overwrite errno, so the mmap error is saved first; the mapping outlives the
    // descriptor.
    const int mapError = errno;
    close(fd);
    if (base == MAP_FAILED)
        return resultOfErrno(mapError, path, reason);

    const std::size_t length = pageRoundedLength();
    // The guard must stand before the header is read, since another process can shorten the file
    // after fstat and the read would then raise SIGBUS.
    if (!guardMappedRegion(base, length)) {
        munmap(base, length);
        reason = path + ": cannot guard the mapping";
        return StoreOpenResult::Failed;
    }
    const StoreHeader expected = storeHeader();
    StoreHeader seen{};
    std::memcpy(&seen, base, sizeof seen);
    if (std::memcmp(&seen, &expected, sizeof seen) != 0 || mappedRegionWasLost(base)) {
        unguardMappedRegion(base);
        munmap(base, length);
        reason = path + ": not a counter store (wrong header)";
        return StoreOpenResult::NotAStore;
    }
    mapping.base = base;
    mapping.length = length;
    mapping.words = reinterpret_cast<volatile std::uint32_t*>(static_cast<char*>(base) + OPCENSUS_STORE_HEADER_BYTES);
    mapping.device = status.st_dev;
    mapping.inode = status.st_ino;
    mapping.writable = writable;
    return StoreOpenResult::Opened;
}

StoreOpenResult openIn(const Directory& directory, const std::string& path, const std::string& name,
                       bool writable, StoreMapping& mapping, std::string& reason)
{
    // O_NOFOLLOW turns a symbolic link into ELOOP, and O_NONBLOCK keeps the open from waiting on a
    // FIFO, which the type check then rejects.
    const int flags = (writable ? O_RDWR : O_RDONLY) | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC;
    const int fd = openat(directory.fd(), name.c_str(), flags);
    if (fd < 0)
        return resultOfErrno(errno, path, reason);
    return mapStoreFile(fd, writable, path, mapping, reason);
}

// Fills a new, still unnamed or privately named, file with an empty store.
bool initialiseStoreFile(int fd)
{
    // The umask may have narrowed the mode given to openat, so fchmod sets it again; ftruncate
    // supplies the zero counters, leaving only the header to write.
    const StoreHeader header = storeHeader();
    return fchmod(fd, kStoreMode) == 0 && ftruncate(fd, OPCENSUS_STORE_BYTES) == 0 &&
           pwrite(fd, &header, sizeof header, 0) == static_cast<ssize_t>(sizeof header);
}

std::string temporaryName(const std::string& name)
{
    // The process id and the sequence number keep the temporaries of different processes and of
    // repeated calls apart, as in .opcensus.1234.0.new.
    static std::atomic<unsigned> sequence{0};
    return "." + name + "." + std::to_string(getpid()) + "." + std::to_string(sequence++) + ".new";
}

// Publishes a complete store under `name` by a hard link, which fails when
// the name is taken, so racing creators cannot replace each other's store.
// Returns 0, or the errno of the failed step (EEXIST: someone was first).
int publishNewStore(const Directory& directory, const std::string& name)
{
    int fd = openat(directory.fd(), ".", O_TMPFILE | O_RDWR | O_CLOEXEC, kStoreMode);
    if (fd >= 0) {
        const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
        int error = 0;
        if (!initialiseStoreFile(fd))
            error = errno;
        else if (linkat(AT_FDCWD, procPath.c_str(), directory.fd(), name.c_str(), AT_SYMLINK_FOLLOW) != 0)
            error = errno;
        close(fd);
        if (error == 0 || error == EEXIST || error == EACCES || error == EPERM)
            return error;
        // No /proc, or a file system without unnamed files: use a named temporary.
    }
    const std::string temporary = temporaryName(name);
    fd = openat(directory.fd(), temporary.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, kStoreMode);
    if (fd < 0)
        return errno;
    int error = 0;
    if (!initialiseStoreFile(fd))
        error = errno;
    else if (linkat(directory.fd(), temporary.c_str(), directory.fd(), name.c_str(), 0) != 0)
        error = errno;
    close(fd);
    // Only the temporary name goes; after a successful link the file lives on under the real name.
    unlinkat(directory.fd(), temporary.c_str(), 0);
    return error;
}

}  // namespace

StoreOpenResult openStoreMapping(const std::string& directory, const std::string& name, bool writable,
                                 StoreMapping& mapping, std::string& reason)
{
    const Directory folder(directory);
    if (folder.fd() < 0)
        return resultOfErrno(errno, directory, reason);
    return openIn(folder, describe(directory, name), name, writable, mapping, reason);
}

StoreOpenResult createOrOpenStoreMapping(const std::string& directory, const std::string& name,
                                         StoreMapping& mapping, std::string& reason)
{
    const Directory folder(directory);
    if (folder.fd() < 0)
        return resultOfErrno(errno, directory, reason);
    const std::string path = describe(directory, name);
    // A store removed between a lost creation race and the open is rare; retry a few times.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // Creation normally takes two rounds: the first finds nothing and publishes, the second
        // opens what now stands at the name, whether this process or another made it.
        const StoreOpenResult result = openIn(folder, path, name, true, mapping, reason);
        if (result != StoreOpenResult::Missing)
            return result;
        const int error = publishNewStore(folder, name);
        if (error != 0 && error != EEXIST)
            return resultOfErrno(error, "cannot create " + path, reason);
    }
    reason = path + ": keeps disappearing";
    return StoreOpenResult::Failed;
}

void closeStoreMapping(StoreMapping& mapping)
{
    if (mapping.base != nullptr) {
        unguardMappedRegion(mapping.base);
        munmap(mapping.base, mapping.length);
    }
    // Resetting makes a second close do nothing and sets words to null, which the callers take as
    // having no mapping.
    mapping = StoreMapping{};
}

bool storeMappingIsCurrent(const std::string& directory, const std::string& name, const StoreMapping& mapping)
{
    if (mapping.base == nullptr || mappedRegionWasLost(mapping.base))
        return false;
    struct stat status {};
    if (lstat(describe(directory, name).c_str(), &status) != 0)
        return false;
    // The mapping keeps the old inode alive, so a store deleted and recreated under the name shows
    // a different one.
    if (status.st_dev != mapping.device || status.st_ino != mapping.inode || !S_ISREG(status.st_mode) ||
        status.st_size != OPCENSUS_STORE_BYTES)
        return false;
    const StoreHeader expected = storeHeader();
    // The second loss check catches a file cut short during the comparison itself.
    return std::memcmp(mapping.base, &expected, sizeof expected) == 0 && !mappedRegionWasLost(mapping.base);
}
