// platform/xfile/document.cpp
#include "platform/xfile/document.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <unordered_map>

#include "platform/file_io.h"
#include "platform/xfile/parser.h"
#include "platform/xfile/standard_templates.h"

namespace orv::xfile {

// Prints uppercase hex in 8-4-4-4-12 groups; the 36 characters and the terminator fit in 40 bytes.
std::string Guid::ToString() const {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return text;
}

// After the length and dash checks, the loop skips dashes and reads two hex digits per byte. A
// stray dash elsewhere leaves a pair with a dash in it, which hex() rejects.
std::optional<Guid> Guid::Parse(std::string_view text) {
    // 8-4-4-4-12 hex digits.
    if (text.size() != 36 || text[8] != '-' || text[13] != '-' || text[18] != '-' || text[23] != '-')
        return std::nullopt;
    uint8_t bytes[16];
    size_t n = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] == '-') {
            ++i;
            continue;
        }
        auto hex = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        const int hi = hex(text[i]), lo = i + 1 < text.size() ? hex(text[i + 1]) : -1;
        if (hi < 0 || lo < 0 || n == 16) return std::nullopt;
        bytes[n++] = uint8_t(hi << 4 | lo);
        i += 2;
    }
    if (n != 16) return std::nullopt;
    Guid g;
    // The first four bytes form data1 with the first byte highest, so "01020304-..." gives data1
    // 0x01020304; data2 and data3 follow the same way.
    g.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    g.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::copy(bytes + 8, bytes + 16, g.data4);
    return g;
}

