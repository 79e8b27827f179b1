// The payload cipher: what the service relies on (the same bytes as OpenSSL's own
// command-line tool on the same key and IV, both ways), the sizes it promises, and
// its errors.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "../support/PromoService.h"
#include "services/Security.h"

namespace vl {
// The private cores, for the argument checks the text wrappers cannot reach.
struct SecurityTestAccess {
    // Key and IV are separate arguments here, so each can be empty on its own. The text wrappers
    // take the IV from the key text, which rules that out.
    static Security::Bytes encrypt(std::string_view text, std::span<const std::uint8_t> key,
                                   std::span<const std::uint8_t> iv) {
        return Security::EncryptStringToBytes(text, key, iv);
    }
    static std::string decrypt(std::span<const std::uint8_t> cipher, std::span<const std::uint8_t> key,
                               std::span<const std::uint8_t> iv) {
        return Security::DecryptStringFromBytes(cipher, key, iv);
    }
};
} // namespace vl

using namespace vl;

namespace {

// Covers less than a block, exactly one block, a multi-byte character, control characters and many
// blocks. There is no empty text because that raises an error. The wrong-key test picks the JSON
// text by its index 3, so the order matters.
const std::string TEXTS[] = {
    "a",
    "exactly 16 bytes",
    "\xC3\xA9", // é
    R"({"udid":"a1b2c3d4","os":"Android","bundleId":"org.example.arena","sessionId":4})",
    "line one\nline two\ttab \"quotes\" \\ and \xF0\x9F\x8E\xAE",
    std::string(1000, 'z'),
};

std::string hex(std::string_view s) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    // Read as unsigned char: a negative char would make c >> 4 a negative index. 'A' is 0x41 and
    // gives "41".
    for (unsigned char c : s) {
        out.push_back(digits[c >> 4]);
        out.push_back(digits[c & 15]);
    }
    return out;
}

// Runs the openssl tool on `input`; its standard output.
std::string openssl(const std::string& args, const std::string& input) {
    test::TempFolder dir("vl-openssl");
    // The input goes through a file, so quotes and line breaks in it need no shell escaping.
    dir.write("in", input);
    const std::string cmd = "openssl " + args + " -in '" + (dir.path / "in").string() + "' 2>/dev/null";
    // Stays empty if the tool cannot be started, which the comparison with a non-empty ciphertext
    // then reports.
    std::string out;
    if (FILE* p = ::popen(cmd.c_str(), "r")) {
        char buf[4096];
        // Appends by count, not as a C string, so zero bytes in the output survive. The loop ends
        // when fread returns 0.
        for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, p)) > 0;)
            out.append(buf, n);
        // Collects the exit status; a failing tool fails the test here, with the command shown.
        EXPECT_EQ(::pclose(p), 0) << cmd;
    }
    return out;
}

std::string base64(const std::vector<std::uint8_t>& b) { return Security::toBase64(b); }

// A view without a copy: the characters behind it must outlive the span.
std::span<const std::uint8_t> bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Gives the parameter an ArgumentError names. Other exceptions pass through and fail the test, and
// the parenthesised text for "nothing raised" cannot equal a parameter name.
template <typename F> std::string thrownParam(F&& f) {
    try {
        f();
    } catch (const ArgumentError& e) {
        return std::string(e.paramName());
    }
    return "(nothing raised)";
}

} // namespace

TEST(Security, SameTextGivesTheSameCiphertextAndDecryptsBack) {
    const std::string key = test::makeKey();
    for (const std::string& text : TEXTS) {
        const std::string once = Security::EncryptStringAES(text, key);
        // Holds because the IV comes from the key and is not drawn at random, so equal text and
        // key give equal bytes.
        EXPECT_EQ(Security::EncryptStringAES(text, key), once) << text;
        EXPECT_EQ(Security::DecryptStringAES(once, key), text) << text;
    }
}

TEST(Security, SizesFollowTheBlocks) {
    struct Case {
        std::string text;
        // Padding adds 1 to 16 bytes, so n bytes become (n / 16 + 1) * 16, and Base64 turns each
        // started group of 3 bytes into 4 characters. For 100 bytes: 7 blocks are 112 bytes, which
        // make 38 groups, or 152 characters.
        std::size_t cipherBytes, base64Chars;
    };
    const Case cases[] = {
        {"x", 16, 24},
        {std::string(15, 'x'), 16, 24},
        {std::string(16, 'x'), 32, 44},
        {std::string(17, 'x'), 32, 44},
        {std::string(100, 'x'), 112, 152},
        {"\xC3\xA9", 16, 24},                        // é is 2 bytes: one block
        {std::string(14, 'x') + "\xC3\xA9", 32, 44}, // 14 + 2 = 16 bytes: a whole block of padding more
    };
    const std::string key = test::makeKey();
    // EncryptStringAESToBytes is called without a key below and so depends on this shared one.
    Security::setSecret(key);
    for (const Case& c : cases) {
        EXPECT_EQ(Security::EncryptStringAESToBytes(c.text).size(), c.cipherBytes) << c.text;
        EXPECT_EQ(Security::EncryptStringAES(c.text, key).size(), c.base64Chars) << c.text;
    }
    // The secret is shared state; it is emptied again so that it does not leak into other tests.
    Security::setSecret({});
}

