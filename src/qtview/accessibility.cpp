// SPDX-License-Identifier: GPL-3.0-or-later
#include "qtview/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWindow>
#include <utility>

#include "qtview/canvas.h"
#include "qtview/colour.h"
#include "qtview/form_window.h"
#include "qtview/room_view.h"

namespace qtview {

namespace {

// Something the canvas paints, for assistive technology: a child of the
// canvas with no children of its own, read only.
class PaintedAccessible : public QAccessibleInterface {
  public:
    explicit PaintedAccessible(Canvas* canvas) : canvas_(canvas) {}

    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return canvas_->window()->windowHandle(); }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(canvas_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
    void setText(QAccessible::Text, const QString&) override {}

  protected:
    Canvas* canvas_;
};

class LabelAccessible final : public PaintedAccessible {
  public:
    LabelAccessible(Canvas* canvas, const forms::Label* label)
        : PaintedAccessible(canvas), label_(label) {}

    bool isValid() const override { return canvas_ != nullptr && canvas_->has(*label_); }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) {
            return QString::fromStdString(canvas_->form().accessible_name(*label_));
        }
        if (t == QAccessible::Description) {
            return QString::fromStdString(canvas_->form().accessible_description(*label_));
        }
        return {};
    }

    QRect rect() const override {
        if (!isValid()) return {};
        const QRect local = canvas_->placed(*label_).toRect();
        return {canvas_->mapToGlobal(local.topLeft()), local.size()};
    }
    QAccessible::Role role() const override { return QAccessible::StaticText; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        s.invisible = !isValid() || !label_->visible();
        return s;
    }

  private:
    const forms::Label* label_;
};

// One announcement: a notification that never changes, shown where Qt has no
// announcement of its own (before 6.8) and the source of Qt's announcement
// where it has. Its text stays its name for as long as it lives, so a screen
// reader that asks for it late still gets what was announced, not a later
// announcement.
class NotificationAccessible final : public PaintedAccessible {
  public:
    NotificationAccessible(Canvas* canvas, QString text)
        : PaintedAccessible(canvas), text_(std::move(text)) {}

    bool isValid() const override { return canvas_ != nullptr; }

    QString text(QAccessible::Text t) const override {
        return t == QAccessible::Name ? text_ : QString();
    }
    // Nothing on the screen: it takes no room.
    QRect rect() const override { return {}; }
    QAccessible::Role role() const override { return QAccessible::Notification; }
    QAccessible::State state() const override {
        QAccessible::State s;
        s.readOnly = true;
        return s;
    }

  private:
    QString text_;
};

// The canvas: its real child widgets (buttons, frames) first, then its
// labels, then the latest announcements.
class CanvasAccessible final : public QAccessibleWidget {
  public:
    explicit CanvasAccessible(Canvas* canvas) : QAccessibleWidget(canvas, QAccessible::Client) {
        for (const forms::Label* label : canvas->labels()) {
            auto* iface = new LabelAccessible(canvas, label);
            ids_.push_back(QAccessible::registerAccessibleInterface(iface));
        }
    }
    ~CanvasAccessible() override {
        for (QAccessible::Id id : ids_) QAccessible::deleteAccessibleInterface(id);
        for (QAccessible::Id id : notes_) QAccessible::deleteAccessibleInterface(id);
    }

    void announce(const QString& text) {
        auto* note = new NotificationAccessible(static_cast<Canvas*>(widget()), text);
        notes_.push_back(QAccessible::registerAccessibleInterface(note));
        QAccessibleEvent created(note, QAccessible::ObjectCreated);
        QAccessible::updateAccessibility(&created);
#if QT_VERSION >= QT_VERSION_CHECK(6, 8, 0)
        // Qt 6.8 has announcements of its own, which Orca 48 speaks as they
        // are. The notification sends it: Orca 48 drops a second event of a
        // kind that comes from one program within 0.1 s, unless it comes
        // from a notification (an undo and a reset, or two lines of the
        // card, come that close).
        QAccessibleAnnouncementEvent announcement(note, text);
        QAccessible::updateAccessibility(&announcement);
#else
        QAccessibleEvent shown(note, QAccessible::ObjectShow);
        QAccessible::updateAccessibility(&shown);
#endif
        // A few are kept for a reader that asks late; older ones go.
        while (notes_.size() > kept_notes) {
            QAccessibleInterface* old = QAccessible::accessibleInterface(notes_.front());
            QAccessibleEvent gone(old, QAccessible::ObjectDestroyed);
            QAccessible::updateAccessibility(&gone);
            QAccessible::deleteAccessibleInterface(notes_.front());
            notes_.erase(notes_.begin());
        }
    }

