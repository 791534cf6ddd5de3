// The pictures that an add-in's getImage answers, turned into PNG files that
// a page can hold: the host draws what Office would draw, the picture's own
// colours and alpha.
#pragma once

#include <unknwn.h>

#include <string>

namespace vx::host {

struct Picture {
    int width = 0;
    int height = 0;
    std::string png;  // the PNG file's bytes
    friend bool operator==(const Picture&, const Picture&) = default;
};

// An OLE picture (IPicture: an icon or a bitmap) as a PNG, encoded by the
// Windows Imaging Component: an icon keeps its alpha (an icon without alpha
// shows through its mask), a bitmap is opaque. False when the object is no
// picture the host can read or the picture cannot be encoded.
bool PictureFromOle(IUnknown* object, Picture& picture);

// The bytes as Base64 text without line breaks (empty for no bytes, and when
// the text cannot be made).
std::string Base64(const std::string& bytes);

}  // namespace vx::host
