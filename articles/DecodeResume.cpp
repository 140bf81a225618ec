/*
 * Saves what a decoder knew before a later part and puts it back so that decoding can go on from
 * there. TakeResumeSnapshot copies the fields out of the decoder, WriteDecodeState puts them into
 * an ini file named by DecodeStateFile, and LoadResumeState reads that file through
 * ReadDecodeState, checks it against the error file and only then changes the decoder.
 * WriteResumeMark and ReadResumeMark keep a separate section in part 1's file that names the
 * failed part. The section and key names are the contract between the writers and the readers, so
 * both sides have to change together.
 */
#include "articles/DecodeResume.h"

#include "model/BufStream.h"
#include "platform/IniFile.h"

#include <cstdio>
#include <filesystem>
#include <system_error>
#include <unistd.h>

namespace fs = std::filesystem;

namespace {

constexpr size_t kMaxStateName = 200; // bytes of the escaped name before ".ini"

// Looks at the name itself and does not follow links, so a dangling symbolic link still counts as
// taken. An empty path or a failed lookup counts as not there.
bool Exists(const std::string& path)
{
    std::error_code ec;
    return !path.empty() && fs::exists(fs::symlink_status(path, ec));
}

// Gives -1 on an error, which is below any valid snapshot size, so the size check in
// LoadResumeState then fails.
int64_t SizeOf(const std::string& path)
{
    std::error_code ec;
    auto n = fs::file_size(path, ec);
    return ec ? -1 : int64_t(n);
}

// A file that was already gone counts as removed: fs::remove reports no error for it.
bool RemoveFile(const std::string& path)
{
    std::error_code ec;
    fs::remove(path, ec);
    return !ec && !Exists(path);
}

// The text of a state file is a line-structured file: a value with a line
// break would start a key of its own.
std::string OneLine(std::string_view s)
{
    std::string r;
    for (char c : s)
        if (c != '\r' && c != '\n' && c != '\0')
            r += c;
    return r;
}

} // namespace

// The angle brackets are escaped like the other listed characters: "<a/b@x>" becomes
// "%3ca%2fb@x%3e". Since "%" is escaped too, two different IDs cannot give the same uncut name.
std::string EscapeDecodeFileName(std::string_view MessageId)
{
    static const char hex[] = "0123456789abcdef";
    std::string r;
    // The byte has to be unsigned: as a signed char a non-ASCII byte would be negative and c >> 4
    // would index outside the digit table.
    for (unsigned char c : MessageId) {
        const bool escape = c < 0x20 || c >= 0x7f || std::string_view("\"%*/:<>?\\|").find(char(c)) !=
                                                           std::string_view::npos;
        if (escape) {
            r += '%';
            r += hex[c >> 4];
            r += hex[c & 15];
        } else {
            r += char(c);
        }
    }
    // Escaping the brackets keeps "." and ".." from ever being the result,
    // and the length is bounded for the file system.
    if (r.size() > kMaxStateName) {
        // The hash runs over the raw ID and not the cut name, so long IDs that differ only near
        // their end still get different tails.
        uint64_t h = 1469598103934665603ull;
        for (unsigned char c : MessageId)
            h = (h ^ c) * 1099511628211ull;
        char tail[20];
        std::snprintf(tail, sizeof tail, "~%016llx", static_cast<unsigned long long>(h));
        // The tail is "~" and 16 digits, 17 characters, so 183 characters of the name are kept and
        // the result is exactly 200 long.
        r.resize(kMaxStateName - 17);
        r += tail;
    }
    return r;
}

std::string DecodeStateFile(const std::string& Dir, std::string_view MessageId)
{
    std::string d = Dir;
    if (!d.empty() && d.back() != '/')
        d += '/';
    return d + EscapeDecodeFileName(MessageId) + ".ini";
}

// The extension is that of the last path component, so a dot in a directory name is not mistaken
// for one. "movie.avi" with part 3 gives "movie__error_part_3.avi", and with part 0
// "movie__error.avi".
std::string ErrorFileName(const std::string& Output, int32_t Part)
{
    const fs::path p(Output);
    const std::string ext = p.extension().string();
    const std::string stem = Output.substr(0, Output.size() - ext.size());
    return stem + (Part > 0 ? "__error_part_" + std::to_string(Part) : std::string("__error")) + ext;
}

