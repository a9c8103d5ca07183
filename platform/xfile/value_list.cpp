// platform/xfile/value_list.cpp
#include "platform/xfile/value_list.h"

#include <algorithm>

namespace orv::xfile {

void ValueList::clear() {
    numbers_.clear();
    runs_.clear();
}

Value::Kind ValueList::KindAt(size_t i) const {
    // Uses binary search for the first run whose end is above i; this works because run ends only
    // grow. An index past the last run reads as Integer. With runs ending at 2, 5, 6 and 7, i = 5
    // lands in the run ending at 6.
    const auto run = std::upper_bound(runs_.begin(), runs_.end(), i, [](size_t index, const Run& r) { return index < r.end; });
    return run == runs_.end() ? Value::Kind::Integer : run->kind;
}

Value ValueList::operator[](size_t i) const {
    const Value::Kind kind = KindAt(i);
    // A string's slot in numbers_ holds its text index stored as a double, so it is cast back here
    // and the number is left 0.
    if (kind == Value::Kind::String) return {0.0, uint32_t(numbers_[i]), kind};
    return {numbers_[i], 0, kind};
}

void ValueList::Extend(Value::Kind kind, size_t count) {
    // Extend runs before numbers_ grows, so a new run ends at the current size plus count. A zero
    // count joins a matching last run harmlessly and never opens a run of a new kind.
    if (!runs_.empty() && runs_.back().kind == kind) {
        runs_.back().end += count;
    } else if (count > 0) {
        runs_.push_back({kind, numbers_.size() + count});
    }
}

void ValueList::push_back(const Value& v) {
    Extend(v.kind, 1);
    numbers_.push_back(v.kind == Value::Kind::String ? double(v.text) : v.number);
}

double* ValueList::Append(Value::Kind kind, size_t count) {
    Extend(kind, count);
    const size_t start = numbers_.size();
    numbers_.resize(start + count);
    return numbers_.data() + start;
}

Value::Kind ValueList::KindCursor::SlowAt(size_t i) {
    while (run_ < runs_.size() && runs_[run_].end <= i) ++run_;
    return run_ < runs_.size() ? runs_[run_].kind : Value::Kind::Integer;
}

size_t ValueList::KindCursor::SlowFind(size_t first, size_t last, Value::Kind kind, bool same) {
    while (run_ < runs_.size() && runs_[run_].end <= first) ++run_;
    size_t i = first;
    // Jumps from run end to run end instead of stepping through each value. The min is needed
    // because the run that reaches last may end beyond it.
    for (size_t r = run_; i < last && r < runs_.size(); i = runs_[r++].end)
        if ((runs_[r].kind == kind) == same) return i;
    return std::min(i, last);
}

size_t ValueList::KindCursor::EqualIntegerLists(size_t first, size_t maxLists) {
    if (first >= list_.size() || At(first) != Value::Kind::Integer) return 0;
    const double* p = list_.Numbers() + first;
    const double length = p[0];
    // The earlier At call moved run_ to the run holding first, so this is the length of that run
    // of integers from first on.
    const size_t room = runs_[run_].end - first;  // integers from `first` on
    // Written as a negated test so that NaN is rejected along with negative lengths. Requiring
    // length below room ensures at least the first list fits in the run.
    if (!(length >= 0 && length < double(room))) return 0;
    const size_t stride = size_t(length) + 1;
    // In the test's twenty integers, first = 0 gives length 3, stride 4 and room 20, so n = 5. The
    // counts at 0, 4 and 8 are 3, but the one at 12 is 4, so the result is 3.
    const size_t n = std::min(maxLists, room / stride);
    size_t lists = 0;
    while (lists < n && p[lists * stride] == length) ++lists;
    return lists;
}

}  // namespace orv::xfile
