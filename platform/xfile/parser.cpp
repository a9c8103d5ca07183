// platform/xfile/parser.cpp
// Text and binary .X parsing: a lexer per form produces the same tokens, one parser builds the
// data-object tree from them.
#include "platform/xfile/parser.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>

#include <zlib.h>

#include "platform/little_endian.h"

namespace orv::xfile::detail {
namespace {

using platform::LoadU32;

// Token kinds shared by both lexers. The binary lexer alone yields IntList, FloatList, OAngle and
// Type, and only text yields Ellipsis. End marks the end of the data, and Bad marks a lexer error
// whose message the lexer keeps.
enum class Tok : uint8_t {
    End, Name, String, Integer, Float, IntList, FloatList, Guid, OBrace, CBrace, OBracket, CBracket,
    OParen, CParen, OAngle, CAngle, Dot, Ellipsis, Comma, Semicolon, Template, Array, Type, Bad
};

// text and list point into the input bytes rather than owning a copy, so a token is usable only
// while those bytes live. elementSize is 4 for integer lists and 4 or 8 for float lists.
struct Token {
    Tok kind = Tok::End;
    std::string_view text;        // Name, String
    double number = 0.0;          // Integer, Float
    const uint8_t* list = nullptr;  // IntList, FloatList
    uint32_t count = 0;
    uint32_t elementSize = 4;
    MemberType type = MemberType::DWord;  // Type
    xfile::Guid guid;
};

// Maps a text member-type keyword to its MemberType by a case-sensitive linear scan. BYTE and
// UCHAR share a type, and four spellings all give String. An unknown word yields nullopt, which
// TemplateDeclaration turns into a Struct member naming another template.
std::optional<MemberType> TypeNamed(std::string_view name) {
    struct Entry { std::string_view name; MemberType type; };
    static constexpr Entry kTypes[] = {
        {"WORD", MemberType::Word},     {"DWORD", MemberType::DWord},   {"FLOAT", MemberType::Float},
        {"DOUBLE", MemberType::Double}, {"CHAR", MemberType::Char},     {"UCHAR", MemberType::UChar},
        {"BYTE", MemberType::UChar},    {"SWORD", MemberType::SWord},   {"SDWORD", MemberType::SDWord},
        {"STRING", MemberType::String}, {"LPSTR", MemberType::String},  {"CSTRING", MemberType::String},
        {"UNICODE", MemberType::String},
    };
    for (const Entry& e : kTypes)
        if (e.name == name) return e.type;
    return std::nullopt;
}

// ---- text ---------------------------------------------------------------------------------

constexpr std::array<bool, 256> MakeDelimiters() {
    // '.', '-', '+', '#' and '/' are not delimiters, so a word such as "1.#QNAN0" or "-1.5e3"
    // stays whole for the number checks. NUL also ends a word.
    std::array<bool, 256> d{};
    for (char c : std::string_view(" \t\r\n\f\v,;{}[]<>\"()")) d[uint8_t(c)] = true;
    d[0] = true;
    return d;
}
constexpr std::array<bool, 256> kDelimiter = MakeDelimiters();

// 1e22 is the largest power of ten a double holds exactly, which bounds the exact fast path in
// ParseNumber.
constexpr double kPow10[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                             1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// Parses [b, e) as a whole number. Decimal numbers of up to 15 significant digits and small
// exponents take an exact fast path (the quotient of two exactly representable doubles is
// correctly rounded); the rest go through from_chars.
bool ParseNumber(const char* b, const char* e, double& out, bool& isFloat) {
    const char* p = b;
    const bool negative = *p == '-';
    if (*p == '-' || *p == '+') ++p;
    // mantissa keeps at most 15 significant digits, below 2^53, so double(mantissa) is exact.
    // Leading zeros leave mantissa at 0 and are not counted. Example: "-12.50" gives mantissa 1250
    // and exponent -2, so out = -(1250 / 100) = -12.5.
    uint64_t mantissa = 0;
    int digits = 0, exponent = 0;
    bool any = false, exact = true;
    for (; p < e && unsigned(*p - '0') < 10; ++p, any = true) {
        if (digits < 15) {
            mantissa = mantissa * 10 + uint64_t(*p - '0');
            if (mantissa) ++digits;
        } else {
            // Digits past the 15th are dropped without adjusting exponent, so the fast value would
            // be wrong; exact = false sends the word to from_chars instead.
            exact = false;
        }
    }
    isFloat = false;
    if (p < e && *p == '.') {
        isFloat = true;
        for (++p; p < e && unsigned(*p - '0') < 10; ++p, any = true) {
            if (digits < 15) {
                mantissa = mantissa * 10 + uint64_t(*p - '0');
                if (mantissa) ++digits;
                --exponent;
            } else {
                exact = false;
            }
        }
    }
    // A word with no digit at all, such as "-", "." or "...", is not a number; Next then checks
    // such words for dots.
    if (!any) return false;
    if (p < e && (*p == 'e' || *p == 'E')) {
        isFloat = true;
        ++p;
        const bool negativeExponent = p < e && *p == '-';
        if (p < e && (*p == '-' || *p == '+')) ++p;
        int value = 0;
        bool expDigits = false;
        // The exponent saturates at 100000, so a long digit run cannot overflow int; any such
        // exponent is outside the fast range anyway.
        for (; p < e && unsigned(*p - '0') < 10; ++p, expDigits = true) value = std::min(value * 10 + (*p - '0'), 100000);
        if (!expDigits) return false;
        exponent += negativeExponent ? -value : value;
    }
    // Anything left over, such as "#QNAN0" in "1.#QNAN0", rejects the whole word.
    if (p != e) return false;
    if (exact && exponent >= -22 && exponent <= 22) {
        const double m = double(mantissa);
        out = exponent < 0 ? m / kPow10[-exponent] : m * kPow10[exponent];
        if (negative) out = -out;
        return true;
    }
    // std::from_chars does not accept a leading '+', so it is skipped. "+-5" already failed above
    // because no digit followed the sign.
    const char* start = *b == '+' ? b + 1 : b;
    const auto [end, ec] = std::from_chars(start, e, out);
    // A value outside a double's range, e.g. "1e400", is accepted and read as 0.0 rather than
    // failing the parse.
    if (ec == std::errc::result_out_of_range) {
        out = 0.0;
        return true;
    }
    return ec == std::errc() && end == e;
}

class TextLexer {
public:
    // start is the offset just past the 16-byte header, or 0 for decompressed text. The lexer only
    // views the bytes, which must outlive it and every token it returns.
    TextLexer(std::span<const uint8_t> bytes, size_t start)
        : p_(reinterpret_cast<const char*>(bytes.data()) + start),
          e_(reinterpret_cast<const char*>(bytes.data()) + bytes.size()) {}

    // line_ counts every newline consumed, including those inside strings and the one ending a
    // comment.
    std::string Where() const { return "line " + std::to_string(line_); }
    const std::string& Error() const { return error_; }
    size_t BytesLeft() const { return size_t(e_ - p_); }

    // The fast path through data: skips separators and reads the next number into `out`. Returns
    // false, consuming only blanks and separators, when the next token is anything else.
    bool NextNumber(Value& out) {
        for (;;) {
            // Unlike Next, this also swallows ',' and ';', which carry no meaning inside an
            // object's values.
            while (p_ < e_ && (uint8_t(*p_) <= ' ' || *p_ == ',' || *p_ == ';')) {
                if (*p_ == '\n') ++line_;
                ++p_;
            }
            if (p_ < e_ && (*p_ == '#' || (*p_ == '/' && p_ + 1 < e_ && p_[1] == '/'))) {
                while (p_ < e_ && *p_ != '\n') ++p_;
                continue;
            }
            break;
        }
        if (p_ == e_) return false;
        const char c = *p_;
        // A character that cannot start a number is left unconsumed so that Next reads it.
        if (!(unsigned(c - '0') < 10 || c == '-' || c == '+' || c == '.')) return false;
        const char* b = p_;
        const char* e = p_;
        while (e < e_ && !kDelimiter[uint8_t(*e)]) ++e;
        bool isFloat = false;
        // On a failed parse p_ stays at the word's start, so Next re-reads the word and handles
        // the '#' forms, dot runs or the error.
        if (!ParseNumber(b, e, out.number, isFloat)) return false;
        out.kind = isFloat ? Value::Kind::Float : Value::Kind::Integer;
        // text is the string-table index, which has no meaning for a number.
        out.text = 0;
        p_ = e;
        return true;
    }

    Token Next() {
        Token t;
        for (;;) {
            // Every byte up to space, control characters included, counts as blank.
            while (p_ < e_ && uint8_t(*p_) <= ' ') {
                if (*p_ == '\n') ++line_;
                ++p_;
            }
            // t is still the default End token here.
            if (p_ == e_) return t;
            if (*p_ == '#' || (*p_ == '/' && p_ + 1 < e_ && p_[1] == '/')) {
                while (p_ < e_ && *p_ != '\n') ++p_;
                continue;
            }
            break;
        }
        const char c = *p_;
        switch (c) {
        case '{': ++p_; t.kind = Tok::OBrace; return t;
        case '}': ++p_; t.kind = Tok::CBrace; return t;
        case '[': ++p_; t.kind = Tok::OBracket; return t;
        case ']': ++p_; t.kind = Tok::CBracket; return t;
        case '(': ++p_; t.kind = Tok::OParen; return t;
        case ')': ++p_; t.kind = Tok::CParen; return t;
        case ',': ++p_; t.kind = Tok::Comma; return t;
        case ';': ++p_; t.kind = Tok::Semicolon; return t;
        case '>': ++p_; t.kind = Tok::CAngle; return t;
        // In text '<' only opens a GUID, so text never yields OAngle.
        case '<': return GuidToken();
        case '"': return StringToken();
        default: break;
        }
        const char* b = p_;
        while (p_ < e_ && !kDelimiter[uint8_t(*p_)]) ++p_;
        const std::string_view word(b, size_t(p_ - b));
        // A number-like word that ParseNumber rejects is tried as a NaN/infinity form, then as a
        // run of dots. Failing both, it becomes a Name, e.g. "-abc".
        if (unsigned(c - '0') < 10 || c == '-' || c == '+' || c == '.') {
            bool isFloat = false;
            if (ParseNumber(b, p_, t.number, isFloat)) {
                t.kind = isFloat ? Tok::Float : Tok::Integer;
                return t;
            }
            if (word.find('#') != std::string_view::npos) {  // 1.#QNAN0, -1.#IND00: not a number; read as 0
                t.kind = Tok::Float;
                t.number = 0.0;
                return t;
            }
            // A word made only of dots: exactly three make an Ellipsis and any other count makes a
            // Dot, which Restrictions counts.
            if (word.find_first_not_of('.') == std::string_view::npos) {
                t.kind = word.size() == 3 ? Tok::Ellipsis : Tok::Dot;
                return t;
            }
        }
        if (word.size() > Limits::kMaxNameLength) return Bad("name longer than " + std::to_string(Limits::kMaxNameLength) + " characters");
        t.text = word;
        // The keyword match is case-sensitive. Type keywords such as DWORD stay Names and are
        // mapped by TypeNamed.
        t.kind = word == "template" ? Tok::Template : word == "array" ? Tok::Array : Tok::Name;
        return t;
    }

private:
    // Only records the message; the parser's Next picks it up through Error.
    Token Bad(std::string message) {
        error_ = std::move(message);
        Token t;
        t.kind = Tok::Bad;
        return t;
    }

    Token GuidToken() {
        // p_ points at '<'. The '>' must come within 64 characters, and the text between the
        // brackets goes to Guid::Parse.
        const char* close = static_cast<const char*>(std::memchr(p_, '>', size_t(e_ - p_)));
        if (!close || close - p_ > 64) return Bad("unterminated GUID");
        auto guid = Guid::Parse(std::string_view(p_ + 1, size_t(close - p_ - 1)));
        if (!guid) {
            // A bare '<' would be an angle bracket; GUIDs are the only use in data.
            return Bad("malformed GUID");
        }
        // p_ moves only on success, to just past the '>'.
        p_ = close + 1;
        Token t;
        t.kind = Tok::Guid;
        t.guid = *guid;
        return t;
    }

    // Strings have no escape sequences and run to the next double quote, newlines included. The
    // token views the characters between the quotes, and p_ ends past the closing quote.
    Token StringToken() {
        const char* b = ++p_;
        while (p_ < e_ && *p_ != '"') {
            if (*p_ == '\n') ++line_;
            ++p_;
        }
        if (p_ == e_) return Bad("unterminated string");
        if (size_t(p_ - b) > Limits::kMaxStringLength) return Bad("string longer than " + std::to_string(Limits::kMaxStringLength) + " characters");
        Token t;
        t.kind = Tok::String;
        t.text = std::string_view(b, size_t(p_ - b));
        ++p_;
        return t;
    }

    const char* p_;
    const char* e_;
    size_t line_ = 1;
    std::string error_;
};

// ---- binary -------------------------------------------------------------------------------

class BinaryLexer {
public:
    // floatBits is the header's float size: 64 selects 8-byte floats and anything else 4.
    // offsetBase is added to positions in messages; Parse passes 0.
    BinaryLexer(std::span<const uint8_t> bytes, size_t start, uint32_t floatBits, size_t offsetBase)
        : bytes_(bytes), pos_(start), floatSize_(floatBits == 64 ? 8 : 4), offsetBase_(offsetBase) {}

    // Reports the start of the last token read, not the current position.
    std::string Where() const { return "offset " + std::to_string(offsetBase_ + tokenStart_); }
    const std::string& Error() const { return error_; }

    Token Next() {
        Token t;
        tokenStart_ = pos_;
        // End only when the data ends exactly on a token boundary; a single leftover byte is a
        // truncated token.
        if (pos_ == bytes_.size()) return t;
        if (!Have(2)) return Bad("truncated token");
        // Each token is a 16-bit little-endian code followed by a payload that depends on the
        // code.
        const uint16_t code = uint16_t(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        pos_ += 2;
        switch (code) {
        case 1:  // name
        case 2: {  // string
            if (!Have(4)) return Bad("truncated length");
            const uint32_t length = LoadU32(&bytes_[pos_]);
            pos_ += 4;
            const size_t cap = code == 1 ? Limits::kMaxNameLength : Limits::kMaxStringLength;
            // The length is checked against the cap before the data, so a huge length fails with
            // this message rather than as running past the end.
            if (length > cap) return Bad((code == 1 ? "name" : "string") + std::string(" of ") + std::to_string(length) + " bytes is too long");
            if (!Have(length)) return Bad("text runs past the end of the data");
            t.kind = code == 1 ? Tok::Name : Tok::String;
            t.text = std::string_view(reinterpret_cast<const char*>(&bytes_[pos_]), length);
            // A string may carry embedded NULs; it ends at the first.
            t.text = t.text.substr(0, t.text.find('\0'));
            pos_ += length;
            // Only strings are followed by a terminator; names are not.
            if (code == 2) SkipStringTerminator();
            return t;
        }
        case 3:
            if (!Have(4)) return Bad("truncated integer");
            t.kind = Tok::Integer;
            // The value is read as an unsigned 32-bit number, so it is never negative here.
            t.number = LoadU32(&bytes_[pos_]);
            pos_ += 4;
            return t;
        case 5:
            if (!Have(16)) return Bad("truncated GUID");
            t.kind = Tok::Guid;
            // The GUID payload is a 32-bit field and two 16-bit little-endian fields, then 8 bytes
            // copied as they stand.
            t.guid.data1 = LoadU32(&bytes_[pos_]);
            t.guid.data2 = uint16_t(bytes_[pos_ + 4] | bytes_[pos_ + 5] << 8);
            t.guid.data3 = uint16_t(bytes_[pos_ + 6] | bytes_[pos_ + 7] << 8);
            std::memcpy(t.guid.data4, &bytes_[pos_ + 8], 8);
            pos_ += 16;
            return t;
        case 6:
        case 7: {
            if (!Have(4)) return Bad("truncated list length");
            const uint32_t count = LoadU32(&bytes_[pos_]);
            pos_ += 4;
            const uint32_t size = code == 6 ? 4 : floatSize_;
            // The 64-bit product cannot overflow, so a count such as 0x40000000 four-byte values
            // (4 GiB) is rejected instead of wrapping.
            if (uint64_t(count) * size > bytes_.size() - pos_)
                return Bad("list of " + std::to_string(count) + " values runs past the end of the data");
            t.kind = code == 6 ? Tok::IntList : Tok::FloatList;
            // The list is not decoded here; AppendInts or AppendFloats reads it later through this
            // pointer.
            t.list = &bytes_[pos_];
            t.count = count;
            t.elementSize = size;
            pos_ += size_t(count) * size;
            return t;
        }
        // Punctuation and keyword codes carry no payload.
        case 10: t.kind = Tok::OBrace; return t;
        case 11: t.kind = Tok::CBrace; return t;
        case 12: t.kind = Tok::OParen; return t;
        case 13: t.kind = Tok::CParen; return t;
        case 14: t.kind = Tok::OBracket; return t;
        case 15: t.kind = Tok::CBracket; return t;
        case 16: t.kind = Tok::OAngle; return t;
        case 17: t.kind = Tok::CAngle; return t;
        case 18: t.kind = Tok::Dot; return t;
        case 19: t.kind = Tok::Comma; return t;
        case 20: t.kind = Tok::Semicolon; return t;
        case 31: t.kind = Tok::Template; return t;
        case 52: t.kind = Tok::Array; return t;
        default: break;
        }
        // Indexed by code minus 40, with one entry for each code from 40 to 51.
        static constexpr MemberType kTypes[] = {MemberType::Word,  MemberType::DWord,  MemberType::Float,
                                                MemberType::Double, MemberType::Char,  MemberType::UChar,
                                                MemberType::SWord, MemberType::SDWord, MemberType::UChar,
                                                MemberType::String, MemberType::String, MemberType::String};
        if (code >= 40 && code <= 51) {  // WORD .. CSTRING (48 is VOID, read as a byte)
            t.kind = Tok::Type;
            t.type = kTypes[code - 40];
            return t;
        }
        return Bad("unknown token " + std::to_string(code));
    }

    // The number of values in the run of list, integer, string and separator tokens that starts
    // at the current position (payloads are skipped, not read), capped by what the data can hold.
    size_t CountValuesAhead() const {
        // Works on a copy of pos_, so the lexer does not move. Example: an integer list of 3, a
        // ';', then a float list of 2 gives 5.
        size_t pos = pos_, values = 0;
        while (bytes_.size() - pos >= 2) {
            const uint16_t code = uint16_t(bytes_[pos] | bytes_[pos + 1] << 8);
            pos += 2;
            // Code 0 is skipped because it is the zero upper half of a 32-bit separator.
            if (code == 19 || code == 20 || code == 0) continue;
            if (code == 3) {
                if (bytes_.size() - pos < 4) break;
                pos += 4;
                ++values;
                continue;
            }
            // Any other code, or a cut-off payload length, ends the run.
            if ((code != 2 && code != 6 && code != 7) || bytes_.size() - pos < 4) break;
            const uint32_t count = LoadU32(&bytes_[pos]);
            pos += 4;
            const uint64_t size = code == 2 ? count : uint64_t(count) * (code == 6 ? 4 : floatSize_);
            // Each counted value has its bytes present, so the total never exceeds what the
            // remaining data could hold, and a reserve based on it stays bounded by the input.
            if (size > bytes_.size() - pos) break;
            pos += size_t(size);
            // A string counts as one value whatever its length.
            values += code == 2 ? 1 : count;
        }
        return values;
    }

private:
    // pos_ never exceeds bytes_.size(), so the subtraction cannot wrap.
    bool Have(size_t n) const { return n <= bytes_.size() - pos_; }

    // The terminator after a string is a ';' or ',' token, written as 16 or 32 bits.
    void SkipStringTerminator() {
        // Without a following ';' or ',' nothing is consumed, and the next token is read normally.
        if (!Have(2)) return;
        const uint16_t code = uint16_t(bytes_[pos_] | bytes_[pos_ + 1] << 8);
        if (code != 19 && code != 20) return;
        pos_ += 2;
        // A zero 16-bit word right after the separator is taken as the upper half of a 32-bit
        // terminator.
        if (Have(2) && bytes_[pos_] == 0 && bytes_[pos_ + 1] == 0) pos_ += 2;
    }

    Token Bad(std::string message) {
        error_ = std::move(message);
        Token t;
        t.kind = Tok::Bad;
        return t;
    }

    std::span<const uint8_t> bytes_;
    size_t pos_;
    size_t tokenStart_ = 0;
    uint32_t floatSize_;
    size_t offsetBase_;
    std::string error_;
};

// ---- parser -------------------------------------------------------------------------------

void AppendInts(ValueList& values, const uint8_t* list, uint32_t count) {
    // The returned slots receive count values; each little-endian 32-bit integer is widened to a
    // double.
    double* out = values.Append(Value::Kind::Integer, count);
    for (uint32_t i = 0; i < count; ++i) out[i] = double(LoadU32(list + size_t(i) * 4));
}

void AppendFloats(ValueList& values, const uint8_t* list, uint32_t count, uint32_t elementSize) {
    double* out = values.Append(Value::Kind::Float, count);
    // Eight-byte elements are copied bit for bit into the double; four-byte ones are decoded by
    // LoadF32 and widened.
    if (elementSize == 8) {
        for (uint32_t i = 0; i < count; ++i) std::memcpy(&out[i], list + size_t(i) * 8, 8);
    } else {
        for (uint32_t i = 0; i < count; ++i) out[i] = double(platform::LoadF32(list + size_t(i) * 4));
    }
}

// Drives either lexer through Next, Where and Error. The text-only NextNumber and BytesLeft and
// the binary-only CountValuesAhead are used under if constexpr, so each instantiation calls only
// what its lexer has. Templates and top-level objects go straight into doc_ as they are parsed.
template <class Lexer>
class Parser {
public:
    Parser(Lexer& lexer, const std::string& source, Document& document, size_t dataSize)
        : lexer_(lexer), source_(source), doc_(document), reserveBudget_(4 * dataSize / sizeof(double)) {}

    // At the top level, separators are skipped, template declarations are added to doc_.templates,
    // and a Name starts a data object. Anything else, a reference included, fails.
    Status Run() {
        for (;;) {
            Token t = Next();
            switch (t.kind) {
            case Tok::End: return {};
            case Tok::Bad: return Failure();
            case Tok::Comma:
            case Tok::Semicolon: continue;
            case Tok::Template:
                if (!TemplateDeclaration()) return Failure();
                continue;
            case Tok::Name: {
                DataObject object;
                if (!Object(t.text, object, 0)) return Failure();
                doc_.objects.push_back(std::move(object));
                continue;
            }
            default:
                // The comma operator records the message first, then returns the composed Status.
                return Fail("expected a template or a data object, found " + Describe(t)), Failure();
            }
        }
    }

private:
    // Composes "source: where: message" from the first recorded error.
    Status Failure() const { return Error{source_ + ": " + where_ + ": " + error_}; }

    // Only the first failure is kept, with the lexer position at that moment, so calls made while
    // the recursion unwinds cannot overwrite it. It returns false so callers can return its result
    // directly.
    bool Fail(std::string message) {
        if (error_.empty()) {
            error_ = std::move(message);
            where_ = lexer_.Where();
        }
        return false;
    }

    std::string Describe(const Token& t) const {
        switch (t.kind) {
        case Tok::End: return "the end of the data";
        case Tok::Name: return "'" + std::string(t.text) + "'";
        case Tok::String: return "a string";
        case Tok::Integer: case Tok::Float: case Tok::IntList: case Tok::FloatList: return "a number";
        case Tok::Guid: return "a GUID";
        case Tok::OBrace: return "'{'";
        case Tok::CBrace: return "'}'";
        case Tok::Template: return "'template'";
        default: return "an unexpected symbol";
        }
    }

    Token Next() {
        Token t = lexer_.Next();
        // A lexer error is recorded here first, so its message takes precedence over the parser
        // message that follows from the Bad token.
        if (t.kind == Tok::Bad) Fail(lexer_.Error());
        return t;
    }

    // Reads an optional name and an optional GUID into `object`; gives the token after them.
    Token NameAndGuid(DataObject& object) {
        // The name must come before the GUID; either may be missing.
        Token t = Next();
        if (t.kind == Tok::Name) {
            object.name = t.text;
            t = Next();
        }
        if (t.kind == Tok::Guid) {
            object.guid = t.guid;
            t = Next();
        }
        return t;
    }

    // Name [Name] [GUID] '{' body '}' with the first name already read.
    bool Object(std::string_view templateName, DataObject& object, int depth) {
        // depth is 0 for a top-level object; the cap stops unbounded recursion on deeply nested
        // input.
        if (depth >= Limits::kMaxDepth) return Fail("data objects nest deeper than " + std::to_string(Limits::kMaxDepth) + " levels");
        object.templateName = templateName;
        Token t = NameAndGuid(object);
        // After a Bad token the lexer error is already recorded, so false is returned without a
        // new message.
        if (t.kind != Tok::OBrace) return t.kind == Tok::Bad ? false : Fail("expected '{' after " + std::string(templateName) + ", found " + Describe(t));
        // Binary data can be counted ahead, so room for the object's values is reserved up front.
        if constexpr (std::is_same_v<Lexer, BinaryLexer>) object.values.reserve(lexer_.CountValuesAhead());
        for (;;) {
            if constexpr (std::is_same_v<Lexer, TextLexer>) {
                Value v;
                // Drains a run of numbers straight into the list; whatever stops the run is then
                // read by Next below.
                while (lexer_.NextNumber(v)) {
                    // ReserveAhead is tried only when the list is full and already holds 65536
                    // values, so small objects grow normally.
                    if (object.values.size() == object.values.capacity() && object.values.size() >= 65536)
                        ReserveAhead(object.values);
                    object.values.push_back(v);
                }
            }
            t = Next();
            switch (t.kind) {
            case Tok::Integer:
            case Tok::Float:
                // The fields are the number, the string index (unused for numbers) and the kind.
                object.values.push_back({t.number, 0, t.kind == Tok::Integer ? Value::Kind::Integer : Value::Kind::Float});
                break;
            case Tok::IntList:
                AppendInts(object.values, t.list, t.count);
                break;
            case Tok::FloatList:
                AppendFloats(object.values, t.list, t.count, t.elementSize);
                break;
            case Tok::String:
                // A string value holds the index of its text in object.strings.
                object.values.push_back({0.0, uint32_t(object.strings.size()), Value::Kind::String});
                object.strings.emplace_back(t.text);
                break;
            case Tok::Comma:
            case Tok::Semicolon:
                break;
            case Tok::Name: {
                DataObject child;
                if (!Object(t.text, child, depth + 1)) return false;
                object.children.push_back(std::move(child));
                break;
            }
            // A '{' inside an object starts a reference to another object.
            case Tok::OBrace:
                if (!Reference(object)) return false;
                break;
            case Tok::CBrace:
                // The layout is checked when the closing brace is read, against the templates
                // known at that point: the base ones and those declared earlier in the data.
                if (auto status = CheckLayout(object, doc_.templates); !status) return Fail(status.error().message);
                return true;
            case Tok::Bad:
                return false;
            default:
                return Fail("unexpected " + Describe(t) + " in " + std::string(templateName));
            }
        }
    }

    // '{' [Name] [GUID] '}' with the brace already read.
    bool Reference(DataObject& parent) {
        // A reference needs a name or a GUID, so "{}" fails. It is added as a child marked
        // isReference and is resolved only after the whole document is parsed.
        DataObject ref;
        ref.isReference = true;
        Token t = NameAndGuid(ref);
        if (t.kind != Tok::CBrace || (ref.name.empty() && !ref.guid))
            return t.kind == Tok::Bad ? false : Fail("malformed reference: expected {Name}, found " + Describe(t));
        parent.children.push_back(std::move(ref));
        return true;
    }

    // 'template' Name '{' [GUID] members [restrictions] '}' with the keyword already read.
    bool TemplateDeclaration() {
        // Members are read until the closing brace, and a restriction list may appear between
        // them.
        Template decl;
        Token t = Next();
        if (t.kind != Tok::Name) return t.kind == Tok::Bad ? false : Fail("expected a template name, found " + Describe(t));
        decl.name = t.text;
        // A Bad token's lexer error would already be recorded and take precedence over this
        // message.
        if (Next().kind != Tok::OBrace) return Fail("expected '{' after template " + decl.name);
        t = Next();
        if (t.kind == Tok::Guid) {
            decl.guid = t.guid;
            t = Next();
        }
        for (;;) {
            if (t.kind == Tok::CBrace) break;
            if (t.kind == Tok::OBracket) {
                if (!Restrictions(decl)) return false;
                t = Next();
                continue;
            }
            if (decl.members.size() >= 256) return Fail("template " + decl.name + " has too many members");
            TemplateMember member;
            const bool isArray = t.kind == Tok::Array;
            if (isArray) t = Next();
            // Binary files give Type tokens. In text, the type is a Name looked up by TypeNamed,
            // and a name that is not a basic type becomes a Struct member of that template name.
            if (t.kind == Tok::Type) {
                member.type = t.type;
            } else if (t.kind == Tok::Name) {
                if (auto type = TypeNamed(t.text)) {
                    member.type = *type;
                } else {
                    member.type = MemberType::Struct;
                    member.typeName = t.text;
                }
            } else {
                return t.kind == Tok::Bad ? false : Fail("expected a member type in template " + decl.name + ", found " + Describe(t));
            }
            t = Next();
            if (t.kind == Tok::Name) {
                member.name = t.text;
                t = Next();
            }
            // Dimensions are read only for array members; a non-array member followed by '[' fails
            // the ';' check below.
            while (isArray && t.kind == Tok::OBracket) {
                Dimension d;
                t = Next();
                // A fixed size must fit in 32 bits. Binary files write it as a one-element integer
                // list.
                if (t.kind == Tok::Integer && t.number >= 0 && t.number <= 4294967295.0) {
                    d.fixed = uint32_t(t.number);
                } else if (t.kind == Tok::IntList && t.count == 1) {
                    d.fixed = LoadU32(t.list);
                } else if (t.kind == Tok::Name) {
                    d.member = t.text;
                    // A size named by a member must refer to an earlier scalar of an integer type:
                    // not an array, struct, float, double or string. If several such members share
                    // the name, the last one wins.
                    for (size_t i = 0; i < decl.members.size(); ++i)
                        if (decl.members[i].name == d.member && decl.members[i].dims.empty() &&
                            decl.members[i].type != MemberType::Struct && decl.members[i].type != MemberType::Float &&
                            decl.members[i].type != MemberType::Double && decl.members[i].type != MemberType::String)
                            d.memberIndex = int32_t(i);
                    if (d.memberIndex < 0)
                        return Fail("array size '" + d.member + "' of member '" + member.name + "' in template " + decl.name +
                                    " is not an earlier integer member");
                } else {
                    return Fail("bad array size of member '" + member.name + "' in template " + decl.name);
                }
                // At most 8 dimensions per member.
                if (member.dims.size() >= 8) return Fail("too many array dimensions in template " + decl.name);
                member.dims.push_back(std::move(d));
                if (Next().kind != Tok::CBracket) return Fail("expected ']' in template " + decl.name);
                t = Next();
            }
            if (isArray && member.dims.empty()) return Fail("array member '" + member.name + "' without a size in template " + decl.name);
            if (t.kind != Tok::Semicolon) return t.kind == Tok::Bad ? false : Fail("expected ';' after member '" + member.name + "' in template " + decl.name);
            decl.members.push_back(std::move(member));
            t = Next();
        }
        doc_.templates.Add(std::move(decl));
        return true;
    }

    // '[' ('...' | Name [GUID] (',' Name [GUID])*) ']' with the bracket already read.
    bool Restrictions(Template& decl) {
        // Open children can be written as one Ellipsis (text "...") or as three Dot tokens, the
        // form the binary lexer gives and text gives for ". . .".
        Token t = Next();
        int dots = 0;
        while (t.kind == Tok::Dot) {
            ++dots;
            t = Next();
        }
        if (t.kind == Tok::Ellipsis || dots == 3) {
            if (t.kind == Tok::Ellipsis) t = Next();
            decl.children = Template::Children::Open;
            if (t.kind != Tok::CBracket) return Fail("expected ']' after '...' in template " + decl.name);
            return true;
        }
        // Only restriction names are kept; GUIDs and commas between them are skipped.
        decl.children = Template::Children::Restricted;
        for (;;) {
            if (t.kind == Tok::Name) {
                if (decl.restrictions.size() >= 256) return Fail("too many restrictions in template " + decl.name);
                decl.restrictions.emplace_back(t.text);
            } else if (t.kind == Tok::CBracket) {
                return true;
            } else if (t.kind != Tok::Guid && t.kind != Tok::Comma) {
                return t.kind == Tok::Bad ? false : Fail("malformed restriction in template " + decl.name);
            }
            t = Next();
        }
    }

    // A long run of numbers in text is a big array: room for as many values as the rest of the
    // text can hold at 8 characters a value saves growing it many times (and returning freed
    // pages). What is reserved ahead comes from one budget for the whole document, four times the
    // data's size, so the unused room stays within a fixed multiple of the input.
    void ReserveAhead(ValueList& values) {
        if constexpr (std::is_same_v<Lexer, TextLexer>) {
            // Example: a full list of 65536 values with 2,000,000 bytes left asks for 250001 more,
            // bounded by what remains of the budget.
            const size_t extra = std::min(lexer_.BytesLeft() / 8 + 1, reserveBudget_);
            if (extra <= values.size()) return;  // doubling does as well
            values.reserve(values.size() + extra);
            reserveBudget_ -= extra;
        }
    }

    Lexer& lexer_;
    const std::string& source_;
    Document& doc_;
    size_t reserveBudget_ = 0;  // in values
    std::string error_;
    std::string where_;
};

// Requires exactly four ASCII digits; "0303" gives 303.
bool FourDigits(const uint8_t* p, uint32_t& out) {
    out = 0;
    for (int i = 0; i < 4; ++i) {
        if (unsigned(p[i] - '0') >= 10) return false;
        out = out * 10 + uint32_t(p[i] - '0');
    }
    return true;
}

}  // namespace

// The MSZIP payload is a 32-bit total size followed by chunks. Each chunk has 16-bit uncompressed
// and compressed sizes, and its compressed part is "CK" then raw deflate data (negative window
// bits, so no zlib header).
Result<std::vector<uint8_t>> InflateMsZip(std::span<const uint8_t> payload) {
    if (payload.size() < 4) return Error{"compressed data too short"};
    const uint32_t total = LoadU32(payload.data());
    std::vector<uint8_t> out;
    // The declared total is only a reservation hint, capped at 64 MiB, so a false total cannot
    // force a large allocation.
    out.reserve(std::min<size_t>(total, 64u << 20));
    z_stream z{};
    if (inflateInit2(&z, -MAX_WBITS) != Z_OK) return Error{"cannot start decompression"};
    // Guard frees the zlib state on every return path.
    struct Guard { z_stream* z; ~Guard() { inflateEnd(z); } } guard{&z};
    size_t pos = 4;
    // Kept as an offset and size rather than a pointer, because resizing out can move its storage.
    size_t previous = 0, previousSize = 0;  // the last chunk's output within `out`
    // Fewer than 4 trailing bytes are ignored.
    while (payload.size() - pos >= 4) {
        const size_t chunkAt = pos;
        const uint32_t plainSize = uint32_t(payload[pos] | payload[pos + 1] << 8);
        const uint32_t packedSize = uint32_t(payload[pos + 2] | payload[pos + 3] << 8);
        pos += 4;
        // Adding 16 for the header makes the reported offset a file offset.
        const std::string where = "compressed chunk at offset " + std::to_string(16 + chunkAt);
        if (packedSize > payload.size() - pos) return Error{where + " runs past the end of the file"};
        if (packedSize < 2 || payload[pos] != 'C' || payload[pos + 1] != 'K') return Error{where + " lacks its CK signature"};
        // The limit is checked before resizing, so a chunk cannot grow the output past it.
        if (out.size() + plainSize > Limits::kMaxDecompressedSize) return Error{"decompressed data above the limit"};
        const size_t start = out.size();
        out.resize(start + plainSize);
        // Each chunk is a separate deflate stream, so the state is reset. Its back-references may
        // reach into the previous chunk's output, which is supplied as a preset dictionary.
        if (inflateReset(&z) != Z_OK) return Error{where + ": decompression failed"};
        if (previousSize > 0 && inflateSetDictionary(&z, out.data() + previous, uInt(previousSize)) != Z_OK)
            return Error{where + ": decompression failed"};
        z.next_in = const_cast<uint8_t*>(&payload[pos + 2]);
        z.avail_in = packedSize - 2;
        z.next_out = out.data() + start;
        z.avail_out = plainSize;
        const int status = inflate(&z, Z_FINISH);
        // Z_FINISH must end the stream and fill exactly plainSize bytes; a chunk that decompresses
        // to any other size is an error.
        if (status != Z_STREAM_END || z.avail_out != 0)
            return Error{where + ": corrupt data or wrong size (" + std::to_string(plainSize) + " bytes expected)"};
        previous = start;
        previousSize = plainSize;
        pos += packedSize;
    }
    return out;
}

// The header is 16 bytes: "xof ", four version digits, a four-character format, then four
// float-size digits. base seeds the templates the data can use.
Result<Document> Parse(std::span<const uint8_t> bytes, const std::string& source, TemplateSet base) {
    Document doc;
    doc.templates = std::move(base);
    if (bytes.size() < 16 || std::memcmp(bytes.data(), "xof ", 4) != 0)
        return Error{source + ": not a .X file (no 'xof ' header)"};
    uint32_t version = 0, floatBits = 0;
    if (!FourDigits(&bytes[4], version)) return Error{source + ": malformed version in the header"};
    // "0302" gives version 302: major 3, minor 2.
    doc.majorVersion = uint16_t(version / 100);
    doc.minorVersion = uint16_t(version % 100);
    if (!FourDigits(&bytes[12], floatBits) || (floatBits != 32 && floatBits != 64))
        return Error{source + ": unsupported float size in the header (32 or 64 expected)"};
    doc.floatBits = floatBits;
    const std::string_view format(reinterpret_cast<const char*>(&bytes[8]), 4);
    std::span<const uint8_t> data = bytes;
    size_t start = 16;
    size_t offsetBase = 0;
    std::vector<uint8_t> inflated;
    if (format == "txt " || format == "bin ") {
        doc.format = format == "txt " ? Document::Format::Text : Document::Format::Binary;
    } else if (format == "tzip" || format == "bzip") {
        doc.format = format == "tzip" ? Document::Format::Text : Document::Format::Binary;
        doc.compressed = true;
        // The compressed payload starts right after the header.
        auto plain = InflateMsZip(bytes.subspan(16));
        if (!plain) return Error{source + ": " + plain.error().message};
        inflated = std::move(*plain);
        // inflated must outlive parsing, since data and every token view point into it; lexing
        // starts at offset 0 there.
        data = inflated;
        start = 0;
    } else {
        return Error{source + ": unknown format '" + std::string(format) + "' in the header"};
    }
    Status status;
    if (doc.format == Document::Format::Text) {
        TextLexer lexer(data, start);
        status = Parser<TextLexer>(lexer, source, doc, data.size()).Run();
    } else {
        // For compressed binary data, offsets in errors refer to the decompressed bytes, so the
        // source name is marked.
        const std::string where = doc.compressed ? source + " (decompressed)" : source;
        BinaryLexer lexer(data, start, floatBits, offsetBase);
        status = Parser<BinaryLexer>(lexer, where, doc, data.size()).Run();
    }
    if (!status) return status.error();
    // References are resolved only once the whole object tree exists.
    doc.ResolveReferences();
    return doc;
}

}  // namespace orv::xfile::detail
