#pragma once
// What a picture of a small mark drawn in one colour on a plain ground shows: its dots, for the tests of
// the menu marks (the app bar's menu button and the date row's chip draw the same "more" mark).
#include <algorithm>
#include <cmath>
#include <vector>

#include <QColor>
#include <QImage>
#include <QPointF>
#include <QSizeF>

namespace norvak::testing {

// One connected area of ink, its centre and size in pixels.
struct InkDot {
    QPointF centre;
    QSizeF size;
};

// The connected areas (8-neighbours) of the pixels of `picture` that differ from its top-left pixel by
// more than half the largest difference it holds, left to right.
inline std::vector<InkDot> inkDots(const QImage& picture) {
    const QImage img = picture.convertToFormat(QImage::Format_ARGB32);
    const int w = img.width(), h = img.height();
    if (w == 0 || h == 0) return {};
    const QColor ground = QColor::fromRgba(img.pixel(0, 0));
    auto distance = [&](int x, int y) {
        const QColor c = QColor::fromRgba(img.pixel(x, y));
        return std::abs(c.alpha() - ground.alpha()) + std::abs(c.red() - ground.red()) +
               std::abs(c.green() - ground.green()) + std::abs(c.blue() - ground.blue());
    };
    int strongest = 0;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) strongest = std::max(strongest, distance(x, y));
    if (strongest == 0) return {};
    std::vector<int> ink(std::size_t(w * h), 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) ink[std::size_t(y * w + x)] = distance(x, y) * 2 > strongest ? 1 : 0;
    std::vector<InkDot> dots;
    std::vector<std::pair<int, int>> stack;
    for (int y0 = 0; y0 < h; ++y0)
        for (int x0 = 0; x0 < w; ++x0) {
            if (ink[std::size_t(y0 * w + x0)] != 1) continue;
            int left = x0, right = x0, top = y0, bottom = y0;
            double sx = 0, sy = 0, n = 0;
            stack.assign(1, {x0, y0});
            ink[std::size_t(y0 * w + x0)] = 2;
            while (!stack.empty()) {
                const auto [x, y] = stack.back();
                stack.pop_back();
                sx += x + 0.5, sy += y + 0.5, n += 1;
                left = std::min(left, x), right = std::max(right, x), top = std::min(top, y), bottom = std::max(bottom, y);
                for (int dy = -1; dy <= 1; ++dy)
                    for (int dx = -1; dx <= 1; ++dx) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= w || ny >= h || ink[std::size_t(ny * w + nx)] != 1) continue;
                        ink[std::size_t(ny * w + nx)] = 2;
                        stack.push_back({nx, ny});
                    }
            }
            dots.push_back({QPointF(sx / n, sy / n), QSizeF(right - left + 1, bottom - top + 1)});
        }
    std::sort(dots.begin(), dots.end(), [](const InkDot& a, const InkDot& b) { return a.centre.x() < b.centre.x(); });
    return dots;
}

// Three round dots side by side at one height, evenly spaced, with air between them: the "more" mark
// (within a pixel, for the rounding of small pictures).
inline bool threeDotsInARow(const std::vector<InkDot>& dots) {
    if (dots.size() != 3) return false;
    for (const InkDot& d : dots)
        if (std::abs(d.centre.y() - dots[1].centre.y()) > 1 || std::abs(d.size.width() - d.size.height()) > 1.5)
            return false;
    const double gap1 = dots[1].centre.x() - dots[0].centre.x(), gap2 = dots[2].centre.x() - dots[1].centre.x();
    return gap1 > dots[0].size.width() && std::abs(gap1 - gap2) <= 1;
}

// A dot's width for each step from one dot to the next: the proportion that, with the row, makes the mark
// the same at any size.
inline double dotToStep(const std::vector<InkDot>& dots) {
    return dots.size() < 2 ? 0 : dots[0].size.width() / (dots[1].centre.x() - dots[0].centre.x());
}

}  // namespace norvak::testing
