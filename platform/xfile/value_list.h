// platform/xfile/value_list.h
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

namespace orv::xfile {

// One data value: a number (every 32-bit integer and float is exact as a double), or a string
// whose text lives in the owning object's `strings` at index `text`. A plain aggregate:
// initialize it with braces.
struct Value {
    enum class Kind : uint8_t { Integer, Float, String };
    double number;
    uint32_t text;
    Kind kind;
};

// A data object's values in order: the numbers in one array of doubles, the kind of each value
// kept as runs of one kind. A long list costs 8 bytes a value, and checking that a range holds
// one kind costs a step per run rather than one per value.
class ValueList {
public:
    // The values from the previous run's end up to `end` (exclusive) are all of `kind`.
    struct Run {
        Value::Kind kind;
        size_t end;
    };

    size_t size() const { return numbers_.size(); }
    bool empty() const { return numbers_.empty(); }
    size_t capacity() const { return numbers_.capacity(); }
    void reserve(size_t n) { numbers_.reserve(n); }
    void clear();

    // Value `i` (below size()); the lookup of its kind is a binary search over the runs.
    Value operator[](size_t i) const;
    Value::Kind KindAt(size_t i) const;

    // The numbers in order; a string's entry is its text index.
    const double* Numbers() const { return numbers_.data(); }
    std::span<const Run> Runs() const { return runs_; }

    void push_back(const Value& v);

    // Appends `count` values of `kind` and returns where their numbers go: the caller writes all
    // `count` of them before reading the list again (they are not cleared first).
    double* Append(Value::Kind kind, size_t count);

    // Answers kind questions about indices that never decrease, in a step per run passed: the
    // way readers that walk the values in order check them.
    class KindCursor {
    public:
        explicit KindCursor(const ValueList& list) : list_(list), runs_(list.runs_) {}
        // The kind of value `i` (below the list's size, not below an index asked before).
        Value::Kind At(size_t i) {
            if (run_ < runs_.size() && i < runs_[run_].end) return runs_[run_].kind;
            return SlowAt(i);
        }
        // The first index in [first, last) whose value is not of `kind`, or `last`.
        size_t FindOther(size_t first, size_t last, Value::Kind kind) {
            if (run_ < runs_.size() && first < runs_[run_].end && last <= runs_[run_].end && runs_[run_].kind == kind) return last;
            return SlowFind(first, last, kind, false);
        }
        // The first index in [first, last) whose value is of `kind`, or `last`.
        size_t Find(size_t first, size_t last, Value::Kind kind) {
            if (run_ < runs_.size() && first < runs_[run_].end && last <= runs_[run_].end && runs_[run_].kind != kind) return last;
            return SlowFind(first, last, kind, true);
        }
        // Counted lists are a count, then that many values (mesh faces: a corner count, then the
        // corners). The number of lists, up to `maxLists`, that start at `first` (not below an
        // index asked before) with the length given by the value at `first`, each holding only
        // integers. Their counts are read at addresses known in advance, so a long run of equal
        // lists (a mesh of triangles) goes at the speed of memory rather than one dependent load
        // at a time.
        size_t EqualIntegerLists(size_t first, size_t maxLists);

    private:
        // Both answers where the run found last does not hold them alone.
        Value::Kind SlowAt(size_t i);
        size_t SlowFind(size_t first, size_t last, Value::Kind kind, bool same);
        const ValueList& list_;
        const std::vector<Run>& runs_;
        size_t run_ = 0;
    };

private:
    // Grows without clearing: a list is appended to right after it grows.
    template <class T>
    struct UninitializedAllocator : std::allocator<T> {
        template <class U>
        struct rebind { using other = UninitializedAllocator<U>; };
        UninitializedAllocator() = default;
        template <class U>
        UninitializedAllocator(const UninitializedAllocator<U>&) {}
        template <class U>
        void construct(U* p) { ::new (static_cast<void*>(p)) U; }
        template <class U, class... Args>
        void construct(U* p, Args&&... args) { ::new (static_cast<void*>(p)) U(std::forward<Args>(args)...); }
    };

    void Extend(Value::Kind kind, size_t count);

    std::vector<double, UninitializedAllocator<double>> numbers_;
    std::vector<Run> runs_;
};

}  // namespace orv::xfile
