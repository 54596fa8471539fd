#pragma once

// The lines the report's sections are made of.

#include <QWidget>

#include <cstdint>
#include <optional>
#include <string>

class QLabel;
class QVBoxLayout;

namespace vp::backoffice::ui {

// How full a share bar is: amount / total, kept between 0 and 1; empty when the total is 0 or
// less.
double shareFraction(std::int64_t amount, std::int64_t total);

// The thin bar under a share line: a rounded track, filled from the left to the fraction.
class ShareBar : public QWidget {
    Q_OBJECT
public:
    explicit ShareBar(double fraction, QWidget* parent = nullptr);
    double fraction() const { return fraction_; }
    QSize sizeHint() const override { return {100, 6}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double fraction_;
};

// One line of a section: the label over the free width (plain text, ending in "…" when it is
// too long) and, in semi-bold, the shown text (formatMoney of the amount unless a text is
// given); under them the bar of amount / total. objectName "shareBarRow".
class ShareBarRow : public QWidget {
    Q_OBJECT
public:
    ShareBarRow(std::string label, std::int64_t amount, std::int64_t total,
                std::optional<std::string> shown = std::nullopt, QWidget* parent = nullptr);

    QString label() const;
    QLabel* shownWidget() const { return shown_; }
    const ShareBar* bar() const { return bar_; }

private:
    QWidget* label_;
    QLabel* shown_;
    ShareBar* bar_;
};

// A line of a section with no bar: the label on the left, the value on the right.
// objectName "reportPlainLine"; the value "reportPlainLineValue".
QWidget* plainLine(const std::string& label, const std::string& value, QWidget* parent);

// What an empty section says: "Nothing in this period". objectName "reportNothing".
QWidget* nothingInPeriod(QWidget* parent);

// The column a section's body stacks its lines in: no margins, no spacing (the lines bring
// their own).
QVBoxLayout* sectionBodyColumn(QWidget* body);

} // namespace vp::backoffice::ui
