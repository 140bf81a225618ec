#pragma once
// Resuming a broken multipart decode: the decoder's state before a later
// part is kept in memory, written into a small state file named after the
// article when the part fails, and read back when the set is queued again,
// also after a restart. The partial output is renamed meanwhile, so that it
// is not taken for a whole file.
#include "net/Mime.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The decoder's state before a later part of a multipart decode.
struct TResumeData {
    std::string FileName; // the output file
    std::string FileDir;
    std::string Part1; // the state file of the set's part 1
    int32_t Part = 0;  // the part the snapshot was taken for
    int32_t UULineLen = -1;
    int32_t partno = 0;
    int32_t multipartno = 0;
    int32_t numofparts = 0;
    int64_t LastSize = 0; // the output's size at the snapshot
    uint8_t EncType = ceNone;
    uint8_t ContentType = ckOther;
    std::string sContentType;
    std::vector<std::string> Boundaries;
    bool isMIME = false;
    bool isPartial = false;
};

// The Message-ID as a file name: the angle brackets kept, each of
// " % * / : < > ? \ | and every control or non-ASCII byte as "%" and two
// lower-case hex digits. A long result is cut and given a hash of the
// whole, so that it stays unique and fits the file system.
std::string EscapeDecodeFileName(std::string_view MessageId);
// Dir + the escaped Message-ID + ".ini".
std::string DecodeStateFile(const std::string& Dir, std::string_view MessageId);

// Output + "__error" + its extension, or "__error_part_" + Part.
std::string ErrorFileName(const std::string& Output, int32_t Part);

// The snapshot of the decoder before part Part, with its open output.
TResumeData TakeResumeSnapshot(TMime& Mime, int32_t Part);
// Writes the snapshot with the renamed output into the state file.
void WriteDecodeState(const std::string& StateFile, const TResumeData& Data, const std::string& ErrorName,
                      int64_t ErrorSize);
// Part N of the set failed, with Message-ID: written into part 1's file.
void WriteResumeMark(const std::string& Part1File, int32_t Part, std::string_view MessageId);
// Reads the failed part's mark from part 1's file: false without one.
bool ReadResumeMark(const std::string& Part1File, int32_t& Part, std::string& MessageId);
// Reads a state file back; false when it is missing or damaged.
bool ReadDecodeState(const std::string& StateFile, TResumeData& Data, std::string& ErrorName);

enum class TResumeResult : uint8_t { Nothing, Resumed, Failed };

// The state file of an article of part number Part is taken up: the error
// file is renamed back to the output's name, the decoder state restored and
// the output opened at the snapshot's size. Nothing without a state file,
// while an output is open, or when the error file is gone; a complete file
// of the output's name is never deleted.
TResumeResult LoadResumeState(TMime& Mime, const std::string& StateFile, int32_t Part);
