#include "net/Codec.h"
#include "platform/Convert.h"

#include "model/Perlre.h"
#include "platform/Stream.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstdint>
#include <cstring>
#include <memory>

namespace {

using TValueTable = std::array<int32_t, 256>;

constexpr TValueTable MakeUUValues()
{
    TValueTable t{};
    for (int c = 0; c < 256; ++c)
        t[size_t(c)] = -1;
    for (int c = 32; c <= 95; ++c)
        t[size_t(c)] = c - 32;
    for (int c = 'a'; c <= 'z'; ++c)
        t[size_t(c)] = c - 64; // as the upper-case letter
    t[size_t('`')] = 0;
    return t;
}

constexpr TValueTable MakeBase64Values(const char* alphabet)
{
    TValueTable t{};
    for (int c = 0; c < 256; ++c)
        t[size_t(c)] = -1;
    for (int i = 0; i < 64; ++i)
        t[static_cast<unsigned char>(alphabet[i])] = i;
    return t;
}

} // namespace

constexpr char Base64Alphabet[65] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr std::array<int32_t, 256> UUDecodeTable = MakeUUValues();
constexpr std::array<int32_t, 256> Base64DecodeTable = MakeBase64Values(Base64Alphabet);

namespace {

// The fast paths decode whole groups of four valid characters with one table
// per position: each entry holds the character's bits already in their place
// in the little-endian (or big-endian) word of the group's three bytes, so a
// group is four look-ups, three ORs, one test and one store. The fourth byte
// of the word is scratch (the next group or the caller's room absorbs it) and
// holds the "no value" flag.
struct TGroupTable {
    uint32_t t[4][256];
};

constexpr uint32_t kNoValue =
    std::endian::native == std::endian::little ? 0x80000000u : 0x00000080u;

// The bits of a group, byte 0 first in memory.
constexpr uint32_t InMemoryOrder(uint32_t bits)
{
    const uint32_t b0 = (bits >> 16) & 255, b1 = (bits >> 8) & 255, b2 = bits & 255;
    if constexpr (std::endian::native == std::endian::little)
        return b0 | b1 << 8 | b2 << 16;
    else
        return b0 << 24 | b1 << 16 | b2 << 8;
}

constexpr TGroupTable MakeGroupTable(const TValueTable& values)
{
    TGroupTable g{};
    for (int k = 0; k < 4; ++k)
        for (size_t c = 0; c < 256; ++c)
            g.t[k][c] = values[c] < 0 ? kNoValue : InMemoryOrder(uint32_t(values[c]) << (18 - 6 * k));
    return g;
}

constexpr TGroupTable kBase64Groups = MakeGroupTable(Base64DecodeTable);
constexpr TGroupTable kUUGroups = MakeGroupTable(UUDecodeTable);

// Whole groups from p while at least `groups` remain and every character has
// a value; returns the number of groups done.
inline size_t FastGroups(const TGroupTable& g, const unsigned char* p, size_t groups, char* out)
{
    const auto& t = g.t;
    size_t n = 0;
    for (; n + 2 <= groups; n += 2) {
        const unsigned char* q = p + 4 * n;
        uint32_t w0 = t[0][q[0]] | t[1][q[1]] | t[2][q[2]] | t[3][q[3]];
        uint32_t w1 = t[0][q[4]] | t[1][q[5]] | t[2][q[6]] | t[3][q[7]];
        if ((w0 | w1) & kNoValue)
            break;
        std::memcpy(out + 3 * n, &w0, 4);
        std::memcpy(out + 3 * n + 3, &w1, 4);
    }
    for (; n < groups; ++n) {
        const unsigned char* q = p + 4 * n;
        uint32_t w = t[0][q[0]] | t[1][q[1]] | t[2][q[2]] | t[3][q[3]];
        if (w & kNoValue)
            break;
        std::memcpy(out + 3 * n, &w, 4);
    }
    return n;
}

inline void Put3(char* out, uint32_t bits)
{
    out[0] = char(bits >> 16);
    out[1] = char(bits >> 8);
    out[2] = char(bits);
}

// Bytes of a base64 group by its count of valid characters.
inline size_t Base64GroupBytes(int valid)
{
    return valid < 2 ? 0 : size_t(valid - 1);
}

// The bytes of the group in Carry, which is emptied.
size_t EndGroup(TBase64Carry& carry, char* out)
{
    char tmp[3];
    Put3(tmp, carry.Bits);
    size_t n = Base64GroupBytes(carry.Count);
    for (size_t i = 0; i < n; ++i)
        out[i] = tmp[i];
    carry = TBase64Carry();
    return n;
}

// Characters one at a time from pos until a group is finished (or ended by a
// "=") or the data ends; characters outside the alphabet are skipped.
size_t Base64SlowStep(const unsigned char* p, size_t len, size_t& pos, TBase64Carry& carry, char* out)
{
    while (pos < len) {
        const unsigned c = p[pos++];
        const int32_t v = Base64DecodeTable[c];
        if (v >= 0) {
            carry.Bits |= uint32_t(v) << (18 - 6 * carry.Count);
            if (++carry.Count == 4)
                return EndGroup(carry, out);
        } else if (c == '=' && carry.Count > 0) {
            return EndGroup(carry, out);
        }
    }
    return 0;
}

const char kUUAlphabet[65] = "`!\"#$%&'()*+,-./0123456789:;<=>?@ABCDEFGHIJKLMNOPQRSTUVWXYZ[\\]^_";

// The shared encoded-word pattern; the ISO-8859 part takes one or two digits.
TPerlre& EncodedWordRegex()
{
    static std::unique_ptr<TPerlre> re;
    if (!re) {
        re = std::make_unique<TPerlre>(true, PCRE_CASELESS | PCRE_UNGREEDY);
        re->Compile("\\=\\?(US-ASCII|ISO-8859-\\d\\d?|Windows\\-\\d+|UTF-8)\\?([QB])\\?(.+)\\?\\=");
    }
    return *re;
}

} // namespace

