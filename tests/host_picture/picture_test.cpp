// The Excel host's pictures: what an add-in's getImage answers becomes a PNG
// and Base64 text for the session's page. Each PNG is decoded again by WIC
// and compared pixel by pixel, alpha included, with the picture it came from.
#include <gtest/gtest.h>

#include <windows.h>
#include <olectl.h>
#include <wincodec.h>
#include <wincrypt.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "controller/button_pictures.h"
#include "excelhost/picture.h"
#include "platform/com_ptr.h"

namespace vx::host {
namespace {

// Pixels as 0xAARRGGBB (blue-green-red-alpha in memory), rows from the top.
struct Pixels {
    int width = 0;
    int height = 0;
    std::vector<std::uint32_t> argb;
};

constexpr std::uint32_t Argb(std::uint32_t a, std::uint32_t r, std::uint32_t g, std::uint32_t b) {
    return a << 24 | r << 16 | g << 8 | b;
}

// A top-down 32-bit DIB section holding the pixels.
HBITMAP MakeBitmap(const Pixels& pixels) {
    BITMAPINFO header{};
    header.bmiHeader.biSize = sizeof header.bmiHeader;
    header.bmiHeader.biWidth = pixels.width;
    header.bmiHeader.biHeight = -pixels.height;
    header.bmiHeader.biPlanes = 1;
    header.bmiHeader.biBitCount = 32;
    header.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(nullptr, &header, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (bitmap) std::copy(pixels.argb.begin(), pixels.argb.end(), static_cast<std::uint32_t*>(bits));
    return bitmap;
}

// An icon of the colour pixels and an AND mask that is set where masked is.
HICON MakeIcon(const Pixels& color, const std::vector<bool>& masked) {
    const int stride = (color.width + 15) / 16 * 2;  // monochrome rows are word-aligned
    std::vector<BYTE> maskBits(static_cast<size_t>(stride) * color.height, 0);
    for (int y = 0; y < color.height; ++y)
        for (int x = 0; x < color.width; ++x)
            if (masked[static_cast<size_t>(y) * color.width + x]) maskBits[y * stride + x / 8] |= 0x80 >> (x % 8);
    ICONINFO info{};
    info.fIcon = TRUE;
    info.hbmColor = MakeBitmap(color);
    info.hbmMask = CreateBitmap(color.width, color.height, 1, 1, maskBits.data());
    HICON icon = info.hbmColor && info.hbmMask ? CreateIconIndirect(&info) : nullptr;
    if (info.hbmColor) DeleteObject(info.hbmColor);
    if (info.hbmMask) DeleteObject(info.hbmMask);
    return icon;
}

// An OLE picture that owns the handle, as an add-in's getImage answers it.
ComPtr<IPictureDisp> OlePicture(SHORT type, HANDLE handle) {
    PICTDESC description{};
    description.cbSizeofstruct = sizeof description;
    description.picType = type;
    if (type == PICTYPE_ICON) description.icon.hicon = static_cast<HICON>(handle);
    if (type == PICTYPE_BITMAP) description.bmp.hbitmap = static_cast<HBITMAP>(handle);
    ComPtr<IPictureDisp> picture;
    EXPECT_EQ(OleCreatePictureIndirect(&description, IID_IPictureDisp, TRUE, picture.PutVoid()), S_OK);
    return picture;
}

// The PNG decoded by WIC into straight-alpha pixels.
bool DecodePng(const std::string& png, Pixels& pixels) {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapDecoder> decoder;
    ComPtr<IWICBitmapFrameDecode> frame;
    ComPtr<IWICBitmapSource> converted;
    GUID format{};
    UINT width = 0, height = 0;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.PutVoid())) ||
        FAILED(factory->CreateStream(stream.Put())) ||
        FAILED(stream->InitializeFromMemory(reinterpret_cast<BYTE*>(const_cast<char*>(png.data())),
                                            static_cast<DWORD>(png.size()))) ||
        FAILED(factory->CreateDecoderFromStream(stream.Get(), nullptr, WICDecodeMetadataCacheOnDemand,
                                                decoder.Put())) ||
        FAILED(decoder->GetContainerFormat(&format)) || format != GUID_ContainerFormatPng ||
        FAILED(decoder->GetFrame(0, frame.Put())) ||
        FAILED(WICConvertBitmapSource(GUID_WICPixelFormat32bppBGRA, frame.Get(), converted.Put())) ||
        FAILED(converted->GetSize(&width, &height))) {
        return false;
    }
    pixels.width = static_cast<int>(width);
    pixels.height = static_cast<int>(height);
    pixels.argb.assign(static_cast<size_t>(width) * height, 0);
    return SUCCEEDED(converted->CopyPixels(nullptr, width * 4, width * height * 4,
                                           reinterpret_cast<BYTE*>(pixels.argb.data())));
}

