// fuzz/xfile_fuzz.cpp
// Parses arbitrary bytes as a .X file (text, binary or compressed) and converts whatever parses:
// the model, and every mesh merged into one. Nothing may crash, leak or read out of bounds, and
// every converted mesh must index only its own vertices.
#include <cstdint>
#include <span>

#include "fuzz/model_checks.h"
#include "platform/xfile/model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace orv::xfile;
    const std::span<const uint8_t> bytes(data, size);
    auto document = ParseDocument(bytes, "fuzz.x");
    if (!document) return 0;
    if (auto model = ConvertModel(*document, "fuzz.x")) orv::fuzz::CheckModel(*model);
    if (auto merged = LoadMesh(bytes, "fuzz.x")) orv::fuzz::CheckMesh(*merged);
    return 0;
}
