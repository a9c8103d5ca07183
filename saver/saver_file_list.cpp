// saver/saver_file_list.cpp
#include "saver/saver_file_list.h"

#include "persist/media_lookup.h"

namespace orv::saver {

std::vector<uint8_t> WithNul(std::string_view text) {
    std::vector<uint8_t> bytes(text.begin(), text.end());
    bytes.push_back(0);
    return bytes;
}

// The bare name is the key; ids go name then path, so the first file gets name 1 and path 2, the
// second gets 3 and 4.
SaverFileList::AddResult SaverFileList::Add(std::string_view path) {
    const std::string name(persist::FileNamePart(path));
    if (indexOfName_.contains(name)) return AddResult::SameName;
    // The duplicate test comes first, so a repeated name reports SameName even when the list is
    // full.
    if (int(paths_.size()) >= kMaxFiles) return AddResult::Full;
    // The index recorded equals the position the path takes in paths_ just below.
    indexOfName_.emplace(name, int(paths_.size()));
    nameStore_.Put(nextId_++, WithNul(name));
    pathStore_.Put(nextId_++, WithNul(path));
    paths_.emplace_back(path);
    return AddResult::Added;
}

int SaverFileList::IndexOfName(std::string_view name) const {
    const auto found = indexOfName_.find(std::string(name));
    return found == indexOfName_.end() ? -1 : found->second;
}

}  // namespace orv::saver