TResumeData TakeResumeSnapshot(TMime& Mime, int32_t Part)
{
    TResumeData d;
    d.FileDir = Mime.OutDir;
    d.FileName = Mime.PartName;
    // Without an open output the size is 0. Part1 is not known to the decoder and stays empty in
    // the snapshot.
    d.LastSize = Mime.Out ? Mime.Out->Size() : 0;
    d.Part = Part;
    d.EncType = Mime.Encoding;
    d.isMIME = Mime.MimeVersionSeen;
    d.isPartial = Mime.PartInProgress;
    d.UULineLen = Mime.UULineLength;
    if (d.isMIME) {
        d.sContentType = Mime.ContentType;
        d.ContentType = Mime.ContentKind;
        d.partno = Mime.PartNumber;
        d.multipartno = Mime.PartCount;
        d.numofparts = Mime.PartTotal;
        d.Boundaries = Mime.Boundaries;
    }
    return d;
}

void WriteDecodeState(const std::string& StateFile, const TResumeData& Data, const std::string& ErrorName,
                      int64_t ErrorSize)
{
    IniFile ini(StateFile);
    IniBatch batch(ini);
    // The old sections go first, so that no MIME values or surplus boundaries of an earlier state
    // remain. The "Resume" section is left alone, so a mark in the same file survives.
    ini.EraseSection("Dat");
    ini.EraseSection("MIME");
    ini.EraseSection("Boundary");
    ini.WriteString("Dat", "ErrorFileName", OneLine(ErrorName));
    ini.WriteString("Dat", "Size", std::to_string(ErrorSize));
    ini.WriteString("Dat", "Part1", OneLine(Data.Part1));
    ini.WriteString("Dat", "FileDir", OneLine(Data.FileDir));
    ini.WriteString("Dat", "FileName", OneLine(Data.FileName));
    // The sizes are 64-bit and are stored as text; ReadDecodeState parses LastSize back with
    // atoll.
    ini.WriteString("Dat", "LastSize", std::to_string(Data.LastSize));
    ini.WriteInteger("Dat", "Part", Data.Part);
    ini.WriteInteger("Dat", "EncType", Data.EncType);
    ini.WriteBool("Dat", "isMIME", Data.isMIME);
    ini.WriteBool("Dat", "isPartial", Data.isPartial);
    ini.WriteInteger("Dat", "UULineLen", Data.UULineLen);
    if (Data.isMIME) {
        ini.WriteString("MIME", "sContentType", OneLine(Data.sContentType));
        ini.WriteInteger("MIME", "ContentType", Data.ContentType);
        ini.WriteInteger("MIME", "partno", Data.partno);
        ini.WriteInteger("MIME", "multipartno", Data.multipartno);
        ini.WriteInteger("MIME", "numofparts", Data.numofparts);
        ini.WriteInteger("Boundary", "Count", int32_t(Data.Boundaries.size()));
        for (size_t i = 0; i < Data.Boundaries.size(); ++i)
            ini.WriteString("Boundary", std::to_string(i), OneLine(Data.Boundaries[i]));
    }
}

void WriteResumeMark(const std::string& Part1File, int32_t Part, std::string_view MessageId)
{
    IniFile ini(Part1File);
    IniBatch batch(ini);
    ini.WriteInteger("Resume", "Part", Part);
    ini.WriteString("Resume", "MsgID", OneLine(MessageId));
}

bool ReadResumeMark(const std::string& Part1File, int32_t& Part, std::string& MessageId)
{
    if (!Exists(Part1File))
        return false;
    IniFile ini(Part1File);
    Part = ini.ReadInteger("Resume", "Part", -1);
    MessageId = ini.ReadString("Resume", "MsgID");
    // A missing mark reads as part -1 and is refused, and so is part 1, because a mark names a
    // later part. The output parameters may have been changed even when the result is false.
    return Part > 1 && !MessageId.empty();
}

