#include "shell/ScreenAdapter.h"

namespace norvak {

void ScreenAdapter::setWindowSize(QSize window) {
    if (window.width() <= 0 || window.height() <= 0 || window == window_) return;
    window_ = window;
    widthFactor_ = window.width() / designWidth;
    heightFactor_ = window.height() / designHeight;
    emit factorsChanged();
}

}  // namespace norvak
