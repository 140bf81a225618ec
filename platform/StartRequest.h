#pragma once
// What a start of the program asks of an instance that is already running,
// read from its command line, and the framed message that carries it over
// the local socket.
//
// Command line: no argument wakes the running instance; the first argument
// that starts with "/url=" (any case) hands that URL over, and one that
// starts with "/m" (any case, longer words too) before any "/url=" makes
// this process an instance of its own. Anything else wakes.
//
// Message: four bytes of big-endian length, then "wake" or "url " and the
// URL. A message longer than kMaxHandOver is refused, and so is a URL
// holding CR, LF or NUL.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class TStartKind : uint8_t { Wake, Url, SecondInstance };

struct TStartRequest {
    TStartKind Kind = TStartKind::Wake;
    std::string Url;
    bool operator==(const TStartRequest&) const = default;
};

inline constexpr size_t kMaxHandOver = 8192;

TStartRequest ClassifyStart(const std::vector<std::string>& args);

// Empty when the request cannot travel (too long, a line break in the URL,
// or a second-instance request, which nobody is told of).
std::string EncodeHandOver(const TStartRequest& request);

enum class TDecodeResult : uint8_t { NeedMore, Ok, Bad };
// One message from the front of the bytes received so far; used is the
// number of bytes it took.
TDecodeResult DecodeHandOver(std::string_view bytes, TStartRequest& request, size_t& used);