bool ReadDecodeState(const std::string& StateFile, TResumeData& Data, std::string& ErrorName)
{
    if (!Exists(StateFile))
        return false;
    IniFile ini(StateFile);
    if (ini.Unreadable() || !ini.SectionExists("Dat"))
        return false;
    ErrorName = ini.ReadString("Dat", "ErrorFileName");
    Data.Part1 = ini.ReadString("Dat", "Part1");
    // FileDir, sContentType and numofparts fall back to what the caller put into Data, so the
    // caller fills these before the call.
    Data.FileDir = ini.ReadString("Dat", "FileDir", Data.FileDir);
    Data.FileName = ini.ReadString("Dat", "FileName");
    // A missing size becomes -1, which LoadResumeState refuses.
    Data.LastSize = std::atoll(ini.ReadString("Dat", "LastSize", "-1").c_str());
    Data.Part = ini.ReadInteger("Dat", "Part", -1);
    const int32_t enc = ini.ReadInteger("Dat", "EncType", ceUUEncode);
    // The number is checked before it is narrowed to a byte; otherwise 256 would wrap to 0 and
    // pass as a valid encoding. ContentType below is treated the same way.
    Data.EncType = uint8_t(enc >= 0 && enc < 4 ? enc : ceUUEncode);
    Data.isMIME = ini.ReadBool("Dat", "isMIME", false);
    Data.isPartial = ini.ReadBool("Dat", "isPartial", true);
    Data.UULineLen = ini.ReadInteger("Dat", "UULineLen", 45);
    Data.Boundaries.clear();
    if (Data.isMIME) {
        Data.sContentType = ini.ReadString("MIME", "sContentType", Data.sContentType);
        const int32_t kind = ini.ReadInteger("MIME", "ContentType", ckMultipart);
        Data.ContentType = uint8_t(kind >= 0 && kind < 5 ? kind : ckMultipart);
        Data.partno = ini.ReadInteger("MIME", "partno", Data.Part);
        Data.multipartno = ini.ReadInteger("MIME", "multipartno", Data.Part);
        Data.numofparts = ini.ReadInteger("MIME", "numofparts", Data.numofparts);
        const int32_t n = ini.ReadInteger("Boundary", "Count", 0);
        // The limit of 64 keeps a damaged Count from filling the list with empty boundaries.
        for (int32_t i = 0; i < n && i < 64; ++i)
            Data.Boundaries.push_back(ini.ReadString("Boundary", std::to_string(i)));
    }
    return true;
}

// Mime is only read until the output is open and positioned, so Nothing and Failed leave the
// decoder as it was.
TResumeResult LoadResumeState(TMime& Mime, const std::string& StateFile, int32_t Part)
{
    if (Mime.Out || !Exists(StateFile))
        return TResumeResult::Nothing;
    TResumeData d;
    d.FileDir = Mime.OutDir;
    d.sContentType = Mime.ContentType;
    d.numofparts = Mime.PartTotal;
    std::string errorName;
    if (!ReadDecodeState(StateFile, d, errorName))
        return TResumeResult::Failed;
    // The error file is looked for first: without it there is nothing to
    // go on with, and a file under the output's name may be a whole one.
    if (errorName.empty() || !Exists(errorName) || d.FileName.empty())
        return TResumeResult::Nothing;
    // The error file may be longer than the snapshot, since the failed part can have written to
    // it, but a shorter one has lost data the decoder counts on.
    if (d.Part != Part || d.LastSize < 0 || d.LastSize > SizeOf(errorName))
        return TResumeResult::Failed;
    if (Exists(d.FileName)) {
        // Something of the output's name appeared meanwhile: it is kept,
        // and the partial file resumes under a free name beside it.
        std::string free;
        UniqueName(d.FileName, free);
        d.FileName = free;
    }
    std::error_code ec;
    fs::rename(errorName, d.FileName, ec);
    if (ec || !Exists(d.FileName))
        return TResumeResult::Failed;
    std::unique_ptr<TBufStream> out;
    try {
        out = std::make_unique<TBufStream>(d.FileName, fmOpenReadWrite, 32768);
        // Cuts off what the failed part wrote: with a snapshot of 500000 bytes and an error file
        // of 620000, the last 120000 go and writing continues at 500000.
        if (::ftruncate(out->Handle(), off_t(d.LastSize)) != 0)
            return TResumeResult::Failed;
        out->SeekTo(d.LastSize);
    } catch (const EFileError&) {
        return TResumeResult::Failed;
    }
    Mime.OutDir = d.FileDir;
    Mime.PartName = d.FileName;
    Mime.Encoding = TMimeEncoding(d.EncType);
    Mime.MimeVersionSeen = d.isMIME;
    Mime.PartInProgress = d.isPartial;
    Mime.UULineLength = d.UULineLen;
    // For a non-MIME state the content fields of Mime keep their present values.
    if (d.isMIME) {
        Mime.ContentType = d.sContentType;
        Mime.ContentKind = TMimeContentKind(d.ContentType);
        Mime.PartNumber = d.partno;
        Mime.PartCount = d.multipartno;
        Mime.PartTotal = d.numofparts;
        Mime.Boundaries = d.Boundaries;
    }
    Mime.Out = std::move(out);
    // Part 1's state file has served its purpose once decoding resumes. When it is the very file
    // just read, it is not removed here.
    if (!d.Part1.empty() && d.Part1 != StateFile)
        RemoveFile(d.Part1);
    return TResumeResult::Resumed;
}
