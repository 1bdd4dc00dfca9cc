// SPDX-License-Identifier: GPL-3.0-or-later
#include "caller/form1.h"

#include <algorithm>
#include <cmath>

#include "caller/roulette.h"

namespace bingo {

using forms::Align;
using forms::at;
using forms::Font;
using forms::ShapeKind;

namespace {

const Font heads_font{"Arial", 435, true, forms::western};
const Font board_font{"Times New Roman", 360, true, forms::western};
const Font call_font{"Courier New", 960, true, forms::western};
const Font button_font{"ＭＳ Ｐゴシック", 240, true, forms::shift_jis};
const Font history_font{"Times New Roman", 285, true, forms::western};

// The looks of a board cell besides its column's: a ball in play, and the
// roulette's highlight, which is also the bright half of the flash.
constexpr Look in_play{colours::black, colours::white};
constexpr Look highlight{colours::white, colours::black};
// The call display's two looks in attract mode.
constexpr Look call_dark{colours::black, colours::cyan};
constexpr Look call_light{colours::cyan, colours::black};

void paint(forms::Label& label, const Look& look) {
    label.set_fill(look.fill);
    label.set_text_colour(look.text);
}

}  // namespace

std::int16_t pick_rank(forms::Random& random, int nokori, int previous) {
    int rank = 0;
    // While two or more balls are in play, never the same rank twice running.
    do {
        random.reseed();
        const double r = random.next();
        rank = std::clamp(static_cast<int>(std::floor(r * nokori + 1)), 1, nokori);
    } while (nokori != 1 && rank == previous);
    return static_cast<std::int16_t>(rank);
}

Form1::Form1(forms::Random& random, forms::Beep& beep, Form1Host& host)
    : random_(random), beep_(beep), host_(host) {
    design_window("VOLKEP", design_width, design_height, colours::button_face);

    for (int c = 0; c < 5; ++c) {
        place(Label1[at(c)], head_rect(c))
            .design({.caption = std::string(1, column_letters[at(c)]),
                     .font = heads_font,
                     .align = Align::centre,
                     .opaque = true,
                     .fill = colours::button_face,
                     .text = colours::window_text});
    }
    for (int i = 0; i < ball_count; ++i) {
        const Look& look = colours_of_ball(i);
        place(Label6[at(i)], board_cell_rect(i))
            .design({.caption = std::to_string(ball_number(i)),
                     .font = board_font,
                     .align = Align::centre,
                     .opaque = true,
                     .fill = look.fill,
                     .text = look.text});
    }
    place(Shape1, oval_rect)
        .design({.shape = ShapeKind::oval, .fill = colours::cyan, .border = true});
    place(Label7, call_rect)
        .design({.caption = "BINGO",
                 .font = call_font,
                 .align = Align::centre,
                 .opaque = false,
                 .fill = colours::light_grey,
                 .text = colours::window_text});
    place(Command2, reset_button_rect)
        .design({.caption = "全て戻す", .font = button_font, .enabled = false, .tab_index = 1});
    place(Command1, draw_button_rect)
        .design({.caption = "取り出す", .font = button_font, .enabled = true, .tab_index = 0});
    // A handler that disables the button with the focus can enable the other
    // (the last ball enables 全て戻す alone): were the focus handed on to it,
    // the next Space or Return would wipe the game.
    set_focus_from_disabled(forms::FocusFromDisabled::no_button);
    place(Frame1, history_rect);
    for (int k = 0; k < ball_count; ++k) {
        place(Label8[at(k)], history_cell_rect(k), &Frame1)
            .design({.caption = "99",
                     .font = history_font,
                     .align = Align::centre,
                     .opaque = true,
                     .fill = colours::black,
                     .text = colours::white});
    }

    add_menu(file.design("ｹﾞｰﾑ(&g)"))
        .add(restart.design("全てもどす"))
        .add(return_.design("ひとつ戻す"))
        .add(line.design("-"))
        .add(end_of_bing.design("BINGOの終了(&x)"));
    add_menu(card.design("ｶｰﾄﾞ(&c)")).add(card_open.design("カードを引く"));
    add_menu(option_t.design("ｵﾌﾟｼｮﾝ(&o)")).add(fast_out.design("すぐ出る"));

    add_timer(Timer1, 0, [this] { Timer1_Timer(); });
    add_timer(Timer2, 200, [this] { Timer2_Timer(); });

    Command1.on_click = [this] { Command1_Click(); };
    Command2.on_click = [this] { Command2_Click(); };
    restart.on_click = [this] { restart_Click(); };
    return_.on_click = [this] { return_Click(); };
    end_of_bing.on_click = [this] { end_of_bing_Click(); };
    card_open.on_click = [this] { card_open_Click(); };
    fast_out.on_click = [this] { fast_out_Click(); };
}

void Form1::Form_Load() {
    Label7.set_caption("BINGO");
    Shape1.set_fill(colours::cyan);
    for (int i = 0; i < ball_count; ++i) ball_name[at(i)] = call_text(i);
    nokori = ball_count;
    init = Flag::yes;
    all_balls_back_in_play();
    for (auto& head : Label1) head.set_text_colour(colours::black);
    moji = 0;
    iro = 0;
}

void Form1::Form_Unload() {
    host_.unload_card_window();
}

// Undo and full reset stay usable while a roulette runs, and stop it first:
// its ball is not committed, no further hop beeps, the highlighted cell gets
// its in-play look back, and the window is as between two draws (the latest
// ball flashing, the draw button holding the focus), so the command then does
// what it does at any other moment.
bool Form1::stop_roulette() {
    if (Timer1.interval() == 0) return false;
    Timer1.set_interval(0);
    put_back_highlight();
    last = -1;
    last_ball = -1;
    if (nokori < ball_count) flash = Flag::yes;
    Command1.set_focus();
    return true;
}

void Form1::Command1_Click() {
    if (nokori <= 0) return;
    Command1.set_enabled(false);
    Command2.set_enabled(false);
    if (init == Flag::yes) {
        for (auto& cell : Label6) paint(cell, in_play);
        init = Flag::no;
        card_open.set_enabled(false);
        for (auto& head : Label1) head.set_text_colour(colours::white);
    } else {
        last = static_cast<std::int16_t>(latest_draw());
        paint(Label6[at(last)], colours_of_ball(last));
        if (nokori == 1) {
            // The last ball needs no roulette: one direct tick commits it.
            Timer1_Timer();
            return;
        }
    }
    flash = Flag::no;
    beep_.expect_run();
    Timer1.set_interval(roulette::first_wait_ms);
}

void Form1::Timer1_Timer() {
    if (nokori == 0) {
        Timer1.set_interval(0);
        return;
    }
    now_ball = pick_rank(random_, nokori, last_ball);
    last_ball = now_ball;

    int j = 0;
    for (int i = 0, count = 0; i < ball_count; ++i) {
        if (ball_table[at(i)].drawn == Flag::no && ++count == now_ball) {
            j = i;
            break;
        }
    }

    put_back_highlight();
    last = static_cast<std::int16_t>(j);
    Label7.set_caption(ball_table[at(j)].text);
    paint(Label6[at(j)], highlight);
    show_call(colours_of_ball(j));
    beep_.beep();

    Timer1.set_interval(Timer1.interval() + roulette::slowdown_ms);
    if (Timer1.interval() > roulette::last_wait_ms || nokori == 1 || fast_out.checked()) commit(j);
}

void Form1::commit(int j) {
    Timer1.set_interval(0);
    const int k = ball_count - nokori;
    draw_order[at(k)] = static_cast<std::int16_t>(j);
    ball_table[at(j)].drawn = Flag::yes;
    paint(Label8[at(k)], colours_of_ball(j));
    Label8[at(k)].set_caption(std::to_string(ball_number(j)));
    Label8[at(k)].show();
    last_ball = -1;
    last = -1;
    flash = Flag::yes;
    --nokori;
    // Spoken once, at the commit: the hops before it are only the roulette.
    announce(ball_table[at(j)].text);
    card_punch();
    if (nokori != 0) {
        Command1.set_enabled(true);
        Command1.set_focus();
    }
    Command2.set_enabled(true);
}

void Form1::card_punch() {
    // The card window must exist before the search: making it makes a new card,
    // and the number must be looked up on the card it is then marked on.
    Form2& card_window = host_.card_window();
    card_window.mark_number(ball_number(latest_draw()));
}

void Form1::put_back_highlight() {
    // Only a cell still showing the highlight is put back; a cell recoloured
    // since (the previous ball given its column colours) is left as it is.
    if (last >= 0 && Label6[at(last)].fill() == highlight.fill) paint(Label6[at(last)], in_play);
}

void Form1::show_call(const Look& look) {
    Shape1.set_fill(look.fill);
    Label7.set_text_colour(look.text);
}

void Form1::Timer2_Timer() {
    if (init == Flag::yes) {
        attract_step();
    } else if (flash == Flag::yes) {
        flash_step();
    }
}

void Form1::attract_step() {
    if (moji <= 9) {
        forms::Label& head = Label1[at(moji % 5)];
        head.set_text_colour(head.text_colour() == colours::black ? colours::white
                                                                  : colours::black);
    } else {
        const Colour all = moji % 2 == 0 ? colours::white : colours::black;
        for (auto& h : Label1) h.set_text_colour(all);
    }
    if (++moji > 15) moji = 0;

    if (iro == 3) {
        show_call(call_dark);
    } else if (iro == 5) {
        show_call(call_light);
    }
    if (++iro > 5) iro = 0;
}

void Form1::flash_step() {
    if (nokori >= ball_count) return;  // nothing committed: nothing to flash
    forms::Label& cell = Label6[at(latest_draw())];
    paint(cell, cell.fill() == in_play.fill ? highlight : in_play);
}

// Every ball in play again under its own call text, and the history empty.
// After an undo of the only draw the history is empty already, and hiding it
// again changes nothing.
void Form1::all_balls_back_in_play() {
    for (int i = 0; i < ball_count; ++i) {
        ball_table[at(i)].drawn = Flag::no;
        ball_table[at(i)].text = ball_name[at(i)];
        Label8[at(i)].hide();
    }
}

void Form1::attract_look() {
    for (int i = 0; i < ball_count; ++i) paint(Label6[at(i)], colours_of_ball(i));
}

void Form1::return_Click() {
    const bool stopped = stop_roulette();
    if (nokori >= ball_count) {
        // Nothing committed: nothing to take back, unless the first roulette
        // of the game was running, which this undo takes back as it would
        // the first draw.
        if (!stopped) return;
    } else {
        const int b = latest_draw();
        announce(ball_table[at(b)].text + " を戻しました");
        ball_table[at(b)].drawn = Flag::no;
        paint(Label6[at(b)], in_play);
        ++nokori;
        Label8[at(ball_count - nokori)].hide();
    }
    if (nokori == ball_count) {
        init = Flag::yes;
        card_open.set_enabled(true);
        Label7.set_caption("BINGO");
        show_call(call_light);
        moji = 0;
        attract_look();
        all_balls_back_in_play();
        Command2.set_enabled(false);
    } else {
        const int c = latest_draw();
        Label7.set_caption(ball_table[at(c)].text);
        show_call(colours_of_ball(c));
        Command2.set_enabled(true);
    }
    beep_.beep();
    Command1.set_enabled(true);
}

void Form1::restart_Click() {
    stop_roulette();
    host_.unload_card_window();
    announce("全て戻しました");
    Label7.set_caption("BINGO");
    show_call(call_dark);
    nokori = ball_count;
    init = Flag::yes;
    card_open.set_enabled(true);
    attract_look();
    all_balls_back_in_play();
    moji = 0;
    Command1.set_enabled(true);
    Command2.set_enabled(false);
    Command1.set_focus();
}

void Form1::Command2_Click() {
    restart_Click();
}

void Form1::card_open_Click() {
    card_open.set_enabled(false);
    host_.card_window().show();
}

void Form1::end_of_bing_Click() {
    host_.end_program();
}

void Form1::fast_out_Click() {
    fast_out.set_checked(!fast_out.checked());
}

std::string Form1::accessible_description(const forms::Widget& widget) const {
    for (int i = 0; i < ball_count; ++i) {
        if (&widget == &Label6[at(i)])
            return ball_table[at(i)].drawn == Flag::yes ? "抽選済み" : "未抽選";
        if (&widget == &Label8[at(i)])
            return Label8[at(i)].visible() ? ball_name[at(draw_order[at(i)])] : "";
    }
    return {};
}

}  // namespace bingo
