// tools/mkmedia/x_writer.cpp
#include "tools/mkmedia/x_writer.h"

#include <charconv>
#include <cstring>

#include <zlib.h>

#include "platform/little_endian.h"

namespace orv::mkmedia {
namespace {

using xfile::DataObject;
using xfile::Value;

// Integers are printed through an int64_t conversion, which drops any fraction. Floats use the
// shortest round-tripping float form, and ".0" is appended when the text has no '.', exponent or
// 'n' (inf/nan), so 3.0f prints "3.0" and is read back as a float.
void AppendNumber(std::string& out, const Value& v) {
    char buffer[64];
    if (v.kind == Value::Kind::Integer) {
        const auto r = std::to_chars(buffer, buffer + sizeof buffer, int64_t(v.number));
        out.append(buffer, r.ptr);
        return;
    }
    const auto r = std::to_chars(buffer, buffer + sizeof buffer, float(v.number));
    const std::string_view text(buffer, size_t(r.ptr - buffer));
    out += text;
    if (text.find_first_of(".eEn") == std::string_view::npos) out += ".0";
}

// WalkLayout calls this visitor as it steps through the template layout. It writes each value, ';'
// after each member, and ',' after each array element.
class TextVisitor : public xfile::LayoutVisitor {
public:
    TextVisitor(const DataObject& object, std::string& out, const std::string& indent)
        : object_(object), out_(out), indent_(indent), kinds_(object.values) {}
    // The indent is written lazily on the first value of a line, so a line break chosen in
    // OnElementEnd takes effect at the next value.
    void OnValue(size_t index) override {
        if (lineStart_) {
            out_ += indent_;
            lineStart_ = false;
        }
        // The kind cursor advances as values are visited, so visits must come in index order.
        const Value::Kind kind = kinds_.At(index);
        if (kind == Value::Kind::String) {
            out_ += '"';
            out_ += object_.String(object_.values[index]);
            out_ += '"';
        } else {
            AppendNumber(out_, {object_.values.Numbers()[index], 0, kind});
        }
    }
    // When the element just ended was itself a member ending in ';', such as a vector
    // "1.0;2.0;3.0;", each element gets its own line. Plain scalar elements stay on one line.
    void OnElementEnd() override {
        out_ += ',';
        if (out_.size() > 1 && out_[out_.size() - 2] == ';') {
            out_ += '\n';
            lineStart_ = true;
        }
    }
    void OnMemberEnd() override { out_ += ';'; }
    // The last line is ended only if something was written on it.
    void EndLine() {
        if (!lineStart_) out_ += '\n';
        lineStart_ = true;
    }

private:
    const DataObject& object_;
    std::string& out_;
    const std::string& indent_;
    xfile::ValueList::KindCursor kinds_;  // the walk visits values in order
    bool lineStart_ = true;
};

// A reference prints as "{ name }". Any other object prints a header line with template, optional
// name and optional GUID, then its values, then its children one space deeper, then the closing
// brace.
void WriteTextObject(const DataObject& object, const xfile::TemplateSet& templates, std::string& out,
                     const std::string& indent) {
    out += indent;
    if (object.isReference) {
        out += "{ " + object.name + " }\n";
        return;
    }
    out += object.templateName;
    if (!object.name.empty()) out += " " + object.name;
    if (object.guid) out += " <" + object.guid->ToString() + ">";
    out += " {\n";
    const std::string inner = indent + " ";
    if (!object.values.empty()) {
        TextVisitor visitor(object, out, inner);
        const xfile::Template* layout = templates.Find(object.templateName);
        // When the template is not found or the walk returns false, the branch below writes the
        // values instead.
        if (layout && xfile::WalkLayout(object, *layout, templates, visitor)) {
            visitor.EndLine();
        } else {
            // Unknown layout: each value as a member of its own.
            out += inner;
            // In this branch, all values go on one line, each followed by ';'.
            for (size_t i = 0; i < object.values.size(); ++i) {
                visitor.OnValue(i);
                visitor.OnMemberEnd();
            }
            out += '\n';
        }
    }
    for (const DataObject& child : object.children) WriteTextObject(child, templates, out, inner);
    out += indent + "}\n";
}

// Builds the binary token stream. Every multi-byte field except the 64-bit floats is stored
// little-endian.
class BinaryOut {
public:
    std::vector<uint8_t> bytes;

