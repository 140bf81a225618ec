#pragma once
// Decoded parts on disk: their names, the files they are written to, and the
// look-up of a copy already saved. Names come from articles, so every file is
// created inside the chosen folder under a checked base name, never through a
// symbolic link, with mode 0644, and exclusively where a unique name is asked
// for, so that reading an article can never replace a file of the user's.
#include "platform/Stream.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class TMemoryStream;

// One decoded part as the articles window sees it.
struct TAttachment {
    std::string Name;               // the part's name, or the full path it was saved to
    bool IsFile = false;            // Name is an absolute path of an existing file
    TMemoryStream* Stream = nullptr; // the part's bytes, owned by the parser
};

// Extensions of uuencoded files that count as text.
inline constexpr std::string_view kTextFileExtensions = ".TXT|.NFO|.CSV|.IDX|.SFV|.VCF|.HTML";

// A decoded file being written, through a 32768-byte buffer. Writes that the
// system refuses raise EWriteError; Close reports a failure of the last ones.
class TPartFile : public TStream {
public:
    static constexpr size_t kBufferSize = 32768;

    // Creates Path without following a link, mode 0644. Exclusive fails when
    // any entry of that name exists (Created() is then false and nothing is
    // open); otherwise an existing regular file is truncated. Other failures
    // raise EFCreateError with the system's reason.
    TPartFile(const std::string& Path, bool Exclusive);
    ~TPartFile() override;
    TPartFile(const TPartFile&) = delete;
    TPartFile& operator=(const TPartFile&) = delete;

    bool Created() const { return file_ != nullptr; }
    const std::string& FileName() const { return path_; }

    int64_t Read(void* Buffer, int64_t Count) override;
    int64_t Write(const void* Buffer, int64_t Count) override;
    int64_t Seek(int64_t Offset, TSeekOrigin Origin) override;
    void Flush();
    // Flush and close; raises when either fails. Later calls do nothing.
    void Close();

private:
    std::string path_;
    std::unique_ptr<TFileStream> file_; // none when not created, or closed
    std::unique_ptr<char[]> buffer_;
    size_t pending_ = 0;
};

// Creates a file named Path, or when an entry of that name exists the first
// free numbered variant (see NumberedName), exclusively. Returns the open file;
// its FileName() is the name taken.
std::unique_ptr<TPartFile> CreateUniqueFile(const std::string& Path);

// The n-th numbered variant of a path: "report.txt" gives "report_0.txt",
// "report_1.txt", ...; the number goes before the extension of the last
// path component.
std::string NumberedName(const std::string& Name, int n);
// The first numbered variant of Name for which no entry exists.
void UniqueName(const std::string& Name, std::string& Result);

// The extension registered for a content type, with its dot; empty when none.
void ContentTypeExtension(const std::string& ContentType, std::string& Ext);

// A regular file (not followed through a link) whose bytes are exactly these.
bool SameFileContents(const std::string& Path, std::string_view Bytes);

// Writes Bytes to a new file at Path, or when an entry of that name exists
// that is not the same file, to the first free numbered variant; a file of
// that name (or variant) that already holds exactly these bytes is taken as
// the copy and nothing is written. Returns the path of the file that holds
// the bytes. Raises EFileError; a file it created and could not finish is
// removed again.
std::string SaveOnce(const std::string& Path, std::string_view Bytes);
