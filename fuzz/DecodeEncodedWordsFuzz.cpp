// Encoded words and the line decoders over any bytes.
#include "FuzzSupport.h"
#include "net/Codec.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Feeds one input to each decoder and encoder in turn, aborting when quoted-printable output
// grows, when base64 decoded whole and in pieces differs, or when a uuencoded line yields more
// than its stated count. The other calls have no result checked.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size))
        return 0;
    const std::string input(reinterpret_cast<const char*>(data), size);
    std::string text = input;
    DecodeEncodedWords(text);

    std::string qp = input;
    QPDecodeLine(qp, (size & 1) != 0);
    if (qp.size() > input.size())
        std::abort();
    std::string b64;
    Base64DecodeText(input, b64);
    // A base64 body decodes to the same bytes however it is cut into lines.
    std::string whole;
    {
        TBase64Carry carry;
        std::vector<char> out(Base64DecodedMax(size)); // exactly the room promised
        whole.assign(out.data(), Base64DecodeBytes(input, out.data(), carry));
        char last[3];
        whole.append(last, Base64FlushBytes(carry, last));
    }
    {
        TBase64Carry carry;
        std::string pieces;
        size_t at = 0, cut = size > 0 ? data[0] % 7 + 1 : 1;
        while (at < size) {
            const std::string_view piece = std::string_view(input).substr(at, cut);
            // The room is counted from this piece alone, so Base64DecodedMax must also cover what
            // the carry brings from earlier pieces.
            std::vector<char> out(Base64DecodedMax(piece.size()));
            pieces.append(out.data(), Base64DecodeBytes(piece, out.data(), carry));
            at += piece.size();
            // Stays within 1 to 13, so the loop always advances; from 1 the cuts run 6, 5, 13,
            // then 1 again.
            cut = cut * 5 % 13 + 1;
        }
        char last[3];
        pieces.append(last, Base64FlushBytes(carry, last));
        if (pieces != whole)
            std::abort();
    }
    char uu[kUUDecodedMax];
    int count = UULineLengthOf(input);
    // substr(1) skips the length character and would throw on empty input, which therefore needs a
    // negative count.
    if (count >= 0 && UUDecodeBytes(std::string_view(input).substr(1), count, uu) > size_t(count))
        std::abort();
    std::string line;
    Base64EncodeBytes(input, line);
    UUEncodeBytes(input, line);
    Rot13(input, line);
    return 0;
}
