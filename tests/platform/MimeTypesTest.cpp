/*
 * Checks the lookup between content types and file extensions, first against the system's database
 * and then with a replacement object. MimeTypes() hands out the object last given to SetMimeTypes,
 * and null brings the default back.
 */
#include "platform/MimeTypes.h"

#include <gtest/gtest.h>

namespace {

TEST(MimeTypes, SystemDatabase)
{
    IMimeTypes& types = MimeTypes();
    const std::string jpg = types.ExtensionOf("image/jpeg");
    EXPECT_TRUE(jpg == ".jpg" || jpg == ".jpeg") << jpg;
    EXPECT_EQ(types.ExtensionOf("IMAGE/PNG"), ".png") << "types are compared without regard to case";
    EXPECT_EQ(types.ExtensionOf("application/x-dovra-unknown"), "");
    EXPECT_EQ(types.ExtensionOf("image/png\r\nX: y"), "") << "no odd bytes reach the database";
    EXPECT_EQ(types.ExtensionOf(""), "");
    EXPECT_EQ(types.ContentTypeOf(".png"), "image/png");
    EXPECT_EQ(types.ContentTypeOf(".PNG"), "image/png");
    EXPECT_EQ(types.ContentTypeOf("png"), "") << "the extension comes with its dot";
    EXPECT_EQ(types.ContentTypeOf(".dovra-unknown"), "");
}

class Fixed : public IMimeTypes {
public:
    std::string ExtensionOf(std::string_view) override { return ".x"; }
    std::string ContentTypeOf(std::string_view) override { return "a/b"; }
};

TEST(MimeTypes, Injected)
{
    Fixed fixed;
    SetMimeTypes(&fixed);
    EXPECT_EQ(MimeTypes().ExtensionOf("image/jpeg"), ".x");
    // The replacement lives on this test's stack, so it has to be taken out before the test
    // returns, or later lookups would reach a dead object.
    SetMimeTypes(nullptr);
    EXPECT_NE(MimeTypes().ExtensionOf("image/png"), ".x");
}

} // namespace
