/*
 * Reads a picture's format and size from its first bytes before SDL_image is allowed to see them.
 * readPictureHeader tries the PNG layout first and then walks the JPEG markers; decodeIcon
 * compares the size found with the caller's limit, decodes with the matching loader, and checks
 * the surface against the header again. What passes is converted to RGBA and copied into an Image;
 * a refusal leaves its reason in `error`.
 */
#include "platform/render/IconDecoder.h"

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <climits>

namespace vl {

namespace {

std::uint32_t be32(const std::uint8_t* p) {
    return std::uint32_t(p[0]) << 24 | std::uint32_t(p[1]) << 16 | std::uint32_t(p[2]) << 8 | p[3];
}
int be16(const std::uint8_t* p) { return p[0] << 8 | p[1]; }

PictureHeader pngHeader(std::span<const std::uint8_t> b) {
    static constexpr std::uint8_t SIGNATURE[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    // The fields read below end at byte 23: 8 of signature, then 4 each for the chunk's length,
    // type, width and height.
    if (b.size() < 24 || !std::equal(std::begin(SIGNATURE), std::end(SIGNATURE), b.begin())) return {};
    // The first chunk is IHDR, 13 bytes, width then height.
    if (be32(&b[8]) != 13 || b[12] != 'I' || b[13] != 'H' || b[14] != 'D' || b[15] != 'R') return {};
    const std::uint32_t w = be32(&b[16]), h = be32(&b[20]);
    // Past INT_MAX the casts to int below would not keep the value.
    if (w == 0 || h == 0 || w > INT_MAX || h > INT_MAX) return {};
    return {PictureFormat::Png, static_cast<int>(w), static_cast<int>(h)};
}

// C4, C8 and CC sit in the same range but are not frame headers: the first defines Huffman tables,
// the last arithmetic coding.
bool isFrameHeader(std::uint8_t m) { return m >= 0xC0 && m <= 0xCF && m != 0xC4 && m != 0xC8 && m != 0xCC; }

PictureHeader jpegHeader(std::span<const std::uint8_t> b) {
    if (b.size() < 4 || b[0] != 0xFF || b[1] != 0xD8) return {};
    std::size_t p = 2;
    // Each step moves forward by at least one byte, so this ends within the bytes.
    while (p < b.size()) {
        if (b[p] != 0xFF) return {};
        while (p < b.size() && b[p] == 0xFF)
            ++p; // fill bytes
        if (p >= b.size()) return {};
        const std::uint8_t m = b[p++];
        if (m == 0x01 || (m >= 0xD0 && m <= 0xD7)) continue;             // markers without a length
        if (m == 0xD8 || m == 0xD9 || m == 0xDA || m == 0x00) return {}; // no frame header before the data
        if (p + 2 > b.size()) return {};
        // The length counts its own two bytes, so p + len is where the next marker starts.
        const int len = be16(&b[p]);
        if (len < 2 || p + len > b.size()) return {};
        if (isFrameHeader(m)) {
            // Eight bytes cover length, precision, height, width and component count, so the reads
            // up to p + 6 stay inside the segment.
            if (len < 8) return {};
            const int h = be16(&b[p + 3]), w = be16(&b[p + 5]);
            if (w == 0 || h == 0) return {};
            return {PictureFormat::Jpeg, w, h};
        }
        p += static_cast<std::size_t>(len);
    }
    return {};
}

} // namespace

PictureHeader readPictureHeader(std::span<const std::uint8_t> bytes) {
    if (PictureHeader h = pngHeader(bytes); h.format != PictureFormat::None) return h;
    return jpegHeader(bytes);
}

std::optional<Image> decodeIcon(std::span<const std::uint8_t> bytes, int maxSide, std::string& error) {
    const PictureHeader header = readPictureHeader(bytes);
    if (header.format == PictureFormat::None) {
        error = "the picture is neither a PNG nor a JPEG";
        return std::nullopt;
    }
    if (header.width > maxSide || header.height > maxSide) {
        error = "the picture is larger than " + std::to_string(maxSide) + " x " + std::to_string(maxSide) +
                " pixels";
        return std::nullopt;
    }
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        error = "the picture's file is too large";
        return std::nullopt;
    }
    SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
    SDL_Surface* s = nullptr;
    if (rw) s = header.format == PictureFormat::Png ? IMG_LoadPNG_RW(rw) : IMG_LoadJPG_RW(rw);
    // The two loaders leave the stream open, whether they succeed or not.
    if (rw) SDL_RWclose(rw);
    if (!s) {
        error = header.format == PictureFormat::Png ? "the PNG does not decode" : "the JPEG does not decode";
        return std::nullopt;
    }
    SDL_Surface* c = nullptr;
    // A size mismatch and a failed conversion both leave c null and share one error.
    if (s->w == header.width && s->h == header.height)
        c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(s);
    if (!c) {
        error = "the picture's pixels do not match its header";
        return std::nullopt;
    }
    Image img(c->w, c->h, 4);
    // Row by row, because a surface's pitch may be wider than its pixels while Image rows are
    // packed.
    for (int y = 0; y < c->h; ++y)
        std::copy_n(static_cast<const std::uint8_t*>(c->pixels) + std::size_t(y) * c->pitch,
                    std::size_t(c->w) * 4, img.at(0, y));
    SDL_FreeSurface(c);
    return img;
}

} // namespace vl
