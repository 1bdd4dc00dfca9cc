// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/canvas.h"

#include <QBackingStore>
#include <QGuiApplication>
#include <QPaintEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QWindow>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>

#include "qtview/colour.h"
#include "qtview/fonts.h"
#include "qtview/x_pictures.h"

namespace qtview {

namespace {

// Captions are laid out once and kept until they change: most never do, and
// a blinking head or the call display is repainted far more often than its
// text changes.
const QStaticText& laid_out(const forms::Label& label, Canvas::TextCache& cache) {
    auto& [caption, text] = cache[&label];
    if (caption != label.caption() || text.text().isEmpty()) {
        caption = label.caption();
        text.setText(QString::fromStdString(caption));
        text.setTextFormat(Qt::PlainText);
        text.setPerformanceHint(QStaticText::AggressiveCaching);
        text.prepare(QTransform(), resolve_font(label.font()));
    }
    return text;
}

void paint_label(QPainter& p, const forms::Label& label, const QPalette& palette,
                 Canvas::TextCache& cache) {
    const QRectF r = to_pixels(label.rect());
    if (label.opaque()) p.fillRect(r, to_qcolor(label.fill(), palette));
    const QStaticText& text = laid_out(label, cache);
    p.setPen(to_qcolor(label.text_colour(), palette));
    p.setFont(resolve_font(label.font()));
    const QSizeF size = text.size();
    const double x = label.align() == forms::Align::centre
                         ? r.left() + (r.width() - size.width()) / 2
                         : r.left();
    const bool overflows = size.width() > r.width() || size.height() > r.height();
    if (overflows) {
        p.save();
        p.setClipRect(r, Qt::IntersectClip);
    }
    p.drawStaticText(QPointF(x, r.top()), text);
    if (overflows) p.restore();
}

// Draws a rounded shape into r (logical pixels) with antialiasing.
void draw_round_shape(QPainter& p, const forms::Shape& shape, QRectF r, const QColor& fill) {
    if (shape.shape() == forms::ShapeKind::circle) {
        const double d = std::min(r.width(), r.height());
        r = QRectF(r.center().x() - d / 2, r.center().y() - d / 2, d, d);
    }
    p.setRenderHint(QPainter::Antialiasing);
    p.setBrush(fill);
    if (shape.border()) {
        p.setPen(QPen(Qt::black, 1));
        r = r.adjusted(0.5, 0.5, -0.5, -0.5);  // the border lies inside the bounds
    } else {
        p.setPen(Qt::NoPen);
    }
    if (shape.shape() == forms::ShapeKind::rounded_rectangle) {
        const double radius = std::min(r.width(), r.height()) / 6.0;
        p.drawRoundedRect(r, radius, radius);
    } else {
        p.drawEllipse(r);
    }
}

// The designed window's oval (some 110 KB) and the card's shapes are kept;
// a hall view's oval is not.
constexpr qint64 largest_kept_shape = qint64{256} * 1024;

// The painter's world transform takes design pixels to the canvas.
void paint_shape(QPainter& p, const forms::Shape& shape, const QPalette& palette, double scale) {
    const QRectF r = to_pixels(shape.rect());
    const QColor fill = to_qcolor(shape.fill(), palette);
    if (shape.shape() == forms::ShapeKind::rectangle) {
        p.fillRect(r, fill);
        if (shape.border()) {
            p.setPen(QPen(Qt::black, 1));
            p.setBrush(Qt::NoBrush);
            p.drawRect(r.adjusted(0.5, 0.5, -0.5, -0.5));
        }
        return;
    }
    // Antialiased outlines are costly to rasterise and a blinking shape shows
    // the same few pictures again and again: each is drawn once, into a
    // pixmap aligned to the device pixels exactly as it would have been drawn.
    const qreal dpr = p.device()->devicePixelRatioF();
    const QRectF placed = p.worldTransform().mapRect(r);
    const QPointF origin = placed.topLeft() * dpr;
    const QPointF base(std::floor(origin.x()), std::floor(origin.y()));
    const QPointF offset = origin - base;
    const QSize device(static_cast<int>(std::ceil(offset.x() + placed.width() * dpr)),
                       static_cast<int>(std::ceil(offset.y() + placed.height() * dpr)));
    // A shape much larger than the designed window's largest (the oval of a
    // hall view, some 2.7 MB at 4K in each of its colours) is drawn as it
    // is: the picture store keeps what a blink shows again, and a cache of
    // every colour it was ever drawn in would be most of the program's own
    // memory.
    if (static_cast<qint64>(device.width()) * device.height() * 4 > largest_kept_shape) {
        p.save();
        draw_round_shape(p, shape, r, fill);
        p.restore();
        return;
    }
    const QString key = QStringLiteral("canvas-shape:%1:%2:%3:%4:%5:%6:%7:%8")
                            .arg(static_cast<int>(shape.shape()))
                            .arg(placed.width())
                            .arg(placed.height())
                            .arg(fill.rgba())
                            .arg(shape.border())
                            .arg(dpr)
                            .arg(offset.x())
                            .arg(offset.y());
    QPixmap picture;
    if (!QPixmapCache::find(key, &picture)) {
        picture = QPixmap(device);
        picture.setDevicePixelRatio(dpr);
        picture.fill(Qt::transparent);
        QPainter q(&picture);
        // Drawn in design pixels, outline included, at the canvas's scale.
        q.scale(scale, scale);
        draw_round_shape(q, shape, QRectF(offset / (dpr * scale), r.size()), fill);
        q.end();
        QPixmapCache::insert(key, picture);
    }
    const QTransform world = p.worldTransform();
    p.setWorldTransform(QTransform());
    p.drawPixmap(base / dpr, picture);
    p.setWorldTransform(world);
}

// Whether this platform's windows show what their backing store holds, as
// the toolkit's raster paths do. Elsewhere (a Wayland compositor holds its
// buffers and tells when it may be written) every repaint takes the
// toolkit's own way.
bool paints_into_its_backing_store() {
    static const bool raster = QGuiApplication::platformName() == QLatin1String("xcb") ||
                               QGuiApplication::platformName() == QLatin1String("offscreen");
    return raster;
}

// The rectangles as one region.
QRegion joined(const std::vector<QRect>& rects) {
    QRegion region;
    for (const QRect& r : rects) region += r;
    return region;
}

// Copies a picture of the image's own format into it at `at` (its pixels).
void copy_into(QImage& image, const QImage& picture, QPoint at) {
    const auto row = static_cast<std::size_t>(picture.bytesPerLine());
    const auto left = static_cast<std::size_t>(at.x()) * 4;
    for (int y = 0; y < picture.height(); ++y) {
        std::memcpy(image.scanLine(at.y() + y) + left, picture.constScanLine(y), row);
    }
}

}  // namespace

Canvas::Canvas(const forms::Form& form, const forms::Frame* area, QWidget* parent)
    : QWidget(parent), form_(form) {
    for (const forms::Widget* w : form.widgets()) {
        if (w->parent() != area) continue;
        if (w->kind() == forms::Kind::label || w->kind() == forms::Kind::shape) {
            shown_.index[w] = shown_.widgets.size();
            shown_.widgets.push_back(w);
            shown_.seen.push_back(w->visible());
        }
        if (w->kind() == forms::Kind::label) {
            shown_.labels.push_back(static_cast<const forms::Label*>(w));
        }
    }
    setFocusPolicy(Qt::NoFocus);
    if (area != nullptr) {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    } else {
        setAttribute(Qt::WA_OpaquePaintEvent);
    }
    place_widgets();
}

void Canvas::set_placement(double scale, const QTransform& transform) {
    scale_ = scale;
    transform_ = transform;
    place_widgets();
    pictures_.set_scale(scale);
    pictures_.clear();
    shown_.pending.clear();
    shown_.pending_overlap = false;
    update();
}

void Canvas::place_widgets() {
    // The designs never move a widget: where each is repainted is found once
    // per placement, not for every rectangle of every step.
    shown_.repaint_rects.clear();
    for (const forms::Widget* w : shown_.widgets) shown_.repaint_rects.push_back(repaint_rect(*w));
}

QRectF Canvas::placed(const forms::Widget& widget) const {
    return transform_.mapRect(to_pixels(widget.rect()));
}

QRect Canvas::repaint_rect(const forms::Widget& widget) const {
    // One pixel around for antialiased edges.
    return placed(widget).toAlignedRect().adjusted(-1, -1, 1, 1);
}

void Canvas::invalidate(const forms::Widget& widget) {
    const auto it = shown_.index.find(&widget);
    if (it == shown_.index.end()) return;
    const std::size_t i = it->second;
    if (!shown_.seen[i] && !widget.visible()) return;  // hidden before and after
    shown_.seen[i] = widget.visible();
    const QRect& r = shown_.repaint_rects[i];
    for (const QRect& marked : shown_.pending) {
        if (marked.contains(r)) return;
    }
    std::erase_if(shown_.pending, [&r](const QRect& marked) { return r.contains(marked); });
    for (const QRect& marked : shown_.pending) {
        if (marked.intersects(r)) shown_.pending_overlap = true;
    }
    shown_.pending.push_back(r);
}

void Canvas::paint_pending() {
    if (shown_.pending.empty()) return;
    // The two lists trade places, each keeping its room for the next step.
    std::vector<QRect>& rects = painting_;
    rects.swap(shown_.pending);
    shown_.pending.clear();
    if (std::exchange(shown_.pending_overlap, false)) {
        const QRegion region = joined(rects);
        rects.assign(region.begin(), region.end());
    }
    // Painted at once, in the event's own turn of the event loop: an
    // animation step then costs one wake-up, not a second one for a posted
    // update request. A hidden area is painted whole when it is shown.
    if (isVisible() && !paint_into_backing_store(rects)) repaint(joined(rects));
}

// A step painted straight into the window's backing store: where its
// pixels go, and what is to be put on screen after.
struct Canvas::Step {
    Step(QBackingStore& s, QWindow& h, QPoint at)
        : store(s), handle(h), offset(at), device(s.paintDevice()) {}

