// The pictures that an add-in's getImage answers, turned into PNG files that
// a page can hold: the host draws what Office would draw, the picture's own
// colours and alpha.
#pragma once

#include <unknwn.h>

#include <cstdint>
#include <string>
#include <vector>

namespace vx::host {

struct Picture {
    int width = 0;
    int height = 0;
    std::string png;  // the PNG file's bytes
    friend bool operator==(const Picture&, const Picture&) = default;
};

// An OLE picture (IPicture: an icon or a bitmap) as a PNG; false when the
// object is no picture the host can read.
bool PictureFromOle(IUnknown* object, Picture& picture);

// A PNG of 8-bit RGBA pixels, rows from the top; stored (not compressed)
// deflate blocks keep the encoder small.
std::string EncodePng(int width, int height, const std::vector<std::uint8_t>& rgba);

std::string Base64(const std::string& bytes);

}  // namespace vx::host