    void Token(uint16_t code) { bytes.insert(bytes.end(), {uint8_t(code), uint8_t(code >> 8)}); }
    void U32(uint32_t v) {
        uint8_t b[4];
        platform::StoreU32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
    }
    // Name (1) and string (2) tokens carry a 32-bit length and then the raw bytes, with no
    // terminator.
    void Text(uint16_t code, std::string_view s) {
        Token(code);
        U32(uint32_t(s.size()));
        bytes.insert(bytes.end(), s.begin(), s.end());
    }
    // The GUID token (5) is followed by 16 bytes: data1 as u32, data2 and data3 as u16
    // little-endian, then the 8 bytes of data4.
    void Guid(const xfile::Guid& g) {
        Token(5);
        U32(g.data1);
        bytes.insert(bytes.end(), {uint8_t(g.data2), uint8_t(g.data2 >> 8), uint8_t(g.data3), uint8_t(g.data3 >> 8)});
        bytes.insert(bytes.end(), g.data4, g.data4 + 8);
    }
};

// A reference is written as token 10, the name, then token 11. Any other object is written as its
// template name, optional name, optional GUID, token 10, its values, its children, then token 11.
void WriteBinaryObject(const DataObject& object, uint32_t floatBits, BinaryOut& out) {
    if (object.isReference) {
        out.Token(10);
        out.Text(1, object.name);
        out.Token(11);
        return;
    }
    out.Text(1, object.templateName);
    if (!object.name.empty()) out.Text(1, object.name);
    if (object.guid) out.Guid(*object.guid);
    out.Token(10);
    // One list token per run of numbers of one kind; each string on its own.
    const double* numbers = object.values.Numbers();
    // The index i runs over all values across runs. Each run's end is an absolute index, so
    // run.end - i is the run's length; runs ending at 3 (integers) and 5 (floats) give an integer
    // list of 3 and a float list of 2.
    size_t i = 0;
    for (const xfile::ValueList::Run& run : object.values.Runs()) {
        if (run.kind == Value::Kind::String) {
            for (; i < run.end; ++i) {
                out.Text(2, object.String(object.values[i]));
                // Each string is followed by token 20.
                out.Token(20);
            }
            continue;
        }
        out.Token(run.kind == Value::Kind::Integer ? 6 : 7);
        out.U32(uint32_t(run.end - i));
        for (; i < run.end; ++i) {
            if (run.kind == Value::Kind::Integer) {
                // Integers are written as 32 bits by truncating an int64_t, so negative values
                // come out in two's complement.
                out.U32(uint32_t(int64_t(numbers[i])));
            } else if (floatBits == 64) {
                uint8_t b[8];
                // Unlike the 32-bit path, this copies the double in host byte order.
                std::memcpy(b, &numbers[i], 8);
                out.bytes.insert(out.bytes.end(), b, b + 8);
            } else {
                uint8_t b[4];
                platform::StoreF32(b, float(numbers[i]));
                out.bytes.insert(out.bytes.end(), b, b + 4);
            }
        }
    }
    for (const DataObject& child : object.children) WriteBinaryObject(child, floatBits, out);
    out.Token(11);
}

}  // namespace

std::string WriteText(const xfile::Document& document) {
    // Each top-level object is preceded by a blank line.
    std::string out = "xof 0303txt 0032\n";
    for (const DataObject& object : document.objects) {
        out += '\n';
        WriteTextObject(object, document.templates, out, "");
    }
    return out;
}

std::vector<uint8_t> WriteBinary(const xfile::Document& document, uint32_t floatBits) {
    BinaryOut out;
    // The last four characters of the 16-byte header give the float size.
    const std::string header = floatBits == 64 ? "xof 0303bin 0064" : "xof 0303bin 0032";
    out.bytes.assign(header.begin(), header.end());
    for (const DataObject& object : document.objects) WriteBinaryObject(object, floatBits, out);
    return std::move(out.bytes);
}

std::vector<uint8_t> CompressXFile(std::span<const uint8_t> file) {
    // The input must start with a 16-byte header beginning "xof " and have "txt " or "bin " at
    // offset 8. Already compressed "tzip" or "bzip" files are refused.
    if (file.size() < 16 || std::memcmp(file.data(), "xof ", 4) != 0) return {};
    const bool text = std::memcmp(&file[8], "txt ", 4) == 0;
    if (!text && std::memcmp(&file[8], "bin ", 4) != 0) return {};
    std::vector<uint8_t> out(file.begin(), file.begin() + 16);
    std::memcpy(&out[8], text ? "tzip" : "bzip", 4);
    uint8_t total[4];
    // The total counts the whole uncompressed file, header included: 16 plus the body size.
    platform::StoreU32(total, uint32_t(file.size()));
    out.insert(out.end(), total, total + 4);

    constexpr size_t kChunk = 32768;
    z_stream z{};
    // Negative window bits select raw deflate, with no zlib header or trailer.
    if (deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    // The buffer is sized for the worst case of a full chunk, so a single Z_FINISH call always
    // finishes.
    std::vector<uint8_t> packed(deflateBound(&z, kChunk) + 16);
    const std::span<const uint8_t> body = file.subspan(16);
    // Each chunk is compressed on its own after a reset. Because at is a multiple of kChunk, the
    // dictionary is the whole previous chunk; a 70000-byte body gives chunks of 32768, 32768 and
    // 4464 bytes.
    for (size_t at = 0; at < body.size(); at += kChunk) {
        const size_t size = std::min(kChunk, body.size() - at);
        deflateReset(&z);
        if (at > 0) deflateSetDictionary(&z, &body[at - kChunk], uInt(kChunk));
        z.next_in = const_cast<uint8_t*>(&body[at]);
        z.avail_in = uInt(size);
        z.next_out = packed.data();
        z.avail_out = uInt(packed.size());
        if (deflate(&z, Z_FINISH) != Z_STREAM_END) {
            deflateEnd(&z);
            return {};
        }
        // The packed size counts the two "CK" bytes as well as the deflate output. Both sizes are
        // stored as u16, so a chunk size of 32768 fits.
        const size_t packedSize = packed.size() - z.avail_out + 2;
        out.insert(out.end(), {uint8_t(size), uint8_t(size >> 8), uint8_t(packedSize), uint8_t(packedSize >> 8), 'C', 'K'});
        // Only the deflate bytes are copied, since "CK" was already written before them.
        out.insert(out.end(), packed.begin(), packed.begin() + std::ptrdiff_t(packedSize - 2));
    }
    deflateEnd(&z);
    return out;
}

}  // namespace orv::mkmedia
