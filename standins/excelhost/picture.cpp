#include "excelhost/picture.h"

#include <windows.h>
#include <ocidl.h>
#include <olectl.h>
#include <wincodec.h>
#include <wincrypt.h>

#include <limits>
#include <utility>

#include "platform/com_ptr.h"

namespace vx::host {
namespace {

// The pixels of an OLE picture as a bitmap that WIC can encode: an icon with
// its alpha (or, when it has none, with its mask as alpha), a bitmap opaque.
ComPtr<IWICBitmapSource> PictureBitmap(IWICImagingFactory* factory, SHORT type, OLE_HANDLE handle) {
    ComPtr<IWICBitmap> bitmap;
    HRESULT hr = E_INVALIDARG;
    if (type == PICTYPE_ICON) {
        hr = factory->CreateBitmapFromHICON(reinterpret_cast<HICON>(static_cast<UINT_PTR>(handle)), bitmap.Put());
    } else if (type == PICTYPE_BITMAP) {
        hr = factory->CreateBitmapFromHBITMAP(reinterpret_cast<HBITMAP>(static_cast<UINT_PTR>(handle)), nullptr,
                                              WICBitmapIgnoreAlpha, bitmap.Put());
    }
    if (FAILED(hr)) return {};
    return QueryAs<IWICBitmapSource>(bitmap.Get(), IID_IWICBitmapSource);
}

// The bytes written to a stream on global memory.
bool StreamBytes(IStream* stream, std::string& bytes) {
    STATSTG status{};
    HGLOBAL memory = nullptr;
    if (FAILED(stream->Stat(&status, STATFLAG_NONAME)) || FAILED(GetHGlobalFromStream(stream, &memory))) return false;
    if (status.cbSize.QuadPart > GlobalSize(memory)) return false;
    const void* data = GlobalLock(memory);
    if (!data) return false;
    bytes.assign(static_cast<const char*>(data), static_cast<size_t>(status.cbSize.QuadPart));
    GlobalUnlock(memory);
    return true;
}

// A PNG of the source's pixels, 8-bit RGBA where the encoder can write it.
bool EncodePng(IWICImagingFactory* factory, IWICBitmapSource* source, std::string& png) {
    ComPtr<IStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    UINT width = 0, height = 0;
    WICPixelFormatGUID format = GUID_WICPixelFormat32bppBGRA;
    return SUCCEEDED(source->GetSize(&width, &height)) &&
           SUCCEEDED(CreateStreamOnHGlobal(nullptr, TRUE, stream.Put())) &&
           SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put())) &&
           SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
           SUCCEEDED(encoder->CreateNewFrame(frame.Put(), nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
           SUCCEEDED(frame->SetSize(width, height)) && SUCCEEDED(frame->SetPixelFormat(&format)) &&
           SUCCEEDED(frame->WriteSource(source, nullptr)) && SUCCEEDED(frame->Commit()) &&
           SUCCEEDED(encoder->Commit()) && StreamBytes(stream.Get(), png);
}

}  // namespace

std::string Base64(const std::string& bytes) {
    // The text, a third longer than the bytes, must fit a DWORD count too.
    if (bytes.empty() || bytes.size() > std::numeric_limits<DWORD>::max() / 2) return {};
    const auto* data = reinterpret_cast<const BYTE*>(bytes.data());
    const auto size = static_cast<DWORD>(bytes.size());
    constexpr DWORD kFlags = CRYPT_STRING_BASE64 | CRYPT_STRING_NOCRLF;
    DWORD length = 0;  // first the room it needs, with the terminating null
    if (!CryptBinaryToStringA(data, size, kFlags, nullptr, &length) || !length) return {};
    std::string text(length, '\0');
    if (!CryptBinaryToStringA(data, size, kFlags, text.data(), &length)) return {};
    text.resize(length);  // then the digits written, without the null
    return text;
}

bool PictureFromOle(IUnknown* object, Picture& picture) {
    ComPtr<IPicture> ole = QueryAs<IPicture>(object, IID_IPicture);
    if (!ole) return false;
    SHORT type = PICTYPE_NONE;
    OLE_HANDLE handle = 0;
    if (FAILED(ole->get_Type(&type)) || FAILED(ole->get_Handle(&handle)) || !handle) return false;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                factory.PutVoid()))) {
        return false;
    }
    ComPtr<IWICBitmapSource> bitmap = PictureBitmap(factory.Get(), type, handle);
    UINT width = 0, height = 0;
    std::string png;
    if (!bitmap || FAILED(bitmap->GetSize(&width, &height)) || !width || !height ||
        !EncodePng(factory.Get(), bitmap.Get(), png)) {
        return false;
    }
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.png = std::move(png);
    return true;
}

}  // namespace vx::host
