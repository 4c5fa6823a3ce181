// The monitor chooser: the user ticks which of the 56 monitor windows are to be shown. It presents
// the records' OnOff state and hands the choice back in gMoniSelect / gMoniSelectOK; the main window
// applies it.
#pragma once

#include <QDialog>
#include <array>

class QCheckBox;
class QGroupBox;
class QLabel;
class QPushButton;

class frmSetMonitor : public QDialog {
public:
    explicit frmSetMonitor(QWidget* parent = nullptr);

    void cmdSet_Click();
    void cmdCancel_Click();

    std::array<QCheckBox*, 32> chkNumMoni{};
    std::array<QCheckBox*, 8> chkWaveMoni{};
    std::array<QCheckBox*, 4> chkX_YMoni{};
    std::array<QCheckBox*, 4> chkBarMoni{};
    std::array<QCheckBox*, 8> chkCircleMoni{};
    QGroupBox* fraNumber;
    QGroupBox* fraWave;
    QGroupBox* fraX_Y;
    QGroupBox* fraBar;
    QGroupBox* fraCircle;
    QLabel* lblNumCap;
    QLabel* lblWaveCap;
    QLabel* lblXYCap;
    QLabel* lblBarCap;
    QLabel* lblCircleCap;
    QLabel* lblCap;
    QPushButton* cmdSet;
    QPushButton* cmdCancel;

    // The check box at a chooser position 0..55.
    QCheckBox* checkAt(int position) const;

    // The close box and Escape answer as "Cancel" does, so the caller never applies a stale
    // earlier choice.
    void reject() override;

private:
    void setMonitorTexts();
};
