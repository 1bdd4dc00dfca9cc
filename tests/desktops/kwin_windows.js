// SPDX-License-Identifier: GPL-3.0-or-later
// What KWin knows of the normal windows, printed on KWin's log after a mark
// of the test's (TOKEN is replaced before the script is loaded). KWin 6
// calls them windows (windowList, activeWindow), KWin 5 clients.
const kwin6 = typeof workspace.windowList === "function";
const active = kwin6 ? workspace.activeWindow : workspace.activeClient;
const windows = (kwin6 ? workspace.windowList() : workspace.clientList())
    .filter(c => c.normalWindow).map(c => ({
        title: c.caption,
        frame: [c.frameGeometry.x, c.frameGeometry.y, c.frameGeometry.width, c.frameGeometry.height],
        focus: active === c,
        maximized: c.frameGeometry.width === workspace.clientArea(KWin.MaximizeArea, c).width &&
            c.frameGeometry.height === workspace.clientArea(KWin.MaximizeArea, c).height,
        fullscreen: c.fullScreen,
        can_maximize: c.maximizable,
        resizable: c.resizeable,
        demands_attention: c.demandsAttention,
    }));
// ACTION is replaced by what the test asks KWin to do first, or nothing.
ACTION
print("BINGO-TOKEN " + JSON.stringify(windows));
