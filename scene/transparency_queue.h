// scene/transparency_queue.h
#pragma once

#include <cstdint>
#include <vector>

#include "scene/math.h"

namespace orv::scene {

class Frame;

// A translucent frame waiting for the transparent pass.
struct TransparencyEntry {
    Frame* frame = nullptr;
    int32_t visible = 1;
    int32_t flag = 0;
    float distance = -1;  // from the camera; -1: not drawn
};

// The translucent frames deferred during one drawing pass, drawn after it farthest first.
class TransparencyQueue {
public:
    static constexpr size_t kCapacity = 1000;

    // Appends an entry; false when the queue is full (the caller draws the frame in place).
    bool Push(const TransparencyEntry& entry);
    // Each entry's distance from `eye` to its frame's combined translation (not a number: -1),
    // then the entries ordered farthest first; equal distances keep their order.
    void SortFrom(const Vec3& eye);
    void Clear() { entries_.clear(); }

    size_t size() const { return entries_.size(); }
    bool empty() const { return entries_.empty(); }
    std::vector<TransparencyEntry>& entries() { return entries_; }

private:
    std::vector<TransparencyEntry> entries_;
};

}  // namespace orv::scene
