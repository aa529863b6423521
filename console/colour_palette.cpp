/*
 * Finds the 256-colour entry closest to an RGB colour by turning both into CIELAB and comparing
 * distances, and settles which colour depth to use. The sixteen VGA colours go through that search
 * once, on the first call of pc_indexed_colours, and later calls return the same table.
 */
#include "console/colour_palette.h"

#include <cmath>
#include <cstring>

namespace {

constexpr int CUBE_FIRST = 16;
constexpr int GREY_FIRST = 232;
constexpr uint8_t cube_levels[6] = {0, 95, 135, 175, 215, 255};

struct Lab {
    double lightness;
    double a;
    double b;
};

// Undoes the sRGB curve, giving linear light from 0 to 1; the sums in lab_of hold only for linear
// values.
double linear_channel(uint8_t value) {
    const double s = value / 255.0;
    return s <= 0.04045 ? s / 12.92 : std::pow((s + 0.055) / 1.055, 2.4);
}

double lab_curve(double t) {
    constexpr double EPSILON = 216.0 / 24389.0;
    constexpr double KAPPA = 24389.0 / 27.0;
    return t > EPSILON ? std::cbrt(t) : (KAPPA * t + 16.0) / 116.0;
}

// sRGB to CIELAB under the D65 white point.
Lab lab_of(Rgb colour) {
    const double r = linear_channel(colour.red);
    const double g = linear_channel(colour.green);
    const double b = linear_channel(colour.blue);
    // Dividing by the white point brings white to about 1 on each axis, so greys get a and b near
    // 0.
    const double x = lab_curve((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
    const double y = lab_curve(0.2126 * r + 0.7152 * g + 0.0722 * b);
    const double z = lab_curve((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
    return {116.0 * y - 16.0, 500.0 * (x - y), 200.0 * (y - z)};
}

// Left squared: the order is the same without the root, and only the order is used.
double squared_distance(const Lab& p, const Lab& q) {
    const double dl = p.lightness - q.lightness;
    const double da = p.a - q.a;
    const double db = p.b - q.b;
    return dl * dl + da * da + db * db;
}

bool names_direct_colour(const char* colorterm) {
    return colorterm != nullptr &&
           (std::strcmp(colorterm, "truecolor") == 0 || std::strcmp(colorterm, "24bit") == 0);
}

}  // namespace

// index must be 16 or more. Entry 110 is 94 in the cube, digits 2, 3 and 4 in base 6, so 135, 175,
// 215.
Rgb indexed_colour_rgb(int index) {
    if (index >= GREY_FIRST) {
        const auto level = static_cast<uint8_t>(8 + 10 * (index - GREY_FIRST));
        return {level, level, level};
    }
    const int cube = index - CUBE_FIRST;
    return {cube_levels[cube / 36], cube_levels[cube / 6 % 6], cube_levels[cube % 6]};
}

int nearest_indexed_colour(Rgb colour) {
    const Lab target = lab_of(colour);
    int nearest = CUBE_FIRST;
    double nearest_distance = squared_distance(target, lab_of(indexed_colour_rgb(nearest)));
    for (int index = CUBE_FIRST + 1; index < 256; ++index) {
        const double distance = squared_distance(target, lab_of(indexed_colour_rgb(index)));
        // A tie keeps the lower index.
        if (distance < nearest_distance) {
            nearest = index;
            nearest_distance = distance;
        }
    }
    return nearest;
}

namespace {

struct IndexedPalette {
    int index[16];
};

IndexedPalette nearest_to_vga() {
    IndexedPalette palette{};
    for (int colour = 0; colour < 16; ++colour) {
        palette.index[colour] = nearest_indexed_colour(vga_palette[colour]);
    }
    return palette;
}

}  // namespace

const int* pc_indexed_colours() {
    // The static lives as long as the program, so the returned pointer stays valid.
    static const IndexedPalette palette = nearest_to_vga();
    return palette.index;
}

ColourDepth resolve_colour_depth(ColourDepth setting, const char* colorterm, int colours,
                                 bool direct_flag) {
    if (setting != ColourDepth::automatic) {
        return setting;
    }
    if (colours < 8) {
        return ColourDepth::ansi16;  // described without colours: none are sent
    }
    // Asked only after the count of colours, so COLORTERM cannot bring colour to a description
    // without it.
    if (names_direct_colour(colorterm) || direct_flag) {
        return ColourDepth::direct24;
    }
    return colours >= 256 ? ColourDepth::indexed256 : ColourDepth::ansi16;
}