TEST(Security, SixteenBytesEndInAWholeBlockOfPadding) {
    const std::string key = test::makeKey();
    const auto cipher = Security::fromBase64(Security::EncryptStringAES("0123456789abcdef", key));
    ASSERT_EQ(cipher.size(), 32u);
    // Decrypted without removing the padding, the second block is sixteen bytes of 16.
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    // The same text serves twice: AES-256 reads all 32 bytes as the key, and CBC reads the first
    // 16 as the IV.
    ASSERT_EQ(EVP_DecryptInit_ex(ctx, EVP_aes_256_cbc(), nullptr, bytes(key).data(), bytes(key).data()), 1);
    // Without this, the final step would check and strip the padding this test wants to see.
    EVP_CIPHER_CTX_set_padding(ctx, 0);
    // The 32 bytes of ciphertext plus one spare block, the room OpenSSL asks for when decrypting.
    std::vector<std::uint8_t> plain(48);
    int n = 0, tail = 0;
    EVP_DecryptUpdate(ctx, plain.data(), &n, cipher.data(), 32);
    EVP_DecryptFinal_ex(ctx, plain.data() + n, &tail);
    EVP_CIPHER_CTX_free(ctx);
    // All 32 bytes come out; with the padding removed it would be 16.
    ASSERT_EQ(n + tail, 32);
    EXPECT_EQ(std::string(plain.begin(), plain.begin() + 16), "0123456789abcdef");
    EXPECT_EQ(std::vector<std::uint8_t>(plain.begin() + 16, plain.begin() + 32),
              std::vector<std::uint8_t>(16, 16));
}

TEST(Security, MatchesTheOpensslToolBothWays) {
    const std::string key = test::makeKey();
    // The tool takes key and IV in hex, the IV being the first 16 characters of the key. -A keeps
    // the Base64 on one line, as the service writes it; otherwise the tool would wrap it.
    const std::string args =
        "enc -aes-256-cbc -K " + hex(key) + " -iv " + hex(key.substr(0, 16)) + " -base64 -A";
    // Three checks for each text: the tool encrypts to the same characters, it decrypts ours, and
    // we decrypt its output.
    for (const std::string& text : TEXTS) {
        const std::string ours = Security::EncryptStringAES(text, key);
        EXPECT_EQ(openssl(args, text), ours) << text;
        EXPECT_EQ(openssl(args + " -d", ours), text) << text;
        EXPECT_EQ(Security::DecryptStringAES(openssl(args, text), key), text) << text;
    }
}

TEST(Security, WhatDoesNotDecryptIsKeyError) {
    // Keys drawn from a fixed seed, so the (rare) wrong key whose padding happens to
    // look valid cannot make this test flaky.
    std::mt19937 draw(20240601);
    // Each call continues the same random sequence, so the keys differ from one another yet repeat
    // on every run. 32 characters make an AES-256 key.
    auto keyFrom = [&] {
        std::string k;
        for (int i = 0; i < 32; ++i)
            k.push_back("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789"[draw() % 62]);
        return k;
    };
    const std::string key = keyFrom();
    const std::string cipher = Security::EncryptStringAES(TEXTS[3], key);
    // A wrong key leaves noise in the last block, and noise passes for valid padding about once in
    // 256 tries; hence the fixed seed.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(Security::DecryptStringAES(cipher, keyFrom()), "keyError");
    // Lengths that are not whole blocks.
    for (std::size_t n : {1u, 15u, 17u, 31u, 33u})
        EXPECT_EQ(Security::DecryptStringAES(base64(std::vector<std::uint8_t>(n, 7)), key), "keyError") << n;
    // A damaged last block.
    auto damaged = Security::fromBase64(cipher);
    // XOR with a nonzero value is sure to change the byte, whatever it was.
    damaged.back() ^= 0x5A;
    EXPECT_EQ(Security::DecryptStringAES(base64(damaged), key), "keyError");
}

