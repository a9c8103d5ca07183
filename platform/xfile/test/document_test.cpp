// platform/xfile/test/document_test.cpp
#include <cstring>
#include <string>

#include <gtest/gtest.h>

#include "platform/little_endian.h"
#include "platform/xfile/document.h"

namespace {

using namespace orv::xfile;
using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// Builds binary .X data token by token.
struct Binary {
    // Holds the 16-byte header followed by everything appended so far; tests pass it to
    // ParseDocument once the chain of calls is done.
    Bytes bytes;
    // Copies exactly 16 bytes from header, so any header passed in must be at least that long;
    // "xof 0303bin 0032" and "xof 0303bin 0064" are both exactly 16 characters.
    explicit Binary(const char* header = "xof 0303bin 0032") : bytes(header, header + 16) {}
    // Writes the token code low byte first, then high byte, and returns *this so that calls can be
    // chained.
    Binary& Token(uint16_t code) {
        bytes.push_back(uint8_t(code));
        bytes.push_back(uint8_t(code >> 8));
        return *this;
    }
    // Appends v as four bytes in the byte order StoreU32 uses, which is the same order the reader
    // expects for counts and 32-bit values.
    Binary& U32(uint32_t v) {
        uint8_t b[4];
        orv::platform::StoreU32(b, v);
        bytes.insert(bytes.end(), b, b + 4);
        return *this;
    }
    // A name token is code 1, a 32-bit length, then the raw characters with no terminator; String
    // writes the same layout under code 2.
    Binary& Name(const std::string& s) { Token(1).U32(uint32_t(s.size())); bytes.insert(bytes.end(), s.begin(), s.end()); return *this; }
    Binary& String(const std::string& s) { Token(2).U32(uint32_t(s.size())); bytes.insert(bytes.end(), s.begin(), s.end()); return *this; }
    // An integer list is code 6, a 32-bit count, then one 32-bit word per value; for example,
    // Ints({1, 3, 0, 1, 2}) appends 2 + 4 + 5 * 4 = 26 bytes.
    Binary& Ints(std::initializer_list<uint32_t> values) {
        Token(6).U32(uint32_t(values.size()));
        for (uint32_t v : values) U32(v);
        return *this;
    }
    // A float list is code 7, a count, then each float's bit pattern as 32 bits; this matches only
    // a header whose float size is 0032.
    Binary& Floats(std::initializer_list<float> values) {
        Token(7).U32(uint32_t(values.size()));
        for (float f : values) U32(std::bit_cast<uint32_t>(f));
        return *this;
    }
    // Uses the same code 7 as Floats, with 8 bytes per element, so the width is not written
    // anywhere; the reader takes it from the header's float size, which is why b64 below uses
    // "0064".
    Binary& Doubles(std::initializer_list<double> values) {
        Token(7).U32(uint32_t(values.size()));
        for (double d : values) {
            uint8_t b[8];
            std::memcpy(b, &d, 8);
            bytes.insert(bytes.end(), b, b + 8);
        }
        return *this;
    }
};

// Binary token codes for "{", "}" and ";", used to close objects and terminate strings in the
// hand-built data.
constexpr uint16_t kOBrace = 10, kCBrace = 11, kSemicolon = 20;

TEST(Document, TextWithDeclaredTemplatesCommentsAndReferences) {
    const std::string text = R"(xof 0302txt 0064
# a comment
template Pair { <11111111-2222-3333-4444-555555555555>
  DWORD count; // the number of items
  array FLOAT items[count][2];
  STRING label;
  [...]
}
Material Gold { 1.0;0.8;0.0;1.0;; 12.5; 1;1;1;; 0;0;0;; TextureFilename { "gold.png"; } }
Pair First <AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE> {
  2; 1.5, -2e1, 3, .25; "two pairs";
  Unknown Thing { 7; "kept"; { Gold } }
  { Gold }
  { Missing }
  { <AAAAAAAA-BBBB-CCCC-DDDD-EEEEEEEEEEEE> }
}
)";
    // The header "0302txt 0064" gives text format, minor version 2 and 64-bit floats, which the
    // three checks below confirm.
    auto doc = ParseDocument(Text(text), "pair.x");
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->format, Document::Format::Text);
    EXPECT_EQ(doc->floatBits, 64u);
    EXPECT_EQ(doc->minorVersion, 2);
    const Template* pair = doc->templates.Find("Pair");
    ASSERT_TRUE(pair);
    EXPECT_EQ(pair->guid.ToString(), "11111111-2222-3333-4444-555555555555");
    ASSERT_EQ(pair->members.size(), 3u);
    // "[count][2]" gives two dimensions: the first names the member that holds its size, the
    // second is the fixed number 2.
    EXPECT_EQ(pair->members[1].dims.size(), 2u);
    EXPECT_EQ(pair->members[1].dims[0].member, "count");
    EXPECT_EQ(pair->members[1].dims[1].fixed, 2u);
    // The "[...]" line in the template makes its children open, so any child template is accepted.
    EXPECT_EQ(pair->children, Template::Children::Open);
    EXPECT_TRUE(doc->templates.Find("Mesh"));  // the standard ones stay available

    // The template declaration is not a data object, so only Gold (index 0) and First (index 1)
    // are at the top level.
    ASSERT_EQ(doc->objects.size(), 2u);
    const DataObject& first = doc->objects[1];
    EXPECT_EQ(first.templateName, "Pair");
    EXPECT_EQ(first.name, "First");
    ASSERT_TRUE(first.guid);
    EXPECT_EQ(first.guid->data1, 0xAAAAAAAAu);
    // Six values: the count 2, four floats for the 2 x 2 items, then the label string.
    ASSERT_EQ(first.values.size(), 6u);
    EXPECT_EQ(first.values[0].kind, Value::Kind::Integer);
    // The text "-2e1" is read as -20; ".25" on the next check shows that a leading dot is
    // accepted.
    EXPECT_DOUBLE_EQ(first.values[2].number, -20.0);
    EXPECT_DOUBLE_EQ(first.values[4].number, 0.25);
    EXPECT_EQ(first.String(first.values[5]), "two pairs");
    // The label follows count at offset 0 and items at offsets 1 to 4 (count 2 times width 2), so
    // its offset is 5.
    EXPECT_EQ(MemberOffset(first, doc->templates, "label"), 5u);

    // The children are the unknown-template object, then the references by name, by a missing name
    // and by GUID, in file order.
    ASSERT_EQ(first.children.size(), 4u);
    const DataObject& unknown = first.children[0];
    EXPECT_EQ(unknown.templateName, "Unknown");
    // An object of an undeclared template is still kept with its raw values 7 and "kept" and its
    // nested reference.
    EXPECT_EQ(unknown.values.size(), 2u);
    ASSERT_EQ(unknown.children.size(), 1u);
    EXPECT_EQ(unknown.children[0].Resolve(), &doc->objects[0]);
    EXPECT_TRUE(first.children[1].isReference);
    EXPECT_EQ(first.children[1].target, &doc->objects[0]);
    EXPECT_EQ(first.children[2].Resolve(), nullptr);  // dangling: kept, unresolved
    // The GUID belongs to First itself, so a reference inside an object can resolve to the object
    // that encloses it.
    EXPECT_EQ(first.children[3].Resolve(), &first);    // by GUID alone

    // Moving the document keeps the references pointing into it.
    Document moved = std::move(*doc);
    // Checked after the move because reference targets are raw pointers into the document's
    // objects.
    EXPECT_EQ(moved.objects[1].children[1].target, &moved.objects[0]);
}

