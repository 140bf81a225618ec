#pragma once
// The transfer encodings of messages, both ways: quoted-printable, base64 and
// uuencode lines, RFC 2047 encoded words, and ROT13. Every routine works on one
// line or one header text and keeps no state of its own. The decoders read the
// start-up tables UUDecodeTable and Base64DecodeTable (InitStartup fills them).
//
// Decoders never fail: a character without a value counts as zero bits, a
// short group gives fewer bytes, a bad quoted-printable pair stays as written.
#include <cstddef>
#include <string>
#include <string_view>

class TStream;

// The most bytes one encoder call takes, so that one call makes one line.
constexpr size_t kEncodeLineBytes = 45;

// Room the line decoders need for a line of n characters.
constexpr size_t Base64DecodedMax(size_t n)
{
    return n / 4 * 3 + 3;
}
constexpr size_t kUUDecodedMax = 64; // a length character gives at most 63

// One quoted-printable line, in place; true for a soft line break (a last "=",
// which is removed). With Underscore, as in encoded words, "_" is a blank.
bool QPDecodeLine(std::string& Line, bool Underscore);

// The base64 text of an encoded word: fixed groups of four over the whole
// text, every character in its place (CR and LF are just characters without
// a value). Result is replaced.
void Base64DecodeText(std::string_view Text, std::string& Result);

// One base64 body line into Out (Base64DecodedMax(Data.size()) bytes of room,
// of which one byte behind the result may be overwritten); returns the number
// of bytes. Decoding stops at the first byte of code 13 or
// less (CR, LF, TAB, NUL ...). A group of four with v valid characters gives
// v - 1 bytes, and none when fewer than two are valid.
size_t Base64DecodeBytes(std::string_view Data, char* Out);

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