TEST(Security, EmptyArgumentsNameThemselves) {
    const std::string key = test::makeKey();
    const auto k = bytes(key);
    const auto iv = bytes(std::string_view(key).substr(0, 16));
    const std::vector<std::uint8_t> none;
    // One whole block, so the decrypt core gets past its check of the text and reaches those for
    // key and IV.
    const std::vector<std::uint8_t> block(16, 1);
    struct Case {
        const char* name;
        std::function<void()> call;
        // When several arguments are empty the first in the order text, key, IV is named, as the
        // cases with everything empty show.
        const char* param;
    };
    const Case cases[] = {
        {"encrypt empty text", [&] { (void)Security::EncryptStringAES("", key); }, "plainText"},
        {"decrypt empty text", [&] { (void)Security::DecryptStringAES("", key); }, "cipherText"},
        {"core: text first", [&] { (void)SecurityTestAccess::encrypt("", none, none); }, "plainText"},
        {"core: then key", [&] { (void)SecurityTestAccess::encrypt("a", none, iv); }, "key"},
        {"core: then iv", [&] { (void)SecurityTestAccess::encrypt("a", k, none); }, "iv"},
        {"decrypt core: text first", [&] { (void)SecurityTestAccess::decrypt(none, none, none); },
         "cipherText"},
        {"decrypt core: then key", [&] { (void)SecurityTestAccess::decrypt(block, none, iv); }, "key"},
        {"decrypt core: then iv", [&] { (void)SecurityTestAccess::decrypt(block, k, none); }, "iv"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(thrownParam(c.call), c.param) << c.name;
    // With no shared key text there is nothing to take an IV from.
    Security::setSecret({});
    // This is an out_of_range, not one of the named argument errors above, although the text
    // itself is fine.
    EXPECT_THROW((void)Security::EncryptStringAES("a"), std::out_of_range);
}

TEST(Security, OtherFailuresAreTheirOwnErrors) {
    const std::string key = test::makeKey();
    // Not Base64 is not "keyError": the decoding error reaches the caller.
    for (const char* bad : {"abc", "ab=c", "YWJj\n", "YW Jj", "YWJ*", "=YWJ", "Y===", "YWJjZA======"})
        EXPECT_THROW((void)Security::DecryptStringAES(bad, key), Base64Error) << bad;
    // Nine characters are too few for the 16-byte IV, so this fails before the key length matters.
    // The 20 characters below do yield an IV and fail as a key.
    EXPECT_THROW((void)Security::EncryptStringAES("a", "short key"), std::out_of_range);
    EXPECT_THROW((void)Security::EncryptStringAES("a", key.substr(0, 20)), CipherError); // 20 bytes: no AES
    // 16 bytes is a valid AES key size as well; key and IV are then the same bytes.
    EXPECT_EQ(
        Security::DecryptStringAES(Security::EncryptStringAES("a", key.substr(0, 16)), key.substr(0, 16)),
        "a");
}

TEST(Security, Base64IsTheStandardOneLineForm) {
    std::mt19937 draw(7);
    // Lengths 0 to 39 cover each remainder by 3, so endings with no, one and two '=' all occur, as
    // does empty input.
    for (std::size_t n = 0; n < 40; ++n) {
        std::vector<std::uint8_t> b(n);
        for (auto& x : b)
            x = static_cast<std::uint8_t>(draw());
        // EVP_EncodeBlock also writes a closing zero byte, hence the + 1; the resize to its return
        // value cuts that off. For n = 4 the buffer has 9 bytes and 8 remain.
        std::string theirs(4 * ((n + 2) / 3) + 1, '\0');
        theirs.resize(static_cast<std::size_t>(
            EVP_EncodeBlock(reinterpret_cast<unsigned char*>(theirs.data()), b.data(), static_cast<int>(n))));
        EXPECT_EQ(Security::toBase64(b), theirs) << n;
        EXPECT_EQ(Security::fromBase64(theirs), b) << n;
    }
}

TEST(Security, AByteOrderMarkChoosesTheEncodingAndIsDropped) {
    const std::string key = test::makeKey();
    struct Case {
        // The raw bytes that go in, and the UTF-8 text expected after the round trip.
        std::string bytes, text;
    };
    // The UTF-16 cases give their length because the plain string constructor would stop at the
    // first zero byte. In little-endian order E9 00 is U+00E9, which comes back as the two bytes
    // C3 A9.
    const Case cases[] = {
        {"\xEF\xBB\xBFhi \xC3\xA9", "hi \xC3\xA9"},
        {std::string("\xFF\xFEh\0i\0\xE9\0", 8), "hi\xC3\xA9"},
        {std::string("\xFE\xFF\0h\0i", 6), "hi"},
        {"bad \xFF byte", "bad \xEF\xBF\xBD byte"}, // ill-formed UTF-8 reads as U+FFFD
    };
    for (const Case& c : cases)
        EXPECT_EQ(Security::DecryptStringAES(Security::EncryptStringAES(c.bytes, key), key), c.text);
}
