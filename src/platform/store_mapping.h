// Opening, creating, checking and mapping the store file. The folder that
// holds it is writable by everyone, so nothing here follows a symbolic link,
// opens anything but a regular file, or writes into a file whose size and
// header are not the store's.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <string>

struct StoreMapping {
    volatile std::uint32_t* words = nullptr;  // the counter words, after the header
    void* base = nullptr;                     // start of the mapped region
    std::size_t length = 0;
    dev_t device = 0;
    ino_t inode = 0;
    bool writable = false;
};

enum class StoreOpenResult {
    Opened,
    Missing,      // nothing at the name
    NotAStore,    // wrong type, size or header, or a symbolic link
    NoPermission, // a store this process may not open so
    Failed,       // anything else; errno-based reason in the text
};

// Maps an existing store. With `writable` it is mapped for writing.
StoreOpenResult openStoreMapping(const std::string& directory, const std::string& name, bool writable,
                                 StoreMapping& mapping, std::string& reason);

// Creates a new all-zero store of mode 0644 under `name` unless one exists;
// concurrent creators end with one store. Then maps it for writing.
StoreOpenResult createOrOpenStoreMapping(const std::string& directory, const std::string& name,
                                         StoreMapping& mapping, std::string& reason);

void closeStoreMapping(StoreMapping& mapping);

// True while `mapping` still shows the file that stands at the name, and the
// file was not cut short under it.
bool storeMappingIsCurrent(const std::string& directory, const std::string& name, const StoreMapping& mapping);
