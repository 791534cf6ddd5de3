// Draws the six ribbon button icons of the add-in and writes them as .ico
// files (one 32 x 32 image, 32-bit colour with alpha). This program is the
// artwork's editable source: each icon is a few shapes in a unit square,
// rendered with 4 x 4 supersampling. It runs on the build host.
//
//   icongen <output folder>
//
// writes define.ico, cancel.ico, delete.ico, refresh.ico, changed.ico, help.ico.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

constexpr int kSize = 32;
constexpr int kSamples = 4;
constexpr double kPi = 3.14159265358979323846;

struct Color {
    double r, g, b, a;
};

struct Pixel {
    double r = 0, g = 0, b = 0, a = 0;  // premultiplied
};

// A shape answers whether a point of the unit square (0..1, y down) is inside.
using Shape = std::function<bool(double x, double y)>;

class Canvas {
public:
    Canvas() : m_pixels(kSize * kSize) {}

    // Paints a shape over what is there ("over" compositing).
    void Fill(const Shape& shape, Color color) {
        for (int py = 0; py < kSize; ++py) {
            for (int px = 0; px < kSize; ++px) {
                int hits = 0;
                for (int sy = 0; sy < kSamples; ++sy)
                    for (int sx = 0; sx < kSamples; ++sx) {
                        double x = (px + (sx + 0.5) / kSamples) / kSize;
                        double y = (py + (sy + 0.5) / kSamples) / kSize;
                        if (shape(x, y)) ++hits;
                    }
                if (!hits) continue;
                double coverage = color.a * hits / double(kSamples * kSamples);
                Pixel& p = m_pixels[py * kSize + px];
                p.r = color.r * coverage + p.r * (1 - coverage);
                p.g = color.g * coverage + p.g * (1 - coverage);
                p.b = color.b * coverage + p.b * (1 - coverage);
                p.a = coverage + p.a * (1 - coverage);
            }
        }
    }

    const Pixel& At(int x, int y) const { return m_pixels[y * kSize + x]; }

private:
    std::vector<Pixel> m_pixels;
};

// ---- shapes ---------------------------------------------------------------

Shape Circle(double cx, double cy, double r) {
    return [=](double x, double y) { return (x - cx) * (x - cx) + (y - cy) * (y - cy) <= r * r; };
}

Shape Ring(double cx, double cy, double inner, double outer) {
    return [=](double x, double y) {
        double d = (x - cx) * (x - cx) + (y - cy) * (y - cy);
        return d <= outer * outer && d >= inner * inner;
    };
}

Shape Rect(double x0, double y0, double x1, double y1) {
    return [=](double x, double y) { return x >= x0 && x <= x1 && y >= y0 && y <= y1; };
}