// What a page shows: the colour counts only where the pixel is not fully
// transparent.
std::vector<std::uint32_t> Visible(const std::vector<std::uint32_t>& argb) {
    std::vector<std::uint32_t> visible;
    for (std::uint32_t p : argb) visible.push_back(p >> 24 ? p : 0);
    return visible;
}

Pixels PngPixelsOf(IPictureDisp* source) {
    Picture picture;
    EXPECT_TRUE(PictureFromOle(source, picture));
    Pixels decoded;
    EXPECT_TRUE(DecodePng(picture.png, decoded)) << "the picture is no PNG that WIC reads";
    EXPECT_EQ(picture.width, decoded.width);
    EXPECT_EQ(picture.height, decoded.height);
    return decoded;
}

// Seven by five, so that rows and columns cannot trade places unnoticed.
Pixels Sample(bool withAlpha) {
    Pixels pixels{7, 5, {}};
    const std::uint32_t alphas[] = {0, 1, 64, 128, 200, 254, 255};
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
            pixels.argb.push_back(Argb(withAlpha ? alphas[(x + y) % 7] : 0, 30 * x + 10, 50 * y + 5, 255 - 20 * x - y));
    return pixels;
}

TEST(HostPicture, IconKeepsItsColoursAndAlpha) {
    const Pixels icon = Sample(true);
    // Pixels with alpha ignore the mask, as Office draws them.
    std::vector<bool> masked(icon.argb.size());
    for (size_t i = 0; i < masked.size(); ++i) masked[i] = i % 3 == 0;
    ComPtr<IPictureDisp> picture = OlePicture(PICTYPE_ICON, MakeIcon(icon, masked));
    ASSERT_TRUE(picture);

    const Pixels png = PngPixelsOf(picture.Get());
    EXPECT_EQ(png.width, 7);
    EXPECT_EQ(png.height, 5);
    EXPECT_EQ(Visible(png.argb), Visible(icon.argb));
}

TEST(HostPicture, IconWithoutAlphaShowsThroughItsMask) {
    const Pixels icon = Sample(false);
    std::vector<bool> masked(icon.argb.size());
    std::vector<std::uint32_t> expected;
    for (size_t i = 0; i < masked.size(); ++i) {
        masked[i] = i % 4 == 1;
        expected.push_back(masked[i] ? 0 : icon.argb[i] | 0xFF000000u);
    }
    ComPtr<IPictureDisp> picture = OlePicture(PICTYPE_ICON, MakeIcon(icon, masked));
    ASSERT_TRUE(picture);

    const Pixels png = PngPixelsOf(picture.Get());
    ASSERT_EQ(png.width, 7);
    ASSERT_EQ(png.height, 5);
    EXPECT_EQ(Visible(png.argb), expected);
}

TEST(HostPicture, BitmapIsOpaque) {
    const Pixels bitmap = Sample(true);
    ComPtr<IPictureDisp> picture = OlePicture(PICTYPE_BITMAP, MakeBitmap(bitmap));
    ASSERT_TRUE(picture);

    std::vector<std::uint32_t> expected;
    for (std::uint32_t p : bitmap.argb) expected.push_back(p | 0xFF000000u);
    const Pixels png = PngPixelsOf(picture.Get());
    ASSERT_EQ(png.width, 7);
    ASSERT_EQ(png.height, 5);
    EXPECT_EQ(png.argb, expected);
}

