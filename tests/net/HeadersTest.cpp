// Header values the message parser takes from lines folded in any way.
#include "net/Mime.h"

#include "tests/net/CodecTestSupport.h"

#include <gtest/gtest.h>

namespace {

struct XrefCase {
    const char* name;
    const char* lines; // the header block, without its blank line
    const char* xref;
};

void PrintTo(const XrefCase& c, std::ostream* os)
{
    *os << c.name;
}

class HeadersXref : public ::testing::TestWithParam<XrefCase> {
protected:
    static void SetUpTestSuite() { StartCodec(); }
};

// Xref keeps what follows its first word, the server name, wherever the
// lines were folded.
TEST_P(HeadersXref, DropsTheServerName)
{
    TMime m(false);
    std::string text = std::string(GetParam().lines) + "\n";
    std::string_view cursor = text;
    m.ParseHeaders(cursor);
    EXPECT_EQ(m.Headers.Xref, GetParam().xref);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, HeadersXref,
    ::testing::Values(
        XrefCase{"OneLine", "Xref: host a.b:1 c.d:2\n", "a.b:1 c.d:2"},
        XrefCase{"FoldedAfterTheColon", "Xref:\n host group:1\n", "group:1"},
        XrefCase{"FoldedAfterTheColonWithATab", "Xref:\n\thost group:1\n", "group:1"},
        XrefCase{"FoldedTwiceBeforeTheName", "Xref:\n \n  host\n group:1\n", "group:1"},
        XrefCase{"FoldedAfterTheName", "Xref: host\n group:1\n", "group:1"},
        XrefCase{"FoldedBetweenGroups", "Xref: host a.b:1\n c.d:2\n", "a.b:1 c.d:2"},
        XrefCase{"NameAlone", "Xref:\n host\n", ""},
        XrefCase{"Empty", "Xref:\n", ""}),
    [](const auto& p) { return p.param.name; });

} // namespace