bool QPDecodeLine(std::string& Line, bool Underscore)
{
    const size_t n = Line.size();
    if (n == 0)
        return false;
    char* s = Line.data();
    size_t r = 0, w = 0;
    while (r + 1 < n) {
        char c = s[r];
        if (c == '=' && r + 2 < n) {
            int hi = HexDigitValue(static_cast<unsigned char>(s[r + 1]));
            int lo = HexDigitValue(static_cast<unsigned char>(s[r + 2]));
            if (hi >= 0 && lo >= 0) {
                s[w++] = char(hi * 16 + lo);
                r += 3;
                continue;
            }
        }
        s[w++] = (Underscore && c == '_') ? ' ' : c;
        ++r;
    }
    bool soft = false;
    if (r < n) { // the last character, unless an escape took it
        char c = s[r];
        if (c == '=')
            soft = true;
        else
            s[w++] = (Underscore && c == '_') ? ' ' : c;
    }
    Line.resize(w);
    return soft;
}

void Base64DecodeText(std::string_view Text, std::string& Result)
{
    Result.clear();
    Result.reserve(Text.size() / 4 * 3 + 3);
    const auto* p = reinterpret_cast<const unsigned char*>(Text.data());
    for (size_t g = 0; g < Text.size(); g += 4) {
        uint32_t bits = 0;
        int valid = 0;
        for (size_t k = 0; k < 4; ++k) {
            int32_t v = g + k < Text.size() ? Base64DecodeTable[p[g + k]] : -1;
            if (v >= 0) {
                bits |= uint32_t(v) << (18 - 6 * k);
                ++valid;
            }
        }
        char tmp[3];
        Put3(tmp, bits);
        Result.append(tmp, Base64GroupBytes(valid));
    }
}

size_t Base64DecodeBytes(std::string_view Data, char* Out, TBase64Carry& Carry)
{
    const auto* p = reinterpret_cast<const unsigned char*>(Data.data());
    const size_t len = Data.size();
    size_t pos = 0;
    char* o = Out;
    if (Carry.Count > 0)
        o += Base64SlowStep(p, len, pos, Carry, o);
    while (pos < len) {
        // Whole groups of valid characters the fast way; the slow step takes
        // the group with a character outside the alphabet, or the unfinished
        // last one.
        const size_t done = FastGroups(kBase64Groups, p + pos, (len - pos) / 4, o);
        pos += 4 * done;
        o += 3 * done;
        o += Base64SlowStep(p, len, pos, Carry, o);
    }
    return size_t(o - Out);
}

size_t Base64FlushBytes(TBase64Carry& Carry, char* Out)
{
    return EndGroup(Carry, Out);
}

size_t UUDecodeBytes(std::string_view Data, int Count, char* Out)
{
    const auto* p = reinterpret_cast<const unsigned char*>(Data.data());
    const size_t len = Data.size();
    size_t pos = 0;
    char* o = Out;
    if (Count > int(kUUDecodedMax) - 1)
        Count = int(kUUDecodedMax) - 1;
    while (Count > 0) {
        const size_t groups = std::min(size_t(Count) / 3, (len - pos) / 4);
        const size_t done = FastGroups(kUUGroups, p + pos, groups, o);
        pos += 4 * done;
        o += 3 * done;
        Count -= int(3 * done);
        if (Count <= 0 || pos >= len || p[pos] <= 13)
            break;
        uint32_t bits = 0;
        for (int k = 0; k < 4; ++k) {
            unsigned ch = pos < len ? p[pos] : 0;
            if (ch <= 13)
                continue;
            ++pos;
            int32_t v = UUDecodeTable[ch];
            if (v >= 0)
                bits |= uint32_t(v) << (18 - 6 * k);
        }
        char tmp[3];
        Put3(tmp, bits);
        int n = Count < 3 ? Count : 3;
        for (int i = 0; i < n; ++i)
            *o++ = tmp[i];
        Count -= 3;
    }
    return size_t(o - Out);
}

