#pragma once

#include <QtGlobal>

// The spacings and sizes the screens share. A gap or a margin is a step of the spacing scale;
// a size that several widgets must agree on (a list row's padding, an avatar, a field's
// height, a corner) has a name here, so two lists cannot drift apart by a pixel.
namespace vp::kit {

// The spacing scale, smallest first.
namespace space {
inline constexpr int xxs = 2; // between the lines of one block of text
inline constexpr int xs = 4;
inline constexpr int snug = 6; // a label and the thing it names
inline constexpr int sm = 8;
inline constexpr int md = 12;
inline constexpr int lg = 16;
inline constexpr int xl = 24;
inline constexpr int xxl = 32;
} // namespace space

// A row of a list: its content stays this far from the row's sides and, in a two-line row,
// from its top and bottom; a dense row (one that lists many) keeps less above and below.
inline constexpr int kListRowPadX = space::lg;
inline constexpr int kListRowPadY = space::md;
inline constexpr int kDenseListRowPadY = 10;
// Between a row's leading part (avatar, badge, icon) and its text.
inline constexpr int kListRowGap = space::lg;
// Between two rows drawn as separate cards.
inline constexpr int kListCardGap = space::sm;

// Sizes of things that sit in rows and bars.
inline constexpr int kAvatarSize = 40;
inline constexpr int kIconButtonSize = 40; // a round icon button and its wash
inline constexpr int kIconSize = 24;       // an icon on its own or in a button
inline constexpr int kSmallIconSize = 18;  // an icon beside a label: chips, segments
inline constexpr int kTinyIconSize = 16;   // an icon inside a dense control

// Heights of controls.
inline constexpr int kControlHeight = 40; // buttons, segmented buttons
inline constexpr int kFieldHeight = 44;   // a search field at the top of a list
inline constexpr int kTouchHeight = 48;   // the main action of a card

// Corner radii.
inline constexpr qreal kCardRadius = 12.0;
inline constexpr qreal kChipRadius = 8.0;
inline constexpr qreal kFieldRadius = 4.0;

// Pages: the widest a column of content grows.
inline constexpr int kBodyMaxWidth = 720;  // forms, lists of people
inline constexpr int kListMaxWidth = 760;  // lists of orders and prices
inline constexpr int kWideMaxWidth = 840;  // menus and logs with a trailing column
// Above the title of a page the home shell shows as a tab.
inline constexpr int kTabPageTitleTop = 20;

} // namespace vp::kit
