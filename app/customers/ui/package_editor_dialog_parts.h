#pragma once

// Parts the package editor and its item picker share.

#include <QString>

#include <vector>

class QLabel;
class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class QWidget;

namespace vp::kit {
class AffixField;
class Chip;
} // namespace vp::kit

namespace vp::customers::ui {

// A box tinted in the secondary container colour with rounded corners, an optional icon and
// one semi-bold wrapped text ("summaryText"), added to `column`. Gives the text's label.
QLabel* addSummaryBox(QVBoxLayout* column, QWidget* parent, const char* iconName);

// The search field of a long list of items ("findItem"): a search icon and the hint "Find an
// item".
QLineEdit* findItemField(QWidget* parent);

// A field for a whole number with a suffix ("pieces", "pcs", "days"), named `objectName`,
// with `label` as its accessible name.
kit::AffixField* countField(const QString& suffix, const QString& label, const char* objectName, QWidget* parent);

// A caption above a field, added to `column` with the field.
void addCaptionedField(QVBoxLayout* column, const QString& caption, QWidget* field, QWidget* parent);

// A widget whose chips wrap over lines, 6 apart both ways; add chips with addChip.
QWidget* chipArea(const char* objectName, QWidget* parent);
kit::Chip* addChip(QWidget* area, const QString& text, const char* objectName);

// Makes the scroll area as tall as its fixed-width content, up to `maxHeight`; beyond that it
// scrolls.
void fitScrollToContent(QScrollArea* scroll, QWidget* content, int maxHeight);

// The widgets that take the focus by Tab: the widget itself when it does, then its
// descendants that do, in the order they were made. Empty for none.
std::vector<QWidget*> tabStops(QWidget* widget);
// Tab walks the widgets in this order (parts made later, such as rows drawn anew, would
// otherwise come after the dialog's buttons). Nulls are passed over.
void chainTabOrder(const std::vector<QWidget*>& widgets);

// A label in the error colour ("errorText"), hidden while it has no text.
QLabel* errorLine(const char* objectName, QWidget* parent);
void showError(QLabel* line, const QString& text);

} // namespace vp::customers::ui
