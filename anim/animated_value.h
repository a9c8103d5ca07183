// anim/animated_value.h
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <vector>

#include <glm/vec4.hpp>

#include "anim/key_track.h"

namespace orv::anim {

// How a value reads between its keys; the numbers are stored in files.
enum class ValueKind : int32_t {
    Step = 1,     // the record at or before the time, whole
    Vector3 = 2,  // Catmull-Rom through the neighbouring keys, 3 floats
    Vector2 = 3,  // Catmull-Rom, 2 floats
    Color = 4,    // linear between the two keys around the time, 4 floats (r, g, b, a)
};

// Every key record starts with these two fields; the payload follows.
inline constexpr uint32_t kKeyHeaderSize = 8;
// Key kind of a record supplied whole by the caller.
inline constexpr int32_t kWholeRecordKeyKind = 111;

// Ids of the blocks of a saved value.
inline constexpr int32_t kMaxKeyBlockId = 0;
inline constexpr int32_t kTrackBlockId = 10;

// The keys around the last evaluation: k0 before k1, k1 at or before the key position, k2 after
// it, k3 after k2. -1 when there are none.
struct Neighbours {
    int32_t k0 = -1, k1 = -1, k2 = -1, k3 = -1;
    bool operator==(const Neighbours&) const = default;
};

// The standard Catmull-Rom spline through p1 (s = 0) and p2 (s = 1), shaped by p0 and p3.
glm::vec4 CatmullRom(const glm::vec4& p0, const glm::vec4& p1, const glm::vec4& p2, const glm::vec4& p3,
                     float s);

// A key-framed parameter: a track of keys at integer key indices and the value between them.
//
// The keys around the last evaluation are cached, so evaluating at successive times costs one
// interpolation until the time leaves the interval between two keys, passes the last key or the
// keys change. A value without keys has no track at all; the first key creates it.
class AnimatedValue {
public:
    // A value of one of the interpolated kinds, whose record size follows from the kind (a step
    // value made this way holds only the key header; use Step).
    explicit AnimatedValue(ValueKind kind);
    // A step value with records of `recordSize` bytes (at least the key header).
    static AnimatedValue Step(uint32_t recordSize);

    // Copies hold their own keys.
    AnimatedValue(const AnimatedValue& other);
    AnimatedValue& operator=(const AnimatedValue& other);
    AnimatedValue(AnimatedValue&&) noexcept = default;
    AnimatedValue& operator=(AnimatedValue&&) noexcept = default;

    ValueKind kind() const { return kind_; }
    uint32_t recordSize() const { return recordSize_; }
    // The keys, or null while the value has none.
    const KeyTrack* track() const { return store_.get(); }
    bool hasTrack() const { return store_ != nullptr; }
    // The highest key index ever written; deletions do not lower it.
    int32_t maxKey() const { return maxKey_; }

    // Writes a key of kind 0, parameter 0 whose payload is the first components of `v` (3, 2 or
    // 4 of them by kind). Negative keys are ignored. Not for step values.
    void SetKey(int32_t key, const glm::vec4& v);
    // Writes a key built from the key header and `payload`, cut or zero-padded to the record. With
    // key kind kWholeRecordKeyKind the bytes are the whole record and only its header is
    // overwritten. Negative keys are ignored.
    void SetKey(int32_t key, std::span<const uint8_t> payload, int32_t keyKind = 0, int32_t keyParameter = 0);

    // Evaluates at the key position `kt` (keys per second x seconds); a position within 1e-4 of a
    // key is on that key. Returns whether the value is defined there: before the first key the
    // first key holds, after the last key the last one. Without keys it returns false and leaves
    // value() as it was.
    bool Evaluate(double kt);