    QBackingStore& store;
    QWindow& handle;
    QPoint offset;                                       // of the canvas in the window
    QPaintDevice* device;                                // known once the paint has begun
    QImage* image = nullptr;                             // the device, where it is an image
    qreal dpr = 1.0;                                     // its device pixels per pixel
    bool keep = false;                                   // whether the step's pictures are kept
    XPictures* x = nullptr;                              // where the X server keeps them too
    std::vector<std::pair<std::string, QRect>> painted;  // painted anew, by key
    std::vector<QRect> to_send;                          // window pixels the toolkit puts on screen
    std::vector<QRect> from_server;  // canvas pixels shown by the X server's copy alone

    // A rectangle of the canvas in the device's pixels.
    QRect on_device(const QRect& r) const {
        const int n = static_cast<int>(dpr);
        return {r.translated(offset).topLeft() * n, r.size() * n};
    }
};

bool Canvas::paint_into_backing_store(const std::vector<QRect>& rects) {
    // An animation step repaints a few small rectangles of a window that is
    // otherwise still. The toolkit's own repaint of them costs more than
    // painting them: it walks the widget tree for what lies over and under
    // them, and sends the region as one piece, which the X server reports as
    // its bounding box. So a step is painted straight into the window's
    // backing store and sent rectangle by rectangle, where nothing but this
    // canvas shows. Anything else, and any window not yet on screen, takes
    // the toolkit's way.
    if (!shows_alone(rects)) return false;
    QWidget* top = window();
    const QPoint offset = mapTo(top, QPoint(0, 0));
    if (pictures_.show_kept(*top->windowHandle(), rects, offset,
                            [this](const QRect& r, std::string& key) { picture_key(r, key); })) {
        return true;
    }
    const QRegion region = joined(rects);
    Step step = begin_step(region, offset);
    paint_step(step, rects);
    keep_painted(step);
    end_step(step, region);
    return true;
}

bool Canvas::shows_alone(const std::vector<QRect>& rects) const {
    // An opaque area on screen, its backing store of the window's size, and
    // no child widget over the rectangles.
    if (!paints_into_its_backing_store() || !testAttribute(Qt::WA_OpaquePaintEvent)) return false;
    const QWidget* top = window();
    const QWindow* handle = top->windowHandle();
    const QBackingStore* store = top->backingStore();
    if (handle == nullptr || store == nullptr || !handle->isExposed() ||
        store->size() != top->size()) {
        return false;
    }
    const QRect area = rect();
    for (const QRect& r : rects) {
        if (!area.contains(r)) return false;
    }
    for (const QObject* child : children()) {
        const auto* w = qobject_cast<const QWidget*>(child);
        if (w == nullptr || !w->isVisible()) continue;
        for (const QRect& r : rects) {
            if (r.intersects(w->geometry())) return false;
        }
    }
    return true;
}

Canvas::Step Canvas::begin_step(const QRegion& region, QPoint offset) {
    QWidget* top = window();
    QBackingStore* store = top->backingStore();
    // The device is known only once the paint has begun: on a scaled screen
    // it is a view of the window's pixels made anew for each paint.
    store->beginPaint(region.translated(offset));
    Step step(*store, *top->windowHandle(), offset);
    // The pictures of a step are kept where the device is an image of whole
    // pixels per design pixel.
    if (step.device->devType() == QInternal::Image) step.image = static_cast<QImage*>(step.device);
    if (step.image != nullptr) step.dpr = step.image->devicePixelRatio();
    step.keep =
        step.image != nullptr && step.image->depth() == 32 && step.dpr == std::floor(step.dpr);
    // On X a kept picture is kept by the server too, and shown again by a
    // copy there: the oval's 110 KB are sent twice, not every third step.
    if (step.keep) step.x = pictures_.x_pictures(step.handle);
    return step;
}

void Canvas::paint_step(Step& step, const std::vector<QRect>& rects) {
    const QTransform to_device = QTransform::fromTranslate(step.offset.x(), step.offset.y());
    // Opened for the first rectangle that must be painted: a kept picture is
    // copied back row by row.
    QPainter p;
    for (const QRect& r : rects) {
        std::string key;
        if (step.keep) picture_key(r, key);
        const KeptPicture* kept = step.keep ? pictures_.find(key) : nullptr;
        // A picture only the server keeps is shown there, the backing store
        // left behind in that rectangle; one it cannot show is painted anew.
        if (kept != nullptr && kept->image.isNull()) {
            if (step.x != nullptr && kept->picture != 0 && pictures_.made_for(step.dpr)) {
                step.x->show(kept->picture, step.on_device(r));
                step.from_server.push_back(r);
                continue;
            }
            kept = nullptr;
        }
        if (kept != nullptr) {
            copy_into(*step.image, kept->image, step.on_device(r).topLeft());
            if (step.x != nullptr && kept->picture != 0) {
                step.x->show(kept->picture, step.on_device(r));
            } else {
                step.to_send.push_back(r.translated(step.offset));
            }
            continue;
        }
        if (!p.isActive()) p.begin(step.device);
        paint_region(p, QRegion(r), to_device);
        if (step.keep) {
            step.painted.emplace_back(std::move(key), r);
        } else {
            step.to_send.push_back(r.translated(step.offset));
        }
    }
}

void Canvas::keep_painted(Step& step) {
    for (auto& [key, r] : step.painted) {
        if (pictures_.painted(std::move(key), *step.image, step.on_device(r), step.dpr, step.x) ==
            0) {
            step.to_send.push_back(r.translated(step.offset));
        }
    }
}

void Canvas::end_step(Step& step, const QRegion& region) {
    step.store.endPaint();
    QRegion painted = region;
    for (const QRect& r : step.from_server) {
        painted -= r;
        pictures_.shown_from_server(step.handle, r);
    }
    pictures_.painted_over(painted);
    if (step.x != nullptr) pictures_.made_at(step.dpr);
    for (const QRect& r : step.to_send) step.store.flush(r, &step.handle);
    if (step.x != nullptr) step.x->flush();
}

void Canvas::lay_out_captions() {
    for (const forms::Label* label : shown_.labels) {
        if (label->visible()) laid_out(*label, shown_.text_cache);
    }
}

bool Canvas::has(const forms::Label& label) const {
    return std::find(shown_.labels.begin(), shown_.labels.end(), &label) != shown_.labels.end();
}

void Canvas::picture_key(const QRect& r, std::string& key) const {
    // Everything a step can change of what shows in the rectangle: which
    // widgets there are visible, their colours and their captions. The
    // placement, the palette and the fonts are fixed until the store is
    // cleared.
    key.clear();
    const auto add = [&key](std::uint32_t v) {
        key.append(reinterpret_cast<const char*>(&v), sizeof v);
    };
    for (const int v : {r.x(), r.y(), r.width(), r.height()}) add(static_cast<std::uint32_t>(v));
    for (std::size_t i = 0; i < shown_.widgets.size(); ++i) {
        if (!r.intersects(shown_.repaint_rects[i])) continue;
        const forms::Widget* w = shown_.widgets[i];
        add(static_cast<std::uint32_t>(i));
        add(w->visible() ? 1u : 0u);
        if (!w->visible()) continue;
        if (w->kind() == forms::Kind::label) {
            const auto& label = static_cast<const forms::Label&>(*w);
            add(label.fill().word());
            add(label.text_colour().word());
            add(static_cast<std::uint32_t>(label.caption().size()));
            key += label.caption();
        } else {
            add(static_cast<const forms::Shape&>(*w).fill().word());
        }
    }
}

Canvas::~Canvas() = default;

void Canvas::changeEvent(QEvent* event) {
    if (event->type() == QEvent::PaletteChange || event->type() == QEvent::StyleChange ||
        event->type() == QEvent::FontChange) {
        pictures_.clear();
    }
    QWidget::changeEvent(event);
}

void Canvas::paintEvent(QPaintEvent* event) {
    pictures_.painted_over(event->region());
    QPainter p(this);
    paint_region(p, event->region(), QTransform());
}

void Canvas::paint_region(QPainter& p, const QRegion& region, const QTransform& to_device) {
    const QPalette& pal = palette();
    const QTransform world = transform_ * to_device;
    // Rectangle by rectangle, not the region at once and not its bounding
    // box: five heads blinking at once must not repaint the numbers between
    // them, and under a clip of one rectangle Qt fills and blends rows
    // directly, where a clip of many sends a tall fill through its thread pool
    // and waits for it.
    for (const QRect& r : region) {
        p.setWorldTransform(to_device);
        p.setClipRect(r);
        // The client area paints its own background, so Qt need not paint
        // the window beneath it first.
        if (testAttribute(Qt::WA_OpaquePaintEvent)) p.fillRect(r, pal.color(QPalette::Window));
        p.setWorldTransform(world);
        for (std::size_t i = 0; i < shown_.widgets.size(); ++i) {
            const forms::Widget* w = shown_.widgets[i];
            if (!w->visible() || !r.intersects(shown_.repaint_rects[i])) continue;
            if (w->kind() == forms::Kind::label) {
                paint_label(p, static_cast<const forms::Label&>(*w), pal, shown_.text_cache);
            } else {
                paint_shape(p, static_cast<const forms::Shape&>(*w), pal, scale_);
            }
        }
    }
}

}  // namespace qtview
