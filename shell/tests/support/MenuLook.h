#pragma once
// What a picture of a menu shows of one of its entries, for the tests of how menus mark and grey entries.
#include <algorithm>

#include <QColor>
#include <QImage>
#include <QRect>

#include "shell/Theme.h"

namespace norvak::testing {

struct EntryLook {
    QColor background;          // at the entry's left edge
    double textContrast = 0;    // the strongest contrast of any of its pixels against that background
};

// The entry at `entry` in `shot`, a picture of the whole menu.
inline EntryLook entryLook(const QImage& shot, QRect entry) {
    const QRect r = entry.intersected(shot.rect());
    EntryLook look;
    look.background = QColor(shot.pixel(r.left() + 2, r.center().y()));
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            look.textContrast = std::max(look.textContrast, contrastRatio(QColor(shot.pixel(x, y)), look.background));
    return look;
}

}  // namespace norvak::testing
