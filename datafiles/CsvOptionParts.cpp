/*
 * Builds the shared CSV option groups and the progress row from twip layouts. Each Make function
 * creates the Qt widgets, parents them so that Qt deletes them with the parent, converts every
 * rectangle to pixels and returns plain pointers in a struct. Captions come separately from the
 * string table through setCaptions, and the division sizes through fillSizes, so a window first
 * builds the parts and fills them later.
 */
#include "datafiles/CsvOptionParts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>

#include "core/mdlTexts.h"
#include "platform/qt/ElidedLabel.h"
#include "datafiles/mdlCsvWrite.h"

namespace {

QString Q(const std::string& s) { return QString::fromStdString(s); }
// 15 twips per pixel, each field truncated on its own; a group of 4575 x 675 twips becomes 305 x
// 45 pixels.
QRect Pixels(const QRect& twips) {
    return QRect(twips.x() / 15, twips.y() / 15, twips.width() / 15, twips.height() / 15);
}

}  // namespace

CsvDivisionLayout NarrowCsvDivision(int left, int top) {
    return {QRect(left, top, 4575, 675), QRect(240, 240, 1455, 315), QRect(1740, 250, 1515, 300),
            QRect(3300, 300, 1155, 255)};
}

CsvDivisionGroup MakeCsvDivisionGroup(QWidget* parent, const CsvDivisionLayout& layout) {
    CsvDivisionGroup group;
    group.frame = new QGroupBox(parent);
    group.frame->setGeometry(Pixels(layout.frame));
    group.check = new QCheckBox(group.frame);
    group.check->setGeometry(Pixels(layout.check));
    group.sizes = new QComboBox(group.frame);
    group.sizes->setGeometry(Pixels(layout.sizes));
    group.unit = new QLabel(QStringLiteral("Data/File"), group.frame);
    group.unit->setGeometry(Pixels(layout.unit));
    return group;
}

void CsvDivisionGroup::setCaptions() const {
    frame->setTitle(Q(GetText(169)));
    check->setText(Q(GetText(639)));
}

void CsvDivisionGroup::fillSizes() const {
    // Appends kCsvDivisionCount sizes: kCsvDivisionStep, twice it, and so on. Nothing is cleared
    // first, so a second call lists every size twice.
    for (int i = 1; i <= kCsvDivisionCount; ++i) sizes->addItem(QString::number(i * kCsvDivisionStep));
    sizes->setCurrentIndex(0);
}

CsvCoeffLayout NarrowCsvCoeff(int left, int top) {
    return {QRect(left, top, 4575, 975), {QRect(180, 240, 4275, 255), QRect(180, 540, 4335, 255)}};
}

CsvCoeffGroup MakeCsvCoeffGroup(QWidget* parent, const CsvCoeffLayout& layout) {
    CsvCoeffGroup group;
    group.frame = new QGroupBox(parent);
    group.frame->setGeometry(Pixels(layout.frame));
    for (int i = 0; i < 2; ++i) {
        group.options[i] = new QRadioButton(group.frame);
        group.options[i]->setGeometry(Pixels(layout.options[i]));
    }
    // The two radio buttons share the group frame and are therefore exclusive, so checking the
    // first leaves the second unchecked.
    group.options[0]->setChecked(true);
    return group;
}

void CsvCoeffGroup::setCaptions() const {
    frame->setTitle(Q(GetText(638)));
    options[0]->setText(Q(GetText(168)));
    options[1]->setText(Q(GetText(167)));
}

CsvProgressRow MakeCsvProgressRow(QWidget* parent, const CsvProgressLayout& layout) {
    CsvProgressRow row;
    row.status = new platform::qt::ElidedLabel(parent);
    row.status->setGeometry(Pixels(layout.status));
    row.bar = new QProgressBar(parent);
    row.bar->setGeometry(Pixels(layout.bar));
    row.bar->setRange(0, 100);
    // The percentage appears in the count label beside the bar instead of on the bar itself.
    row.bar->setTextVisible(false);
    row.bar->hide();
    row.count = new QLabel(parent);
    row.count->setGeometry(Pixels(layout.count));
    row.cancel = new QPushButton(parent);
    row.cancel->setGeometry(Pixels(layout.cancel));
    return row;
}

void CsvProgressRow::setCaptions() const { cancel->setText(Q(GetText(165))); }
