// SPDX-License-Identifier: GPL-3.0-or-later
// The desktop's sound settings read out of the XSETTINGS wire format, in
// either byte order, past settings of every type, and safely when cut short.
#include <QTest>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/xsettings.h"

namespace {

// An _XSETTINGS_SETTINGS value, built as a manager writes it.
class Blob {
  public:
    explicit Blob(bool big_endian) : big_(big_endian) {
        // The first byte names the order of every number after it, 1 for big-endian and 0 for
        // little-endian. With three bytes of padding, the serial and the count, the header takes
        // 12 bytes, so the first setting starts at offset 12.
        bytes.push_back(big_ ? 1 : 0);
        bytes.insert(bytes.end(), 3, 0);
        card32(7);  // serial
        card32(0);  // count, set as settings are added
    }
    Blob& integer(const std::string& name, std::uint32_t value) {
        head(0, name);
        card32(value);
        return *this;
    }
    // The length written is the unpadded one: "ocean" gives 5, then its five letters and three
    // zeros.
    Blob& string(const std::string& name, const std::string& value) {
        head(1, name);
        card32(static_cast<std::uint32_t>(value.size()));
        text(value);
        return *this;
    }
    // A colour is four 16-bit channels with no length before them, so a reader has to know the
    // type to step over these 8 bytes.
    Blob& colour(const std::string& name) {
        head(2, name);
        bytes.insert(bytes.end(), 8, 0xAB);
        return *this;
    }
    // The header's count stays as it was, so a cut blob still promises settings it no longer holds
    // in full. `drop` must not exceed the size.
    std::vector<std::uint8_t> cut(std::size_t drop) const {
        return {bytes.begin(), bytes.end() - static_cast<long>(drop)};
    }
    std::vector<std::uint8_t> bytes;

  private:
    // Writes what precedes a value of any type, and counts the setting at once, so the blob is
    // complete after each chained call. The name's length has 16 bits here, unlike a string
    // value's 32.
    void head(std::uint8_t type, const std::string& name) {
        bytes.push_back(type);
        bytes.push_back(0);
        const auto n = static_cast<std::uint16_t>(name.size());
        if (big_) {
            bytes.push_back(static_cast<std::uint8_t>(n >> 8));
            bytes.push_back(static_cast<std::uint8_t>(n & 0xFF));
        } else {
            bytes.push_back(static_cast<std::uint8_t>(n & 0xFF));
            bytes.push_back(static_cast<std::uint8_t>(n >> 8));
        }
        text(name);
        card32(3);  // last change serial
        set_count(++count_);
    }
    void text(const std::string& s) {
        bytes.insert(bytes.end(), s.begin(), s.end());
        // The outer remainder keeps a length already divisible by 4 from gaining four zeros: 10
        // bytes get 2, 8 get none.
        bytes.insert(bytes.end(), (4 - s.size() % 4) % 4, 0);
    }
    void card32(std::uint32_t v) { put(bytes.size(), v, true); }
    void set_count(std::uint32_t n) { put(8, n, false); }
    // Writes 400 as 00 00 01 90 in big-endian and 90 01 00 00 in little-endian. `at` matters only
    // when overwriting, and those four bytes must already exist.
    void put(std::size_t at, std::uint32_t v, bool append) {
        std::uint8_t b[4];
        for (int i = 0; i < 4; ++i) {
            const int shift = big_ ? 24 - 8 * i : 8 * i;
            b[i] = static_cast<std::uint8_t>(v >> shift);
        }
        if (append)
            bytes.insert(bytes.end(), b, b + 4);
        else
            std::copy(b, b + 4, bytes.begin() + static_cast<long>(at));
    }
    bool big_;
    std::uint32_t count_ = 0;
};

}  // namespace

// Lets Qt Test carry the bytes in a data column; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(std::vector<std::uint8_t>)

class XSettingsTest : public QObject {
    Q_OBJECT

  private slots:
    void the_sound_settings_are_read_data() {
        QTest::addColumn<std::vector<std::uint8_t>>("data");
        QTest::addColumn<bool>("event_sounds");
        QTest::addColumn<QString>("theme");
        for (bool big : {false, true}) {
            const QString order = big ? "big-endian" : "little-endian";
            const Blob both = Blob(big)
                                  .colour("Gtk/Colour")
                                  .string("Net/ThemeName", "Adwaita")
                                  .integer("Net/DoubleClickTime", 400)
                                  .integer("Net/EnableEventSounds", 0)
                                  .string("Net/SoundThemeName", "ocean");
            QTest::newRow(qPrintable(order + ": both, after others"))
                << both.bytes << false << "ocean";
            // Drops two of the three zeros that pad "ocean": the letters are all there, but the
            // padded value runs past the end. The event setting before it must still count.
            QTest::newRow(qPrintable(order + ": cut inside the theme's name"))
                << both.cut(2) << false << "";
            QTest::newRow(qPrintable(order + ": sounds on, no theme"))
                << Blob(big).integer("Net/EnableEventSounds", 1).bytes << true << "";
        }
        QTest::newRow("nothing at all") << std::vector<std::uint8_t>{} << true << "";
        QTest::newRow("a byte order that is neither")
            << std::vector<std::uint8_t>{7, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0} << true << "";
        // Read without regard to its type, this "0" could pass for sounds turned off; the expected
        // value is the default, on.
        QTest::newRow("the setting as a string is not the setting")
            << Blob(false).string("Net/EnableEventSounds", "0").bytes << true << "";
        std::vector<std::uint8_t> unknown = Blob(false).integer("Net/EnableEventSounds", 0).bytes;
        // Offset 12 is the first setting's type byte. Its value of 0 would turn sounds off if it
        // were still read.
        unknown[12] = 9;  // a type of unknown size: nothing after it can be read
        QTest::newRow("an unknown type") << unknown << true << "";
    }
    void the_sound_settings_are_read() {
        QFETCH(std::vector<std::uint8_t>, data);
        QFETCH(bool, event_sounds);
        QFETCH(QString, theme);
        const sound::SoundSettings s = sound::parse_sound_settings(data);
        QCOMPARE(s.event_sounds, event_sounds);
        QCOMPARE(QString::fromStdString(s.theme), theme);
    }
};

QTEST_GUILESS_MAIN(XSettingsTest)
#include "test_xsettings.moc"
