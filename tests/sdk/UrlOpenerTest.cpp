/*
 * Checks which addresses the game hands over for opening, and in what form. A recording opener
 * keeps the addresses that got through, and mayOpen gives the same verdict with a reason, so the
 * tests compare both. Folders take their own route: a path is turned into a percent-encoded file
 * address, although a file address passed to open() directly is refused.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/sdk/SocialNetwork.h"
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
        // Printable ASCII only, as a link percent-encodes everything else.
        {"https://example.org/%E2%9C%93", true},
        {"https://example.org/caf\xC3\xA9", false},
        {"https://example.org/\xC2\x85", false},
        {"https://example.org/\xE2\x80\xAE"
         "fdp.exe",
         false},
        {"https://example.org/\xE2\x80\xA8", false},
        {"https://example.org/\xFF", false},
        {"https://ex\xC3\xA4mple.org/", false},
        // A web address names a host.
        {"https:///etc/passwd", false},
        {"http:///", false},
        {"https://?q=1", false},
        {"https://#top", false},
        {"https://:443/x", false},
        {"https://user@/x", false},
        {"https://example.org:8443", true},
        {"https://[::1]:8080/x", true},
        {"http://127.0.0.1/a", true},
        {"market://details", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 40));
        // A fresh opener per case, so the count is 1 or 0 for this address alone.
        RecordingUrlOpener opener;
        opener.open(c.address);
        EXPECT_EQ(opener.opened.size(), c.opened ? 1u : 0u);
        std::string error;
        EXPECT_EQ(mayOpen(c.address, error), c.opened);
        EXPECT_EQ(error.empty(), c.opened) << error;
    }
}

// One rule for every byte, whether the address is one to open or the link the game was
// opened with (--open-url): printable ASCII passes, nothing else does.
TEST(UrlOpener, TakesEachByteAsTheLinkTheGameIsOpenedWithDoes) {
    for (int c = 0; c < 256; ++c) {
        SCOPED_TRACE(c);
        // Built with a length, so that byte 0 stays inside the string instead of ending it.
        const std::string byte(1, static_cast<char>(c));
        std::string error;
        // The byte sits in the path, after a complete host, so characters such as ':' or '@'
        // cannot alter which host is named.
        const bool opened = mayOpen("https://example.org/a" + byte + "b", error);
        EXPECT_EQ(opened, appLinkAllowed("vorlance://a" + byte + "b", error));
        EXPECT_EQ(opened, c > 0x20 && c < 0x7f);
    }
}

TEST(UrlOpener, AFolderOpensAsAFileAddressWithItsOddBytesEncoded) {
    RecordingUrlOpener opener;
    opener.openFolder("/home/ann/My Games#1?/cache");
    opener.openFolder("relative/path");
    opener.openFolder("");
    // Three calls leave one entry, because the relative and the empty path open nothing.
    ASSERT_EQ(opener.opened.size(), 1u);
    // Left bare, '#' and '?' would end the path and begin a fragment or a query.
    EXPECT_EQ(opener.opened[0], "file:///home/ann/My%20Games%231%3F/cache");
    EXPECT_EQ(folderAddress("/a/\xC3\xA9"), "file:///a/%C3%A9");
}
