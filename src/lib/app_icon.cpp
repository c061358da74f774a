/*
 * Draws the application icon procedurally instead of loading a picture. icon_point gives the
 * colour at any point of a 32 by 32 grid: a rounded square with a vertical gradient, a sheet with
 * a folded corner and a check stroke composited with over. app_icon scales that grid to the
 * requested pixel size, takes 4 by 4 samples per pixel and averages them, weighted by alpha, into
 * RGBA bytes.
 */
#include "lib/app_icon.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace pinlet {

namespace {

// Colour channels are on the 0 to 255 scale and alpha on 0 to 1, as the constants below show.
struct Rgba {
  double r, g, b, a;
};

constexpr Rgba clear{0, 0, 0, 0};
constexpr Rgba brand_light{0xE8, 0x73, 0x4A, 1};
constexpr Rgba brand_dark{0xD9, 0x5B, 0x38, 1};
constexpr Rgba sheet{0xFF, 0xF9, 0xF2, 1};
constexpr Rgba fold{0xF1, 0xDF, 0xCC, 1};
constexpr Rgba check{0xE8, 0x73, 0x4A, 1};

// Source-over compositing of two non-premultiplied colours. When both alphas are 0 it returns
// clear rather than dividing by zero, and a top alpha of 1 yields the top colour unchanged.
Rgba over(Rgba top, Rgba bottom) {
  double a = top.a + bottom.a * (1 - top.a);
  if (a == 0) return clear;
  auto mix = [&](double t, double b) { return (t * top.a + b * bottom.a * (1 - top.a)) / a; };
  return {mix(top.r, bottom.r), mix(top.g, bottom.g), mix(top.b, bottom.b), a};
}

double segment_distance(double x, double y, double x1, double y1, double x2, double y2) {
  double dx = x2 - x1;
  double dy = y2 - y1;
  // t is the clamped projection of the point onto the segment, so the distance is measured to the
  // nearest endpoint when the point lies beyond either end.
  double t = std::clamp(((x - x1) * dx + (y - y1) * dy) / (dx * dx + dy * dy), 0.0, 1.0);
  return std::hypot(x - (x1 + t * dx), y - (y1 + t * dy));
}

// The colour at one point of the icon, drawn on a 32 x 32 grid.
Rgba icon_point(double x, double y) {
  constexpr double radius = 7;
  // Clamping into the inner square from 7 to 25 finds the nearest point of that square. A point
  // farther than the radius from it lies in a rounded corner. For example, (0,0) clamps to (7,7),
  // about 9.9 away, so it is clear.
  double cx = std::clamp(x, radius, 32 - radius);
  double cy = std::clamp(y, radius, 32 - radius);
  if (std::hypot(x - cx, y - cy) > radius) return clear;  // the rounded corners stay transparent
  // depth runs from 0 at the top to 1 at the bottom, blending brand_light into brand_dark.
  double depth = y / 32;
  Rgba colour{brand_light.r + (brand_dark.r - brand_light.r) * depth, brand_light.g + (brand_dark.g - brand_light.g) * depth,
              brand_light.b + (brand_dark.b - brand_light.b) * depth, 1};
  bool in_sheet = x >= 8 && x < 24 && y >= 6 && y < 26;
  if (in_sheet) {
    // Inside the box where x is at least 18 and y is below 12, points with x-18 greater than y-6
    // show the background. For example, (23,7) gives 5-1=4, so it is cut away.
    double corner = (x - 18) - (y - 6);  // above the fold's diagonal: cut away
    if (x >= 18 && y < 12 && corner > 0) return colour;
    colour = (x >= 18 && y < 12) ? fold : sheet;
    // The check is two segments meeting at (14.5,20). Points within 1.6 grid units of either one
    // get the check colour composited over the sheet.
    double stroke = std::min(segment_distance(x, y, 11, 16.5, 14.5, 20), segment_distance(x, y, 14.5, 20, 21, 13));
    if (stroke < 1.6) colour = over(check, colour);
  }
  return colour;
}

}  // namespace

shell::Icon app_icon(int size) {
  constexpr int samples = 4;  // per axis, for smooth edges
  // For example, size 64 gives 0.5 grid units per pixel and size 16 gives 2.
  const double grid = 32.0 / size;  // grid units per pixel
  shell::Icon icon{size, size, {}};
  icon.rgba.reserve(static_cast<std::size_t>(size) * size * 4);
  for (int py = 0; py < size; ++py) {
    for (int px = 0; px < size; ++px) {
      double r = 0, g = 0, b = 0, a = 0;
      for (int sy = 0; sy < samples; ++sy) {
        for (int sx = 0; sx < samples; ++sx) {
          // Sample offsets (sx+0.5)/4 put the 16 samples at the centres of a 4 by 4 subgrid inside
          // the pixel.
          Rgba c = icon_point((px + (sx + 0.5) / samples) * grid, (py + (sy + 0.5) / samples) * grid);
          // Colours are summed weighted by alpha, so transparent samples at an edge do not pull
          // the colour toward black.
          r += c.r * c.a, g += c.g * c.a, b += c.b * c.a, a += c.a;
        }
      }
      auto channel = [&](double premultiplied) {
        // Dividing by the summed alpha undoes the weighting. A pixel with no coverage gets 0
        // channels.
        return static_cast<std::uint8_t>(a > 0 ? std::lround(premultiplied / a) : 0);
      };
      icon.rgba.insert(icon.rgba.end(),
                       {channel(r), channel(g), channel(b), static_cast<std::uint8_t>(std::lround(255 * a / (samples * samples)))});
    }
  }
  return icon;
}

}  // namespace pinlet
