// From and To texts split into name and address, formatted back, and the
// other header texts made from outside input: references, folded lists,
// the ID token. No CR, LF or NUL may reach a header line that is made.
#include "FuzzSupport.h"

#include "model/HeaderText.h"

#include <cstring>

namespace {

// Only the fold (CR LF TAB) may break a made header.
void CheckHeader(std::string_view h)
{
    for (size_t i = 0; i < h.size(); ++i) {
        char c = h[i];
        if (c == '\0')
            std::abort();
        if (c == '\r' && !(i + 2 < h.size() && h[i + 1] == '\n' && h[i + 2] == '\t'))
            std::abort();
        if (c == '\n' && !(i > 0 && h[i - 1] == '\r'))
            std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (!TakeInput(size, 8192))
        return 0;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string name, address;
    ParseAddress(text, name, address);
    std::string formatted = FormatAddress(name, address);
    std::string name2, address2;
    ParseAddress(formatted, name2, address2);
    IsValidAddress(text, false);
    IsValidAddress(text, true);
    HasAddressBrackets(text);
    std::string_view refs = text;
    std::string_view last = LastReference(refs);
    if (!last.empty() && (last.data() < text.data() || last.data() + last.size() > text.data() + text.size()))
        std::abort(); // the view must point into the text
    CheckHeader(MakeReferencesHeader(text));
    CheckHeader(FoldHeader("Newsgroups", text));
    std::string token = CleanIdToken(text);
    if (token.size() > 20)
        std::abort();
    return 0;
}
