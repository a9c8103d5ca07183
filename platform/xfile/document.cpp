// platform/xfile/document.cpp
#include "platform/xfile/document.h"

#include <algorithm>
#include <cstdio>
#include <unordered_map>

#include "platform/file_io.h"
#include "platform/xfile/parser.h"
#include "platform/xfile/standard_templates.h"

namespace orv::xfile {

std::string Guid::ToString() const {
    char text[40];
    std::snprintf(text, sizeof text, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", data1, data2, data3,
                  data4[0], data4[1], data4[2], data4[3], data4[4], data4[5], data4[6], data4[7]);
    return text;
}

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
    g.data1 = uint32_t(bytes[0]) << 24 | uint32_t(bytes[1]) << 16 | uint32_t(bytes[2]) << 8 | bytes[3];
    g.data2 = uint16_t(bytes[4] << 8 | bytes[5]);
    g.data3 = uint16_t(bytes[6] << 8 | bytes[7]);
    std::copy(bytes + 8, bytes + 16, g.data4);
    return g;
}

const TemplateSet& TemplateSet::Standard() {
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

void TemplateSet::Add(Template t) {
    std::string name = t.name;
    templates_.insert_or_assign(std::move(name), std::move(t));
}

namespace {

constexpr int kMaxTemplateDepth = 16;

std::string Describe(const DataObject& object) {
    return object.name.empty() ? object.templateName : object.templateName + " '" + object.name + "'";
}

bool IsInteger(MemberType type) { return type != MemberType::Struct && type != MemberType::Float && type != MemberType::Double && type != MemberType::String; }

class Walker {
public:
    Walker(const DataObject& object, const TemplateSet& templates, LayoutVisitor* visitor)
        : object_(object), templates_(templates), visitor_(visitor) {}

    Status Walk(const Template& layout) {
        if (!Struct(layout, 0)) return Error{Describe(object_) + ": " + error_};
        if (pos_ != object_.values.size())
            return Error{Describe(object_) + ": " + std::to_string(object_.values.size() - pos_) +
                         " value(s) more than template " + layout.name + " has"};
        return {};
    }

    // Top-level member offsets, filled while walking.
    std::vector<std::pair<std::string_view, size_t>> offsets;

private:
    bool Fail(std::string message) {
        if (error_.empty()) error_ = std::move(message);
        return false;
    }

    bool Struct(const Template& t, int depth) {
        if (depth > kMaxTemplateDepth) return Fail("template " + t.name + " nests too deeply");
        // Integer members seen so far, which later array sizes may name; reused per depth.
        if (scopes_.size() <= size_t(depth)) scopes_.resize(size_t(depth) + 1);
        scopes_[size_t(depth)].clear();
        for (const TemplateMember& m : t.members) {
            if (depth == 0) offsets.emplace_back(m.name, pos_);
            if (m.dims.empty()) {
                const size_t at = pos_;
                if (!Element(m, depth)) return false;
                if (IsInteger(m.type)) scopes_[size_t(depth)].emplace_back(m.name, object_.values[at].number);
            } else {
                uint64_t count = 1;
                for (const Dimension& d : m.dims) {
                    uint64_t n = d.fixed;
                    if (!d.member.empty()) {
                        auto& scope = scopes_[size_t(depth)];
                        auto it = std::find_if(scope.begin(), scope.end(), [&](auto& s) { return s.first == d.member; });
                        if (it == scope.end())
                            return Fail("member '" + m.name + "': array size '" + d.member + "' is not an earlier integer member");
                        if (it->second < 0) return Fail("member '" + m.name + "': negative array size");
                        n = uint64_t(it->second);
                    }
                    count *= n;
                    if (count > object_.values.size() - pos_ && count > 0 && !EmptyStruct(m))
                        return Fail("member '" + m.name + "': " + std::to_string(count) + " elements, but only " +
                                    std::to_string(object_.values.size() - pos_) + " values left");
                }
                for (uint64_t i = 0; i < count; ++i) {
                    const size_t before = pos_;
                    if (!Element(m, depth)) return false;
                    if (pos_ == before) break;  // elements without values
                    if (i + 1 < count && visitor_) visitor_->OnElementEnd();
                }
            }
            if (visitor_) visitor_->OnMemberEnd();
        }
        return true;
    }

    bool EmptyStruct(const TemplateMember& m) const {
        if (m.type != MemberType::Struct) return false;
        const Template* t = templates_.Find(m.typeName);
        return t && t->members.empty();
    }

    bool Element(const TemplateMember& m, int depth) {
        if (m.type == MemberType::Struct) {
            const Template* sub = templates_.Find(m.typeName);
            if (!sub) return Fail("member '" + m.name + "': unknown template " + m.typeName);
            return Struct(*sub, depth + 1);
        }
        if (pos_ >= object_.values.size()) return Fail("member '" + m.name + "': too few values");
        const Value& v = object_.values[pos_];
        const bool ok = m.type == MemberType::String ? v.kind == Value::Kind::String
                        : IsInteger(m.type)          ? v.kind == Value::Kind::Integer
                                                     : v.kind != Value::Kind::String;
        if (!ok) {
            const char* wanted = m.type == MemberType::String ? "a string" : IsInteger(m.type) ? "an integer" : "a number";
            return Fail("member '" + m.name + "': value " + std::to_string(pos_ + 1) + " is not " + wanted);
        }
        if (visitor_) visitor_->OnValue(pos_);
        ++pos_;
        return true;
    }

    const DataObject& object_;
    const TemplateSet& templates_;
    LayoutVisitor* visitor_;
    std::vector<std::vector<std::pair<std::string_view, double>>> scopes_;
    size_t pos_ = 0;
    std::string error_;
};

void CollectNames(const std::vector<DataObject>& objects, std::unordered_map<std::string_view, const DataObject*>& names,
                  std::vector<std::pair<Guid, const DataObject*>>& guids) {
    for (const DataObject& o : objects) {
        if (o.isReference) continue;
        if (!o.name.empty()) names.emplace(o.name, &o);
        if (o.guid) guids.emplace_back(*o.guid, &o);
        CollectNames(o.children, names, guids);
    }
}

void Resolve(std::vector<DataObject>& objects, const std::unordered_map<std::string_view, const DataObject*>& names,
             const std::vector<std::pair<Guid, const DataObject*>>& guids) {
    for (DataObject& o : objects) {
        if (o.isReference) {
            o.target = nullptr;
            if (!o.name.empty()) {
                if (auto it = names.find(o.name); it != names.end()) o.target = it->second;
            } else if (o.guid) {
                for (const auto& [g, target] : guids)
                    if (g == *o.guid) {
                        o.target = target;
                        break;
                    }
            }
        } else {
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
    if (!t || object.isReference) return {};
    return Walker(object, templates, nullptr).Walk(*t);
}

std::optional<size_t> MemberOffset(const DataObject& object, const TemplateSet& templates, std::string_view member) {
    const Template* t = templates.Find(object.templateName);
    if (!t) return std::nullopt;
    Walker walker(object, templates, nullptr);
    if (!walker.Walk(*t)) return std::nullopt;
    for (const auto& [name, offset] : walker.offsets)
        if (name == member) return offset;
    return std::nullopt;
}

void Document::ResolveReferences() {
    std::unordered_map<std::string_view, const DataObject*> names;
    std::vector<std::pair<Guid, const DataObject*>> guids;
    CollectNames(objects, names, guids);
    Resolve(objects, names, guids);
}

Result<Document> ParseDocument(std::span<const uint8_t> bytes, const std::string& source) {
    return detail::Parse(bytes, source, TemplateSet::Standard());
}

Result<Document> ReadDocument(const std::filesystem::path& path) {
    auto bytes = platform::ReadWholeFile(path);
    if (!bytes) return bytes.error();
    return ParseDocument(*bytes, path.string());
}

}  // namespace orv::xfile
