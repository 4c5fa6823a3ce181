// The options that every window writing CSV files offers the same way: the group dividing the
// output into numbered files and the group choosing whether the channel coefficients are applied.
// The card reader's CSV page, the PC-side converter and the viewer's export build them here, so
// that the parts, their captions and the division sizes cannot drift apart; each window says where
// they lie. The card reader and the converter also share the row that follows a conversion.
//
// Places are in twips, the unit the windows are laid out in; the parts inside a group are placed
// relative to the group.
#pragma once

#include <QRect>
#include <array>

#include "platform/qt/ElidedLabel.h"

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QRadioButton;
class QWidget;

struct CsvDivisionLayout {
    QRect frame, check, sizes, unit;
};

// The narrow arrangement of the converter and the viewer's export: check box, sizes and unit side
// by side on one line, in a group 4575 twips wide whose top left corner is at left, top.
CsvDivisionLayout NarrowCsvDivision(int left, int top);

struct CsvDivisionGroup {
    QGroupBox* frame = nullptr;
    QCheckBox* check = nullptr;
    QComboBox* sizes = nullptr;
    QLabel* unit = nullptr;

    void setCaptions() const;
    // The sizes offered, the smallest chosen. Left to the window because the card reader offers
    // none while the card holds no recording.
    void fillSizes() const;
};

CsvDivisionGroup MakeCsvDivisionGroup(QWidget* parent, const CsvDivisionLayout& layout);

struct CsvCoeffLayout {
    QRect frame;
    std::array<QRect, 2> options;  // coefficients applied (physical values), not applied (strain)
};

// The arrangement of the converter and the viewer's export: the two choices one under the other
// in a group 4575 twips wide whose top left corner is at left, top.
CsvCoeffLayout NarrowCsvCoeff(int left, int top);

// The first choice, coefficients applied, starts chosen.
struct CsvCoeffGroup {
    QGroupBox* frame = nullptr;
    std::array<QRadioButton*, 2> options{};

    void setCaptions() const;
};

CsvCoeffGroup MakeCsvCoeffGroup(QWidget* parent, const CsvCoeffLayout& layout);

struct CsvProgressLayout {
    QRect status, bar, count, cancel;
};

// The row at the foot of the window: a conversion's status line, its bar with the percentage
// beside it, and the window's Cancel button.
// The bar runs from 0 to 100 and stays hidden until a conversion starts.
struct CsvProgressRow {
    // The status names the file being written: a long path is shortened in the middle.
    platform::qt::ElidedLabel* status = nullptr;
    QProgressBar* bar = nullptr;
    QLabel* count = nullptr;
    QPushButton* cancel = nullptr;

    void setCaptions() const;
};

CsvProgressRow MakeCsvProgressRow(QWidget* parent, const CsvProgressLayout& layout);
