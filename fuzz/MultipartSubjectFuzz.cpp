// Subjects of binary posts as servers send them, read for their part
// counter. A counter found is the key's frame: the subject with the part's
// digits replaced by the marker of the total's size. Writing another part
// number there (or the same one with leading zeros) must give the same key
// and total: that is what gathers the parts of one post.
#include "FuzzSupport.h"

#include "articles/Multipart.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

std::string_view Marker(int32_t total)
{
    if (total <= 9)
        return "~";
    if (total <= 99)
        return "~~";
    if (total <= 999)
        return "~~~";
    if (total <= 9999)
        return "~~~~";
    return "_";
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Where the part's digits sit in the subject: the key is the subject with
// them replaced by the marker. -1 when no place fits.
std::ptrdiff_t PartPlace(std::string_view subject, std::string_view key, std::string_view marker,
                         int32_t part, size_t& digits)
{
    if (key.size() < marker.size() || subject.size() + marker.size() <= key.size())
        return -1;
    digits = subject.size() + marker.size() - key.size();
    size_t common = 0;
    while (common < key.size() && common < subject.size() && key[common] == subject[common])
        ++common;
    size_t tail = 0;
    while (tail < key.size() && tail < subject.size() &&
           key[key.size() - 1 - tail] == subject[subject.size() - 1 - tail])
        ++tail;
    const size_t room = key.size() - marker.size();
    const size_t from = room > tail ? room - tail : 0;
    for (size_t p = from; p <= std::min(common, room); ++p) {
        if (key.substr(p, marker.size()) != marker)
            continue;
        int64_t v = 0;
        bool ok = p + digits <= subject.size();
        for (size_t i = p; ok && i < p + digits; ++i) {
            ok = IsDigit(subject[i]);
            v = std::min<int64_t>(v * 10 + (subject[i] - '0'), int64_t(INT32_MAX) + 1);
        }
        if (ok && v == part && (p == 0 || !IsDigit(subject[p - 1])))
            return std::ptrdiff_t(p);
    }
    return -1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size, 4096))
        return 0;
    const std::string_view subject(reinterpret_cast<const char*>(data), size);
    int32_t part = 0, total = 0;
    std::string key;
    if (!ParseMultipartSubject(subject, part, total, key))
        return 0;
    if (part < 0 || total < 0)
        std::abort();
    const std::string_view marker = Marker(total);
    size_t digits = 0;
    const std::ptrdiff_t at = PartPlace(subject, key, marker, part, digits);
    if (at < 0)
        std::abort(); // the key is not the subject with the part replaced
    // The other parts of the same post.
    for (const std::string& other : {std::to_string(part / 2), std::to_string(int64_t(part) * 7 % 100000),
                                     "000" + std::to_string(part)}) {
        std::string s(subject.substr(0, size_t(at)));
        s += other;
        s.append(subject.substr(size_t(at) + digits));
        int32_t p2 = -1, t2 = -1;
        std::string k2;
        if (!ParseMultipartSubject(s, p2, t2, k2) || t2 != total || k2 != key || p2 != std::stoi(other))
            std::abort(); // another part of the post reads as another post
    }
    return 0;
}
