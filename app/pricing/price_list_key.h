#pragma once

// The key by which a name in a price-list file finds the shop's item or service: two names with
// the same key are the same thing, however they were typed.

#include <string>
#include <string_view>

namespace vp::pricing {

// "&" is read as " and "; letters and digits of every script are kept, case-folded and in one
// Unicode form (so "É" typed as one character or as E and an accent, and full-width "Ａ", find
// the same name), together with the accent marks that follow them; every run of anything else
// becomes one space, and the ends are trimmed. "Wash & Iron" and "WASH-and-iron" give
// "wash and iron"; "Рубашка" and "РУБАШКА" give "рубашка". A name of ASCII only keeps exactly
// its a-z and 0-9 words, as older files were matched.
std::string priceListKey(std::string_view text);

} // namespace vp::pricing