TEST(Document, NumbersInTextFiles) {
    const std::string text =
        "xof 0303txt 0032\nFloatKeys { 7; 0.1, -1.5e-3, 1.#QNAN0, -1.#IND00, 123456789012345678, 3.40282347e+38, 1e-50; }\n";
    auto doc = ParseDocument(Text(text), "n.x");
    ASSERT_TRUE(doc) << doc.error().message;
    const auto& v = doc->objects[0].values;
    // The first value is the count 7, so seven numbers give eight values.
    ASSERT_EQ(v.size(), 8u);
    EXPECT_EQ(v[1].number, 0.1);
    EXPECT_EQ(v[2].number, -1.5e-3);
    // The special spellings 1.#QNAN0 and -1.#IND00 are accepted and both read as 0.0.
    EXPECT_EQ(v[3].number, 0.0);
    EXPECT_EQ(v[4].number, 0.0);
    // A whole number too large for 32 bits is still read as a number, without overflow.
    EXPECT_EQ(v[5].number, 123456789012345678.0);
    // Compared after narrowing to float, because the text is the largest float value written with
    // limited digits.
    EXPECT_EQ(float(v[6].number), 3.40282347e+38f);
    // The value 1e-50 is below the float range, so this shows that numbers keep double precision.
    EXPECT_EQ(v[7].number, 1e-50);
}

