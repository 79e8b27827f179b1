/*
 * Checks which addresses may be handed to the system to open, and how a folder path becomes a file
 * address. The recording opener keeps what passed the check instead of opening it, so a refused
 * address shows as an empty list. open() and refusalOf() are compared on the same table and must
 * agree.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sdk/UrlOpener.h"

using namespace vl;

TEST(UrlOpener, OpensOnlyPlainWebAndStoreAddresses) {
    const std::string longOne = "https://example.org/" + std::string(3000, 'a');
    struct Case {
        std::string address;
        bool opened;
    } cases[] = {
        {"https://social.example/vorlance", true},
        {"http://example.org/a?b=c#d", true},
        {"market://details?id=io.vorlance", true},
        {"https://", false},
        {"file:///etc/passwd", false},
        {"javascript:alert(1)", false},
        {"--help", false},
        {"-https://example.org", false},
        {"https://example.org/a b", false},
        {"https://example.org/\n", false},
        {"https://example.org/\x7f", false},
        {"HTTPS://EXAMPLE.ORG", false},
        {"", false},
        {longOne, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 40));
        RecordingUrlOpener opener;
        opener.open(c.address);
        // A fresh opener per case keeps this count at 0 or 1.
        EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u);
        EXPECT_EQ(refusalOf(c.address) == nullptr, c.opened);
    }
}

TEST(UrlOpener, AFolderOpensAsAFileAddressWithItsOddBytesEncoded) {
    RecordingUrlOpener opener;
    // Only this absolute path gets through; the relative and the empty one leave no entry. Slashes
    // stay, while space, # and ? become %20, %23 and %3F.
    opener.openFolder("/home/ann/My Games#1?/cache");
    opener.openFolder("relative/path");
    opener.openFolder("");
    ASSERT_EQ(opener.opened.size(), 1u);
    EXPECT_EQ(opener.opened[0], "file:///home/ann/My%20Games%231%3F/cache");
    EXPECT_EQ(folderAddress("/a/\xC3\xA9"), "file:///a/%C3%A9");
}
