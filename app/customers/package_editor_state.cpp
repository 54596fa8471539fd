/*
 * Works out what the package editor shows and saves, on a plain state struct. startPackageEditor
 * splits stored contents into listed groups and a single any-item choice, and editorContents turns
 * the chosen way back into contents. A save goes through pressSave to checkPackageEditorSave,
 * which gathers the fields into a request and answers with it or with the first message that
 * applies. pressSave and pressRemove share the `writing` flag, so each accepted press has to be
 * followed by writeFinished, even when the write failed, before another is taken.
 */
#include "customers/package_editor_state.h"

#include "customers/package_texts.h"
#include "shell/formatters.h"

#include <QString>

#include <algorithm>
#include <charconv>

namespace vp::customers {
namespace {

bool contains(const std::vector<std::string>& ids, const std::string& id)
{
    return std::find(ids.begin(), ids.end(), id) != ids.end();
}

// Keeps the place of the first occurrence, so the order in which ids were added survives.
void addOnce(std::vector<std::string>& ids, const std::string& id)
{
    if (!contains(ids, id))
        ids.push_back(id);
}

QString trimmedText(std::string_view text)
{
    // The length is passed along because a string_view need not end in a null character. Trimming
    // by QString matches what savePackage does, so a name found blank here is blank there too.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size())).trimmed();
}

// "Shirt and Trousers were deleted from the price list: …" names the items of the groups that
// the price list removed since, each name once.
std::vector<std::string> removedItemNames(const PackageContents& groups, const PackageEditorLists& lists)
{
    std::vector<std::string> names;
    for (const auto& group : groups) {
        for (const auto& id : group.items) {
            // Only the removed state counts; an item that is hidden or has no state is passed
            // over.
            const auto state = lists.states.find(id);
            if (state == lists.states.end() || state->second != kRemovedFromPriceListState)
                continue;
            const auto name = lists.names.find(id);
            // Repeats are dropped by name, not id, so several removed items without a known name
            // appear as one "An item".
            addOnce(names, name == lists.names.end() ? std::string("An item") : name->second);
        }
    }
    return names;
}

} // namespace

std::optional<std::string> PackageEditorDialogState::editedId() const
{
    // A copy keeps its source for the title but gives no id, which makes Save insert a new row and
    // keeps pressRemove from touching the original.
    if (!source || copying)
        return std::nullopt;
    return source->id;
}

std::string PackageEditorDialogState::title() const
{
    if (!source)
        return "New package";
    return copying ? "Copy of " + source->name : "Edit package";
}

PackageEditorDialogState startPackageEditor(const std::optional<db::Package>& package,
                                            const std::optional<db::Package>& copyOf)
{
    PackageEditorDialogState state;
    state.source = package ? package : copyOf;
    state.copying = !package && copyOf;
    state.daysField = "30";
    state.pickupsField = "0";
    state.deliveriesField = "0";
    if (!state.source)
        return state;

    const db::Package& source = *state.source;
    state.nameField = state.copying ? source.name + " (copy)" : source.name;
    state.priceField = shell::amountInputText(source.price);
    state.daysField = std::to_string(source.days);
    state.noteField = source.note.value_or("");
    state.pickupsField = std::to_string(source.pickups);
    state.deliveriesField = std::to_string(source.deliveries);
    // Repeated ids are dropped because toggleId takes out one occurrence; a second one would leave
    // the service chosen after its chip was switched off.
    for (const auto& id : parseStringList(source.services))
        addOnce(state.services, id);
    state.forSale = source.active;
    state.sourceAllowances = parsePackageContents(source.contents);
    for (const auto& entry : state.sourceAllowances) {
        if (!entry.any) {
            state.allowances.push_back(entry);
            continue;
        }
        // Any-item entries fold into one choice: the first sets the pieces and the left-out ids
        // are joined. Entries of 20 without A and 5 without B give "20" with A and B left out.
        if (!state.anyItem)
            state.piecesField = std::to_string(entry.count);
        state.anyItem = true;
        for (const auto& id : entry.except)
            addOnce(state.leftOut, id);
    }
    return state;
}

std::int64_t readWholeNumber(std::string_view text)
{
    // Held in a named variable because `digits` only points into its bytes.
    const QByteArray utf8 = trimmedText(text).toUtf8();
    std::string_view digits(utf8.constData(), static_cast<std::size_t>(utf8.size()));
    // from_chars takes a minus but no plus; a plus is taken only right before a digit.
    if (digits.size() > 1 && digits.front() == '+' && digits[1] >= '0' && digits[1] <= '9')
        digits.remove_prefix(1);
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole text has to be used up: "+5" gives 5 and "-3" gives -3, while "12a" gives 0. A
    // typed 0 and an unreadable text therefore look alike to callers.
    if (digits.empty() || error != std::errc() || end != digits.data() + digits.size())
        return 0;
    return value;
}

std::int64_t readPrice(std::string_view text) { return shell::parseAmountInput(text).value_or(0); }

PackageContents editorContents(const PackageEditorDialogState& state, const std::vector<db::GarmentType>& orderable)
{
    // Groups go back untouched, including pieces carried in; the any-item entry below is built
    // anew, with `carried` at 0.
    if (!state.anyItem)
        return state.allowances;
    const std::int64_t pieces = readWholeNumber(state.piecesField);
    if (pieces <= 0)
        return {};
    PackageAllowance entry;
    entry.count = pieces;
    entry.any = true;
    entry.except = leftOutItemIds(state.leftOut, orderable);
    return {entry};
}

std::string editorCoverageSummary(const PackageEditorDialogState& state, const PackageEditorLists& lists)
{
    return buildCoverageSummary(state.anyItem, readWholeNumber(state.piecesField),
                                leftOutItemIds(state.leftOut, lists.orderable), state.allowances, lists.names);
}

std::variant<std::string, PackageSaveRequest> checkPackageEditorSave(const PackageEditorDialogState& state,
                                                                      const PackageEditorLists& lists)
{
    PackageSaveRequest request;
    request.packageId = state.editedId();
    PackageDefinition& d = request.definition;
    // Passed on as typed; savePackage trims it when storing.
    d.name = state.nameField;
    d.note = state.noteField;
    d.price = readPrice(state.priceField);
    d.days = readWholeNumber(state.daysField);
    d.pickups = readWholeNumber(state.pickupsField);
    d.deliveries = readWholeNumber(state.deliveriesField);
    d.contents = editorContents(state, lists.orderable);
    d.services = state.services;
    d.forSale = state.forSale;

    // Left-out items of the other way are not saved, so they block nothing.
    const auto removed = state.anyItem ? std::vector<std::string>{} : removedItemNames(d.contents, lists);

    if (trimmedText(d.name).isEmpty())
        return std::string("Give the package a name");
    // Covers an empty or unreadable price as well, since readPrice gives 0 for those.
    if (d.price <= 0)
        return std::string("Enter the price");
    if (d.days <= 0)
        return std::string("Enter how many days it lasts");
    // Contents may be empty as long as the package gives at least one pickup or delivery.
    if (d.contents.empty() && d.pickups <= 0 && d.deliveries <= 0)
        return std::string(state.anyItem ? "Enter how many pieces it covers" : "Add the items it covers");
    if (!removed.empty()) {
        // Counts distinct names, so two removed items that share a name take the singular.
        const bool one = removed.size() == 1;
        return shell::joinTexts(removed, ", ") + (one ? " was" : " were") + " deleted from the price list: remove " +
               (one ? "it" : "them") + " from this package first";
    }
    // Numbers no package can hold (a price past the limit, negative pickups) meet the same
    // refusal here as in savePackage, before anything is written.
    if (auto refusal = packageDefinitionRefusal(d))
        return *refusal;
    return request;
}

std::optional<PackageSaveRequest> pressSave(PackageEditorDialogState& state, const PackageEditorLists& lists)
{
    if (state.writing)
        return std::nullopt;
    auto outcome = checkPackageEditorSave(state, lists);
    if (auto* message = std::get_if<std::string>(&outcome)) {
        state.error = std::move(*message);
        return std::nullopt;
    }
    // Cleared only once the checks have passed; a press ignored during a write leaves the message
    // standing.
    state.error.reset();
    // Set before the request is handed out, so a second click already meets it.
    state.writing = true;
    return std::get<PackageSaveRequest>(std::move(outcome));
}

bool pressRemove(PackageEditorDialogState& state)
{
    if (state.writing || !state.editedId())
        return false;
    state.writing = true;
    return true;
}

void writeFinished(PackageEditorDialogState& state, const std::optional<std::string>& refusal)
{
    // Reset whatever the outcome; otherwise every later Save or Remove would be ignored.
    state.writing = false;
    if (refusal)
        state.error = refusal;
}

std::vector<GroupRowRun> groupRowText(const PackageAllowance& group, const PackageEditorLists& lists)
{
    std::vector<GroupRowRun> runs;
    for (std::size_t i = 0; i < group.items.size(); ++i) {
        // The last name is joined with " or " and those before it with a comma, so two names give
        // only " or ".
        if (i > 0)
            runs.push_back({i + 1 == group.items.size() ? " or " : ", "});
        const std::string& id = group.items[i];
        runs.push_back({itemName(lists.names, id)});
        const auto state = lists.states.find(id);
        // The state is a run of its own, so that the dialog can style it apart from the name.
        if (state != lists.states.end())
            runs.push_back({" (" + state->second + ")", true});
    }
    if (group.items.size() <= 1)
        runs.push_back({" ×" + std::to_string(group.count)});
    else
        runs.push_back({": " + std::to_string(group.count) + " in total"});
    return runs;
}

void applyPickedGroups(PackageEditorDialogState& state, std::optional<std::size_t> changedIndex,
                       const PackageContents& picked)
{
    auto& groups = state.allowances;
    // An index that no longer fits is treated as a new group, so the picked groups are not lost.
    if (!changedIndex || *changedIndex >= groups.size()) {
        groups.insert(groups.end(), picked.begin(), picked.end());
        return;
    }
    // erase returns the position after the removed group, and the insert goes there: A, B, C with
    // index 1 and X, Y picked becomes A, X, Y, C. An empty `picked` just removes the group.
    // `picked` must not be `state.allowances` itself, as a vector cannot insert from its own
    // range.
    const auto at = groups.erase(groups.begin() + static_cast<std::ptrdiff_t>(*changedIndex));
    groups.insert(at, picked.begin(), picked.end());
}

void removeGroup(PackageEditorDialogState& state, std::size_t index)
{
    if (index < state.allowances.size())
        state.allowances.erase(state.allowances.begin() + static_cast<std::ptrdiff_t>(index));
}

// Taking an id out and adding it again moves it to the end. Services are stored in this order, so
// that alone can make a save log "services changed".
void toggleId(std::vector<std::string>& ids, const std::string& id)
{
    const auto it = std::find(ids.begin(), ids.end(), id);
    if (it == ids.end())
        ids.push_back(id);
    else
        ids.erase(it);
}

std::vector<LeaveOutChoice> leaveOutChoices(const PackageEditorDialogState& state, const PackageEditorLists& lists)
{
    std::vector<LeaveOutChoice> choices;
    std::vector<std::string> shown;
    for (const auto& item : lists.orderable) {
        // Items priced by weight are skipped without being noted in `shown`, so one that is
        // already left out still gets a chip from the loop below.
        if (item.perKg || contains(shown, item.id))
            continue;
        shown.push_back(item.id);
        choices.push_back({item.id, item.name, contains(state.leftOut, item.id)});
    }
    // An item left out that is no longer offered stays, so that it can be taken out.
    for (const auto& id : state.leftOut) {
        if (!contains(shown, id))
            choices.push_back({id, itemName(lists.names, id), true});
    }
    return choices;
}

bool showsLeaveOutSearch(const PackageEditorDialogState& state, const PackageEditorLists& lists)
{
    // Counts the chips before any search is applied, so typing cannot make the search field
    // vanish. Eight chips show none, nine do.
    return leaveOutChoices(state, lists).size() > kChipsWithoutSearch;
}

bool chipMatchesSearch(const std::string& name, bool chosen, std::string_view search)
{
    const QString text = trimmedText(search);
    // Chosen chips ignore the search, so they stay in view and can be switched off.
    return chosen || text.isEmpty() || QString::fromStdString(name).contains(text, Qt::CaseInsensitive);
}

} // namespace vp::customers
