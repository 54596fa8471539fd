#pragma once

namespace vp {

// Whether the user asked the desktop for dark applications, as far as the program can tell.
// Cheap enough to call again whenever Qt reports a change of theme or palette.
//
// Windows: the "AppsUseLightTheme" choice of the user (0 means dark), read on every call so a
// switch while the program runs is seen. Elsewhere Qt 6.4 has no colour-scheme query, so the
// answer comes from the palette the platform theme gives (a dark window colour means dark),
// or from GTK_THEME naming a ":dark" variant. The platform's palette can only be read while
// the program has not set its own; once it has, the last reading stands.
bool systemPrefersDark();

} // namespace vp
