#pragma once
// Diagnostics for the start-up benchmark and for screenshots, switched on by environment variables and
// inert otherwise:
//   NORVAK_PROBE_T0=<ns since the epoch at launch>  prints "first-frame-ms <n>" and "rss-kb <n>" once the
//                                                    window's first frame is painted, then quits;
//   NORVAK_SCREENSHOT=<file.png>                     saves the window to the file shortly after its first
//                                                    frame, then quits.
class QWidget;

namespace norvak {

void installStartupProbe(QWidget* window);

}  // namespace norvak
