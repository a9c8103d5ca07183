// app/test/viewport_keys_test.cpp
#include "app/viewport_keys.h"

#include <gtest/gtest.h>

namespace orv::app {
namespace {

using render::ViewKey;

// Table-driven: each case gives a Qt key code, its modifiers and the view key expected, or nullopt
// when the viewport does not answer the key.
TEST(ViewKeyOf, KeypadAndMainKeysMapApart) {
    struct Case {
        const char* what;
        int key;
        Qt::KeyboardModifiers modifiers;
        std::optional<ViewKey> expected;
    };
    const auto keypad = Qt::KeypadModifier, none = Qt::NoModifier;
    // The keypad rows check that keypad digits, separator, plus and minus map apart from the main
    // keys; with Num Lock off only the keypad's arrows count (Left), while Clear and Insert count
    // as nothing. Main-row 7 and 0, minus, period and Q have no view key, and Shift does not stop
    // W.
    const Case cases[] = {
        {"keypad 0", Qt::Key_0, keypad, ViewKey::Numpad0},
        {"keypad 7", Qt::Key_7, keypad, ViewKey::Numpad7},
        {"keypad 9", Qt::Key_9, keypad, ViewKey::Numpad9},
        {"keypad point", Qt::Key_Period, keypad, ViewKey::NumpadDecimal},
        {"keypad comma separator", Qt::Key_Comma, keypad, ViewKey::NumpadDecimal},
        {"keypad plus", Qt::Key_Plus, keypad, ViewKey::NumpadPlus},
        {"keypad minus", Qt::Key_Minus, keypad, ViewKey::NumpadMinus},
        {"keypad 4 without Num Lock", Qt::Key_Left, keypad, ViewKey::Left},
        {"keypad 5 without Num Lock", Qt::Key_Clear, keypad, std::nullopt},
        {"keypad 0 without Num Lock", Qt::Key_Insert, keypad, std::nullopt},
        {"arrow up", Qt::Key_Up, none, ViewKey::Up},
        {"digit 1", Qt::Key_1, none, ViewKey::Digit1},
        {"digit 6", Qt::Key_6, none, ViewKey::Digit6},
        {"digit 7", Qt::Key_7, none, std::nullopt},
        {"digit 8", Qt::Key_8, none, ViewKey::Digit8},
        {"digit 0", Qt::Key_0, none, std::nullopt},
        {"main minus", Qt::Key_Minus, none, std::nullopt},
        {"main period", Qt::Key_Period, none, std::nullopt},
        {"W with Shift", Qt::Key_W, Qt::ShiftModifier, ViewKey::W},
        {"M", Qt::Key_M, none, ViewKey::M},
        {"Y", Qt::Key_Y, none, ViewKey::Y},
        {"Q", Qt::Key_Q, none, std::nullopt},
    };
    for (const Case& c : cases) {
        // Tags any failure in the loop with the case's description, since all cases share one
        // assertion.
        SCOPED_TRACE(c.what);
        EXPECT_EQ(ViewKeyOf(c.key, c.modifiers), c.expected);
    }
}

// A single button maps only for left and right; a button set keeps just those two flags and drops
// the middle button.
TEST(MouseButtonsOf, LeftAndRightOnly) {
    EXPECT_EQ(MouseButtonOf(Qt::LeftButton), render::MouseButton::Left);
    EXPECT_EQ(MouseButtonOf(Qt::RightButton), render::MouseButton::Right);
    EXPECT_EQ(MouseButtonOf(Qt::MiddleButton), std::nullopt);
    const render::MouseButtons both = MouseButtonsOf(Qt::LeftButton | Qt::RightButton | Qt::MiddleButton);
    EXPECT_TRUE(both.left && both.right);
    const render::MouseButtons right = MouseButtonsOf(Qt::RightButton);
    EXPECT_TRUE(!right.left && right.right);
}

}  // namespace
}  // namespace orv::app
