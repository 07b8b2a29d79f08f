#pragma once
// UUencode, XXencode and Base64 part decoders: each decodes one part file and
// writes its bytes into the output file at the running position.
#include <cstdint>
#include <filesystem>
#include <string>

#include "codec/Md5.h"

namespace vexlo {

class ChunkCrcs;

// Each opens (or creates) outputFile, writes the decoded bytes at position,
// advances position by their count, feeds them to md5 when feedMd5 is set and
// sets fileName to the name the part announces (empty when none). crcs, when given,
// takes the written bytes at their offsets.
// File errors throw std::system_error.
void DecodeUUPart(const std::filesystem::path& partFile, const std::filesystem::path& outputFile, bool feedMd5,
                  std::string& fileName, std::int64_t& position, Md5& md5, ChunkCrcs* crcs = nullptr);
void DecodeXXPart(const std::filesystem::path& partFile, const std::filesystem::path& outputFile, bool feedMd5,
                  std::string& fileName, std::int64_t& position, Md5& md5, ChunkCrcs* crcs = nullptr);
void DecodeBase64Part(const std::filesystem::path& partFile, const std::filesystem::path& outputFile, bool feedMd5,
                      std::string& fileName, std::int64_t& position, Md5& md5, ChunkCrcs* crcs = nullptr);

}  // namespace vexlo
