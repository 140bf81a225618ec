// Encoded words and the line decoders over any bytes.
#include "FuzzSupport.h"
#include "net/Codec.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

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
    std::vector<char> out(Base64DecodedMax(size));
    if (Base64DecodeBytes(input, out.data()) > out.size())
        std::abort();
    char uu[kUUDecodedMax];
    int count = UULineLengthOf(input);
    if (count >= 0 && UUDecodeBytes(std::string_view(input).substr(1), count, uu) > size_t(count))
        std::abort();
    std::string line;
    Base64EncodeBytes(input, line);
    UUEncodeBytes(input, line);
    Rot13(input, line);
    return 0;
}
