// platform/xfile/parser.h
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/xfile/document.h"

namespace orv::xfile::detail {

// Parses a whole file starting from the templates in `base`.
Result<Document> Parse(std::span<const uint8_t> bytes, const std::string& source, TemplateSet base);

// The payload of a compressed file (the bytes after its 16-byte header): a 32-bit total size,
// then chunks of {u16 uncompressed size, u16 compressed size, "CK", raw deflate data}, each
// inflated with the previous chunk's output as its dictionary. Errors give the offset of the bad
// chunk within the payload.
Result<std::vector<uint8_t>> InflateMsZip(std::span<const uint8_t> payload);

}  // namespace orv::xfile::detail
