/*
 * Holds the tips and works out which one comes next, so that they go round in list order and start
 * over after the last. The functions keep no state: the caller supplies the tip shown now, or the
 * stored text of the last one, and gets back an index into the list. A stored number is a
 * position, not a tip, so inserting or moving a tip changes which one an already stored number
 * stands for.
 */
#include "backoffice/ui/dashboard_tips.h"

#include <charconv>

namespace vp::backoffice::ui {

namespace {

// As shops read them on every device; the desktop's wording is made when they are shown.
const std::array<const char*, kTipCount> kTips{{
    "Back up every day. On a PC, choose your Google Drive or Dropbox folder in More > Backup & restore. Phones also back up to your Google account by themselves.",
    "Stepping away from the counter? Tap the lock so nobody else can use your account.",
    "Give each staff member their own PIN (More > Staff). Every order and payment then shows who handled it.",
    "Long-press an item on the New order screen to type a quantity (like 12 shirts) instead of tapping 12 times.",
    "Long price list? Type in \"Find an item\" on New order (or the search in Prices & services): a few letters of the name or category is enough.",
    "Edit your whole price list in Excel or Google Sheets: Prices & services > the table button > Download, change it, then Import. You see what will change before anything does.",
    "Adding a customer on the phone? Tap the contacts button in the phone box to fill in their number.",
    "Vostrapine reminds you an hour before orders are due if they are not marked ready (Shop settings > Reminders).",
    "Different services in one order: tap Iron Only (or Express, Same day…) before tapping the next items. The number on an item counts only what you are adding now; \"+2 Normal\" under it shows the rest.",
    "Set your express options in Prices & services > Services, e.g. Express +50% and Same day +100% in 6 to 12 hours. Express prices follow the % by themselves.",
    "Customer not happy with the invoice? Tap the item on the order to change it, then send the updated invoice.",
    "Add your bank details in Shop settings: they print on invoices so customers can pay by transfer. Each staff member can add their signature in More > My signature: draw it, or use a photo of it on white paper.",
    "Regular customer? Tap \"Repeat last\" to add their usual items in one tap.",
    "Customers > tap a customer: their address, preferences and packages, with \"New order\" one tap away.",
    "Customer stepped out in the middle of an order? Go back and tap \"Keep as draft\". It waits under \"Unfinished orders\" at the top of New order.",
    "Note stains, missing buttons or damage when you receive clothes: tap the item in the order. It protects you in disputes.",
    "Print a QR tag for every item (Print tags on the order). Scan any tag with the phone camera or a USB scanner to open its order.",
    "Tag clothes your way: More > Garment tags. Receipt printer, impact printer (tags that survive washing and ironing), label printer, or write the codes by hand.",
    "Hand-writing tags? Use a permanent marker and copy the code shown on the order (e.g. 0412-3). Typing it in Orders search finds the order.",
    "No more mix-ups: turn on \"Check every item before release\" in More > Garment tags, and staff scan or tick each tag before clothes go home.",
    "Tap \"Mark ready\" and send the WhatsApp message. Customers come sooner when they know their clothes are ready.",
    "Clothes waiting on the rack? Orders > Ready > the megaphone reminds each customer on WhatsApp, one by one.",
    "Check Reports > \"Money owed to you\" every week and follow up on unpaid balances.",
    "Save how a customer likes their clothes (Customers > tap them > edit > Preferences, e.g. \"light starch\"). It goes into the note of every new order, and onto the tags.",
    "Sell packages (e.g. 30 clothes a month): set them up in Prices & services > Packages. Their orders then show what the package covers for free and what is left.",
    "A customer's page lists every package they bought: what's included, used and left, and the orders that used it. A manager can cancel one sold by mistake.",
    "Do pickups and deliveries? Turn on Order types in Shop settings. Each new order can then be Pickup, Delivery or both, with its fee. Add your own types too, like \"Hotel run\".",
    "Someone collecting for the customer? At \"Customer collected\" choose \"Someone else\" and type their name. It prints on the receipt.",
    "Reports compare with the period before: \"Up 12% on yesterday\". Check \"What you sold\" to see which services bring the money in.",
    "See the counter from your phone: on the PC open More > Sync > Add a device, then on your phone More > Sync > Join a shop with a code.",
    "Owners: More > Activity log shows every discount, refund, cancellation and change, with who did it.",
    "Set up your discounts in Prices & services > Services > Discounts. Cashiers can only give those.",
    "Saved an order with a mistake? Open it and use the menu (⋮) to edit details, refund a payment or cancel. Add or remove items on the order too.",
    "Wash & fold by the kilo? Prices & services > By weight > Add per-kg item. It shows on its own at the top of New order, and staff type the weight.",
    "Customers call it \"Same day\" or \"Urgent\"? Rename Express in Prices & services > Services.",
    "Set your opening hours in Shop settings so \"Ready by\" times never fall after closing.",
    "Add your logo, website and social media in Shop settings. They print on every invoice and receipt.",
    "Using a phone with a Bluetooth receipt printer? Pair it, then Shop settings > Receipt paper > Choose printer > Test print.",
    "Something not working? More > Report a problem sends us the details so we can fix it fast.",
    "A customer asks what they owe, or wants all their receipts? Customers > tap them > Statement. Pick the dates and share one PDF with their invoices, receipts and balance.",
    "Have an idea that would make Vostrapine better for your shop? More > Suggest a feature. One of our co-founders will reach out to you directly.",
}};

} // namespace

// The reference stays valid for the whole run, since the array is a constant at namespace scope.
// kTipCount fixes its length: one tip too many fails to compile, while one too few compiles and
// leaves a null pointer at the end. Change the count along with the list.
const std::array<const char*, kTipCount>& dashboardTips()
{
    return kTips;
}

int nextTipIndex(int shown)
{
    // Adding 1 comes before the remainder, so the last index, kTipCount - 1, becomes kTipCount and
    // wraps to 0. A value of -1, meaning no tip so far, gives 0 as well.
    const int next = (shown + 1) % kTipCount;
    // In C++ a remainder takes the sign of its left operand, so a value below -1 leaves next
    // negative, and adding kTipCount once brings it into range. With -3, next is -2 and the result
    // is the second tip from the end.
    return next < 0 ? next + kTipCount : next;
}

// Gives the tip after the stored one, so that a new start does not repeat the last tip. A stored
// "4" gives 5, or 0 if 4 is the last index. Nothing is stored here; keeping the new index is up to
// the caller.
int firstTipIndex(const std::optional<std::string>& stored)
{
    // The last tip shown, as decimal text; anything else counts as none, so the first tip comes.
    long long last = -1;
    if (stored && !stored->empty()) {
        const char* begin = stored->data();
        const char* end = begin + stored->size();
        long long read = 0;
        // from_chars skips no spaces, takes no plus sign and does not depend on the locale. A
        // number too large for long long comes back as an error, not as a wrapped value.
        const auto [at, error] = std::from_chars(begin, end, read);
        // Both tests are needed: "12abc" is read as 12 without an error, but reading stops before
        // the end. Such text is dropped whole, and last stays -1.
        if (error == std::errc() && at == end)
            last = read;
    }
    // The remainder is taken before 1 is added, so even the largest long long cannot overflow. The
    // default of -1 gives -1 + 1 = 0, the first tip.
    const long long next = (last % kTipCount + 1) % kTipCount;
    // A minus sign is accepted when reading, so a stored "-7" can get this far: it gives -6, and
    // adding kTipCount makes that the sixth tip from the end. The result is below kTipCount, so
    // the cast to int loses nothing.
    return static_cast<int>(next < 0 ? next + kTipCount : next);
}

} // namespace vp::backoffice::ui
