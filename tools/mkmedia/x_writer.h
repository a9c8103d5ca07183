// tools/mkmedia/x_writer.h
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/xfile/document.h"

namespace orv::mkmedia {

// Writes a document's data objects as a text .X file ("xof 0303txt 0032"). Objects of known
// templates get the usual separators (';' after each member, ',' between array elements); floats
// are written in their shortest exact form, so reading the text back gives the same values.
std::string WriteText(const xfile::Document& document);

// Writes a binary .X file with 32- or 64-bit floats: consecutive integers and floats of an object
// become one integer or float list token.
std::vector<uint8_t> WriteBinary(const xfile::Document& document, uint32_t floatBits = 32);

// The compressed form ("tzip" for text, "bzip" for binary) of a whole text or binary file: the
// header with the new format, the total size of the uncompressed file, then chunks of at most
// 32 KiB of the body, each {u16 size, u16 packed size, "CK", raw deflate data} compressed with the
// previous chunk as its dictionary. An empty result for input that is not an uncompressed .X file.
std::vector<uint8_t> CompressXFile(std::span<const uint8_t> file);

}  // namespace orv::mkmedia