int UULineLengthOf(std::string_view Line)
{
    return Line.empty() ? -1 : UUDecodeTable[static_cast<unsigned char>(Line[0])];
}

namespace {

// Groups of three bytes as four characters of an alphabet; the missing bytes
// of a last group count as zero bits. With a pad character, the characters
// that stand only for missing bytes are that character.
void EncodeGroups(std::string_view Bytes, const char* alphabet, char pad, char* o)
{
    const auto* p = reinterpret_cast<const unsigned char*>(Bytes.data());
    const size_t n = Bytes.size();
    for (size_t i = 0; i < n; i += 3, o += 4) {
        size_t left = n - i;
        uint32_t bits = uint32_t(p[i]) << 16;
        if (left > 1)
            bits |= uint32_t(p[i + 1]) << 8;
        if (left > 2)
            bits |= p[i + 2];
        o[0] = alphabet[bits >> 18];
        o[1] = alphabet[(bits >> 12) & 63];
        o[2] = pad && left < 2 ? pad : alphabet[(bits >> 6) & 63];
        o[3] = pad && left < 3 ? pad : alphabet[bits & 63];
    }
}

} // namespace

void Base64EncodeBytes(std::string_view Bytes, std::string& Line)
{
    Bytes = Bytes.substr(0, kEncodeLineBytes);
    Line.resize((Bytes.size() + 2) / 3 * 4);
    EncodeGroups(Bytes, Base64Alphabet, '=', Line.data());
}

void UUEncodeBytes(std::string_view Bytes, std::string& Line)
{
    Bytes = Bytes.substr(0, kEncodeLineBytes);
    Line.resize(1 + (Bytes.size() + 2) / 3 * 4);
    Line[0] = kUUAlphabet[Bytes.size()];
    EncodeGroups(Bytes, kUUAlphabet, '\0', Line.data() + 1);
}

namespace {

// Up to one line's bytes from Source; fewer only at its end.
size_t ReadLineBytes(TStream& Source, char* buf)
{
    size_t got = 0;
    while (got < kEncodeLineBytes) {
        int64_t n = Source.Read(buf + got, int64_t(kEncodeLineBytes - got));
        if (n <= 0)
            break;
        got += size_t(n);
    }
    return got;
}

} // namespace

void Base64EncodeLine(TStream& Source, std::string& Line)
{
    char buf[kEncodeLineBytes];
    size_t n = ReadLineBytes(Source, buf);
    if (n > 0)
        Base64EncodeBytes(std::string_view(buf, n), Line);
}

void UUEncodeLine(TStream& Source, std::string& Line)
{
    char buf[kEncodeLineBytes];
    size_t n = ReadLineBytes(Source, buf);
    if (n > 0)
        UUEncodeBytes(std::string_view(buf, n), Line);
}

void DecodeEncodedWords(std::string& Text)
{
    if (Text.find("=?") == std::string::npos)
        return;
    TPerlre& re = EncodedWordRegex();
    const std::string subject = Text; // the search runs over an unchanging copy
    re.SetSubject(subject);
    std::string out;
    size_t copied = 0;
    bool any = false;
    while (re.MatchNext()) {
        size_t pos, len;
        re.GetSubExp(0, pos, len);
        if (len == 0)
            break;
        std::string kind = re.GetSubExpStr(2);
        std::string word = re.GetSubExpStr(3);
        std::string decoded;
        if (kind == "Q" || kind == "q") {
            decoded = std::move(word);
            QPDecodeLine(decoded, true);
        } else {
            Base64DecodeText(word, decoded);
        }
        out.append(subject, copied, pos - 1 - copied);
        out += decoded;
        copied = pos - 1 + len;
        any = true;
    }
    re.SetSubject({});
    if (!any)
        return;
    out.append(subject, copied, std::string::npos);
    Text = std::move(out);
}

void Rot13(std::string_view Text, std::string& Result)
{
    Result.assign(Text);
    for (char& c : Result) {
        if ((c >= 'A' && c <= 'M') || (c >= 'a' && c <= 'm'))
            c = char(c + 13);
        else if ((c >= 'N' && c <= 'Z') || (c >= 'n' && c <= 'z'))
            c = char(c - 13);
    }
}

std::string Rot13(std::string_view Text)
{
    std::string r;
    Rot13(Text, r);
    return r;
}
