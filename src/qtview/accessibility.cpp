#include "qtview/accessibility.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QWindow>

#include "qtview/colour.h"
#include "qtview/form_window.h"

namespace qtview {

namespace {

class LabelAccessible final : public QAccessibleInterface {
  public:
    LabelAccessible(Canvas* canvas, const forms::Label* label) : canvas_(canvas), label_(label) {}

    bool isValid() const override { return canvas_ != nullptr && canvas_->has(*label_); }
    QObject* object() const override { return nullptr; }
    QWindow* window() const override { return canvas_->window()->windowHandle(); }
    QAccessibleInterface* parent() const override {
        return QAccessible::queryAccessibleInterface(canvas_);
    }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int childCount() const override { return 0; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QString text(QAccessible::Text t) const override {
        if (!isValid()) return {};
        if (t == QAccessible::Name) return QString::fromStdString(label_->caption());
        if (t == QAccessible::Description) {
            return QString::fromStdString(canvas_->form().accessible_description(*label_));
        }
        return {};
    }
    void setText(QAccessible::Text, const QString&) override {}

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
    Canvas* canvas_;
    const forms::Label* label_;
};

// The canvas: its real child widgets (buttons, frames) first, then its labels.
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
    }

    int childCount() const override {
        return QAccessibleWidget::childCount() + static_cast<int>(ids_.size());
    }
    QAccessibleInterface* child(int index) const override {
        const int widgets = QAccessibleWidget::childCount();
        if (index < widgets) return QAccessibleWidget::child(index);
        const auto i = static_cast<std::size_t>(index - widgets);
        return i < ids_.size() ? QAccessible::accessibleInterface(ids_[i]) : nullptr;
    }
    int indexOfChild(const QAccessibleInterface* child) const override {
        const int found = QAccessibleWidget::indexOfChild(child);
        if (found >= 0) return found;
        for (std::size_t i = 0; i < ids_.size(); ++i) {
            if (QAccessible::accessibleInterface(ids_[i]) == child) {
                return QAccessibleWidget::childCount() + static_cast<int>(i);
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
    std::vector<QAccessible::Id> ids_;
};

QAccessibleInterface* factory(const QString& class_name, QObject* object) {
    if (class_name == QLatin1String("qtview::Canvas") && object->isWidgetType()) {
        return new CanvasAccessible(static_cast<Canvas*>(object));
    }
    // A top-level form is a window (a frame to AT-SPI), not a plain pane.
    if (class_name == QLatin1String("qtview::FormWindow") && object->isWidgetType()) {
        return new QAccessibleWidget(static_cast<QWidget*>(object), QAccessible::Window);
    }
    return nullptr;
}

}  // namespace

void install_accessibility() {
    static const bool installed = [] {
        QAccessible::installFactory(factory);
        return true;
    }();
    (void)installed;
}

void announce_caption(Canvas& canvas, const forms::Label& label) {
    if (!QAccessible::isActive()) return;
    auto* iface = static_cast<CanvasAccessible*>(QAccessible::queryAccessibleInterface(&canvas));
    if (iface == nullptr) return;
    if (QAccessibleInterface* l = iface->label(label)) {
        QAccessibleEvent event(l, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&event);
    }
}

}  // namespace qtview
