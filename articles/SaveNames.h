#pragma once
// The files of the "save each" batch: one new text file per article, named
// after its subject and a number.
#include "net/Attachment.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// Longest file name the file system takes, in bytes.
inline constexpr size_t kMaxFileNameBytes = 255;

// Subject made file-name safe, without control characters, cut so that
// "." + Number + ".txt" still fits: the base name of a save-each file.
std::string SaveEachBaseName(std::string_view Subject, int32_t Number);
// Creates Dir + the base name + "." + Number + ".txt", exclusively: an
// existing file is never written over, a free numbered variant is taken
// instead. Raises EFCreateError when no file can be made.
std::unique_ptr<TPartFile> CreateSaveEachFile(const std::string& Dir, std::string_view Subject, int32_t Number);