    // The last evaluated value: (x, y, z, 0), (x, y, 0, 0) or (r, g, b, a). Colours start white.
    const glm::vec4& value() const { return value_; }
    // The whole record of k1, the key at or before the last evaluated position (what a step
    // value yields); empty when the value was not defined there. Valid until the keys change.
    std::span<const uint8_t> record() const;
    // The record past its key header.
    std::span<const uint8_t> payload() const;
    // The keys around the last evaluation, and the copy of them that the timeline shows.
    const Neighbours& neighbours() const { return near_; }
    const Neighbours& shownNeighbours() const { return shown_; }

    // Makes the next Evaluate search its neighbours again, even at the same position.
    void ForgetEvaluation();

    // Range edits of the timeline, on this value's keys and on those of `linked`, a second value
    // its owner edits together with it (up with direction; null for none). The owner names the
    // link at each edit, so no value keeps a pointer to another. They do nothing to a value
    // without keys. See RangeOfKeys for how the reals become key ranges.
    void ClearSelected(double a, double b, AnimatedValue* linked = nullptr);
    void DeleteKeys(double a, double b, AnimatedValue* linked = nullptr);
    // Copy (or move) the keys of `source` in b..c to `destination`, and those of `sourceLinked`
    // to `linked`. Both values must be of the same kind and record size; returns whether
    // anything was done.
    bool InsertKeys(double destination, double b, double c, const AnimatedValue& source,
                    AnimatedValue* linked = nullptr, const AnimatedValue* sourceLinked = nullptr);
    bool MoveKeys(double destination, double b, double c, AnimatedValue& source, AnimatedValue* linked = nullptr,
                  AnimatedValue* sourceLinked = nullptr);
    // Removes every key, whatever its index ("Clear Row").
    void ClearAllKeys(AnimatedValue* linked = nullptr);

    // Plain block store: id 0 maxKey, id 10 the track when there is one.
    std::vector<uint8_t> Save() const;
    // Loads a saved value. A missing or malformed track leaves the value without keys. maxKey is
    // raised to the highest key held (a missing or short block reads as 0), so every key is
    // within the search's reach. Returns false when the bytes are not a block store or the track
    // block is malformed.
    bool Load(std::span<const uint8_t> bytes);

    // Called after every SetKey with the value and the key written: the timeline listens here.
    using KeyListener = std::function<void(const AnimatedValue&, int32_t key)>;
    static void SetKeyListener(KeyListener listener);

private:
    AnimatedValue(ValueKind kind, uint32_t recordSize);

    // Searches k0..k3 around `kt` and caches their payloads; returns 2 before the first key, 5
    // without keys and 1 otherwise.
    int FindNeighbours(double kt);
    // Searches again only when `kt` left the cached interval or the keys changed; returns whether
    // it searched.
    bool Refresh(double kt);
    // Notes an edit of the keys: the next evaluation searches again.
    void KeysChanged();
    // The payload of a record as a vector; zero where it has no component.
    glm::vec4 PayloadOf(std::span<const uint8_t> record) const;
    // Applies `edit` to the track of this value and of `linked`; values without keys are left
    // alone.
    template <class Edit>
    void EditBoth(AnimatedValue* linked, Edit edit);
    // Copies (or moves) `range` of `from` to `destination` of this value; `from` may be null (no
    // keys) or this value.
    bool Transfer(int32_t destination, KeyRange range, AnimatedValue* from, bool move);
    bool SameShape(const AnimatedValue& other) const {
        return kind_ == other.kind_ && recordSize_ == other.recordSize_;
    }

    // What every evaluation reads comes first and together; the rest is touched only by
    // searches and edits.
    double lastEval_ = -1;
    Neighbours near_;
    int32_t maxKey_ = 0;
    int32_t beforeStart_ = -1;
    bool pastEnd_ = false;
    bool changed_ = false;
    bool defined_ = false;
    ValueKind kind_;
    glm::vec4 p0_{}, p1_{}, p2_{}, p3_{};  // payloads of k0..k3
    glm::vec4 value_{};
    // Out of line, so that evaluating many values one after another streams little memory.
    std::unique_ptr<KeyTrack> store_;
    Neighbours shown_;
    uint32_t recordSize_;
};

}  // namespace orv::anim
