/*
 * Encrypts and decrypts byte strings with AES in CBC mode, using 16, 24 or 32 byte keys and
 * padding that is added and removed here. The substitution tables are computed at compile time
 * from the field arithmetic at the top. Each call expands the key into a schedule, then runs the
 * block cipher over 16 bytes at a time, chaining each block to the ciphertext before it. Both
 * entry points report bad sizes by returning false.
 */
#include "services/AesCbc.h"

#include <array>
#include <cstring>

namespace vl::aes {

namespace {

using Block = std::array<std::uint8_t, 16>;

// Doubles a value in the AES field: when the top bit is shifted out, 0x1B folds it back in. 0x80
// becomes 0x1B.
constexpr std::uint8_t xtime(std::uint8_t x) {
    return static_cast<std::uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1B : 0));
}

// Shift-and-add multiplication with XOR as the addition. For mul(0x80, 3), p takes 0x80 and then
// the doubled 0x1B, giving 0x9B.
constexpr std::uint8_t mul(std::uint8_t a, std::uint8_t b) {
    std::uint8_t p = 0;
    for (int i = 0; i < 8; ++i) {
        if (b & 1) p ^= a;
        a = xtime(a);
        b >>= 1;
    }
    return p;
}

// The S-box from its definition: the inverse in GF(2^8) (x^254), then the affine map.
constexpr std::array<std::uint8_t, 256> makeSbox() {
    std::array<std::uint8_t, 256> s{};
    for (int x = 0; x < 256; ++x) {
        // Square-and-multiply: 254 is 11111110 in binary, so inv collects x^2, x^4 and so on up to
        // x^128, whose exponents add up to 254.
        std::uint8_t inv = 1, square = static_cast<std::uint8_t>(x);
        for (int e = 254; e > 0; e >>= 1) {
            if (e & 1) inv = mul(inv, square);
            square = mul(square, square);
        }
        if (x == 0) inv = 0;
        std::uint8_t r = inv;
        // XORs in inv rotated left by 1 to 4 bits. For x = 1, inv is 1, r becomes 0x1F, and 0x1F ^
        // 0x63 gives 0x7C.
        for (int k = 1; k < 5; ++k)
            r ^= static_cast<std::uint8_t>((inv << k) | (inv >> (8 - k)));
        s[static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(r ^ 0x63);
    }
    return s;
}

constexpr std::array<std::uint8_t, 256> SBOX = makeSbox();

// Swaps index and value; every slot gets filled because the S-box is a permutation.
constexpr std::array<std::uint8_t, 256> makeInverse() {
    std::array<std::uint8_t, 256> inv{};
    for (int x = 0; x < 256; ++x)
        inv[SBOX[static_cast<std::size_t>(x)]] = static_cast<std::uint8_t>(x);
    return inv;
}

constexpr std::array<std::uint8_t, 256> INV_SBOX = makeInverse();

// The expanded key: (rounds + 1) round keys of 16 bytes.
struct Schedule {
    // Sized for the longest key: 14 rounds need 15 round keys of 16 bytes. Shorter keys leave the
    // tail unused.
    std::array<std::uint8_t, 240> bytes{};
    int rounds = 0;
};

// Key lengths of 4, 6 or 8 words give 10, 12 or 14 rounds, hence 44, 52 or 60 schedule words. Each
// new word is the word nk places back XORed with the previous word, which is transformed first at
// certain positions.
bool expand(std::span<const std::uint8_t> key, Schedule& ks) {
    const std::size_t nk = key.size() / 4;
    if (key.size() != 16 && key.size() != 24 && key.size() != 32) return false;
    ks.rounds = static_cast<int>(nk) + 6;
    const std::size_t words = 4 * static_cast<std::size_t>(ks.rounds + 1);
    std::memcpy(ks.bytes.data(), key.data(), key.size());
    std::uint8_t rcon = 1;
    for (std::size_t i = nk; i < words; ++i) {
        std::uint8_t t[4];
        std::memcpy(t, &ks.bytes[4 * (i - 1)], 4);
        if (i % nk == 0) {
            // Saved because t[0] is overwritten before the rotation needs it for t[3].
            const std::uint8_t first = t[0];
            t[0] = static_cast<std::uint8_t>(SBOX[t[1]] ^ rcon);
            t[1] = SBOX[t[2]];
            t[2] = SBOX[t[3]];
            t[3] = SBOX[first];
            rcon = xtime(rcon);
        } else if (nk > 6 && i % nk == 4) {
            // Only 32-byte keys get here: they have an extra substitution halfway through each
            // group of eight words.
            for (std::uint8_t& b : t)
                b = SBOX[b];
        }
        for (int k = 0; k < 4; ++k)
            ks.bytes[4 * i + k] = static_cast<std::uint8_t>(ks.bytes[4 * (i - nk) + k] ^ t[k]);
    }
    return true;
}

// XOR undoes itself, so encryption and decryption share this step.
void addRoundKey(Block& s, const Schedule& ks, int round) {
    for (int i = 0; i < 16; ++i)
        s[i] ^= ks.bytes[16 * round + i];
}

// The state is column-major, as the standard lays it out: byte 4c + r is row r of column c.
void encryptBlock(Block& s, const Schedule& ks) {
    addRoundKey(s, ks, 0);
    for (int round = 1; round <= ks.rounds; ++round) {
        for (std::uint8_t& b : s)
            b = SBOX[b];
        // Row r moves left by r columns, so s[1] comes from t[5]. The copy is needed because s is
        // overwritten while it is being read.
        const Block t = s;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                s[4 * c + r] = t[4 * ((c + r) % 4) + r];
        // The last round skips the column mixing, and decryptBlock matches this by skipping its
        // inverse for round 0.
        if (round != ks.rounds) {
            for (int c = 0; c < 4; ++c) {
                std::uint8_t* col = &s[4 * c];
                const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                // Shortcut for the column matrix: a0 ^ all leaves a1 ^ a2 ^ a3, and adding
                // xtime(a0 ^ a1) gives 2*a0 ^ 3*a1 ^ a2 ^ a3.
                const std::uint8_t all = a0 ^ a1 ^ a2 ^ a3;
                col[0] ^= all ^ xtime(a0 ^ a1);
                col[1] ^= all ^ xtime(a1 ^ a2);
                col[2] ^= all ^ xtime(a2 ^ a3);
                col[3] ^= all ^ xtime(a3 ^ a0);
            }
        }
        addRoundKey(s, ks, round);
    }
}

// Undoes encryptBlock's steps in reverse with the same schedule, last round key first. The key
// must be removed before the columns are unmixed, because encryption added it after mixing.
void decryptBlock(Block& s, const Schedule& ks) {
    addRoundKey(s, ks, ks.rounds);
    for (int round = ks.rounds - 1; round >= 0; --round) {
        const Block t = s;
        for (int c = 0; c < 4; ++c)
            for (int r = 0; r < 4; ++r)
                s[4 * ((c + r) % 4) + r] = t[4 * c + r];
        for (std::uint8_t& b : s)
            b = INV_SBOX[b];
        addRoundKey(s, ks, round);
        if (round != 0) {
            for (int c = 0; c < 4; ++c) {
                std::uint8_t* col = &s[4 * c];
                const std::uint8_t a0 = col[0], a1 = col[1], a2 = col[2], a3 = col[3];
                // 14, 11, 13 and 9 are the coefficients of the inverse matrix, rotated by one
                // place for each row.
                col[0] = mul(a0, 14) ^ mul(a1, 11) ^ mul(a2, 13) ^ mul(a3, 9);
                col[1] = mul(a0, 9) ^ mul(a1, 14) ^ mul(a2, 11) ^ mul(a3, 13);
                col[2] = mul(a0, 13) ^ mul(a1, 9) ^ mul(a2, 14) ^ mul(a3, 11);
                col[3] = mul(a0, 11) ^ mul(a1, 13) ^ mul(a2, 9) ^ mul(a3, 14);
            }
        }
    }
}

} // namespace

