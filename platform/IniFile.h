#pragma once
// Settings files in the old profile format: "[Section]" headers and
// "key=value" lines. Sections and keys match without regard to ASCII case,
// keys and values are trimmed, the file keeps its order, lines the program
// does not understand (comments, junk) are kept as they were, CR LF is
// written and CR LF or LF read, and values are 8-bit bytes.
//
// Every IniFile for one path shares one document, so a write through one is
// seen by the others at once. Each write is saved at once, crash-safe; an
// IniBatch defers saving until it ends, for callers that write many keys.
// A file changed on disk by someone else is read again on the next access.
//
// A file that exists but cannot be read (no permission, an I/O error, no
// descriptor left) is not taken for an empty one: the user is told which
// file, and every write raises EFileError until a later read succeeds, so
// that settings are never saved over a file the program did not see.
#include "platform/Exceptions.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class EIniError : public Exception {
public:
    using Exception::Exception;
};

// How reading a file that the program later rewrites went.
enum class TFileRead { Read, Missing, Failed };
// Reads the whole file. Missing only when it does not exist (an empty file
// is Read); on Failed, error (when given) is a message naming the file.
TFileRead ReadFileForRewrite(const std::string& path, std::string& out,
                             std::string* error = nullptr);

struct IniDocument;

class IniFile {
public:
    explicit IniFile(const std::string& path);
    ~IniFile();
    IniFile(const IniFile&) = default;
    IniFile& operator=(const IniFile&) = default;

    const std::string& FileName() const;
    // The file exists but its last read failed; writes raise until it reads.
    bool Unreadable() const;

    std::string ReadString(std::string_view section, std::string_view key,
                           std::string_view def = {}) const;
    // The integer conversion of the stored text; def when absent or not a number.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) const;
    // True for any stored integer other than 0 (so "2" is true); def when absent or bad.
    bool ReadBool(std::string_view section, std::string_view key, bool def) const;

    // Raises EIniError when a name or value holds CR, LF or NUL, a key holds
    // "=" or starts with "[" or ";", or a section holds "]"; EFileError when
    // the file cannot be read (see above). So do EraseSection and DeleteKey.
    void WriteString(std::string_view section, std::string_view key, std::string_view value);
    void WriteInteger(std::string_view section, std::string_view key, int32_t value);
    void WriteBool(std::string_view section, std::string_view key, bool value);

    bool SectionExists(std::string_view section) const;
    bool ValueExists(std::string_view section, std::string_view key) const;
    // Key names of the section in file order, each once, as spelled in the file.
    std::vector<std::string> ReadSection(std::string_view section) const;
    std::vector<std::string> ReadSections() const;
    std::vector<std::pair<std::string, std::string>> ReadSectionValues(std::string_view section) const;

    void EraseSection(std::string_view section); // every section of that name
    void DeleteKey(std::string_view section, std::string_view key);

    // Writes pending changes now (raises EFileError when that fails).
    void UpdateFile();
    // Mode for the file when it is written (0600 for files that may hold secrets).
    void SetFileMode(int mode);

    // Drops every cached document; the next access reads from disk.
    static void ForgetAll();

private:
    friend class IniBatch;
    std::shared_ptr<IniDocument> doc_;
};

// While one lives, writes to the file are collected and saved once at the end.
class IniBatch {
public:
    explicit IniBatch(IniFile& file);
    ~IniBatch() noexcept(false);
    IniBatch(const IniBatch&) = delete;
    IniBatch& operator=(const IniBatch&) = delete;

private:
    std::shared_ptr<IniDocument> doc_;
};

bool SameTextAscii(std::string_view a, std::string_view b);