TEST(Document, LongArraysInTextKeepEveryValue) {
    // Long enough for the parser to reserve room ahead, with an object after it.
    constexpr int kCount = 200000;
    std::string text = "xof 0303txt 0032\nFloatKeys { " + std::to_string(kCount) + ";";
    // Writes values like " 0.5,1.5,...,999.5,0.5" separated by commas, with a space before the
    // first value, cycling every 1000 values.
    for (int i = 0; i < kCount; ++i) text += (i ? "," : " ") + std::to_string(i % 1000) + ".5";
    text += "; }\nFloatKeys { 1; 7.0; }\n";
    auto doc = ParseDocument(Text(text), "long.x");
    ASSERT_TRUE(doc) << doc.error().message;
    ASSERT_EQ(doc->objects.size(), 2u);
    // The leading count adds one value: kCount + 1 in all.
    ASSERT_EQ(doc->objects[0].values.size(), size_t(kCount) + 1);
    // The last element is i = 199999, and 199999 % 1000 = 999, so its value is 999.5.
    EXPECT_EQ(doc->objects[0].values[kCount].number, 999.5);
    // The second object parses correctly, so the long list ended at its own ";" and did not
    // consume what follows it.
    EXPECT_EQ(doc->objects[1].values[1].number, 7.0);
}

TEST(Document, BinaryTokensIn32And64BitFloats) {
    Binary b32;
    // Mesh Tri stores a vertex count of 3, nine coordinates and the face list 1, 3, 0, 1, 2; its
    // MeshMaterialList child holds a reference to Mat.
    b32.Name("Mesh").Name("Tri").Token(kOBrace).Ints({3}).Floats({0, 0, 0, 1, 0, 0, 0, 1, 0}).Ints({1, 3, 0, 1, 2})
        .Name("MeshMaterialList").Token(kOBrace).Ints({1, 1, 0}).Token(kOBrace).Name("Mat").Token(kCBrace).Token(kCBrace)
        .Token(kCBrace);
    b32.Name("TextureFilename").Name("T1").Token(kOBrace).String("a.bmp").Token(kSemicolon).Token(kCBrace);
    // The terminator after a string may also be written as 32 bits.
    b32.Name("TextureFilename").Name("T2").Token(kOBrace).String("b.bmp").Token(kSemicolon).Token(0).Token(kCBrace);
    auto doc = ParseDocument(b32.bytes, "tri.x");
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->format, Document::Format::Binary);
    // The three top-level objects are Tri, T1 and T2; the MeshMaterialList is nested inside Tri.
    ASSERT_EQ(doc->objects.size(), 3u);
    // Value 0 is the vertex count, 1 to 9 are the coordinates and 10 to 14 are the face list.
    EXPECT_EQ(doc->objects[0].values.size(), 1u + 9 + 5);
    // Value 4 is the x coordinate of the second vertex, which was written as 1.
    EXPECT_EQ(doc->objects[0].values[4].number, 1.0);
    // Tri's first child is MeshMaterialList, and the first child of that list is the reference
    // named Mat.
    EXPECT_EQ(doc->objects[0].children[0].children[0].name, "Mat");
    EXPECT_EQ(doc->objects[1].String(doc->objects[1].values[0]), "a.bmp");
    EXPECT_EQ(doc->objects[2].String(doc->objects[2].values[0]), "b.bmp");

    // The same builder with a 64-bit header, so token 7 lists are read as 8-byte doubles.
    Binary b64("xof 0303bin 0064");
    b64.Name("Vector").Token(kOBrace).Doubles({0.5, -2.25, 1e-3}).Token(kCBrace);
    doc = ParseDocument(b64.bytes, "v.x");
    ASSERT_TRUE(doc) << doc.error().message;
    EXPECT_EQ(doc->objects[0].values[2].number, 1e-3);
}

