#include "excelhost/picture.h"

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>

#include <algorithm>
#include <array>

#include "platform/com_ptr.h"

namespace vx::host {
namespace {

std::uint32_t Crc32(const std::string& bytes) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char b : bytes) crc = table[(crc ^ b) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

void PutBigEndian(std::string& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out += static_cast<char>((value >> shift) & 0xFF);
}

void PutChunk(std::string& out, const char* type, const std::string& data) {
    PutBigEndian(out, static_cast<std::uint32_t>(data.size()));
    const std::string typed = std::string(type, 4) + data;
    out += typed;
    PutBigEndian(out, Crc32(typed));
}

// The 32-bit pixels of a bitmap, rows from the top, blue-green-red-alpha.
bool BitmapPixels(HBITMAP bitmap, int& width, int& height, std::vector<std::uint8_t>& bgra) {
    BITMAP info{};
    if (!GetObjectW(bitmap, sizeof info, &info) || info.bmWidth <= 0 || info.bmHeight <= 0) return false;
    width = info.bmWidth;
    height = info.bmHeight;
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = width;
    header.bmiHeader.biHeight = -height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    bgra.assign(static_cast<size_t>(width) * height * 4, 0);
    HDC dc = CreateCompatibleDC(nullptr);
    const int rows = GetDIBits(dc, bitmap, 0, static_cast<UINT>(height), bgra.data(), &header, DIB_RGB_COLORS);
    DeleteDC(dc);
    return rows == height;
}

bool IconPixels(HICON icon, int& width, int& height, std::vector<std::uint8_t>& rgba) {
    ICONINFO info{};
    if (!GetIconInfo(icon, &info)) return false;
    std::vector<std::uint8_t> color, mask;
    int maskWidth = 0, maskHeight = 0;
    bool ok = info.hbmColor && BitmapPixels(info.hbmColor, width, height, color);
    const bool haveMask = info.hbmMask && BitmapPixels(info.hbmMask, maskWidth, maskHeight, mask);
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    if (!ok) return false;
    bool anyAlpha = false;
    for (size_t i = 3; i < color.size(); i += 4) anyAlpha = anyAlpha || color[i] != 0;
    rgba.resize(color.size());
    for (size_t i = 0; i < color.size(); i += 4) {
        rgba[i] = color[i + 2];
        rgba[i + 1] = color[i + 1];
        rgba[i + 2] = color[i];
        // An icon without alpha says through its mask which pixels show.
        const bool masked = haveMask && maskWidth == width && mask[i] != 0;
        rgba[i + 3] = anyAlpha ? color[i + 3] : masked ? 0 : 255;
    }
    return true;
}

}  // namespace

std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba) {
    std::string raw;
    for (int y = 0; y < height; ++y) {
        raw += '\0';  // filter type none
        raw.append(reinterpret_cast<const char*>(rgba.data()) + static_cast<size_t>(y) * width * 4,
                   static_cast<size_t>(width) * 4);
    }
    std::string deflate = "\x78\x01";
    std::uint32_t a = 1, b = 0;
    for (unsigned char c : raw) {
        a = (a + c) % 65521;
        b = (b + a) % 65521;
    }
    for (size_t at = 0; at < raw.size() || at == 0; at += 65535) {
        const size_t length = std::min<size_t>(65535, raw.size() - at);
        const bool last = at + length >= raw.size();
        deflate += static_cast<char>(last ? 1 : 0);
        deflate += static_cast<char>(length & 0xFF);
        deflate += static_cast<char>(length >> 8);
        deflate += static_cast<char>(~length & 0xFF);
        deflate += static_cast<char>((~length >> 8) & 0xFF);
        deflate.append(raw, at, length);
        if (last) break;
    }
    PutBigEndian(deflate, (b << 16) | a);

    std::string header;
    PutBigEndian(header, static_cast<std::uint32_t>(width));
    PutBigEndian(header, static_cast<std::uint32_t>(height));
    header += std::string("\x08\x06\x00\x00\x00", 5);  // 8 bits, RGBA, deflate, no filter set, no interlace

    std::string png = "\x89PNG\r\n\x1a\n";
    PutChunk(png, "IHDR", header);
    PutChunk(png, "IDAT", deflate);
    PutChunk(png, "IEND", {});
    return png;
}

std::string Base64(const std::string& bytes) {
    static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const std::uint32_t n = (static_cast<unsigned char>(bytes[i]) << 16) |
                                (i + 1 < bytes.size() ? static_cast<unsigned char>(bytes[i + 1]) << 8 : 0) |
                                (i + 2 < bytes.size() ? static_cast<unsigned char>(bytes[i + 2]) : 0);
        out += kDigits[(n >> 18) & 63];
        out += kDigits[(n >> 12) & 63];
        out += i + 1 < bytes.size() ? kDigits[(n >> 6) & 63] : '=';
        out += i + 2 < bytes.size() ? kDigits[n & 63] : '=';
    }
    return out;
}

bool PictureFromOle(IUnknown* object, Picture& picture) {
    ComPtr<IPicture> ole = QueryAs<IPicture>(object, IID_IPicture);
    if (!ole) return false;
    SHORT type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    if (FAILED(ole->get_Type(&type)) || FAILED(ole->get_Handle(&handle)) || !handle) return false;
    std::vector<std::uint8_t> rgba;
    int width = 0, height = 0;
    if (type == PICTYPE_ICON) {
        if (!IconPixels(reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle)), width, height, rgba)) return false;
    } else if (type == PICTYPE_BITMAP) {
        std::vector<std::uint8_t> bgra;
        if (!BitmapPixels(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), width, height, bgra)) return false;
        rgba.resize(bgra.size());
        for (size_t i = 0; i < bgra.size(); i += 4) {
            rgba[i] = bgra[i + 2];
            rgba[i + 1] = bgra[i + 1];
            rgba[i + 2] = bgra[i];
            rgba[i + 3] = 255;
        }
    } else {
        return false;
    }
    picture.width = width;
    picture.height = height;
    picture.png = EncodePng(width, height, rgba);
    return true;
}

}  // namespace vx::host
