// platform/xfile/document.h
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/result.h"
#include "platform/xfile/value_list.h"

namespace orv::xfile {

// A 128-bit identifier as .X files write it: <XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX>.
struct Guid {
    uint32_t data1 = 0;
    uint16_t data2 = 0;
    uint16_t data3 = 0;
    uint8_t data4[8] = {};
    bool operator==(const Guid&) const = default;
    // The text form without angle brackets, upper-case hex digits.
    std::string ToString() const;
    // Parses the text form (without angle brackets); nullopt when malformed.
    static std::optional<Guid> Parse(std::string_view text);
};

// The primitive member types of a template; `Struct` names another template.
enum class MemberType : uint8_t { Struct, Word, DWord, Float, Double, Char, UChar, SWord, SDWord, String };

// An array dimension: a fixed count, or the value of an earlier member of the same template.
struct Dimension {
    uint32_t fixed = 0;
    std::string member;        // empty for a fixed count
    int32_t memberIndex = -1;  // position of `member` in the template, set when it is declared
};

struct TemplateMember {
    MemberType type = MemberType::DWord;
    std::string typeName;  // the template of a Struct member
    std::string name;
    std::vector<Dimension> dims;  // empty for a single value
};

// A template declaration: the layout of a data object's values and which children it may have.
struct Template {
    enum class Children : uint8_t { Closed, Open, Restricted };
    std::string name;
    Guid guid;
    std::vector<TemplateMember> members;
    Children children = Children::Closed;
    std::vector<std::string> restrictions;  // template names, for Restricted
};

// The templates a file may use: the standard ones and those the file declares. A declaration with
// the name of a known template replaces it for the rest of the file (conversion still checks every
// count against the values it reads, so a replaced standard layout cannot mislead it).
class TemplateSet {
public:
    // The standard templates of meshes, frames, materials, skins and animations.
    static const TemplateSet& Standard();

    const Template* Find(std::string_view name) const;
    void Add(Template t);
    size_t size() const { return templates_.size(); }

private:
    std::map<std::string, Template, std::less<>> templates_;
};

// A data object: an instance of a template, with its values in member order (arrays expanded,
// nested structures flattened) and its children, which are data objects or references to named
// data objects ({Name}).
struct DataObject {
    std::string templateName;
    std::string name;  // may be empty
    std::optional<Guid> guid;
    ValueList values;
    std::vector<std::string> strings;
    std::vector<DataObject> children;

    // Set on a reference child: `name` (and `guid`, if given) name the target, which is resolved
    // after parsing and may be null when no object of that name exists.
    bool isReference = false;
    const DataObject* target = nullptr;

    // The object itself, or the target of a reference (null for a dangling one).
    const DataObject* Resolve() const { return isReference ? target : this; }
    std::string_view String(const Value& v) const {
        return v.kind == Value::Kind::String && v.text < strings.size() ? std::string_view(strings[v.text]) : "";
    }
};

// Limits a reader enforces on every file.
struct Limits {
    static constexpr size_t kMaxNameLength = 1024;
    static constexpr size_t kMaxStringLength = 65536;
    static constexpr int kMaxDepth = 64;
    static constexpr size_t kMaxDecompressedSize = size_t(128) << 20;
};

// A parsed .X file: header, templates and the top-level data objects in file order. Moves keep
// the references valid; copying is not allowed.
class Document {
public:
    Document() = default;
    Document(Document&&) = default;
    Document& operator=(Document&&) = default;
    Document(const Document&) = delete;
    Document& operator=(const Document&) = delete;

    enum class Format : uint8_t { Text, Binary };
    Format format = Format::Text;
    bool compressed = false;
    uint32_t floatBits = 32;
    uint16_t majorVersion = 3;
    uint16_t minorVersion = 3;

    TemplateSet templates;  // standard ones plus those declared in the file
    std::vector<DataObject> objects;

    // Resolves every reference child of every object by name (the first object of that name in
    // file order, at any depth), or by GUID when the reference gives only a GUID.
    void ResolveReferences();
};

// Parses a whole .X file held in memory (text, binary or compressed). `source` names the file in
// error messages. A bad file gives an error naming the source, the line (text) or byte offset
// (binary) and the problem.
Result<Document> ParseDocument(std::span<const uint8_t> bytes, const std::string& source);

// Reads and parses a file.
Result<Document> ReadDocument(const std::filesystem::path& path);

// Checks the values of `object` against the layout of its template; Status::Ok for objects of
// unknown templates. Errors name the object and the member.
Status CheckLayout(const DataObject& object, const TemplateSet& templates);

// The index of the first value of member `member` (a top-level member of the object's template),
// or nullopt when the template or member is unknown or the values do not fit the layout.
std::optional<size_t> MemberOffset(const DataObject& object, const TemplateSet& templates, std::string_view member);

// Receives a data object's values in template order with the structure text files show: a
// separator after each array element but the last, and the end of every member.
class LayoutVisitor {
public:
    virtual ~LayoutVisitor() = default;
    virtual void OnValue(size_t index) = 0;
    virtual void OnElementEnd() = 0;  // between array elements
    virtual void OnMemberEnd() = 0;
};

// Walks the object's values along its template, calling the visitor; an error when they do not
// fit (the visitor may have seen part of them).
Status WalkLayout(const DataObject& object, const Template& layout, const TemplateSet& templates,
                  LayoutVisitor& visitor);

}  // namespace orv::xfile
