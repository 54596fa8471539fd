#pragma once

#include <QPushButton>

namespace vp::kit {

// A choice chip: a small outlined, rounded button, filled in the secondary container colour
// while it is chosen. Its text is shown as typed, "&" included. The theme's style sheet draws
// it; the look picks one of its variants.
class Chip : public QPushButton {
public:
    enum class Look {
        standard,
        compact, // in a narrow dialog: a little less room beside the text
        stage,   // a step of a progress: filled when reached rather than when checked
    };

    Chip(const QString& text, const QString& objectName, QWidget* parent, Look look = Look::standard);

    // A stage chip: whether its step is reached.
    void setReached(bool reached);
};

} // namespace vp::kit
