// The framed messages another start of the program sends over the local
// socket: length, "wake" or "url " and the URL. Any local process can
// write there. A message decoded must not depend on where the bytes were
// cut, must take no more than it was given, and a URL taken must be one
// that can travel again.
#include "FuzzSupport.h"

#include "platform/StartRequest.h"

#include <vector>

namespace {

struct TRead {
    std::vector<TStartRequest> Requests;
    bool Bad = false;
    size_t Left = 0;
};

// The messages from the front of the bytes, fed whole or a few at a time.
TRead Decode(std::string_view bytes, size_t step)
{
    TRead r;
    std::string pending;
    size_t at = 0;
    while (!r.Bad) {
        if (at < bytes.size()) {
            const size_t n = step ? std::min(step, bytes.size() - at) : bytes.size() - at;
            pending.append(bytes.substr(at, n));
            at += n;
        }
        for (;;) {
            TStartRequest request;
            size_t used = 0;
            const TDecodeResult res = DecodeHandOver(pending, request, used);
            if (res == TDecodeResult::Bad) {
                r.Bad = true;
                break;
            }
            if (res == TDecodeResult::NeedMore)
                break;
            if (used == 0 || used > pending.size())
                std::abort(); // no progress, or more than it had
            pending.erase(0, used);
            r.Requests.push_back(request);
        }
        if (at >= bytes.size())
            break;
    }
    r.Left = r.Bad ? 0 : pending.size();
    return r;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size, 3 * kMaxHandOver))
        return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const TRead whole = Decode(bytes, 0);
    const TRead pieces = Decode(bytes, 1 + size % 7);
    if (whole.Requests != pieces.Requests || whole.Bad != pieces.Bad || whole.Left != pieces.Left)
        std::abort(); // the result depends on where the bytes were cut
    for (const TStartRequest& r : whole.Requests) {
        if (r.Url.find_first_of(std::string_view("\r\n\0", 3)) != std::string::npos)
            std::abort(); // a line break or NUL came through
        const std::string again = EncodeHandOver(r);
        if (again.empty())
            std::abort(); // taken, but could not be sent
        TStartRequest back;
        size_t used = 0;
        if (DecodeHandOver(again, back, used) != TDecodeResult::Ok || used != again.size() || !(back == r))
            std::abort();
    }
    return 0;
}
