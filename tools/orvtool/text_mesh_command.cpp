// tools/orvtool/text_mesh_command.cpp
// orvtool text-mesh: builds the mesh of a line of 3D text and writes it as an .X model.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_io.h"
#include "platform/glyphs/text_mesh.h"
#include "tools/mkmedia/x_builder.h"
#include "tools/mkmedia/x_writer.h"
#include "tools/orvtool/arguments.h"
#include "tools/orvtool/commands.h"
#include "tools/orvtool/json.h"

namespace orv::tool {
namespace {

// The usage text is printed to stdout by --help and passed to UsageError on argument errors.
constexpr const char* kUsage =
    "usage: orvtool text-mesh TEXT [--font NAME] [--weight W] [--italic] [--deviation D]\n"
    "                         [--extrusion E] --out FILE.x\n"
    "\n"
    "Builds the mesh a 3D text object draws: TEXT (Windows-1252 bytes) in the installed font\n"
    "closest to NAME (default \"Webdings\"), weight W (100..900, default 400), curves flattened to\n"
    "within D ems (default 0.01), extruded E ems along -z (default 0.5). One em is one unit.\n"
    "Writes the mesh as a text .X model and prints\n"
    "{\"fontFile\": PATH, \"vertices\": N, \"faces\": N, \"min\": [x, y, z], \"max\": [x, y, z]}.\n"
    "Text that gives no outline (empty, only spaces) fails with exit code 1.\n";

// Hands the message and usage text to UsageError under the command name "text-mesh" and returns
// its result as the exit code.
int Usage(const std::string& message) { return UsageError("text-mesh", message, kUsage); }

// Accepts only a string that strtod consumes to its end and that gives a finite value: "0.5"
// passes, while "0.5x" fails because end stops at 'x', and "inf" or "nan" fail the isfinite check.
bool ParseNumber(std::string_view text, double* value) {
    // Copied into a std::string because strtod needs a NUL-terminated buffer, which a string_view
    // does not promise.
    const std::string s(text);
    char* end = nullptr;
    *value = std::strtod(s.c_str(), &end);
    // The empty check is needed because strtod on "" returns 0 and leaves end at the terminator,
    // which would otherwise pass.
    return !s.empty() && *end == 0 && std::isfinite(*value);
}

// Appends a three-element JSON array such as [0, 1.5, -0.5], formatting each component with
// Number.
void Vector(std::string& out, const glm::vec3& v) {
    out += "[";
    Number(out, v.x);
    out += ", ";
    Number(out, v.y);
    out += ", ";
    Number(out, v.z);
    out += "]";
}

}  // namespace

// Reads the arguments into TextMeshOptions and builds the mesh with CreateTextMesh. It wraps the
// mesh in a text .X document with a header and one identity frame, writes that to --out, then
// prints the JSON summary.
int RunTextMesh(std::span<const std::string_view> args) {
    glyphs::TextMeshOptions options;
    std::string out;
    bool haveText = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string_view arg = args[i];
        if (arg == "--help" || arg == "-h") {
            std::printf("%s", kUsage);
            return 0;
        }
        if (arg == "--italic") {
            options.italic = true;
            continue;
        }
        if (arg == "--font" || arg == "--weight" || arg == "--deviation" || arg == "--extrusion" || arg == "--out") {
            // A valued option as the last argument is an error rather than being treated as an
            // empty value.
            if (i + 1 >= args.size()) return Usage(std::string(arg) + " needs a value");
            // Pre-incrementing i consumes the value, so the loop does not read it again as the
            // text.
            const std::string_view value = args[++i];
            double number = 0;
            if (arg == "--font") {
                options.fontName = value;
            } else if (arg == "--out") {
                out = value;
            } else if (!ParseNumber(value, &number)) {
                return Usage("bad " + std::string(arg.substr(2)) + " '" + std::string(value) + "' (expected a number)");
            } else if (arg == "--weight") {
                // Weights from 0 to 1000 inclusive are accepted; the cast drops any fraction, so
                // 450.7 becomes 450.
                if (number < 0 || number > 1000) return Usage("bad weight '" + std::string(value) + "' (expected 0..1000)");
                options.weight = int32_t(number);
            } else if (arg == "--deviation") {
                options.deviation = float(number);
            } else {
                options.extrusion = float(number);
            }
            continue;
        }
        // Only one positional text is allowed. A lone "--" is taken as text because of the size
        // check, while any other unknown "--" word is refused.
        if (haveText || (arg.starts_with("--") && arg.size() > 2)) return Usage("unexpected argument '" + std::string(arg) + "'");
        options.text = arg;
        haveText = true;
    }
    // These checks come after the loop, so the options and the text may appear in any order.
    if (!haveText) return Usage("no text given");
    if (out.empty()) return Usage("no --out file given");

    auto made = glyphs::CreateTextMesh(options);
    // Errors from CreateTextMesh, such as text with no outline, leave through Failure before any
    // file is written.
    if (!made.ok()) return Failure(made.error().message);
    const mesh::Mesh& m = made->mesh;
    xfile::Document document = mkmedia::NewDocument();
    document.objects.push_back(mkmedia::HeaderObject());
    xfile::DataObject frame = mkmedia::FrameObject("TextFrame", math::Matrix::Identity());
    frame.children.push_back(mkmedia::MeshObject(mkmedia::SpecFromMesh(m, "Text")));
    document.objects.push_back(std::move(frame));
    const std::string text = mkmedia::WriteText(document);
    // The file is written before anything reaches stdout, so a failed write prints no JSON.
    if (Status written = platform::WriteWholeFile(out, {reinterpret_cast<const uint8_t*>(text.data()), text.size()});
        !written.ok())
        return Failure(written.error().message);

    const math::Bounds bounds = m.ComputeBounds();
    std::string json = "{\"fontFile\": ";
    Quoted(json, made->fontFile);
    json += ", \"vertices\": " + std::to_string(m.VertexCount()) + ", \"faces\": " + std::to_string(m.FaceCount());
    json += ", \"min\": ";
    Vector(json, bounds.min);
    json += ", \"max\": ";
    Vector(json, bounds.max);
    json += "}\n";
    std::fputs(json.c_str(), stdout);
    return 0;
}

}  // namespace orv::tool