// A thick line segment with round ends.
Shape Stroke(double x0, double y0, double x1, double y1, double width) {
    return [=](double x, double y) {
        double dx = x1 - x0, dy = y1 - y0;
        double t = std::clamp(((x - x0) * dx + (y - y0) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
        double ex = x - (x0 + t * dx), ey = y - (y0 + t * dy);
        return ex * ex + ey * ey <= width * width / 4;
    };
}

// Part of a ring between two angles (radians, 0 = right, growing clockwise on screen).
Shape Arc(double cx, double cy, double radius, double width, double from, double to) {
    return [=](double x, double y) {
        double d = std::hypot(x - cx, y - cy);
        if (std::fabs(d - radius) > width / 2) return false;
        double a = std::atan2(y - cy, x - cx);
        if (a < 0) a += 2 * kPi;
        double f = std::fmod(from + 4 * kPi, 2 * kPi), t = std::fmod(to + 4 * kPi, 2 * kPi);
        return f <= t ? (a >= f && a <= t) : (a >= f || a <= t);
    };
}

Shape Triangle(double ax, double ay, double bx, double by, double cx, double cy) {
    return [=](double x, double y) {
        auto side = [](double px, double py, double qx, double qy, double rx, double ry) {
            return (qx - px) * (ry - py) - (qy - py) * (rx - px);
        };
        double d1 = side(ax, ay, bx, by, x, y), d2 = side(bx, by, cx, cy, x, y), d3 = side(cx, cy, ax, ay, x, y);
        bool neg = d1 < 0 || d2 < 0 || d3 < 0, pos = d1 > 0 || d2 > 0 || d3 > 0;
        return !(neg && pos);
    };
}

constexpr Color rgb(int r, int g, int b, double a = 1.0) { return {r / 255.0, g / 255.0, b / 255.0, a}; }

const Color kWhite = rgb(255, 255, 255);
const Color kShadow = rgb(0, 0, 0, 0.25);

// A white worksheet cell with a grey frame: the background of the cell icons.
void DrawCell(Canvas& c) {
    c.Fill(Rect(0.08, 0.20, 0.74, 0.80), rgb(120, 120, 120));
    c.Fill(Rect(0.11, 0.23, 0.71, 0.77), kWhite);
    c.Fill(Rect(0.11, 0.23, 0.71, 0.34), rgb(214, 226, 240));
}

// ---- the six icons --------------------------------------------------------

// Define: a cell with a green plus badge.
void DrawDefine(Canvas& c) {
    DrawCell(c);
    c.Fill(Circle(0.70, 0.70, 0.27), kShadow);
    c.Fill(Circle(0.68, 0.68, 0.26), rgb(46, 160, 67));
    c.Fill(Rect(0.55, 0.645, 0.81, 0.715), kWhite);
    c.Fill(Rect(0.645, 0.55, 0.715, 0.81), kWhite);
}

// Cancel: a cell with an amber "no entry" badge (the binding is undone).
void DrawCancel(Canvas& c) {
    DrawCell(c);
    c.Fill(Circle(0.70, 0.70, 0.27), kShadow);
    c.Fill(Circle(0.68, 0.68, 0.26), rgb(240, 160, 20));
    c.Fill(Ring(0.68, 0.68, 0.12, 0.19), kWhite);
    c.Fill(Stroke(0.55, 0.81, 0.81, 0.55, 0.07), kWhite);
}

// Delete: a bold red cross (the variable leaves the block).
void DrawDelete(Canvas& c) {
    c.Fill(Stroke(0.22, 0.22, 0.80, 0.80, 0.22), kShadow);
    c.Fill(Stroke(0.80, 0.22, 0.22, 0.80, 0.22), kShadow);
    c.Fill(Stroke(0.18, 0.18, 0.78, 0.78, 0.20), rgb(205, 32, 38));
    c.Fill(Stroke(0.78, 0.18, 0.18, 0.78, 0.20), rgb(205, 32, 38));
}

// Refresh: a blue circular arrow.
void DrawRefresh(Canvas& c) {
    const Color blue = rgb(30, 110, 210);
    c.Fill(Arc(0.5, 0.5, 0.32, 0.13, -0.35 * kPi, 1.35 * kPi), blue);
    // Arrow head at the arc's start, pointing along the clockwise turn.
    c.Fill(Triangle(0.64, 0.06, 0.93, 0.25, 0.64, 0.42), blue);
}

// Changed: a violet delta, the sign of a change.
void DrawChanged(Canvas& c) {
    const Color violet = rgb(120, 60, 180);
    c.Fill(Triangle(0.50, 0.08, 0.94, 0.88, 0.06, 0.88), violet);
    c.Fill(Triangle(0.50, 0.36, 0.72, 0.76, 0.28, 0.76), kWhite);
}

// Help: a blue disc with a white question mark.
void DrawHelp(Canvas& c) {
    c.Fill(Circle(0.52, 0.52, 0.45), kShadow);
    c.Fill(Circle(0.50, 0.50, 0.45), rgb(0, 120, 215));
    c.Fill(Arc(0.50, 0.38, 0.14, 0.10, 1.0 * kPi, 2.35 * kPi), kWhite);
    c.Fill(Stroke(0.57, 0.49, 0.50, 0.56, 0.10), kWhite);
    c.Fill(Stroke(0.50, 0.56, 0.50, 0.63, 0.10), kWhite);
    c.Fill(Circle(0.50, 0.77, 0.065), kWhite);
}

// ---- .ico writing ---------------------------------------------------------

void Put16(std::vector<uint8_t>& out, unsigned v) {
    out.push_back(v & 0xFF);
    out.push_back((v >> 8) & 0xFF);
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xFFFF);
    Put16(out, v >> 16);
}

std::vector<uint8_t> EncodeIcon(const Canvas& c) {
    std::vector<uint8_t> image;
    // BITMAPINFOHEADER; the height counts the colour and the mask rows.
    Put32(image, 40);
    Put32(image, kSize);
    Put32(image, kSize * 2);
    Put16(image, 1);
    Put16(image, 32);
    Put32(image, 0);
    Put32(image, kSize * kSize * 4);
    Put32(image, 0);
    Put32(image, 0);
    Put32(image, 0);
    Put32(image, 0);
    // Colour rows, bottom-up, BGRA, straight (not premultiplied) alpha.
    for (int y = kSize - 1; y >= 0; --y)
        for (int x = 0; x < kSize; ++x) {
            const Pixel& p = c.At(x, y);
            auto channel = [&](double v) {
                return uint8_t(std::lround(p.a > 0 ? std::clamp(v / p.a, 0.0, 1.0) * 255 : 0));
            };
            image.push_back(channel(p.b));
            image.push_back(channel(p.g));
            image.push_back(channel(p.r));
            image.push_back(uint8_t(std::lround(std::clamp(p.a, 0.0, 1.0) * 255)));
        }
    // AND mask rows (32 bits a row, already 4-byte aligned): set where transparent.
    for (int y = kSize - 1; y >= 0; --y)
        for (int byte = 0; byte < kSize / 8; ++byte) {
            uint8_t bits = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (c.At(byte * 8 + bit, y).a < 0.5 / 255) bits |= uint8_t(0x80 >> bit);
            image.push_back(bits);
        }

    std::vector<uint8_t> file;
    Put16(file, 0);  // ICONDIR
    Put16(file, 1);
    Put16(file, 1);
    file.push_back(kSize);  // ICONDIRENTRY
    file.push_back(kSize);
    file.push_back(0);
    file.push_back(0);
    Put16(file, 1);
    Put16(file, 32);
    Put32(file, uint32_t(image.size()));
    Put32(file, 6 + 16);
    file.insert(file.end(), image.begin(), image.end());
    return file;
}

bool Write(const std::string& path, const std::vector<uint8_t>& bytes) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: icongen <output folder>\n");
        return 2;
    }
    const struct {
        const char* file;
        void (*draw)(Canvas&);
    } icons[] = {
        {"define.ico", DrawDefine},   {"cancel.ico", DrawCancel},   {"delete.ico", DrawDelete},
        {"refresh.ico", DrawRefresh}, {"changed.ico", DrawChanged}, {"help.ico", DrawHelp},
    };
    for (const auto& icon : icons) {
        Canvas canvas;
        icon.draw(canvas);
        std::string path = std::string(argv[1]) + "/" + icon.file;
        if (!Write(path, EncodeIcon(canvas))) {
            std::fprintf(stderr, "icongen: cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
