#pragma once
// The stored form of a server password in servers.ini (key PassWd): a keyed
// byte scrambler, then "$" escapes that make every byte printable. Read only
// to take over passwords written before they moved to the secret store.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The scrambler's key. It is a setting of the program: every stored password
// was written with this default, and changing it makes them unreadable.
constexpr uint16_t kDefaultPasswordKey = 0x5AC3;
extern uint16_t PasswordKey;

// Both directions feed the scrambled byte back into the running state, so
// UnscrambleText undoes ScrambleText for the same key. Lengths are kept.
std::string ScrambleText(std::string_view text, uint16_t key);
std::string UnscrambleText(std::string_view text, uint16_t key);

// "$" becomes "$24"; bytes 0..32 and 127..255 become "$" and two upper-case
// hexadecimal digits; the others are copied.
std::string EscapeText(std::string_view text);
// Reverses EscapeText (hexadecimal digits in either case). A "$" without two
// hexadecimal digits behind it raises EConvertError.
std::string UnescapeText(std::string_view escaped);
// The same with a status instead of the exception.
bool TryUnescapeText(std::string_view escaped, std::string& text);

// PassWd of a password, and the password of a PassWd. A damaged PassWd drops
// that one password: the error box names the server, and the result is empty.
std::string StorePassword(std::string_view password);
std::optional<std::string> ReadStoredPassword(std::string_view stored, std::string_view alias);
