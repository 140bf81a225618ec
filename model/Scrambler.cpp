/*
 * Turns a password into printable text and back in two layers. StorePassword runs the bytes
 * through a keyed scrambler and then escapes the unprintable ones; ReadStoredPassword undoes the
 * layers in the opposite order. Both read the global PasswordKey at the moment of the call, so
 * LoadSettings has to set it before a stored password is read.
 */
#include "model/Scrambler.h"

#include "platform/Convert.h"
#include "platform/Exceptions.h"
#include "platform/MessageBoxes.h"

uint16_t PasswordKey = kDefaultPasswordKey;

namespace {

constexpr uint16_t kMultiplier = 52845;
constexpr uint16_t kAddend = 22719;

// The sum is widened to 32 bits: at most (65535 + 255) * 52845 + 22719, it cannot overflow, and
// the cast keeps the low 16 bits.
uint16_t NextState(uint16_t state, uint8_t scrambled)
{
    return uint16_t((uint32_t(state) + scrambled) * kMultiplier + kAddend);
}


} // namespace

std::string ScrambleText(std::string_view text, uint16_t key)
{
    std::string out(text.size(), '\0');
    uint16_t state = key;
    for (size_t i = 0; i < text.size(); ++i) {
        // With key 0x5AC3, 'a' (0x61) is combined with 0x5A and gives 0x3B; that result moves the
        // state on to 0x7AE5.
        auto b = uint8_t(uint8_t(text[i]) ^ (state >> 8));
        out[i] = char(b);
        state = NextState(state, b);
    }
    return out;
}

std::string UnscrambleText(std::string_view text, uint16_t key)
{
    std::string out(text.size(), '\0');
    uint16_t state = key;
    for (size_t i = 0; i < text.size(); ++i) {
        auto b = uint8_t(text[i]);
        out[i] = char(b ^ (state >> 8));
        // The state moves on with the byte as read, not the decoded one, to stay in step with
        // ScrambleText.
        state = NextState(state, b);
    }
    return out;
}

std::string EscapeText(std::string_view text)
{
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (char ch : text) {
        auto c = uint8_t(ch);
        if (c == '$' || c <= 32 || c >= 127) {
            out += '$';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        } else {
            out += ch;
        }
    }
    return out;
}

// On false, text keeps what was decoded before the bad escape.
bool TryUnescapeText(std::string_view escaped, std::string& text)
{
    text.clear();
    for (size_t i = 0; i < escaped.size(); ++i) {
        if (escaped[i] != '$') {
            text += escaped[i];
            continue;
        }
        if (i + 2 >= escaped.size())
            return false;
        int hi = HexDigitValue(escaped[i + 1]);
        int lo = HexDigitValue(escaped[i + 2]);
        if (hi < 0 || lo < 0)
            return false;
        text += char(hi * 16 + lo);
        i += 2;
    }
    return true;
}

std::string UnescapeText(std::string_view escaped)
{
    std::string text;
    if (TryUnescapeText(escaped, text))
        return text;
    // The first bad escape, in the platform's words.
    for (size_t i = 0; i < escaped.size(); ++i)
        if (escaped[i] == '$') {
            // Near the end of the text substr gives a shorter item. If StrToInt accepts the item,
            // the loop goes on and the final throw still ends the call.
            std::string_view item = escaped.substr(i, 3);
            if (item.size() < 3 || HexDigitValue(item[1]) < 0 || HexDigitValue(item[2]) < 0)
                StrToInt(item);
            i += 2;
        }
    throw EConvertError("'" + std::string(escaped) + "' is not a valid integer value");
}

std::string StorePassword(std::string_view password)
{
    return EscapeText(ScrambleText(password, PasswordKey));
}

std::optional<std::string> ReadStoredPassword(std::string_view stored, std::string_view alias)
{
    std::string scrambled;
    if (!TryUnescapeText(stored, scrambled)) {
        ShowError("The stored password of server " + std::string(alias) +
                  " is damaged and has been dropped.");
        return std::nullopt;
    }
    return UnscrambleText(scrambled, PasswordKey);
}
