#pragma once
// The transfer encodings of messages, both ways: quoted-printable, base64 and
// uuencode lines, RFC 2047 encoded words, and ROT13. Every routine works on one
// line or one header text; the only state is the unfinished base64 group that
// a body line hands on to the next one, kept by the caller. The tables are
// constants, ready before anything runs.
//
// Decoders never fail: a base64 body skips characters outside its alphabet,
// elsewhere a character without a value counts as zero bits, a short group
// gives fewer bytes, and a bad quoted-printable pair stays as written.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

class TStream;

// The most bytes one encoder call takes, so that one call makes one line.
constexpr size_t kEncodeLineBytes = 45;

// Character values, -1 for a character without one. uuencode: blank to "_"
// are 0 to 63, a to z count as A to Z, the grave accent is 0. base64: the
// alphabet of RFC 2045 (the "=" pad has no value).
extern const std::array<int32_t, 256> UUDecodeTable;
extern const std::array<int32_t, 256> Base64DecodeTable;
extern const char Base64Alphabet[65];

// Room the line decoders need for a line of n characters (with up to three
// characters carried over from the line before).
constexpr size_t Base64DecodedMax(size_t n)
{
    return n / 4 * 3 + 4;
}
constexpr size_t kUUDecodedMax = 64; // a length character gives at most 63

// One quoted-printable line, in place; true for a soft line break (a last "=",
// which is removed). With Underscore, as in encoded words, "_" is a blank.
bool QPDecodeLine(std::string& Line, bool Underscore);

// The base64 text of an encoded word: fixed groups of four over the whole
// text, every character in its place (CR and LF are just characters without
// a value). Result is replaced.
void Base64DecodeText(std::string_view Text, std::string& Result);

// The characters of an unfinished base64 group, carried from one body line
// to the next.
struct TBase64Carry {
    uint32_t Bits = 0;
    uint8_t Count = 0; // 0 to 3
};

// One base64 body line into Out (Base64DecodedMax(Data.size()) bytes of room,
// of which one byte behind the result may be overwritten); returns the number
// of bytes. Characters outside the alphabet (blanks, CR, NUL, stray bytes)
// are skipped; groups run on across lines through Carry, so a line of any
// length decodes as the lines joined would. A "=" ends the group it is in: a
// group of v valid characters gives v - 1 bytes, none when fewer than two.
size_t Base64DecodeBytes(std::string_view Data, char* Out, TBase64Carry& Carry);
// The end of the data: the bytes of the group still unfinished (0 to 2) into
// Out; Carry is emptied.
size_t Base64FlushBytes(TBase64Carry& Carry, char* Out);

// One uuencoded body line, the characters after its length character, into
// Out (kUUDecodedMax bytes of room, as above); Count is the decoded length that the
// length character gives. Returns the number of bytes, at most Count.
size_t UUDecodeBytes(std::string_view Data, int Count, char* Out);

// The decoded length a uuencoded line announces: its first character's value,
// -1 for an empty line or a character without a value.
int UULineLengthOf(std::string_view Line);

// Up to 45 bytes as one line without line break. Line is replaced.
void Base64EncodeBytes(std::string_view Bytes, std::string& Line);
void UUEncodeBytes(std::string_view Bytes, std::string& Line);
// The same for the next (up to) 45 bytes of Source, a stream whose Read gives
// fewer bytes only at its end (a file stream, not a buffered one). At the end
// of Source, Line is left unchanged.
void Base64EncodeLine(TStream& Source, std::string& Line);
void UUEncodeLine(TStream& Source, std::string& Line);

// Every RFC 2047 encoded word of Text decoded in place (US-ASCII, ISO-8859-n,
// Windows-n and UTF-8; no character-set conversion). Words in other character
// sets stay encoded; blanks between two words stay.
void DecodeEncodedWords(std::string& Text);

void Rot13(std::string_view Text, std::string& Result);
std::string Rot13(std::string_view Text);