    int childCount() const override {
        return QAccessibleWidget::childCount() + static_cast<int>(ids_.size() + notes_.size());
    }
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets) return QAccessibleWidget::child(index);
        const auto i = static_cast<std::size_t>(index - widgets);
        if (i < ids_.size()) return QAccessible::accessibleInterface(ids_[i]);
        const std::size_t n = i - ids_.size();
        return n < notes_.size() ? QAccessible::accessibleInterface(notes_[n]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int found = QAccessibleWidget::indexOfChild(child);
        if (found >= 0) return found;
        const int widgets = QAccessibleWidget::childCount();
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            if (QAccessible::accessibleInterface(ids_[i]) == child) {
                return widgets + static_cast<int>(i);
            }
        }
        for (std::size_t n = 0; n < notes_.size(); ++n) {
            if (QAccessible::accessibleInterface(notes_[n]) == child) {
                return widgets + static_cast<int>(ids_.size() + n);
            }
        }
        return -1;
    }

    QAccessibleInterface* label(const forms::Label& l) const {
        const auto& labels = static_cast<Canvas*>(widget())->labels();
        for (std::size_t i = 0; i < labels.size(); ++i) {
            if (labels[i] == &l) return QAccessible::accessibleInterface(ids_[i]);
        }
        return nullptr;
    }

  private:
    static constexpr std::size_t kept_notes = 4;
    std::vector<QAccessible::Id> ids_;
    std::vector<QAccessible::Id> notes_;
};

// The room view and all it holds: a window of its own name, with nothing
// inside for a screen reader to find. The labels it paints are the window's,
// told once from there; a second window of the same texts would have a
// person hear and browse each of them twice.
class ShownElsewhereAccessible final : public QAccessibleWidget {
  public:
    explicit ShownElsewhereAccessible(QWidget* widget)
        : QAccessibleWidget(widget,
                            widget->isWindow() ? QAccessible::Window : QAccessible::Client) {}
    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }
};

QAccessibleInterface* factory(const QString&, QObject* object) {
    if (auto* widget = qobject_cast<QWidget*>(object);
        widget != nullptr && qobject_cast<RoomView*>(widget->window()) != nullptr) {
        return new ShownElsewhereAccessible(widget);
    }
    if (auto* canvas = qobject_cast<Canvas*>(object)) return new CanvasAccessible(canvas);
    return nullptr;
}

// A top-level form is a window (a frame to AT-SPI), not a plain pane.
QAccessibleInterface* window_accessible(const QString&, QObject* object) {
    if (auto* window = qobject_cast<FormWindow*>(object)) {
        return new QAccessibleWidget(window, QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

ToldNames::ToldNames(const forms::Form& form) : form_(form) {
    for (const forms::Widget* w : form.widgets()) {
        if (w->kind() == forms::Kind::label) {
            const auto* label = static_cast<const forms::Label*>(w);
            told_[label] = form.accessible_name(*label);
        }
    }
}

bool ToldNames::changed(const forms::Label& label) {
    auto it = told_.find(&label);
    if (it == told_.end()) return false;
    std::string name = form_.accessible_name(label);
    if (it->second == name) return false;
    it->second = std::move(name);
    return true;
}

void install_accessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        QAccessible::installFactory(window_accessible);
        return true;
    }();
    (void)installed;
}

void tell_name_changed(Canvas& canvas, const forms::Label& label) {
    if (!QAccessible::isActive()) return;
    auto* iface = static_cast<CanvasAccessible*>(QAccessible::queryAccessibleInterface(&canvas));
    if (iface == nullptr) return;
    if (QAccessibleInterface* l = iface->label(label)) {
        QAccessibleEvent event(l, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

void announce(Canvas& canvas, const QString& text) {
    if (!QAccessible::isActive()) return;
    auto* iface = static_cast<CanvasAccessible*>(QAccessible::queryAccessibleInterface(&canvas));
    if (iface != nullptr) iface->announce(text);
}

}  // namespace qtview
