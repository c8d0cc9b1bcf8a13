/*
 * Converts "#rrggbb" strings to CIE L*a*b* and measures CIEDE2000 differences between them.
 * channel parses and linearises each byte, lab_of_hex takes linear RGB to XYZ and then to L*a*b*
 * against the D65 white, and ciede2000 works only on the resulting LabColour values. Nothing is
 * cached; each call recomputes from its arguments.
 */
#include "report/colour_difference.h"

#include <cmath>
#include <numbers>
#include <stdexcept>
#include <string>

namespace korvan {

namespace {

// Reads the hex digits at `at` and `at + 1` as one byte and throws std::invalid_argument on any
// other character; lab_of_hex checks the length first, so both indices lie inside `hex`.
double channel(std::string_view hex, std::size_t at) {
  int value = 0;
  for (std::size_t i = at; i < at + 2; ++i) {
    const char c = hex[i];
    const int digit = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
    if (digit < 0) throw std::invalid_argument("not a colour: " + std::string(hex));
    value = value * 16 + digit;
  }
  // sRGB's transfer function undone: linear light.
  const double v = value / 255.0;
  // A byte of 255 gives v = 1 and returns 1; a byte of 0 returns 0 through the linear branch.
  return v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
}

double lab_f(double t) {
  constexpr double epsilon = 216.0 / 24389.0;
  constexpr double kappa = 24389.0 / 27.0;
  // Below epsilon a straight line replaces the cube root, so t = 0 gives 16/116 and black comes
  // out as L* = 0.
  return t > epsilon ? std::cbrt(t) : (kappa * t + 16.0) / 116.0;
}

double degrees(double radians) { return radians * 180.0 / std::numbers::pi; }
double radians(double degrees) { return degrees * std::numbers::pi / 180.0; }

// The hue angle in degrees, 0 to 360; 0 for a neutral colour.
double hue(double a, double b) {
  if (a == 0.0 && b == 0.0) return 0.0;
  const double h = degrees(std::atan2(b, a));
  return h < 0.0 ? h + 360.0 : h;
}

}  // namespace

LabColour lab_of_hex(std::string_view hex) {
  if (hex.size() != 7 || hex[0] != '#') throw std::invalid_argument("not a colour: " + std::string(hex));
  const double r = channel(hex, 1), g = channel(hex, 3), b = channel(hex, 5);
  const double x = 0.4124564 * r + 0.3575761 * g + 0.1804375 * b;
  const double y = 0.2126729 * r + 0.7151522 * g + 0.0721750 * b;
  const double z = 0.0193339 * r + 0.1191920 * g + 0.9503041 * b;
  // Each coordinate is divided by the D65 white's. For "#FFFFFF" the three rows of coefficients
  // sum to 0.95047, 1.0 and 1.08883, so every ratio is 1, giving L* = 100 and a* = b* = 0.
  const double fx = lab_f(x / 0.95047), fy = lab_f(y / 1.0), fz = lab_f(z / 1.08883);
  return {116.0 * fy - 16.0, 500.0 * (fx - fy), 200.0 * (fy - fz)};
}

double ciede2000(const LabColour& first, const LabColour& second) {
  const double pow25_7 = std::pow(25.0, 7.0);
  const double c1 = std::hypot(first.a, first.b), c2 = std::hypot(second.a, second.b);
  const double c_mean7 = std::pow((c1 + c2) / 2.0, 7.0);
  // g is 0.5 when the mean chroma is 0 and falls toward 0 as the mean chroma grows past 25,
  // stretching a* most for near-neutral pairs.
  const double g = 0.5 * (1.0 - std::sqrt(c_mean7 / (c_mean7 + pow25_7)));
  const double a1 = (1.0 + g) * first.a, a2 = (1.0 + g) * second.a;
  const double c1p = std::hypot(a1, first.b), c2p = std::hypot(a2, second.b);
  const double h1p = hue(a1, first.b), h2p = hue(a2, second.b);

  const double delta_l = second.lightness - first.lightness;
  const double delta_c = c2p - c1p;
  double delta_h = 0.0;
  // Where either chroma is zero the hue difference stays 0, because a neutral colour has no hue to
  // compare.
  if (c1p * c2p != 0.0) {
    delta_h = h2p - h1p;
    if (delta_h > 180.0) delta_h -= 360.0;
    if (delta_h < -180.0) delta_h += 360.0;
  }
  const double delta_big_h = 2.0 * std::sqrt(c1p * c2p) * std::sin(radians(delta_h / 2.0));

  const double l_mean = (first.lightness + second.lightness) / 2.0;
  const double c_mean = (c1p + c2p) / 2.0;
  double h_mean = h1p + h2p;
  if (c1p * c2p != 0.0) {
    if (std::abs(h1p - h2p) <= 180.0) {
      h_mean = (h1p + h2p) / 2.0;
    } else {
      // Hues more than 180 apart are averaged across 0/360. For 350 and 10 the sum is 360, not
      // below 360, so the mean is (360 - 360) / 2 = 0.
      h_mean = h1p + h2p < 360.0 ? (h1p + h2p + 360.0) / 2.0 : (h1p + h2p - 360.0) / 2.0;
    }
  }
  const double t = 1.0 - 0.17 * std::cos(radians(h_mean - 30.0)) + 0.24 * std::cos(radians(2.0 * h_mean)) +
                   0.32 * std::cos(radians(3.0 * h_mean + 6.0)) - 0.20 * std::cos(radians(4.0 * h_mean - 63.0));
  const double delta_theta = 30.0 * std::exp(-std::pow((h_mean - 275.0) / 25.0, 2.0));
  const double c_mean_7 = std::pow(c_mean, 7.0);
  const double r_c = 2.0 * std::sqrt(c_mean_7 / (c_mean_7 + pow25_7));
  const double l_offset = (l_mean - 50.0) * (l_mean - 50.0);
  const double s_l = 1.0 + 0.015 * l_offset / std::sqrt(20.0 + l_offset);
  const double s_c = 1.0 + 0.045 * c_mean;
  const double s_h = 1.0 + 0.015 * c_mean * t;
  const double r_t = -std::sin(radians(2.0 * delta_theta)) * r_c;
  const double l_term = delta_l / s_l, c_term = delta_c / s_c, h_term = delta_big_h / s_h;
  return std::sqrt(l_term * l_term + c_term * c_term + h_term * h_term + r_t * c_term * h_term);
}

}  // namespace korvan
