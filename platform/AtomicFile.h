#pragma once
// Crash-safe rewriting of files: the new contents go to a temporary file in
// the same folder, are flushed to disk and then renamed over the old file, so
// that a crash at any point leaves the old or the new file whole.
#include <string>
#include <string_view>

// Mode -1 keeps the mode of the file being replaced (0644 for a new file).
constexpr int kKeepMode = -1;

class TAtomicFile {
public:
    explicit TAtomicFile(std::string path, int mode = kKeepMode);
    ~TAtomicFile(); // an uncommitted file is thrown away
    TAtomicFile(const TAtomicFile&) = delete;
    TAtomicFile& operator=(const TAtomicFile&) = delete;

    void Write(std::string_view data); // raises EFileError
    void Commit();                     // flush, close, rename; raises EFileError
    void Abort();
    const std::string& TempPath() const { return tempPath_; }

private:
    void Flush();
    std::string path_;
    std::string tempPath_;
    int fd_ = -1;
    std::string buffer_;
};

void WriteFileAtomic(const std::string& path, std::string_view data, int mode = kKeepMode);

// Copies src over dst the same crash-safe way (backups). False when src is missing.
bool CopyFileAtomic(const std::string& src, const std::string& dst, int mode = kKeepMode);

// Reads a whole file; false when it cannot be opened or read.
bool ReadWholeFile(const std::string& path, std::string& out);

bool FileExists(const std::string& path);
bool DirectoryExists(const std::string& path);
