// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QRegion>
#include <QStaticText>
#include <QTransform>
#include <QWidget>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "forms/widgets.h"
#include "qtview/picture_store.h"

class QPainter;

namespace qtview {

// Paints the labels and shapes of one area (a form's client area or a frame)
// in twips coordinates scaled to pixels, back to front as the form lists them.
class Canvas final : public QWidget {
    Q_OBJECT

  public:
    Canvas(const forms::Form& form, const forms::Frame* area, QWidget* parent);
    ~Canvas() override;

    const forms::Form& form() const { return form_; }
    using TextCache = std::unordered_map<const forms::Label*, std::pair<std::string, QStaticText>>;
    // The labels it paints, for assistive technology.
    const std::vector<const forms::Label*>& labels() const { return shown_.labels; }
    bool has(const forms::Label& label) const;

    // Paints the area at `scale` times its designed size: `transform` maps the
    // area's design pixels to this widget's pixels.
    void set_placement(double scale, const QTransform& transform);
    double scale() const { return scale_; }
    // Where a widget of the area lies on this canvas, in its pixels.
    QRectF placed(const forms::Widget& widget) const;

    // Marks just this widget's rectangle for the next paint_pending().
    void invalidate(const forms::Widget& widget);
    // Repaints what was marked since the last call.
    void paint_pending();
    // Lays out the captions of the visible labels ahead of their first paint.
    void lay_out_captions();
    // The form is gone: paint nothing of it any more.
    void forget() {
        shown_ = {};
        pictures_.forget();
    }

  protected:
    void paintEvent(QPaintEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    QRect repaint_rect(const forms::Widget& widget) const;
    void place_widgets();
    // Paints the rectangles of the region (canvas pixels), each under a clip
    // of its own; to_device takes canvas pixels to the painter's device.
    void paint_region(QPainter& p, const QRegion& region, const QTransform& to_device);
    // Paints the rectangles (canvas pixels, none overlapping another)
    // straight into the window's backing store and puts them on screen;
    // false where it must take the toolkit's way instead.
    bool paint_into_backing_store(const std::vector<QRect>& rects);
    // Its steps.
    struct Step;
    // Whether nothing but this canvas shows in the rectangles, on a window
    // whose backing store is on screen.
    bool shows_alone(const std::vector<QRect>& rects) const;
    Step begin_step(const QRegion& region, QPoint offset);
    // Paints each rectangle, or copies back its kept picture.
    void paint_step(Step& step, const std::vector<QRect>& rects);
    // Keeps the pictures of the rectangles painted anew.
    void keep_painted(Step& step);
    // Ends the paint and puts on screen what no copy in the X server has.
    void end_step(Step& step, const QRegion& region);
    // What decides the picture of a rectangle of this canvas, written into
    // `key` (kept from call to call, so that a step allocates nothing).
    void picture_key(const QRect& r, std::string& key) const;

    const forms::Form& form_;
    double scale_ = 1.0;
    QTransform transform_;
    // What the canvas shows of the form, and what it is to repaint.
    struct Shown {
        std::vector<const forms::Widget*> widgets;
        std::vector<QRect> repaint_rects;  // one per entry of widgets
        std::vector<const forms::Label*> labels;
        std::unordered_map<const forms::Widget*, std::size_t> index;  // into widgets
        // Whether each painted widget was visible when last invalidated: a
        // hidden widget whose colour changes (a blinking marker of an open
        // line) needs no repaint.
        std::vector<bool> seen;  // one per entry of widgets
        TextCache text_cache;
        // The rectangles marked since the last paint: most steps mark a few
        // that lie apart, and only rectangles that overlap need a region's
        // union.
        std::vector<QRect> pending;
        bool pending_overlap = false;
    };
    Shown shown_;
    std::vector<QRect> painting_;
    // The pictures of rectangles painted by steps, by what decides them.
    PictureStore pictures_{*this};
};

}  // namespace qtview