bool cbcEncrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                std::span<const std::uint8_t> plain, std::vector<std::uint8_t>& out) {
    Schedule ks;
    if (iv.size() != 16 || !expand(key, ks)) return false;
    // 20 bytes get 12 bytes of padding; 16 bytes get a whole extra block, so the last byte is
    // always a count.
    const std::size_t pad = 16 - plain.size() % 16; // always at least one byte
    // Overwrites out, so plain must not be a view into it.
    out.assign(plain.begin(), plain.end());
    out.insert(out.end(), pad, static_cast<std::uint8_t>(pad));
    Block chain;
    std::memcpy(chain.data(), iv.data(), 16);
    for (std::size_t at = 0; at < out.size(); at += 16) {
        // chain holds the previous ciphertext block, or the IV at first, and is encrypted in place
        // to become the next one.
        for (int i = 0; i < 16; ++i)
            chain[i] ^= out[at + i];
        encryptBlock(chain, ks);
        std::memcpy(&out[at], chain.data(), 16);
    }
    return true;
}

// out is meaningful only when the result is true: after a padding mismatch it still holds the
// decrypted blocks, padding included.
bool cbcDecrypt(std::span<const std::uint8_t> key, std::span<const std::uint8_t> iv,
                std::span<const std::uint8_t> cipher, std::vector<std::uint8_t>& out) {
    Schedule ks;
    if (iv.size() != 16 || !expand(key, ks)) return false;
    // Padded ciphertext has at least one block; refusing empty input also keeps out.back() below
    // valid.
    if (cipher.empty() || cipher.size() % 16 != 0) return false;
    out.resize(cipher.size());
    Block chain, block;
    std::memcpy(chain.data(), iv.data(), 16);
    for (std::size_t at = 0; at < cipher.size(); at += 16) {
        std::memcpy(block.data(), &cipher[at], 16);
        Block plain = block;
        decryptBlock(plain, ks);
        for (int i = 0; i < 16; ++i)
            out[at + i] = plain[i] ^ chain[i];
        // The next block is chained to ciphertext, which is why block was kept apart from the
        // decrypted copy.
        chain = block;
    }
    // As OpenSSL checks it: a count of 1 to 16, and every padding byte equal to it.
    const std::uint8_t pad = out.back();
    if (pad == 0 || pad > 16) return false;
    for (std::size_t i = out.size() - pad; i < out.size(); ++i)
        if (out[i] != pad) return false;
    out.resize(out.size() - pad);
    return true;
}

} // namespace vl::aes