const TemplateSet& TemplateSet::Standard() {
    // The static is initialised on the first call only. A parse failure gives an empty set rather
    // than an error.
    static const TemplateSet standard = [] {
        const std::string_view text = kStandardTemplates;
        auto parsed = detail::Parse({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, "standard templates",
                                    TemplateSet());
        return parsed ? std::move(parsed->templates) : TemplateSet();
    }();
    return standard;
}

const Template* TemplateSet::Find(std::string_view name) const {
    const auto it = templates_.find(name);
    return it == templates_.end() ? nullptr : &it->second;
}

// The name is copied before `t` is moved, and a template with an existing name replaces the old
// one.
void TemplateSet::Add(Template t) {
    std::string name = t.name;
    templates_.insert_or_assign(std::move(name), std::move(t));
}

namespace {

// This caps recursion in Struct and Flatten, so a template that contains itself fails instead of
// recursing forever.
constexpr int kMaxTemplateDepth = 16;

std::string Describe(const DataObject& object) {
    return object.name.empty() ? object.templateName : object.templateName + " '" + object.name + "'";
}

// Every member type other than these four counts as an integer.
bool IsInteger(MemberType type) { return type != MemberType::Struct && type != MemberType::Float && type != MemberType::Double && type != MemberType::String; }

bool KindFits(MemberType type, Value::Kind kind) {
    if (type == MemberType::String) return kind == Value::Kind::String;
    if (IsInteger(type)) return kind == Value::Kind::Integer;
    // Non-integer numeric members accept both Integer and Float values; only strings are refused.
    return kind != Value::Kind::String;
}

const char* Wanted(MemberType type) {
    return type == MemberType::String ? "a string" : IsInteger(type) ? "an integer" : "a number";
}

// Walker checks one object's flat value list against a template. `pos_` advances value by value,
// and each value's kind is checked against its member type. With a visitor it reports each value
// and each member and element end; without one, Array takes faster bulk paths.
class Walker {
public:
    Walker(const DataObject& object, const TemplateSet& templates, LayoutVisitor* visitor)
        : object_(object), templates_(templates), visitor_(visitor), kinds_(object.values) {}

    Status Walk(const Template& layout) {
        if (!Struct(layout, 0)) return Error{Describe(object_) + ": " + error_};
        // Values left after the template is covered are an error; with 5 extra the message says "5
        // value(s) more".
        if (pos_ != object_.values.size())
            return Error{Describe(object_) + ": " + std::to_string(object_.values.size() - pos_) +
                         " value(s) more than template " + layout.name + " has"};
        return {};
    }

    // Top-level member offsets, filled while walking.
    std::vector<std::pair<std::string_view, size_t>> offsets;

private:
    bool Fail(std::string message) {
        // Keeps the first message, because outer levels also fail as the error unwinds. Returning
        // false lets callers write `return Fail(...)`.
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    size_t Left() const { return object_.values.size() - pos_; }

    // The member types of one element of `t` when it holds only single values (no arrays), in
    // order; false when it has arrays or unknown templates.
    bool Flatten(const Template& t, std::vector<MemberType>& out, int depth) const {
        // Flatten gives up past the depth cap, and the caller then uses the per-element loop.
        if (depth > kMaxTemplateDepth) return false;
        for (const TemplateMember& m : t.members) {
            if (!m.dims.empty()) return false;
            if (m.type != MemberType::Struct) {
                out.push_back(m.type);
                continue;
            }
            const Template* sub = templates_.Find(m.typeName);
            if (!sub || !Flatten(*sub, out, depth + 1)) return false;
        }
        return true;
    }

    bool Struct(const Template& t, int depth) {
        if (depth > kMaxTemplateDepth) return Fail("template " + t.name + " nests too deeply");
        // Values of the integer members, which later array sizes may name; reused per depth.
        if (scopes_.size() <= size_t(depth)) scopes_.resize(size_t(depth) + 1);
        // A value of -1 marks members not yet read, so an array size that names a later or
        // non-integer member fails in Array.
        scopes_[size_t(depth)].assign(t.members.size(), -1.0);
        for (size_t index = 0; index < t.members.size(); ++index) {
            const TemplateMember& m = t.members[index];
            // Only top-level members are recorded, each at the index of its first value;
            // MemberOffset reads these.
            if (depth == 0) offsets.emplace_back(m.name, pos_);
            const Template* sub = nullptr;
            if (m.type == MemberType::Struct) {
                sub = templates_.Find(m.typeName);
                if (!sub) return Fail("member '" + m.name + "': unknown template " + m.typeName);
            }
            if (m.dims.empty()) {
                const size_t at = pos_;
                if (!Element(m, sub, depth)) return false;
                // `at` is the value's index before Element advanced `pos_`, and Element has
                // already checked that it is an integer.
                if (IsInteger(m.type)) scopes_[size_t(depth)][index] = object_.values.Numbers()[at];
            } else if (!Array(m, sub, depth)) {
                return false;
            }
            if (visitor_) visitor_->OnMemberEnd();
        }
        return true;
    }

    bool Array(const TemplateMember& m, const Template* sub, int depth) {
        // The element count is the product of the dimensions. Each dimension is either fixed or
        // the value of an earlier integer member.
        uint64_t count = 1;
        for (const Dimension& d : m.dims) {
            uint64_t n = d.fixed;
            if (!d.member.empty()) {
                const auto& scope = scopes_[size_t(depth)];
                if (d.memberIndex < 0 || size_t(d.memberIndex) >= scope.size() || scope[size_t(d.memberIndex)] < 0)
                    return Fail("member '" + m.name + "': array size '" + d.member + "' is not an earlier integer member");
                n = uint64_t(scope[size_t(d.memberIndex)]);
            }
            count *= n;
            // Fails early when more elements are needed than values remain, for example dimensions
            // 3 and 4 with 10 values left. A struct with no members needs no values, so it is
            // exempt.
            if (count > Left() && (!sub || !sub->members.empty()))
                return Fail("member '" + m.name + "': " + std::to_string(count) + " elements, but only " +
                            std::to_string(Left()) + " values left");
        }
        if (!visitor_) {
            // Elements of single values are checked in one sweep; counted lists (a count, then
            // that many values: mesh faces, float keys) in one loop.
            if (!sub) return Sweep(m, &m.type, 1, count);
            // The remaining paths take, in order: plain values, a count followed by its values,
            // then structs that flatten to single values. Anything else falls to the loop below.
            if (IsCountedList(*sub)) return CountedLists(m, *sub, count);
            const std::vector<MemberType>& flat = FlatLayout(*sub, depth);
            if (!flat.empty()) return Sweep(m, flat.data(), flat.size(), count);
        }
        for (uint64_t i = 0; i < count; ++i) {
            const size_t before = pos_;
            if (!Element(m, sub, depth)) return false;
            // An element that consumed nothing, such as an empty struct, ends the loop instead of
            // repeating `count` times.
            if (pos_ == before) break;  // elements without values
            // Elements are separated by OnElementEnd, so it is not sent after the last one.
            if (i + 1 < count && visitor_) visitor_->OnElementEnd();
        }
        return true;
    }

    // The flattened member types of `t` (empty when it has arrays), computed once per walk.
    const std::vector<MemberType>& FlatLayout(const Template& t, int depth) {
        // The cache is keyed by template address and searched linearly. An empty entry means the
        // template has arrays or unknown parts.
        for (const auto& [known, flat] : flatCache_)
            if (known == &t) return flat;
        std::vector<MemberType> flat;
        if (!Flatten(t, flat, depth + 1)) flat.clear();
        flatCache_.emplace_back(&t, std::move(flat));
        return flatCache_.back().second;
    }

    static bool IsCountedList(const Template& t) {
        if (t.members.size() != 2) return false;
        const TemplateMember& a = t.members[0];
        const TemplateMember& b = t.members[1];
        // Matches a template with two members: an integer count with no dimensions, then a
        // non-struct array whose single dimension names member 0.
        return IsInteger(a.type) && a.dims.empty() && b.type != MemberType::Struct && b.dims.size() == 1 &&
               b.dims[0].memberIndex == 0;
    }

    bool CountedLists(const TemplateMember& m, const Template& t, uint64_t count) {
        const MemberType itemType = t.members[1].type;
        const double* numbers = object_.values.Numbers();
        const size_t size = object_.values.size();
        for (uint64_t i = 0; i < count; ++i) {
            if (IsInteger(itemType)) {
                // Lists of one length holding only integers fit as a whole.
                if (const size_t lists = kinds_.EqualIntegerLists(pos_, size_t(count - i)); lists > 0) {
                    pos_ += lists * (size_t(numbers[pos_]) + 1);
                    // One less than `lists`, because the loop's own increment adds the last one.
                    i += lists - 1;
                    continue;
                }
            }
            if (pos_ >= size) return Fail("member '" + m.name + "': too few values");
            if (kinds_.At(pos_) != Value::Kind::Integer)
                return Fail("member '" + m.name + "': value " + std::to_string(pos_ + 1) + " is not an integer");
            const double n = numbers[pos_];
            // The count must fit the values after it, so size - pos_ - 1 excludes the count
            // itself.
            if (n < 0 || n > double(size - pos_ - 1))
                return Fail("member '" + m.name + "': a list of " + std::to_string(int64_t(n)) + " values, but only " +
                            std::to_string(size - pos_ - 1) + " values left");
            ++pos_;
            // FirstUnfit returns the end position when every item fits.
            if (const size_t bad = FirstUnfit(itemType, pos_, pos_ + size_t(n)); bad != pos_ + size_t(n))
                return Fail("member '" + m.name + "': value " + std::to_string(bad + 1) + " is not " + Wanted(itemType));
            pos_ += size_t(n);
        }
        return true;
    }

    // The first value in [first, last) whose kind does not fit `type`, or `last`.
    size_t FirstUnfit(MemberType type, size_t first, size_t last) {
        if (type == MemberType::String) return kinds_.FindOther(first, last, Value::Kind::String);
        if (IsInteger(type)) return kinds_.FindOther(first, last, Value::Kind::Integer);
        // Non-integer numeric items only need to be free of strings.
        return kinds_.Find(first, last, Value::Kind::String);
    }

    // Checks `count` elements of `perElement` values, whose types repeat in `types`. Four elements
    // of three floats cover 12 values, and `pos_` jumps to the end in one step.
    bool Sweep(const TemplateMember& m, const MemberType* types, size_t perElement, uint64_t count) {
        if (count * perElement > Left())
            return Fail("member '" + m.name + "': " + std::to_string(count) + " elements, but only " +
                        std::to_string(Left()) + " values left");
        const size_t end = pos_ + size_t(count * perElement);
        if (std::all_of(types, types + perElement, [&](MemberType t) { return t == types[0]; })) {
            // One type throughout (vectors, index lists): a step per run.
            if (const size_t bad = FirstUnfit(types[0], pos_, end); bad != end)
                return Fail("member '" + m.name + "': value " + std::to_string(bad + 1) + " is not " + Wanted(types[0]));
        } else {
            size_t at = pos_;
            for (uint64_t i = 0; i < count; ++i)
                for (size_t k = 0; k < perElement; ++k, ++at)
                    if (!KindFits(types[k], kinds_.At(at)))
                        return Fail("member '" + m.name + "': value " + std::to_string(at + 1) + " is not " + Wanted(types[k]));
        }
        pos_ = end;
        return true;
    }

    bool Element(const TemplateMember& m, const Template* sub, int depth) {
        if (sub) return Struct(*sub, depth + 1);
        if (pos_ >= object_.values.size()) return Fail("member '" + m.name + "': too few values");
        if (!KindFits(m.type, kinds_.At(pos_)))
            return Fail("member '" + m.name + "': value " + std::to_string(pos_ + 1) + " is not " + Wanted(m.type));
        // The visitor gets the value's index in the object's list.
        if (visitor_) visitor_->OnValue(pos_);
        ++pos_;
        return true;
    }

    const DataObject& object_;
    const TemplateSet& templates_;
    LayoutVisitor* visitor_;
    ValueList::KindCursor kinds_;
    std::vector<std::vector<double>> scopes_;
    std::vector<std::pair<const Template*, std::vector<MemberType>>> flatCache_;
    size_t pos_ = 0;
    std::string error_;
};

// A GUID as 16 bytes, for lookups.
std::string GuidKey(const Guid& g) {
    // The fields are copied in host byte order. The key only needs to compare equal within one
    // process.
    std::string key(16, '\0');
    std::memcpy(key.data(), &g.data1, 4);
    std::memcpy(key.data() + 4, &g.data2, 2);
    std::memcpy(key.data() + 6, &g.data3, 2);
    std::memcpy(key.data() + 8, g.data4, 8);
    return key;
}

using GuidMap = std::unordered_map<std::string, const DataObject*>;

// emplace keeps the first object with a given name or GUID. References are skipped, along with
// everything under them.
void CollectNames(const std::vector<DataObject>& objects, std::unordered_map<std::string_view, const DataObject*>& names,
                  GuidMap& guids) {
    for (const DataObject& o : objects) {
        if (o.isReference) continue;
        if (!o.name.empty()) names.emplace(o.name, &o);
        if (o.guid) guids.emplace(GuidKey(*o.guid), &o);
        CollectNames(o.children, names, guids);
    }
}

void Resolve(std::vector<DataObject>& objects, const std::unordered_map<std::string_view, const DataObject*>& names,
             const GuidMap& guids) {
    for (DataObject& o : objects) {
        // A reference is first cleared to null, so an unresolved one never keeps an old target.
        if (o.isReference) {
            o.target = nullptr;
            if (!o.name.empty()) {
                // A name takes precedence over a GUID; the GUID is only tried when the reference
                // has no name.
                if (auto it = names.find(o.name); it != names.end()) o.target = it->second;
            } else if (o.guid) {
                if (auto it = guids.find(GuidKey(*o.guid)); it != guids.end()) o.target = it->second;
            }
        } else {
            // Targets point into the `objects` vectors, so they stay valid only while those
            // vectors are not resized or moved.
            Resolve(o.children, names, guids);
        }
    }
}

}  // namespace

Status WalkLayout(const DataObject& object, const Template& layout, const TemplateSet& templates,
                  LayoutVisitor& visitor) {
    return Walker(object, templates, &visitor).Walk(layout);
}

Status CheckLayout(const DataObject& object, const TemplateSet& templates) {
    const Template* t = templates.Find(object.templateName);
    // Objects with an unknown template, and references, pass without a check.
    if (!t || object.isReference) return {};
    return Walker(object, templates, nullptr).Walk(*t);
}

std::optional<size_t> MemberOffset(const DataObject& object, const TemplateSet& templates, std::string_view member) {
    const Template* t = templates.Find(object.templateName);
    if (!t) return std::nullopt;
    Walker walker(object, templates, nullptr);
    // A layout error gives no offset, even for a member before the error.
    if (!walker.Walk(*t)) return std::nullopt;
    for (const auto& [name, offset] : walker.offsets)
        if (name == member) return offset;
    return std::nullopt;
}

void Document::ResolveReferences() {
    std::unordered_map<std::string_view, const DataObject*> names;
    GuidMap guids;
    CollectNames(objects, names, guids);
    // All names are collected before any reference is resolved, so a reference can point to an
    // object that appears after it.
    Resolve(objects, names, guids);
}

Result<Document> ParseDocument(std::span<const uint8_t> bytes, const std::string& source) {
    // Parsing starts from the standard template set.
    return detail::Parse(bytes, source, TemplateSet::Standard());
}

Result<Document> ReadDocument(const std::filesystem::path& path) {
    auto bytes = platform::ReadWholeFile(path);
    // A read error is passed on unchanged, and the path becomes the source name in parse messages.
    if (!bytes) return bytes.error();
    return ParseDocument(*bytes, path.string());
}

}  // namespace orv::xfile
