// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QImage>
#include <QObject>
#include <QPointer>
#include <QRect>
#include <QRegion>
#include <QWindow>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

class QWidget;

namespace qtview {

class XPictures;

// A picture of a rectangle that a step painted, kept to be shown again: by
// the X server where it keeps it (the program then holds no copy of its
// own), else by the program.
struct KeptPicture {
    QImage image;           // none where the X server keeps it
    std::uint32_t picture;  // the X server's copy, or 0
};

// The kept pictures of one canvas, by what decides them (a key the canvas
// makes): a blinking head or marker shows the same two pictures again and
// again, and copying one back costs a fraction of painting its shapes and
// text. On X the server keeps them too, and shows one again by a copy there.
// Where the screen then shows a picture that the backing store does not hold
// yet, the store repaints it when the window is exposed.
class PictureStore final : public QObject {
  public:
    // `canvas` is what the pictures are of, and what is repainted on expose.
    explicit PictureStore(QWidget& canvas);
    ~PictureStore() override;
    PictureStore(const PictureStore&) = delete;
    PictureStore& operator=(const PictureStore&) = delete;

    const KeptPicture* find(const std::string& key) const;
    // A rectangle painted anew under `key`, whose picture `image` holds at
    // `on_device`: kept the second time it is painted. The picture the X
    // server shows of it (already asked to), or 0 where the toolkit must put
    // it on screen.
    std::uint32_t painted(std::string&& key, const QImage& image, const QRect& on_device, qreal dpr,
                          XPictures* x);
    // The server-side store of pictures for this window, where there is one.
    XPictures* x_pictures(QWindow& handle);
    // The pictures kept by the server were made at this device pixel ratio.
    void made_at(qreal dpr) { pictures_dpr_ = dpr; }
    // Whether the pictures the server keeps fit a window of this ratio.
    bool made_for(qreal dpr) const { return pictures_ != nullptr && pictures_dpr_ == dpr; }
    // The screen shows a kept picture in this rectangle (canvas pixels) of
    // the window that the backing store does not hold: it is painted anew
    // before the window's backing store is put on screen again.
    void shown_from_server(QWindow& handle, const QRect& r);

    // Writes the key of a rectangle (canvas pixels) into its second argument.
    using KeyOf = std::function<void(const QRect&, std::string&)>;
    // Shows every rectangle (canvas pixels, at `offset` in the window) from
    // the pictures the X server keeps, if it keeps all of them; false
    // otherwise.
    bool show_kept(QWindow& handle, const std::vector<QRect>& rects, QPoint offset,
                   const KeyOf& key_of);
    // What the backing store now holds again (canvas pixels).
    void painted_over(const QRegion& region);

    // The canvas paints at `scale` times the designed size: the store holds
    // as many pictures as at the designed size, its budget growing with their
    // area.
    void set_scale(double scale) { scale_ = scale; }
    // The pictures are no longer what the canvas would paint.
    void clear();
    // The canvas paints nothing any more.
    void forget() {
        clear();
        behind_.clear();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    QWidget& canvas_;
    std::unordered_map<std::string, KeptPicture> kept_;
    std::unordered_set<std::string> seen_once_;  // painted once, not kept yet
    std::size_t kept_bytes_ = 0;
    double scale_ = 1.0;
    static constexpr std::size_t kept_limit = std::size_t{512} * 1024;
    static constexpr std::size_t seen_once_limit = 1024;
    std::string key_;
    std::vector<std::pair<std::uint32_t, QRect>> shown_;
    std::unique_ptr<XPictures> pictures_;
    WId pictures_for_ = 0;
    qreal pictures_dpr_ = 1.0;  // the device pixel ratio the pictures were made at
    // Where the screen may show a kept picture that the backing store does
    // not hold yet (canvas pixels, the rectangles of steps): they are painted
    // anew when the window is exposed, before the toolkit puts the backing
    // store on screen. Painting one anew is never wrong, so a rectangle
    // painted over only in part stays on the list.
    std::vector<QRect> behind_;
    QPointer<QWindow> watched_;
};

}  // namespace qtview
