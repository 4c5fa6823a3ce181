// The self-check window: the sensor open check, the LED check, the ROM/RAM check and the CF card's
// write-time check with its grade, on the one instrument whose serial number the opener writes
// into lblSer. Every check is one CHK command; the results live only in the labels.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>

class QGroupBox;
class QLabel;
class QPushButton;

class frmCheck : public QDialog {
public:
    explicit frmCheck(QWidget* parent = nullptr);

    void cmdOpenCheck_Click();
    void cmdLEDCheck_Click();
    void cmdROMCheck_Click();
    void cmdCFCheck2_Click();
    void cmdCancel_Click();

    QLabel* lblSer;  // hidden: the instrument's serial number in seven digits
    QGroupBox* fraOpen;
    QGroupBox* fraLED;
    QGroupBox* fraROM;
    QGroupBox* fraCard;
    std::array<QLabel*, 5> lblCmtOpen{};  // [1..4]
    QLabel* lblLEDCmt;
    QLabel* lblROM;
    QLabel* lblRAM;
    QLabel* lblCmtROM;
    QLabel* lblCmtCard;
    QLabel* lblSqAv;
    QLabel* lblSqMx;
    QLabel* lblRdAv;
    QLabel* lblRdMx;
    QLabel* lblCFCheck;
    QPushButton* cmdOpenCheck;
    QPushButton* cmdLEDCheck;
    QPushButton* cmdROMCheck;
    QPushButton* cmdCFCheck2;
    QPushButton* cmdCancel;

private:
    void Form_Load();
    void setCaptions();
    void showCheckStatus(int code);
    int32_t serial() const;
    QLabel* text(QWidget* parent, int left, int top, int width, int height);

    std::array<QLabel*, 5> lblOpenCh{};  // [1..4]
    QLabel* lblOpenCap;
    std::array<QLabel*, 2> lblArrows{};
    QLabel* lblLEDCap1;
    QLabel* lblLEDCap2;
    QLabel* lblROMCap;
    QLabel* lblCardCap;
    std::array<QLabel*, 4> lblTimeCap{};
    QLabel* lblCardIs;
    QLabel* lblSeeBelow;
    std::array<QGroupBox*, 3> fraGrade{};
    std::array<QLabel*, 6> lblGrade{};  // 757..762
};