// The six button pictures of the add-in's own resources become 32 x 32 PNGs
// with the icons' pixels, as GDI reads them from the icon.
TEST(HostPicture, ButtonIconsBecomePngsOfTheirPixels) {
    for (const char* controlId : {"ButtonDefVarClick", "ButtonCancelClick", "ButtonDeleteClick", "ButtonRefreshClick",
                                  "ButtonChangedClick", "ButtonHelpClick"}) {
        SCOPED_TRACE(controlId);
        IPictureDisp* raw = nullptr;
        ASSERT_EQ(LoadButtonPicture(controlId, &raw), S_OK);
        ComPtr<IPictureDisp> picture = ComPtr<IPictureDisp>::Attach(raw);
        ComPtr<IPicture> details = QueryAs<IPicture>(picture.Get(), IID_IPicture);
        OLE_HANDLE handle = 0;
        ASSERT_EQ(details->get_Handle(&handle), S_OK);

        ICONINFO info{};
        ASSERT_TRUE(GetIconInfo(reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle)), &info));
        Pixels icon{32, 32, std::vector<std::uint32_t>(32 * 32)};
        BITMAPINFO header{};
        header.bmiHeader.biSize = sizeof header.bmiHeader;
        header.bmiHeader.biWidth = 32;
        header.bmiHeader.biHeight = -32;
        header.bmiHeader.biPlanes = 1;
        header.bmiHeader.biBitCount = 32;
        header.bmiHeader.biCompression = BI_RGB;
        HDC dc = CreateCompatibleDC(nullptr);
        const int rows = GetDIBits(dc, info.hbmColor, 0, 32, icon.argb.data(), &header, DIB_RGB_COLORS);
        DeleteDC(dc);
        DeleteObject(info.hbmColor);
        DeleteObject(info.hbmMask);
        ASSERT_EQ(rows, 32);

        const Pixels png = PngPixelsOf(picture.Get());
        EXPECT_EQ(png.width, 32);
        EXPECT_EQ(png.height, 32);
        EXPECT_EQ(Visible(png.argb), Visible(icon.argb));
        // Each icon has both clear and solid pixels.
        int clear = 0, solid = 0;
        for (std::uint32_t p : png.argb) {
            clear += p >> 24 == 0;
            solid += p >> 24 == 255;
        }
        EXPECT_GT(clear, 0);
        EXPECT_GT(solid, 0);
    }
}

TEST(HostPicture, WhatIsNoPictureIsRefused) {
    Picture untouched{3, 4, "before"};
    Picture picture = untouched;
    EXPECT_FALSE(PictureFromOle(nullptr, picture));
    ComPtr<IStream> stream;
    ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put()), S_OK);
    EXPECT_FALSE(PictureFromOle(stream.Get(), picture));  // no IPicture
    ComPtr<IPictureDisp> empty = OlePicture(PICTYPE_NONE, nullptr);
    ASSERT_TRUE(empty);
    EXPECT_FALSE(PictureFromOle(empty.Get(), picture));  // a picture without a handle
    EXPECT_EQ(picture, untouched);
}

std::string Decoded(const std::string& text) {
    DWORD size = 0;
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64, nullptr, &size,
                              nullptr, nullptr)) {
        return "(not Base64)";
    }
    std::string bytes(size, '\0');
    if (!CryptStringToBinaryA(text.data(), static_cast<DWORD>(text.size()), CRYPT_STRING_BASE64,
                              reinterpret_cast<BYTE*>(bytes.data()), &size, nullptr, nullptr)) {
        return "(not Base64)";
    }
    bytes.resize(size);
    return bytes;
}

TEST(HostPicture, Base64OfTheStandardsVectors) {
    const struct {
        const char* bytes;
        const char* text;
    } cases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},         {"foo", "Zm9v"},
                 {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"\xFB\xFF", "+/8="}};
    for (const auto& c : cases) EXPECT_EQ(Base64(c.bytes), c.text) << '"' << c.bytes << '"';
}

// Long binary text stays one line (a data URI has no line breaks) and reads
// back as the same bytes: every byte value, and a PNG as the page holds it.
TEST(HostPicture, Base64RoundTripsWithoutLineBreaks) {
    std::string everyByte;
    for (int round = 0; round < 3; ++round)
        for (int b = 0; b < 256; ++b) everyByte += static_cast<char>(b);
    ComPtr<IPictureDisp> icon = OlePicture(PICTYPE_ICON, MakeIcon(Sample(true), std::vector<bool>(35)));
    Picture png;
    ASSERT_TRUE(PictureFromOle(icon.Get(), png));

    for (const std::string& bytes : {everyByte, everyByte.substr(1), everyByte.substr(2), png.png}) {
        const std::string text = Base64(bytes);
        EXPECT_EQ(text.size(), (bytes.size() + 2) / 3 * 4);
        EXPECT_EQ(text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/="),
                  std::string::npos);
        EXPECT_EQ(Decoded(text), bytes);
    }
}

}  // namespace
}  // namespace vx::host
