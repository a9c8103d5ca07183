// saver/saver_file_list.h
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "persist/block_store.h"

namespace orv::saver {

// Files to pack into a saver, in the order added: a name store and a path store numbered by one
// running id (a file's name takes the next id, its path the one after: paths carry 2, 4, 6 ...).
class SaverFileList {
public:
    // The most files a list holds: path ids stay within 0..9999.
    static constexpr int kMaxFiles = 4999;

    enum class AddResult : uint8_t { Added, SameName, Full };
    // Adds `path` unless a file with exactly the same bare name (bytes compared, so case counts)
    // is listed already (the first one wins) or the list is full.
    AddResult Add(std::string_view path);

    // The index in `paths()` of the file listed under exactly this bare name; -1 when none.
    int IndexOfName(std::string_view name) const;

    const std::vector<std::string>& paths() const { return paths_; }
    // The path store in its stored form: block id 2k holds path k-1 with its NUL.
    const persist::BlockStore& pathStore() const { return pathStore_; }
    const persist::BlockStore& nameStore() const { return nameStore_; }

private:
    persist::BlockStore nameStore_, pathStore_;
    std::vector<std::string> paths_;
    std::unordered_map<std::string, int> indexOfName_;
    int32_t nextId_ = 1;
};

// The bytes of a text with its terminating NUL, as the stores keep names and paths.
std::vector<uint8_t> WithNul(std::string_view text);

}  // namespace orv::saver
