#pragma once
// File operations for stores that replace a file by a new one: a temporary
// file beside the target, a rename that is on disk when it returns, and the
// small operations around them. Each raises EFileError with the system's
// reason, except where it says otherwise.
#include <cstdint>
#include <string>
#include <vector>

// Creates a new, empty file named Path + ".tmp" + a random suffix in the same
// folder, with the access mode of Path when that exists; returns its name.
std::string CreateTempFileBeside(const std::string& Path);
// Renames From over To, then flushes the folder so that the rename survives
// a crash.
void RenameDurably(const std::string& From, const std::string& To);
// Flushes the folder that holds Path (after a rename or a delete).
void SyncFolderOf(const std::string& Path);
// Creates an empty file when none exists; an existing file is left alone.
void CreateFileIfMissing(const std::string& Path);
// Cuts the file to Size bytes.
void TruncateFile(const std::string& Path, int64_t Size);
// Deletes the file; false when it did not exist or could not be deleted.
// Never raises.
bool DeleteFileQuietly(const std::string& Path);
// The names (without folder) of the regular files in Folder whose names
// start with Prefix; empty when the folder cannot be read. Never raises.
std::vector<std::string> FilesStartingWith(const std::string& Folder, const std::string& Prefix);
// The folder part of a path, with its final "/"; empty for a bare name.
std::string FolderOfPath(const std::string& Path);
// The name part of a path, after its last "/".
std::string NameOfPath(const std::string& Path);
