/*
 * Turns command-line arguments into a start request and carries that request as a length-prefixed
 * message. The encoder and decoder apply the same size limit and the same ban on line breaks and
 * NUL, so whatever the encoder produces, the decoder accepts.
 */
#include "platform/StartRequest.h"

#include "platform/IniFile.h"
#include "platform/NameCheck.h"

namespace {

bool StartsNoCase(std::string_view s, std::string_view prefix)
{
    return s.size() >= prefix.size() && SameTextAscii(s.substr(0, prefix.size()), prefix);
}

} // namespace

TStartRequest ClassifyStart(const std::vector<std::string>& args)
{
    for (const auto& a : args) {
        // The arguments are tried in order and the first match decides; cutting five characters
        // leaves the URL in its own case.
        if (StartsNoCase(a, "/url="))
            return {TStartKind::Url, a.substr(5)};
        if (StartsNoCase(a, "/m"))
            return {TStartKind::SecondInstance, {}};
    }
    return {};
}

std::string EncodeHandOver(const TStartRequest& r)
{
    std::string body;
    switch (r.Kind) {
    case TStartKind::Wake:
        body = "wake";
        break;
    case TStartKind::Url:
        if (HasLineBreakOrNul(r.Url))
            return {};
        body = "url " + r.Url;
        break;
    case TStartKind::SecondInstance:
        return {};
    }
    if (body.size() > kMaxHandOver)
        return {};
    // The length counts the body without these four bytes: "wake" is preceded by 0, 0, 0, 4.
    const uint32_t n = uint32_t(body.size());
    std::string out;
    out += char(n >> 24);
    out += char(n >> 16);
    out += char(n >> 8);
    out += char(n);
    return out + body;
}

// On NeedMore neither r nor used is touched, so the caller can append bytes and try again.
TDecodeResult DecodeHandOver(std::string_view bytes, TStartRequest& r, size_t& used)
{
    if (bytes.size() < 4)
        return TDecodeResult::NeedMore;
    const auto b = [&](size_t i) { return uint32_t(uint8_t(bytes[i])); };
    const uint32_t n = b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
    // Judged before the body arrives, so an oversized length is refused after four bytes.
    if (n > kMaxHandOver)
        return TDecodeResult::Bad;
    if (bytes.size() < 4 + size_t(n))
        return TDecodeResult::NeedMore;
    const std::string_view body = bytes.substr(4, n);
    used = 4 + size_t(n);
    if (body == "wake") {
        r = {};
        return TDecodeResult::Ok;
    }
    if (body.substr(0, 4) == "url " && !HasLineBreakOrNul(body.substr(4))) {
        r = {TStartKind::Url, std::string(body.substr(4))};
        return TDecodeResult::Ok;
    }
    return TDecodeResult::Bad;
}
