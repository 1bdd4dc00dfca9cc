// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/picture_store.h"

#include <QEvent>
#include <QGuiApplication>
#include <QWidget>
#include <algorithm>

#include "qtview/x_pictures.h"

namespace qtview {

PictureStore::PictureStore(QWidget& canvas) : canvas_(canvas) {}

PictureStore::~PictureStore() {
    if (watched_ != nullptr) watched_->removeEventFilter(this);
    clear();
}

const KeptPicture* PictureStore::find(const std::string& key) const {
    const auto it = kept_.find(key);
    return it == kept_.end() ? nullptr : &it->second;
}

std::uint32_t PictureStore::painted(std::string&& key, const QImage& image, const QRect& on_device,
                                    qreal dpr, XPictures* x) {
    // A picture is kept the second time it is painted: a blink shows its
    // pictures again and again, a roulette's hop mostly once.
    if (seen_once_.size() >= seen_once_limit) seen_once_.clear();
    if (seen_once_.insert(key).second) return 0;
    QImage copy = image.copy(on_device);
    copy.setDevicePixelRatio(dpr);
    // A game shows new pictures as it goes (each ball's flash): the store is
    // bounded, and starts over when full.
    const auto bytes = static_cast<std::size_t>(copy.sizeInBytes());
    // The budget grows with the pictures' area, the square of the device
    // pixels per design pixel: a hall view at 4K keeps the oval's 2.7 MB
    // backdrop as the window keeps its 110 KB.
    const double area = std::max(1.0, scale_ * dpr * scale_ * dpr);
    if (kept_bytes_ + bytes > static_cast<std::size_t>(static_cast<double>(kept_limit) * area))
        clear();
    kept_bytes_ += bytes;
    // A picture kept before that could not be shown again (made at another
    // device pixel ratio) makes way for the new one.
    if (const auto it = kept_.find(key); it != kept_.end()) {
        if (it->second.picture != 0 && pictures_ != nullptr) pictures_->release(it->second.picture);
        kept_.erase(it);
    }
    KeptPicture kept{{}, x != nullptr ? x->keep(copy) : 0};
    // Where the server keeps the picture, its copy is the one kept: a hall
    // view's pictures are as large as the screen is, and the program's own
    // memory stays what it is in the window.
    if (kept.picture == 0) kept.image = std::move(copy);
    const std::uint32_t picture = kept.picture;
    if (picture != 0) x->show(picture, on_device);
    kept_.emplace(std::move(key), std::move(kept));
    return picture;
}

bool PictureStore::show_kept(QWindow& handle, const std::vector<QRect>& rects, QPoint offset,
                             const KeyOf& key_of) {
    // The common step: every rectangle shows a picture the server keeps. A
    // copy inside the server puts each on screen, and the backing store is
    // left as it is until something needs it: an exposure (when a menu or
    // another window is moved off this one) or a paint of the toolkit's own.
    if (pictures_ == nullptr || kept_.empty() || pictures_->window() != handle.winId() ||
        pictures_dpr_ != handle.devicePixelRatio()) {
        return false;
    }
    shown_.clear();
    const int n = static_cast<int>(pictures_dpr_);
    for (const QRect& r : rects) {
        key_of(r, key_);
        const auto it = kept_.find(key_);
        if (it == kept_.end() || it->second.picture == 0) return false;
        shown_.emplace_back(it->second.picture,
                            QRect(r.translated(offset).topLeft() * n, r.size() * n));
    }
    for (const auto& [picture, at] : shown_) pictures_->show(picture, at);
    pictures_->flush();
    for (const QRect& r : rects) shown_from_server(handle, r);
    return true;
}

void PictureStore::shown_from_server(QWindow& handle, const QRect& r) {
    if (watched_ != &handle) {
        if (watched_ != nullptr) watched_->removeEventFilter(this);
        watched_ = &handle;
        handle.installEventFilter(this);
    }
    // The same few rectangles, step after step.
    if (std::find(behind_.begin(), behind_.end(), r) == behind_.end()) behind_.push_back(r);
}

void PictureStore::painted_over(const QRegion& region) {
    if (behind_.empty()) return;
    std::erase_if(behind_, [&region](const QRect& r) { return (QRegion(r) - region).isEmpty(); });
}

bool PictureStore::eventFilter(QObject* watched, QEvent* event) {
    // Before the toolkit puts the exposed part of the backing store on
    // screen, what it holds behind the screen is painted anew: the toolkit
    // paints what is marked for update in the same pass.
    if (watched == watched_ && event->type() == QEvent::Expose) {
        for (const QRect& r : behind_) canvas_.update(r);
    }
    return QObject::eventFilter(watched, event);
}

void PictureStore::clear() {
    if (pictures_ != nullptr) {
        for (const auto& entry : kept_) {
            if (entry.second.picture != 0) pictures_->release(entry.second.picture);
        }
    }
    kept_.clear();
    seen_once_.clear();
    kept_bytes_ = 0;
}

XPictures* PictureStore::x_pictures(QWindow& handle) {
    if (QGuiApplication::platformName() != QLatin1String("xcb")) return nullptr;
    const WId id = handle.winId();
    if (pictures_ != nullptr && pictures_->window() == id) return pictures_.get();
    if (pictures_for_ == id) return nullptr;  // tried: this window's server cannot
    // A window made anew (its pictures went with the old one's server side).
    clear();
    pictures_ = XPictures::open(handle);
    pictures_for_ = id;
    return pictures_.get();
}

}  // namespace qtview
