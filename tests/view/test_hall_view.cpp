// SPDX-License-Identifier: GPL-3.0-or-later
// The client area laid out larger than designed, as the hall view shows it,
// on the offscreen platform: where the design lands at a scale, and how
// crisply it is painted there.
#include <QFile>
#include <QLayout>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <cmath>

#include "qtview/colour.h"
#include "qtview/hall_scale.h"
#include "view/scaled_client.h"

namespace {

using Rig = testing::ScaledRig;
using testing::scaled;

// The client area at its designed size on a screen that Qt scales by
// `scale` (see initMain): what Qt paints there.
QImage on_denser_screen(Rig& rig, int scale) {
    QWidget* client = rig.window().client();
    for (QScreen* screen : QGuiApplication::screens()) {
        if (screen->devicePixelRatio() != scale) continue;
        rig.window().move(screen->geometry().topLeft());
        rig.window().show();
        rig.window().windowHandle()->setScreen(screen);
        if (!QTest::qWaitFor([&] { return client->devicePixelRatio() == scale; })) return {};
        return client->grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    return {};
}

}  // namespace

class HallViewTest : public QObject {
    Q_OBJECT

  public:
    // Before the application starts: on the offscreen platform, screens that
    // Qt scales by 2 and by 3 beside the usual one, far to its right.
    static void initMain() {
        if (qgetenv("QT_QPA_PLATFORM") != "offscreen") return;
        static QTemporaryDir dir;
        QFile config(dir.filePath("screens.json"));
        if (!dir.isValid() || !config.open(QIODevice::WriteOnly)) return;
        config.write(R"({"screens": [
            {"name": "plain", "x": 0, "y": 0, "width": 800, "height": 800},
            {"name": "dense2", "x": 20000, "y": 0, "width": 8000, "height": 6000},
            {"name": "dense3", "x": 40000, "y": 0, "width": 12000, "height": 9000}]})");
        config.close();
        qputenv("QT_QPA_PLATFORM", "offscreen:configfile=" + config.fileName().toLocal8Bit());
        qputenv("QT_SCREEN_SCALE_FACTORS", "plain=1;dense2=2;dense3=3");
    }

  private slots:
    void the_design_lands_at_its_place_times_the_scale_with_sharp_edges_data() {
        QTest::addColumn<double>("scale");
        for (double s : {1.5, 2.0, 2.4, 3.0, 4.0})
            QTest::newRow(qPrintable(QString::number(s))) << s;
    }
    void the_design_lands_at_its_place_times_the_scale_with_sharp_edges() {
        QFETCH(double, scale);
        Rig rig;
        bingo::Form1& f = rig.f();
        const QImage image = rig.at_scale(scale);
        qtview::FormWindow& w = rig.window();
        QCOMPARE(w.client()->size(), (QSize(qRound(692 * scale), qRound(424 * scale))));
        // Real buttons where they are drawn, so clicks land on them.
        for (const forms::Button* b : {&f.Command1, &f.Command2}) {
            const QRectF expected = scaled(b->rect(), scale);
            const QRect geometry = w.button(*b)->geometry();
            QVERIFY(std::abs(geometry.left() - expected.left()) <= 0.5);
            QVERIFY(std::abs(geometry.right() + 1 - expected.right()) <= 0.5);
            QVERIFY(std::abs(geometry.bottom() + 1 - expected.bottom()) <= 0.5);
        }
        // Each number cell: along a row inside its top edge, above the
        // digits, only the face and the cell's fill, the edges where the
        // design puts them. A blend of the two would be a blurred edge.
        const QRgb face = image.pixel(scaled({60, 60, 0, 0}, scale).topLeft().toPoint());
        for (int i = 0; i < 75; ++i) {
            const QRectF cell = scaled(bingo::Form1::board_cell_rect(i), scale);
            const bingo::Colour c = bingo::colours_of_ball(i).fill;
            const QRgb fill = qRgb(c.red(), c.green(), c.blue());
            const int y = static_cast<int>(cell.top() + scale);
            int first = -1;
            int last = -1;
            for (int x = static_cast<int>(cell.left()) - 3; x <= static_cast<int>(cell.right()) + 3;
                 ++x) {
                const QRgb p = image.pixel(x, y);
                QVERIFY2(
                    p == face || p == fill,
                    qPrintable(
                        QString("cell %1: %2 at %3,%4").arg(i + 1).arg(p, 0, 16).arg(x).arg(y)));
                if (p == fill && first < 0) first = x;
                if (p == fill) last = x;
            }
            QVERIFY(std::abs(first - cell.left()) <= 0.5);
            QVERIFY(std::abs(last + 1 - cell.right()) <= 0.5);
        }
    }

    // At a whole scale the hall view shows what Qt paints on a screen with
    // that many device pixels per pixel: the text, the buttons, the frame
    // and the cells drawn at that resolution, not a picture stretched to it.
    // (The oval's antialiased outline and the corners of the frame's line may
    // differ in their shading.)
    void at_a_whole_scale_it_paints_as_a_denser_screen_does_data() {
        QTest::addColumn<int>("scale");
        QTest::newRow("2") << 2;
        QTest::newRow("3") << 3;
    }
    void at_a_whole_scale_it_paints_as_a_denser_screen_does() {
        QFETCH(int, scale);
        Rig dense;
        const QImage reference = on_denser_screen(dense, scale);
        QVERIFY2(!reference.isNull(), "no screen of that density");
        Rig rig;
        const QImage hall = rig.at_scale(scale);
        QCOMPARE(hall.size(), reference.size());
        const QRect oval =
            scaled(rig.f().Shape1.rect(), scale).toAlignedRect().adjusted(-1, -1, 1, 1);
        // The frame's line lies where the design puts it in both, but the
        // style shades the corners of its two-tone line otherwise when it
        // draws on a denser canvas than the frame's own.
        const QRect frame = scaled(rig.f().Frame1.rect(), scale).toAlignedRect();
        const QRect inside = frame.adjusted(3 * scale, 3 * scale, -3 * scale, -3 * scale);
        const auto on_frame_line = [&](int x, int y) {
            return frame.adjusted(-scale, -scale, scale, scale).contains(x, y) &&
                   !inside.contains(x, y);
        };
        for (int y = 0; y < hall.height(); ++y) {
            for (int x = 0; x < hall.width(); ++x) {
                if (oval.contains(x, y) || on_frame_line(x, y)) continue;
                QVERIFY2(hall.pixel(x, y) == reference.pixel(x, y),
                         qPrintable(QString("at %1,%2").arg(x).arg(y)));
            }
        }
    }
};

QTEST_MAIN(HallViewTest)
#include "test_hall_view.moc"