TEST(Document, BadFilesGiveErrorsNamingTheFileAndThePlace) {
    struct Case { const char* what; Bytes bytes; const char* message; };
    Binary pastEnd;
    // The header is 16 bytes, Name("Vector") adds 2 + 4 + 6 = 12 and the brace adds 2, so the
    // float list token sits at offset 30; it claims 1000000 values but only one word follows.
    pastEnd.Name("Vector").Token(kOBrace).Token(7).U32(1000000).U32(0);
    Binary unknownToken;
    unknownToken.Name("Vector").Token(kOBrace).Token(99);
    Binary longName;
    // A name that claims 5000 bytes with no bytes after it.
    longName.Token(1).U32(5000);
    Binary hugeNameCount;
    // A string that claims 0xffffffff bytes; this must be rejected as too long rather than
    // overflow the offset arithmetic.
    hugeNameCount.Token(2).U32(0xffffffffu);
    std::string deep = "xof 0303txt 0032\n";
    // Opens 80 nested frames and never closes them, which is more than the limit of 64.
    for (int i = 0; i < 80; ++i) deep += "Frame {";
    // In the compressed cases the payload follows the 16-byte header: a single byte is shorter
    // than the 32-bit total size; "\x10\0\0\0" gives a total of 16, then chunk sizes 4 and 4
    // followed by "XXXX" where "CK" belongs; the last case claims 0x40 compressed bytes but only
    // the signature follows.
    const Case cases[] = {
        {"no header", Text("Mesh { }"), "no 'xof ' header"},
        {"unknown format", Text("xof 0303abc 0032"), "unknown format"},
        {"bad float size", Text("xof 0303txt 0016"), "float size"},
        {"missing brace", Text("xof 0303txt 0032\nFrame A {\n Frame B {\n}\n"), "line 5"},
        {"unterminated string", Text("xof 0303txt 0032\nTextureFilename {\n \"abc;\n}\n"), "unterminated string"},
        {"too few values", Text("xof 0303txt 0032\nVector v {\n 1; 2;\n}\n"), "member 'z': too few values"},
        {"too many values", Text("xof 0303txt 0032\nVector v { 1; 2; 3; 4; }\n"), "1 value(s) more than template Vector"},
        {"count past the values", Text("xof 0303txt 0032\nMesh m { 100; 1;2;3;; 0;; }\n"), "100 elements, but only"},
        {"string for a number", Text("xof 0303txt 0032\nVector v { 1; \"2\"; 3; }\n"), "member 'y': value 2 is not a number"},
        {"malformed reference", Text("xof 0303txt 0032\nFrame f { { } }\n"), "malformed reference"},
        {"bad GUID", Text("xof 0303txt 0032\nFrame f <123> { }\n"), "malformed GUID"},
        {"nesting too deep", Text(deep), "nest deeper than 64"},
        {"list past the end", pastEnd.bytes, "offset 30: list of 1000000 values runs past the end"},
        {"unknown binary token", unknownToken.bytes, "unknown token 99"},
        {"name too long", longName.bytes, "too long"},
        {"string count beyond the data", hugeNameCount.bytes, "too long"},
        {"compressed, no chunks", Text("xof 0303tzip0032\x01"), "compressed data too short"},
        {"compressed, no signature", Text(std::string("xof 0303tzip0032") + std::string("\x10\0\0\0\x04\0\x04\0XXXX", 12)), "lacks its CK signature"},
        {"compressed, chunk past end", Text(std::string("xof 0303bzip0032") + std::string("\x10\0\0\0\x04\0\x40\0CK", 10)), "runs past the end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto doc = ParseDocument(c.bytes, "bad.x");
        ASSERT_FALSE(doc);
        // rfind with position 0 only matches at the start, so this checks that the message begins
        // with the file name.
        EXPECT_EQ(doc.error().message.rfind("bad.x: ", 0), 0u) << doc.error().message;
        EXPECT_NE(doc.error().message.find(c.message), std::string::npos) << doc.error().message;
    }
}

}  // namespace
