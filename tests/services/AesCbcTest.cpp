// The page's own AES-CBC (services/AesCbc.h) against OpenSSL, which the desktop uses:
// the standard's vectors, then the same bytes both ways for every key size, length and
// padding, so a payload that one build writes the other reads.
#include <gtest/gtest.h>

#include <openssl/evp.h>

#include <random>
#include <string>
#include <vector>

#include "services/AesCbc.h"

using namespace vl;
using Bytes = std::vector<std::uint8_t>;

namespace {

Bytes fromHex(std::string_view h) {
    Bytes b;
    for (std::size_t i = 0; i + 1 < h.size(); i += 2)
        b.push_back(static_cast<std::uint8_t>(std::stoi(std::string(h.substr(i, 2)), nullptr, 16)));
    return b;
}

Bytes counting(std::size_t n, std::uint8_t from = 0) {
    Bytes b(n);
    for (std::size_t i = 0; i < n; ++i)
        b[i] = static_cast<std::uint8_t>(from + i);
    return b;
}

const EVP_CIPHER* cipherFor(std::size_t keySize) {
    return keySize == 16 ? EVP_aes_128_cbc() : keySize == 24 ? EVP_aes_192_cbc() : EVP_aes_256_cbc();
}

// OpenSSL's answer, with or without its PKCS#7 padding; false when it refuses.
bool openssl(bool encrypt, bool padding, const Bytes& key, const Bytes& iv, const Bytes& in, Bytes& out) {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    out.assign(in.size() + 32, 0);
    int n = 0, tail = 0;
    const bool ok =
        EVP_CipherInit_ex(ctx, cipherFor(key.size()), nullptr, key.data(), iv.data(), encrypt) == 1 &&
        EVP_CIPHER_CTX_set_padding(ctx, padding ? 1 : 0) == 1 &&
        EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())) == 1 &&
        EVP_CipherFinal_ex(ctx, out.data() + n, &tail) == 1;
    EVP_CIPHER_CTX_free(ctx);
    out.resize(ok ? static_cast<std::size_t>(n + tail) : 0);
    return ok;
}

} // namespace

TEST(AesCbc, GivesTheStandardsVectors) {
    // FIPS-197 appendix C: one block under the zero IV is the block cipher itself.
    const struct {
        std::size_t keySize;
        const char* cipher;
    } fips[] = {{16, "69c4e0d86a7b0430d8cdb78070b4c55a"},
                {24, "dda97ca4864cdfe06eaf70a0ec0d7191"},
                {32, "8ea2b7ca516745bfeafc49904b496089"}};
    const Bytes plain = fromHex("00112233445566778899aabbccddeeff");
    for (const auto& v : fips) {
        Bytes out;
        ASSERT_TRUE(aes::cbcEncrypt(counting(v.keySize), Bytes(16, 0), plain, out));
        ASSERT_EQ(out.size(), 32u); // the block, then a whole block of padding
        EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), fromHex(v.cipher)) << v.keySize;
        Bytes back;
        ASSERT_TRUE(aes::cbcDecrypt(counting(v.keySize), Bytes(16, 0), out, back));
        EXPECT_EQ(back, plain);
    }
    // NIST SP 800-38A F.2.5: AES-256 in CBC mode, two blocks chained.
    const Bytes key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    Bytes out;
    ASSERT_TRUE(aes::cbcEncrypt(
        key, counting(16), fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51"), out));
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 32),
              fromHex("f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d"));
}

TEST(AesCbc, WritesAndReadsWhatOpensslDoes) {
    std::mt19937 rng(27);
    auto random = [&](std::size_t n) {
        Bytes b(n);
        for (auto& x : b)
            x = static_cast<std::uint8_t>(rng());
        return b;
    };
    for (std::size_t keySize : {16u, 24u, 32u}) {
        for (std::size_t n = 0; n <= 70; ++n) {
            const Bytes key = random(keySize), iv = random(16), plain = random(n);
            Bytes ours, theirs;
            ASSERT_TRUE(aes::cbcEncrypt(key, iv, plain, ours));
            ASSERT_TRUE(openssl(true, true, key, iv, plain, theirs));
            ASSERT_EQ(ours, theirs) << keySize << " bytes of key, " << n << " of text";
            Bytes back;
            ASSERT_TRUE(aes::cbcDecrypt(key, iv, theirs, back));
            EXPECT_EQ(back, plain);
        }
    }
}

TEST(AesCbc, RefusesThePaddingOpensslRefuses) {
    std::mt19937 rng(6);
    const Bytes key(32, 7), iv(16, 9);
    // Last blocks that decrypt to every kind of ending: counts of 0, 1 to 16 and more,
    // with the bytes before them right or one of them wrong.
    std::vector<Bytes> endings;
    for (int count : {0, 1, 2, 5, 15, 16, 17, 128, 255}) {
        for (bool whole : {true, false}) {
            Bytes block(32);
            for (auto& x : block)
                x = static_cast<std::uint8_t>(rng());
            for (int i = 0; i < std::min(count, 16); ++i)
                block[31 - i] = static_cast<std::uint8_t>(count);
            if (!whole && count >= 2 && count <= 16) block[32 - count] ^= 0x40;
            block[31] = static_cast<std::uint8_t>(count);
            endings.push_back(block);
        }
    }
    for (const Bytes& plain : endings) {
        Bytes cipher;
        ASSERT_TRUE(openssl(true, false, key, iv, plain, cipher)); // raw blocks, no padding added
        Bytes ours, theirs;
        const bool weRead = aes::cbcDecrypt(key, iv, cipher, ours);
        const bool theyRead = openssl(false, true, key, iv, cipher, theirs);
        EXPECT_EQ(weRead, theyRead) << "padding count " << int(plain.back());
        if (weRead && theyRead) {
            EXPECT_EQ(ours, theirs);
        }
    }
    // Not whole blocks, or nothing at all, and keys and IVs of sizes AES has not.
    Bytes out;
    EXPECT_FALSE(aes::cbcDecrypt(key, iv, Bytes(15, 1), out));
    EXPECT_FALSE(aes::cbcDecrypt(key, iv, Bytes(33, 1), out));
    EXPECT_FALSE(aes::cbcDecrypt(key, iv, Bytes(), out));
    EXPECT_FALSE(aes::cbcEncrypt(Bytes(31, 1), iv, Bytes(4, 1), out));
    EXPECT_FALSE(aes::cbcEncrypt(key, Bytes(15, 1), Bytes(4, 1), out));
}
